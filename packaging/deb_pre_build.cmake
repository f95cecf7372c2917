# Run by CPack over the Debian packages' staging tree, before it makes them:
# the pkg-config file with plain paths takes the relocatable one's place,
# and each program is stripped as dh_strip strips it, a shared library of
# all its relocations do not need, a program of everything but its dynamic
# symbols, and both of their .comment and .note sections.
if(NOT CPACK_TOLVANEX_STRIP)
  message(FATAL_ERROR "Debian packages need strip (binutils): run scripts/setup.sh --package")
endif()
find_program(tolvanex_file file NO_CACHE REQUIRED)

set(staged_pc ${CPACK_TEMPORARY_DIRECTORY}/${CPACK_TOLVANEX_PC_STAGED})
if(NOT EXISTS ${staged_pc})
  message(FATAL_ERROR "Debian packages: no ${CPACK_TOLVANEX_PC_STAGED} staged")
endif()
file(COPY_FILE ${CPACK_TOLVANEX_PC_FILE} ${staged_pc})

file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(path IN LISTS staged)
  if(IS_SYMLINK ${path})
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${tolvanex_file} -b ${path}
                  OUTPUT_VARIABLE type COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(name ${path} NAME)
  if(name MATCHES "\\.so(\\.[0-9.]+)?$" AND type MATCHES "^ELF.*shared object")
    set(strip_what --strip-unneeded)
  elseif(type MATCHES "^ELF.*executable")
    set(strip_what)
  else()
    continue()
  endif()
  execute_process(COMMAND ${CPACK_TOLVANEX_STRIP} --remove-section=.comment --remove-section=.note
                          ${strip_what} ${path} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
