# cmake -DINPUT=FILE -DOUTPUT=SOURCE -DSYMBOL=NAME -DHEADER=INCLUDE -P embed_file.cmake
# Writes a C++ source defining the bytes of FILE as `const uint8_t NAME[]` and their count as
# `const size_t NAME_SIZE`, declared in INCLUDE.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${INPUT}.\n"
  "#include \"${HEADER}\"\n\n"
  "const uint8_t ${SYMBOL}[] = {\n${bytes}\n};\n"
  "const size_t ${SYMBOL}_SIZE = sizeof ${SYMBOL};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
