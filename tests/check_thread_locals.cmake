# No thread_local in the library or the tool. Under mingw-w64 (emulated TLS,
# winpthreads) a thread_local object's destructor runs at thread exit on
# storage already freed: a string's destructor frees a pointer read from
# freed memory. Each thread keeps its buffers in a record of its own instead.
#   cmake -DSOURCE_DIR=... -P check_thread_locals.cmake
file(GLOB_RECURSE sources LIST_DIRECTORIES false
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/cli/*.h ${SOURCE_DIR}/cli/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "(^|[^A-Za-z0-9_])thread_local([^A-Za-z0-9_]|$)")
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${shown}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "thread_local in the library or the tool:${found}")
endif()
list(LENGTH sources count)
message(STATUS "no thread_local in ${count} files")
