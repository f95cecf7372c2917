# Fails unless LIBRARY exports exactly one symbol of its own: Mp3ReportAI.
# NM may name the toolchain's own nm.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  # The version node the linker adds is not a symbol of the library's.
  if(NOT name MATCHES "^(VERS_|TOLVANEX_|Base)" AND NOT line MATCHES " A ")
    list(APPEND exported "${name}")
  endif()
endforeach()
if(NOT exported STREQUAL "Mp3ReportAI")
  message(FATAL_ERROR "exported symbols: ${exported}")
endif()
