# cmake -DIN=file -DOUT=file.cpp -DNAME=ident [-DSHA256=hash] -P embed.cmake
# Writes a source defining movra::data::<NAME> as a constant-initialised
# std::string_view over the file's exact bytes. With SHA256, a file whose
# sha256 differs is refused.
if(DEFINED SHA256)
  file(SHA256 ${IN} got)
  if(NOT got STREQUAL SHA256)
    message(FATAL_ERROR "${IN}: sha256 ${got}, expected ${SHA256}")
  endif()
endif()
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('[^']+',){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <string_view>\nnamespace movra::data {\nnamespace {\nconstexpr char ${NAME}_bytes[${size} + 1] = {\n${bytes}'\\0'};\n}\nextern const std::string_view ${NAME};\nconstinit const std::string_view ${NAME}(${NAME}_bytes, ${size});\n}\n")
