# Writes a C++ source that holds files as byte arrays:
#   cmake -DOUT=file.cpp -DNAMES="kA;kB" -DFILES="a.qm;b.ts" -P embed.cmake
# Each name becomes `extern const unsigned char NAME[]` and
# `extern const unsigned long NAMESize`.
set(text "// Generated from the catalogue at build time; do not edit.\n")
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const unsigned char ${name}[] = {\n${bytes}0};\n")
  string(APPEND text "extern const unsigned long ${name}Size = ${size};\n")
endforeach()
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
