# Writes a C++ header holding files as std::string_view constants, byte for
# byte: cmake -DOUTPUT=header.h -DNAMES="kA;kB" -DINPUTS="a.css;b.js" -P EmbedText.cmake
# CMake alone makes it, so that every preset and cross build makes it the same.
cmake_minimum_required(VERSION 3.25)
list(LENGTH NAMES count)
list(LENGTH INPUTS inputs)
if(NOT count EQUAL inputs)
  message(FATAL_ERROR "EmbedText: ${count} names for ${inputs} files")
endif()
set(text "// Made at build time by cmake/EmbedText.cmake; edit the files it names.\n")
string(APPEND text "#pragma once\n\n#include <string_view>\n\nnamespace tolvanex_cli {\n")
math(EXPR last "${count} - 1")
foreach(k RANGE ${last})
  list(GET NAMES ${k} name)
  list(GET INPUTS ${k} input)
  file(READ ${input} hex HEX)
  # Each byte as a character literal, sixteen to a line; a closing zero,
  # so that an empty file is an array too.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
  get_filename_component(file_name ${input} NAME)
  string(APPEND text "\n// ${file_name}\ninline constexpr char ${name}Bytes[] = {\n    ${bytes}'\\0'};\n")
  string(APPEND text "inline constexpr std::string_view ${name}(${name}Bytes, sizeof ${name}Bytes - 1);\n")
endforeach()
string(APPEND text "\n}  // namespace tolvanex_cli\n")
file(WRITE ${OUTPUT} "${text}")
