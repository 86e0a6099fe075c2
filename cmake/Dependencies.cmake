# Third-party libraries, as the same targets on every system: CURL::libcurl,
# nlohmann_json::nlohmann_json, re2::re2, libzip::zip and ZLIB::ZLIB. Each
# layer of src/ links those its own sources include (src/CMakeLists.txt), the
# tests those they call themselves. The Mac app takes its own branch: it must
# run before Homebrew exists on the machine (see
# cmake/macos/Dependencies.cmake).
if(APPLE)
  include(${CMAKE_CURRENT_LIST_DIR}/macos/Dependencies.cmake)
  return()
endif()

# Debian and other Linux systems: the distribution's development packages.
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# libzip through pkg-config: Debian's CMake package for it wants the
# libzip-tools binaries to exist.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# The names the Mac branch's targets have.
add_library(re2::re2 ALIAS PkgConfig::RE2)
add_library(libzip::zip ALIAS PkgConfig::LIBZIP)
