# The SDK archive for Windows hosts, under one top folder: bin/ (Tolvanex.dll
# and tolvanex.exe), include/, lib/ (MinGW's libTolvanex.dll.a, MSVC's
# Tolvanex.lib and the CMake package for MinGW consumers), README.md, LICENSE.
install(FILES README.md LICENSE DESTINATION . COMPONENT ${TOLVANEX_DOCS_COMPONENT})

# Tolvanex.lib: an import library in the short format that MSVC's own tools
# write, made from the module definition. On 32-bit x86 an MSVC caller of the
# __stdcall function asks for _Mp3ReportAI@8; --kill-at binds that name to
# the undecorated export.
find_program(TOLVANEX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 PATHS /usr/lib/llvm-14/bin
             NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(dlltool_options -m i386 --kill-at)
else()
  set(dlltool_options -m i386:x86-64)
endif()
set(TOLVANEX_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/Tolvanex.lib)
add_custom_command(OUTPUT ${TOLVANEX_MSVC_IMPORT_LIBRARY}
  COMMAND ${TOLVANEX_LLVM_DLLTOOL} ${dlltool_options} -d ${TOLVANEX_GENERATED_DIR}/tolvanex.def
          -D $<TARGET_FILE_NAME:Tolvanex> -l ${TOLVANEX_MSVC_IMPORT_LIBRARY}
  DEPENDS ${TOLVANEX_GENERATED_DIR}/tolvanex.def VERBATIM)
add_custom_target(tolvanex_msvc_import_library ALL DEPENDS ${TOLVANEX_MSVC_IMPORT_LIBRARY})
install(FILES ${TOLVANEX_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

set(CPACK_GENERATOR ZIP)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_PACKAGE_FILE_NAME tolvanex-${PROJECT_VERSION}-win32)
else()
  set(CPACK_PACKAGE_FILE_NAME tolvanex-${PROJECT_VERSION}-win64)
endif()
include(CPack)
