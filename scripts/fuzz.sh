#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build/fuzz and
# runs each of them, then the differential run of the shell quoting against
# bash under C.UTF-8 and the double-byte locales (built with localedef into
# build/fuzz/locales; a locale that cannot be built is left out).
#
#   scripts/fuzz.sh           smoke run: a few seconds per target, new inputs
#                             thrown away (the test command runs this)
#   scripts/fuzz.sh SECONDS   campaign: SECONDS per target, the corpora kept
#                             and grown in build/fuzz/corpus/<target>
#
# Inputs that fail are written to build/fuzz/artifacts/. Exits non-zero at
# the first target that finds a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-}
if [ -n "$seconds" ]; then
  per_target=$seconds
  words=$((seconds * 200))
else
  per_target=5
  words=2000
fi

build=build/fuzz
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! {
  cmake -S . -B "$build" -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_WARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" &&
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_all
} >"$scratch/build.log" 2>&1; then
  cat "$scratch/build.log"
  exit 1
fi

mkdir -p "$build/artifacts" "$build/locales"
for spec in zh_CN.GBK zh_CN.GB18030 zh_TW.BIG5 ja_JP.SHIFT_JIS; do
  [ -f "$build/locales/$spec/LC_CTYPE" ] && continue
  # Shift-JIS is not ASCII-compatible, which localedef -c only warns about.
  localedef -c -f "${spec#*.}" -i "${spec%.*}" "$build/locales/$spec.partial" >/dev/null 2>&1 || true
  if [ -f "$build/locales/$spec.partial/LC_CTYPE" ]; then
    mv "$build/locales/$spec.partial" "$build/locales/$spec"
  else
    rm -rf "$build/locales/$spec.partial"
    echo "fuzz: locale $spec cannot be built here; left out"
  fi
done

for name in api_config models_response zip_extract semver model_filter; do
  options=(-max_total_time="$per_target" -print_final_stats=1 -timeout=20
    -artifact_prefix="$root/$build/artifacts/$name-")
  case $name in
    api_config | models_response) options+=(-dict=tests/fuzz/json.dict -max_len=4096) ;;
    zip_extract) options+=(-dict=tests/fuzz/zip.dict -max_len=8192) ;;
    model_filter) options+=(-dict=tests/fuzz/model_filter.dict) ;;
  esac
  if [ -n "$seconds" ]; then
    corpus="$build/corpus/$name"
  else
    corpus="$scratch/$name"
  fi
  mkdir -p "$corpus"
  log="$scratch/$name.log"
  # The zip target writes under TMPDIR; it cleans up after itself.
  if ! TMPDIR="$scratch" "$build/tests/fuzz/fuzz_$name" "${options[@]}" "$corpus" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $name found a failure (input in $build/artifacts/)" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  echo "fuzz: $name: $runs executions, $cov"
done

seed=${ORVANE_FUZZ_SEED:-$RANDOM}
echo "fuzz: quoting differential, seed $seed"
"$build/tests/fuzz/quote_differential" "$words" "$seed" "$build/locales"
