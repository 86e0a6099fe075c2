# What the Mac app is built for: Apple silicon, and the oldest macOS on which
# it opens. Included before project(), because enabling the language already
# picks the SDK and checks the compiler with these values; left unset there,
# CMake and the compiler would fall back to the building Mac's own version.
# Values given on the command line (-DCMAKE_OSX_...) or through the
# MACOSX_DEPLOYMENT_TARGET variable of the environment win. Everything built
# afterwards, the static libraries included, gets the same architecture and
# minimum system. Elsewhere the two variables have no effect.
#
# The app opens from macOS 11 on, older than the oldest macOS the wizard
# accepts (ORVANE_MIN_MACOS, cmake/Settings.cmake): on a Mac too old for the
# toolchain the wizard itself says so in its own dialog and how to go on,
# instead of Finder refusing to open it.

set(ORVANE_MACOS_ARCHITECTURE arm64)
set(ORVANE_MACOS_MINIMUM_VERSION 11.0)

if(CMAKE_HOST_APPLE OR CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  if(NOT CMAKE_OSX_ARCHITECTURES)
    set(CMAKE_OSX_ARCHITECTURES ${ORVANE_MACOS_ARCHITECTURE}
      CACHE STRING "Architectures of the Mac app" FORCE)
  endif()
  if(NOT CMAKE_OSX_DEPLOYMENT_TARGET AND "$ENV{MACOSX_DEPLOYMENT_TARGET}" STREQUAL "")
    set(CMAKE_OSX_DEPLOYMENT_TARGET ${ORVANE_MACOS_MINIMUM_VERSION}
      CACHE STRING "Oldest macOS the Mac app opens on" FORCE)
  endif()
endif()
