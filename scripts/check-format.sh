#!/usr/bin/env bash
# Fails when a C++ file is not formatted as .clang-format says, or when
# README.md names a file or folder that is not there (its source map and
# repository paths; see scripts/check-readme-paths.py).
set -euo pipefail
cd "$(dirname "$0")/.."
python3 scripts/check-readme-paths.py
files=$(git ls-files '*.cpp' '*.h' | grep -v '^src/text/unicode_tables.cpp$' || true)
[ -z "$files" ] && exit 0
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
