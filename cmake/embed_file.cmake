# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P embed_file.cmake
# Writes a C++ source that defines orvane::assets::SYMBOL() over the bytes of INPUT.
#
# With -DTEXT=ON the file is ASCII text (anything else stops the build) and
# the source defines NAMESPACE::SYMBOL() as a std::string_view over it,
# declared in HEADER.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(TEXT)
  # Bytes are pairs of hex digits; an odd position starts each one.
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" pairs "${hex}")
  foreach(pair IN LISTS pairs)
    if(pair MATCHES "^[89a-f]" OR pair STREQUAL "00")
      message(FATAL_ERROR "${INPUT} holds a byte 0x${pair}: only ASCII text is embedded as a script")
    endif()
  endforeach()
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes so compilers and editors stay fast.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
if(TEXT)
  file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}. Do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {
const char kText[${size} + 1] = {
${bytes}0};
}  // namespace

std::string_view ${SYMBOL}() { return {kText, ${size}}; }

}  // namespace ${NAMESPACE}
")
  return()
endif()
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}. Do not edit.
#include \"platform/assets.h\"

namespace orvane::assets {
namespace {
const unsigned char kData[${size} + 1] = {
${bytes}0};
}  // namespace

std::span<const unsigned char> ${SYMBOL}() { return {kData, ${size}}; }

}  // namespace orvane::assets
")
