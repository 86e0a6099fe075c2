// expect: compiles
// flags: -DORVANE_EXPECTED_MACOS=@MACOS_MIN@
//
// The compile is one for an Apple-silicon Mac of the build's oldest macOS,
// with Darwin's headers and Apple's libc++ availability checks, and no
// header of this Linux machine's C library.
#include <unistd.h>

#include <cstdio>
#include <string>

#if !defined(__APPLE__) || !defined(__MACH__) || !defined(__aarch64__)
#error "not compiled for an Apple-silicon Mac"
#endif
#if defined(__GLIBC__) || defined(__linux__)
#error "a Linux header or target reached the compile"
#endif
#if defined(_LIBCPP_HAS_NO_VENDOR_AVAILABILITY_ANNOTATIONS)
#error "libc++'s availability checks are off"
#endif
static_assert(__ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__ == ORVANE_EXPECTED_MACOS,
              "compiled for another oldest macOS than the build's");

std::string probeDarwinTarget() { return std::to_string(getpid()); }
