# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -DHEADER=layer/file.h -P embed_file.cmake
# Writes a C++ source that defines orvane::assets::SYMBOL(), declared in
# HEADER, over the bytes of INPUT.
#
# With -DTEXT=ON the file is a script: ASCII text, or with -DUTF8=ON valid
# UTF-8 (anything else, a NUL byte included, stops the build), and the
# source defines NAMESPACE::SYMBOL() as a std::string_view over it, declared
# in HEADER. Its notes are left out: a line whose first characters other
# than spaces and tabs are "##", a comment in every language these scripts
# are written in, is for the file's readers and not part of what the
# wizard runs or writes.
file(READ "${INPUT}" hex HEX)
if(TEXT)
  # Bytes are pairs of hex digits; an odd position starts each one.
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" pairs "${hex}")
  set(kept "")
  set(line "")
  # How many bytes of a UTF-8 character are still to come, and the range
  # the next one must lie in (the first continuation byte is narrower after
  # e0, ed, f0 and f4: no overlong forms, no surrogates, nothing above
  # U+10FFFF).
  set(pending 0)
  set(low 80)
  set(high bf)
  set(offset 0)
  foreach(pair IN LISTS pairs)
    if(pending GREATER 0)
      if(pair STRLESS low OR pair STRGREATER high)
        message(FATAL_ERROR "${INPUT} is not valid UTF-8 at byte ${offset} (0x${pair})")
      endif()
      math(EXPR pending "${pending} - 1")
      set(low 80)
      set(high bf)
    elseif(pair STREQUAL "00")
      message(FATAL_ERROR "${INPUT} holds a NUL byte at byte ${offset}")
    elseif(pair MATCHES "^[0-7]")
    elseif(NOT UTF8)
      message(FATAL_ERROR "${INPUT} holds a byte 0x${pair} at byte ${offset}: only ASCII text is embedded as this script")
    elseif(pair MATCHES "^(c[2-9a-f]|d[0-9a-f])$")
      set(pending 1)
    elseif(pair MATCHES "^e[0-9a-f]$")
      set(pending 2)
      if(pair STREQUAL "e0")
        set(low a0)
      elseif(pair STREQUAL "ed")
        set(high 9f)
      endif()
    elseif(pair MATCHES "^f[0-4]$")
      set(pending 3)
      if(pair STREQUAL "f0")
        set(low 90)
      elseif(pair STREQUAL "f4")
        set(high 8f)
      endif()
    else()
      message(FATAL_ERROR "${INPUT} is not valid UTF-8 at byte ${offset} (0x${pair})")
    endif()
    string(APPEND line "${pair}")
    if(pair STREQUAL "0a")
      # Spaces (20) and tabs (09), then "##" (2323).
      if(NOT line MATCHES "^(20|09)*2323")
        string(APPEND kept "${line}")
      endif()
      set(line "")
    endif()
    math(EXPR offset "${offset} + 1")
  endforeach()
  if(pending GREATER 0)
    message(FATAL_ERROR "${INPUT} ends inside a UTF-8 character")
  endif()
  if(NOT line MATCHES "^(20|09)*2323")
    string(APPEND kept "${line}")
  endif()
  set(hex "${kept}")
endif()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Break the array into lines of 32 bytes so compilers and editors stay fast.
# A script's bytes are char literals, which hold bytes above 0x7f too.
if(TEXT)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" bytes "${bytes}")
else()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
endif()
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
#include \"${HEADER}\"

namespace orvane::assets {
namespace {
const unsigned char kData[${size} + 1] = {
${bytes}0};
}  // namespace

std::span<const unsigned char> ${SYMBOL}() { return {kData, ${size}}; }

}  // namespace orvane::assets
")
