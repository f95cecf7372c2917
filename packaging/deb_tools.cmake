# Read by CPack before it makes any package. Without dpkg-shlibdeps CPack's
# DEB generator only notes that it is missing and makes packages that
# depend on none of the libraries their programs load; without file it
# finds no programs to ask about.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool IN ITEMS dpkg-shlibdeps file)
    find_program(tolvanex_tool_path ${tool} NO_CACHE)
    if(NOT tolvanex_tool_path)
      message(FATAL_ERROR "Debian packages need ${tool}: run scripts/setup.sh --package")
    endif()
    unset(tolvanex_tool_path)
  endforeach()
endif()
