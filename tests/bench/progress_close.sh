#!/bin/bash
# Measures what closing a progress window costs the user's wait, with real
# zenity windows on a virtual display (Xvfb, and openbox when installed):
# progress_close.cpp beside it opens the progress window, holds it open for
# STEP_MS (default 5, about what the key check takes on a good network) and
# closes it, RUNS times (default 20), and prints each run and the minimum,
# median and maximum.
# Not a test: run it by hand with a build of the target progress_close_bench.
#   cmake --build build/x --target progress_close_bench
#   PROGRESS_CLOSE_BENCH=build/x/tests/progress_close_bench bash tests/bench/progress_close.sh [RUNS [STEP_MS]]
set -u
here=$(cd "$(dirname "$0")" && pwd)
bench=${PROGRESS_CLOSE_BENCH:?PROGRESS_CLOSE_BENCH must name the progress_close_bench program}
source "$here/../../scripts/demo/lib_display.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-progress-bench-XXXXXX")
trap 'display_stop; rm -rf "$work"' EXIT
if ! display_start "$work/display"; then
  echo "the virtual display (Xvfb) cannot start" >&2
  exit 1
fi
NO_AT_BRIDGE=1 "$bench" "${1:-20}" "${2:-5}"
