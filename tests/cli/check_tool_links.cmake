# Fails when TOOL loads libTolvanex: the tool links the library's code in.
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${TOOL} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${TOOL}")
endif()
if(dynamic MATCHES "libTolvanex")
  message(FATAL_ERROR "${TOOL} loads libTolvanex:\n${dynamic}")
endif()
