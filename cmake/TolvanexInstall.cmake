# Install rules, the CMake package, the pkg-config file and the Debian package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(TOLVANEX_INSTALL_DEBIAN_DOCS "Install the Debian copyright file and changelog" OFF)
set(TOLVANEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tolvanex)
# Documentation goes under the package's own lower-case name.
set(TOLVANEX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvanex)

install(TARGETS Tolvanex EXPORT TolvanexTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/tolvanex/tolvanex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvanex)
if(TARGET tolvanex)
  install(TARGETS tolvanex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# find_package(Tolvanex 1.0): paths relative to the package's own folder, so
# an installed tree can be moved.
install(EXPORT TolvanexTargets NAMESPACE Tolvanex:: DESTINATION ${TOLVANEX_CMAKE_DIR})
configure_package_config_file(packaging/TolvanexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TolvanexConfig.cmake INSTALL_DESTINATION ${TOLVANEX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TolvanexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TolvanexConfig.cmake ${PROJECT_BINARY_DIR}/TolvanexConfigVersion.cmake
  DESTINATION ${TOLVANEX_CMAKE_DIR})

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
install(FILES ${PROJECT_BINARY_DIR}/tolvanex.pc DESTINATION ${pc_dir})

# The tool's man page, and in the Debian package the changelog, compressed
# as Debian keeps them.
install(FILES README.md LICENSE DESTINATION ${TOLVANEX_DOC_DIR})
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
  install(FILES ${PROJECT_BINARY_DIR}/tolvanex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TOLVANEX_INSTALL_DEBIAN_DOCS)
  tolvanex_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${TOLVANEX_DOC_DIR})
endif()
add_custom_target(tolvanex_compressed_docs ALL DEPENDS ${compressed})

# The Debian package: cpack -G DEB, or the package workflow preset.
set(CPACK_PACKAGE_NAME tolvanex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tolvanex developers")
set(CPACK_PACKAGE_CONTACT "The Tolvanex developers <tolvanex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MP3 file report library and tool")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own shlibs entry, and ldconfig run by trigger rather than by
# maintainer scripts.
configure_file(packaging/shlibs.in ${PROJECT_BINARY_DIR}/debian/shlibs @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/shlibs
    ${PROJECT_SOURCE_DIR}/packaging/triggers ${PROJECT_SOURCE_DIR}/packaging/postinst
    ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION "Tolvanex examines an MP3 file - its ID3v2 and ID3v1 tags and a sample of
its MPEG audio frame headers - and writes a plain-text report of fixed
layout: file size, tag metadata, sample rate, channels, bit-rate
statistics and duration figures, estimated from the sampled headers.

This package holds the shared library libTolvanex, whose one C function
Mp3ReportAI takes UTF-16 paths, its header, CMake package and pkg-config
file, and the command-line tool tolvanex.")
include(CPack)
