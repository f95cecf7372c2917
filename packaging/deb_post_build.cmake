# Run by CPack after the Debian packages are made, each of which is then
# built again with two changes CPack cannot make itself:
# - CPack gives a package with a library under /usr/lib a postinst and a
#   postrm that call ldconfig. The package's ldconfig trigger does that job,
#   and Debian asks for the trigger alone, so the scripts are taken out.
# - Each package's Multi-Arch field, from CPACK_TOLVANEX_MULTI_ARCH
#   (package=value items), goes after its Architecture field.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)

  file(READ ${tree}/DEBIAN/control control)
  if(NOT control MATCHES "(^|\n)Package: ([^\n]+)\n")
    message(FATAL_ERROR "${deb}: no Package field")
  endif()
  set(package ${CMAKE_MATCH_2})
  set(multi_arch)
  foreach(item IN LISTS CPACK_TOLVANEX_MULTI_ARCH)
    if(item MATCHES "^${package}=(.+)$")
      set(multi_arch ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT multi_arch)
    message(FATAL_ERROR "${deb}: no Multi-Arch value for ${package}")
  endif()
  string(REGEX REPLACE "(^|\n)(Architecture: [^\n]+\n)" "\\1\\2Multi-Arch: ${multi_arch}\n"
         control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")

  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
