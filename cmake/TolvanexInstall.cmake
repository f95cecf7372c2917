# Install rules, the CMake package, the pkg-config file, and the packages:
# three Debian packages on Linux, an SDK archive on Windows.
#
# Components: runtime (the shared library), development (the header, the
# link or import libraries, the CMake package and the pkg-config file) and
# tool (the command-line tool and its man page).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(TOLVANEX_INSTALL_DEBIAN_DOCS "Install the Debian copyright files, changelogs and lintian overrides"
       OFF)
set(TOLVANEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tolvanex)
if(TARGET tolvanex)
  set(TOLVANEX_DOCS_COMPONENT tool)
else()
  set(TOLVANEX_DOCS_COMPONENT development)
endif()

install(TARGETS Tolvanex EXPORT TolvanexTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/tolvanex/tolvanex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvanex
        COMPONENT development)
if(TARGET tolvanex)
  install(TARGETS tolvanex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

# find_package(Tolvanex 1.0): paths relative to the package's own folder, so
# an installed tree can be moved.
install(EXPORT TolvanexTargets NAMESPACE Tolvanex:: DESTINATION ${TOLVANEX_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(packaging/TolvanexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TolvanexConfig.cmake INSTALL_DESTINATION ${TOLVANEX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TolvanexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TolvanexConfig.cmake ${PROJECT_BINARY_DIR}/TolvanexConfigVersion.cmake
        DESTINATION ${TOLVANEX_CMAKE_DIR} COMPONENT development)

# What every package says of itself, the Debian packages and the SDK archive alike.
set(CPACK_PACKAGE_NAME tolvanex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tolvanex developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(WIN32)
  set(CPACK_STRIP_FILES ON)
  include(cmake/TolvanexWindowsSdk.cmake)
  return()
endif()

# pkg-config: the prefix found from the .pc file's own folder, unless the
# install folders were given as absolute paths.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TOLVANEX_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(TOLVANEX_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(TOLVANEX_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  file(RELATIVE_PATH pc_to_prefix /prefix/${pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(TOLVANEX_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  set(TOLVANEX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(TOLVANEX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(packaging/tolvanex.pc.in ${PROJECT_BINARY_DIR}/tolvanex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tolvanex.pc DESTINATION ${pc_dir} COMPONENT development)
# The Debian packages' own, with plain paths under their prefix as Debian's
# .pc files have: the pre-build step puts it in place of the relocatable one.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT (IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}"))
  set(TOLVANEX_PC_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
endif()
configure_file(packaging/tolvanex.pc.in ${PROJECT_BINARY_DIR}/debian/tolvanex.pc @ONLY)
set(CPACK_TOLVANEX_PC_FILE ${PROJECT_BINARY_DIR}/debian/tolvanex.pc)
set(CPACK_TOLVANEX_PC_STAGED development${CPACK_PACKAGING_INSTALL_PREFIX}/${pc_dir}/tolvanex.pc)

# The tool's man page, and in the Debian packages the changelog, compressed
# as Debian keeps them.
# A Debian package's copyright file holds the licence.
set(doc_files README.md)
if(NOT TOLVANEX_INSTALL_DEBIAN_DOCS)
  list(APPEND doc_files LICENSE)
endif()
install(FILES ${doc_files} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvanex
        COMPONENT ${TOLVANEX_DOCS_COMPONENT})
set(compressed)
if(TARGET tolvanex OR TOLVANEX_INSTALL_DEBIAN_DOCS)
  find_program(TOLVANEX_GZIP gzip REQUIRED)
endif()
function(tolvanex_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TOLVANEX_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
if(TARGET tolvanex)
  configure_file(cli/tolvanex.1.in ${PROJECT_BINARY_DIR}/tolvanex.1 @ONLY)
  tolvanex_gzip(${PROJECT_BINARY_DIR}/tolvanex.1 ${PROJECT_BINARY_DIR}/tolvanex.1.gz)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/tolvanex.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/tolvanex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT tool)
endif()

# The Debian packages, named as Debian names a library's: the run-time
# library after its soname, its development files in -dev, the tool apart.
set(TOLVANEX_DEB_RUNTIME libtolvanex${PROJECT_VERSION_MAJOR})
set(TOLVANEX_DEB_DEVELOPMENT libtolvanex-dev)
set(TOLVANEX_DEB_TOOL tolvanex)
set(deb_components runtime development)
if(TARGET tolvanex)
  list(APPEND deb_components tool)
endif()
if(TOLVANEX_INSTALL_DEBIAN_DOCS)
  # Each package has its own copyright file and changelog.
  tolvanex_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/changelog.gz)
  foreach(component IN LISTS deb_components)
    string(TOUPPER ${component} upper)
    install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TOLVANEX_DEB_${upper}} COMPONENT ${component})
  endforeach()
endif()
add_custom_target(tolvanex_compressed_docs ALL DEPENDS ${compressed})

set(CPACK_PACKAGE_CONTACT "The Tolvanex developers <tolvanex@example.org>")
# Each package's description starts with its own summary line.
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL ${deb_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library's packages install beside the same packages of other
# architectures (everything of theirs that depends on one is under the
# multiarch libdir); the tool's serves a program of any architecture.
set(CPACK_TOLVANEX_MULTI_ARCH ${TOLVANEX_DEB_RUNTIME}=same ${TOLVANEX_DEB_DEVELOPMENT}=same
    ${TOLVANEX_DEB_TOOL}=foreign)
# No package is made without the tools that find its dependencies.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/deb_tools.cmake)
# The programs are stripped as Debian strips them, not as CPack would.
set(CPACK_STRIP_FILES OFF)
set(CPACK_TOLVANEX_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb_pre_build.cmake)

set(about "Tolvanex examines an MP3 file - its ID3v2 and ID3v1 tags and a sample of
its MPEG audio frame headers - and writes a plain-text report of fixed
layout: file size, tag metadata, sample rate, channels, bit-rate
statistics and duration figures, estimated from the sampled headers.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TOLVANEX_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "MP3 file report library
${about}

This package holds the shared library libTolvanex, whose one C function
Mp3ReportAI takes UTF-16 paths.")
# The package's own symbols and shlibs entries, and ldconfig run by trigger.
configure_file(packaging/shlibs.in ${PROJECT_BINARY_DIR}/debian/shlibs @ONLY)
configure_file(packaging/symbols.in ${PROJECT_BINARY_DIR}/debian/symbols @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/shlibs
    ${PROJECT_BINARY_DIR}/debian/symbols ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(TOLVANEX_INSTALL_DEBIAN_DOCS)
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME ${TOLVANEX_DEB_RUNTIME} COMPONENT runtime)
endif()
# CPack adds maintainer scripts that call ldconfig to a package with a
# library under /usr/lib; the trigger above does that job, so they go.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb_post_build.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${TOLVANEX_DEB_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${TOLVANEX_DEB_RUNTIME} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "MP3 file report library - development files
${about}

This package holds what a program needs to be built against libTolvanex:
the C header tolvanex/tolvanex.h, the libTolvanex.so link, the CMake
package Tolvanex and the pkg-config file tolvanex.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${TOLVANEX_DEB_TOOL})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "MP3 file report tool
${about}

This package holds the command-line tool tolvanex, for one file or a whole
music library, with the library's code built in: it needs no libTolvanex.")
include(CPack)
