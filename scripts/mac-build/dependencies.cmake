# The third-party libraries of the Mac app, as the Mac build check
# (scripts/check-mac-build.sh) gives them to the Apple branch of the build:
# a CMake dependency provider, loaded through CMAKE_PROJECT_TOP_LEVEL_INCLUDES,
# that answers the branch's FetchContent and find_package calls with targets
# of the same names and kinds. Each target carries only the headers of its
# own library, from ORVANE_MAC_CHECK_HEADERS/<library> (folders of links
# into the libraries' own header trees, never /usr/include as a whole, whose
# glibc headers must not mix into a Darwin compile). Nothing is built or
# linked through these targets: the check compiles and links by itself.
#
# A dependency the provider does not know falls through to the usual
# lookup, which finds nothing on this machine for a Darwin build, so the
# configure step fails and names it.

if(NOT ORVANE_MAC_CHECK_HEADERS)
  message(FATAL_ERROR "dependencies.cmake needs -DORVANE_MAC_CHECK_HEADERS=<folder>")
endif()

# An imported target <name> of <kind> with the headers of <library>.
function(_orvane_mac_check_target name kind library)
  if(TARGET ${name})
    return()
  endif()
  set(headers ${ORVANE_MAC_CHECK_HEADERS}/${library})
  if(NOT IS_DIRECTORY ${headers})
    message(FATAL_ERROR "no headers for ${library} in ${ORVANE_MAC_CHECK_HEADERS}")
  endif()
  add_library(${name} ${kind} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${headers})
  if(NOT kind STREQUAL "INTERFACE")
    # Never built: the place a Mac build would have the library.
    set_target_properties(${name} PROPERTIES
      IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/not-built/${library})
  endif()
endfunction()

macro(orvane_mac_check_provide method name)
  if("${method}" STREQUAL "FETCHCONTENT_MAKEAVAILABLE_SERIAL")
    if("${name}" STREQUAL "absl")
      # Only RE2 uses abseil; the app includes none of its headers.
    elseif("${name}" STREQUAL "re2")
      _orvane_mac_check_target(re2::re2 STATIC re2)
    elseif("${name}" STREQUAL "libzip")
      _orvane_mac_check_target(libzip::zip STATIC libzip)
    elseif("${name}" STREQUAL "nlohmann_json")
      _orvane_mac_check_target(nlohmann_json::nlohmann_json INTERFACE nlohmann_json)
    else()
      message(FATAL_ERROR "the Mac build check does not know the dependency ${name}")
    endif()
    FetchContent_SetPopulated(${name}
      SOURCE_DIR ${CMAKE_BINARY_DIR}/not-built/${name}
      BINARY_DIR ${CMAKE_BINARY_DIR}/not-built/${name}-build)
  elseif("${method}" STREQUAL "FIND_PACKAGE")
    # The macOS SDK's own libcurl and zlib, and GoogleTest for the tests.
    if("${name}" STREQUAL "CURL")
      _orvane_mac_check_target(CURL::libcurl INTERFACE curl)
      set(CURL_FOUND TRUE)
    elseif("${name}" STREQUAL "ZLIB")
      _orvane_mac_check_target(ZLIB::ZLIB INTERFACE zlib)
      set(ZLIB_FOUND TRUE)
    elseif("${name}" STREQUAL "GTest")
      foreach(_orvane_gtest gtest gtest_main gmock gmock_main)
        _orvane_mac_check_target(GTest::${_orvane_gtest} INTERFACE gtest)
      endforeach()
      set(GTest_FOUND TRUE)
    endif()
  endif()
endmacro()

cmake_language(SET_DEPENDENCY_PROVIDER orvane_mac_check_provide
  SUPPORTED_METHODS FETCHCONTENT_MAKEAVAILABLE_SERIAL FIND_PACKAGE)
