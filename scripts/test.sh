#!/usr/bin/env bash
# Builds the wizard with sandbox settings under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (unit suites and
# whole-binary runs), then a short smoke run of the fuzz targets, checks
# that the production build compiles, that the Mac build compiles and links
# (scripts/check-mac-build.sh) and that the code is formatted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
build=build/test-asan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANDBOX=ON -DORVANE_SANITIZE=ON \
  -DORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$build" && ctest --output-on-failure -j "$jobs")

# A few seconds per fuzz target, and the quoting read back by bash under
# every locale (scripts/fuzz.sh SECONDS runs a longer campaign).
bash scripts/fuzz.sh

# The production build (built-in settings as shipped) must build warning-free too.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
  -DORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build/release -j "$jobs" -- -s

# The Mac build, compiled and linked for macOS with zig's clang.
bash scripts/check-mac-build.sh

bash scripts/check-format.sh
