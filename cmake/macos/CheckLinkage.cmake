# cmake -DBINARY=<executable> -DARCHS=<a,b> -DMINOS=<version>
#       [-DALLOW_SANITIZER=ON] [-DOTOOL=otool] [-DLIPO=lipo] -P CheckLinkage.cmake
#
# Fails the build of the Mac app when its executable would not run on a Mac
# without Homebrew: a dynamic library outside the system's /usr/lib and
# /System/Library (say Homebrew's libzip or abseil), an architecture other
# than ARCHS (comma-separated), or a minimum macOS other than MINOS.
# ALLOW_SANITIZER admits the toolchain's sanitizer runtimes of a development
# build.

# Empty list elements are kept (a script has no cmake_minimum_required to
# set this).
cmake_policy(SET CMP0007 NEW)

foreach(var BINARY ARCHS MINOS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "CheckLinkage.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT OTOOL)
  set(OTOOL otool)
endif()
if(NOT LIPO)
  set(LIPO lipo)
endif()

function(run_tool out)
  execute_process(COMMAND ${ARGN}
    OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command} failed (${rc}): ${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

set(problems "")

# otool -L: a first line naming the file, then one line per library, each
# ending in a newline (stripped, so that no empty line follows the last).
run_tool(libraries "${OTOOL}" -L "${BINARY}")
string(STRIP "${libraries}" libraries)
string(REPLACE "\n" ";" lines "${libraries}")
list(POP_FRONT lines)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[ \t]+([^ \t].*) \\(compatibility version")
    continue()
  endif()
  set(library "${CMAKE_MATCH_1}")
  if(library MATCHES "^/usr/lib/" OR library MATCHES "^/System/Library/")
    continue()
  endif()
  if(ALLOW_SANITIZER AND library MATCHES "^@rpath/libclang_rt\\.[a-z_]+_osx_dynamic\\.dylib$")
    continue()
  endif()
  list(APPEND problems "links ${library}, which a Mac without Homebrew does not have")
endforeach()

run_tool(found_archs "${LIPO}" -archs "${BINARY}")
string(STRIP "${found_archs}" found_archs)
string(REPLACE " " ";" found_archs "${found_archs}")
list(SORT found_archs)
string(REPLACE "," ";" wanted_archs "${ARCHS}")
list(SORT wanted_archs)
if(NOT found_archs STREQUAL wanted_archs)
  list(APPEND problems "is built for ${found_archs}, not ${wanted_archs}")
endif()

# otool -l: the LC_BUILD_VERSION load command carries "minos <version>".
run_tool(commands "${OTOOL}" -l "${BINARY}")
if(commands MATCHES "\n[ \t]*minos[ \t]+([0-9.]+)")
  if(NOT CMAKE_MATCH_1 VERSION_EQUAL MINOS)
    list(APPEND problems "needs macOS ${CMAKE_MATCH_1}, not ${MINOS}")
  endif()
else()
  list(APPEND problems "names no minimum macOS (no LC_BUILD_VERSION)")
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${BINARY}:\n  ${text}")
endif()
