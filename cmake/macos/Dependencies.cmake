# Third-party libraries of the Mac app.
#
# The wizard runs before Homebrew exists on the machine, so it may link
# dynamically only what every Mac has: libcurl and zlib from the SDK (and
# libc++ and libSystem). abseil, RE2, libzip and nlohmann/json are built here,
# in this build tree, as static libraries from pinned source releases, with
# the app's architecture, minimum macOS and C++ standard. Homebrew's bottles
# cannot serve: its abseil and libzip are dynamic libraries only, and its
# static libre2.a is built for the macOS version it was bottled on. Homebrew
# provides the build tools (cmake, ninja), nothing that is linked.
#
# The archives are downloaded once per build tree and checked against their
# SHA-256. To build without network access, point FETCHCONTENT_SOURCE_DIR_ABSL,
# FETCHCONTENT_SOURCE_DIR_RE2, FETCHCONTENT_SOURCE_DIR_LIBZIP and
# FETCHCONTENT_SOURCE_DIR_NLOHMANN_JSON at unpacked copies of the same
# releases.

include(FetchContent)

# SYSTEM: the wizard's warnings are not turned on in their headers.
# EXCLUDE_FROM_ALL (CMake 3.28 and later): only what the wizard links is built.
set(_orvane_fetch_options SYSTEM)
if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.28)
  list(APPEND _orvane_fetch_options EXCLUDE_FROM_ALL)
endif()

# The subprojects' options take these values even where their own
# cmake_minimum_required predates policy CMP0077.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_SHARED_LIBS OFF)

# abseil, which RE2 is written on. It is compiled as C++20 like the wizard:
# its ABI follows the language standard. RE2's install rules export RE2's
# targets, and CMake wants abseil's in an export set of their own for that.
set(ABSL_PROPAGATE_CXX_STD ON)
set(ABSL_BUILD_TESTING OFF)
set(ABSL_ENABLE_INSTALL ON)
FetchContent_Declare(absl
  URL https://github.com/abseil/abseil-cpp/archive/refs/tags/20240722.0.tar.gz
  URL_HASH SHA256=f50e5ac311a81382da7fa75b97310e4b9006474f9560ac46f54a9967f07d4ae3
  ${_orvane_fetch_options})

set(RE2_BUILD_TESTING OFF)
set(RE2_USE_ICU OFF)
FetchContent_Declare(re2
  URL https://github.com/google/re2/releases/download/2024-07-02/re2-2024-07-02.tar.gz
      https://github.com/google/re2/archive/refs/tags/2024-07-02.tar.gz
  URL_HASH SHA256=eb2df807c781601c14a260a507a5bb4509be1ee626024cb45acbd57cb9d4032b
  ${_orvane_fetch_options})

# libzip with deflate through the system's zlib and nothing else: no bzip2,
# xz or zstd (Homebrew's would be found and linked dynamically), no tools,
# tests or manual pages. CommonCrypto is part of libSystem.
foreach(_option BUILD_TOOLS BUILD_REGRESS BUILD_OSSFUZZ BUILD_EXAMPLES BUILD_DOC
    ENABLE_BZIP2 ENABLE_LZMA ENABLE_ZSTD ENABLE_GNUTLS ENABLE_MBEDTLS ENABLE_OPENSSL
    ENABLE_WINDOWS_CRYPTO LIBZIP_DO_INSTALL)
  set(${_option} OFF)
endforeach()
set(ENABLE_COMMONCRYPTO ON)
FetchContent_Declare(libzip
  URL https://libzip.org/download/libzip-1.11.4.tar.xz
      https://github.com/nih-at/libzip/releases/download/v1.11.4/libzip-1.11.4.tar.xz
  URL_HASH SHA256=8a247f57d1e3e6f6d11413b12a6f28a9d388de110adc0ec608d893180ed7097b
  ${_orvane_fetch_options})

FetchContent_Declare(nlohmann_json
  URL https://github.com/nlohmann/json/releases/download/v3.11.3/json.tar.xz
  URL_HASH SHA256=d6c65aca6b1ed68e7a182f4757257b107ae403032760ed6ef121c9d55e81757d
  ${_orvane_fetch_options})

FetchContent_MakeAvailable(absl re2 libzip nlohmann_json)
if(NOT TARGET libzip::zip)
  add_library(libzip::zip ALIAS zip)
endif()

foreach(_target re2::re2 libzip::zip)
  get_target_property(_type ${_target} TYPE)
  if(NOT _type STREQUAL "STATIC_LIBRARY")
    message(FATAL_ERROR "${_target} must be a static library for the Mac app, it is ${_type}")
  endif()
endforeach()

# The system's libcurl and zlib, from the SDK. The app's build checks after
# linking that nothing else is linked dynamically (macos/CheckLinkage.cmake).
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
