# shellcheck shell=bash
# Test scaffolding for the whole-run suites of this folder. Source it first:
# it sources lib_sandbox.sh and lib_dialogs.sh beside it.
#
#   e2e_begin                skips the suite (exit 125) without a sandbox
#                            build of the wizard, else creates the sandbox
#   scenario NAME            starts a scenario: its name goes before every
#                            failure reported until the next one
#   check DESCRIPTION CMD... runs CMD; reports DESCRIPTION as a failure when
#                            it fails, and goes on
#   run_wizard ANSWER...     answers, runs the wizard, and checks that it
#                            exited with status 0
#   expect_dialogs           checks the dialog log against standard input
#                            (see sandbox_expect_dialogs)
#   expect_file PATH MODE    checks that PATH is a regular file with MODE
#                            (octal, e.g. 644) whose content is standard
#                            input, in which @HOME@ and @PREFIX@ stand for
#                            the home and the preferred Homebrew prefix,
#                            and a line "@ANY@" matches any one line
#   expect_plist PATH MODE   as expect_file, for an XML property list whose
#                            dictionary's lines are standard input: Apple's
#                            prologue and the closing tags around them
#   expect_no_path PATH      checks that nothing exists at PATH
#   setting NAME I           entry I of the build's setting NAME (a table's
#                            entry 0 is the official source; a string is
#                            entry 0)
#   e2e_end                  exits 0 when every check passed, else prints
#                            the failures, the last run's dialog log and
#                            wizard output, and exits 1
#
# After e2e_begin PATH holds only the stand-ins and basic tools: call any
# other program by its absolute path (/usr/bin/python3, /usr/bin/curl).

_e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib_sandbox.sh
source "$_e2e_dir/lib_sandbox.sh"
# shellcheck source=lib_dialogs.sh
source "$_e2e_dir/lib_dialogs.sh"

_e2e_scenario=""
_e2e_failures=()

e2e_begin() {
  if [ -z "${ORVANE_SETUP:-}" ] || [ ! -x "$ORVANE_SETUP" ]; then
    echo "skipped: ORVANE_SETUP does not name the wizard binary" >&2
    exit 125
  fi
  local status=0
  sandbox_create || status=$?
  case $status in
    0) ;;
    2) echo "skipped: needs a sandbox build (-DORVANE_SANDBOX=ON)" >&2; exit 125 ;;
    *) exit 1 ;;
  esac
}

setting() {
  grep -F " $1 = " "$ORVANE_BINARY_DIR/generated/orvane/build_settings.h" | grep -o '"[^"]*"' |
    sed -n "$(($2 + 1))s/\"//gp"
}

scenario() {
  _e2e_scenario=$1
  echo "== $1"
}

_e2e_fail() {
  _e2e_failures+=("[$_e2e_scenario] $1")
  echo "FAILED [$_e2e_scenario] $1" >&2
}

check() {
  local what=$1
  shift
  "$@" || _e2e_fail "$what"
}

run_wizard() {
  sandbox_answers "$@"
  local status=0
  sandbox_run_wizard || status=$?
  [ "$status" = 0 ] || _e2e_fail "the wizard exited with status $status"
}

expect_dialogs() {
  sandbox_expect_dialogs || _e2e_fail "the dialogs differ from the expected sequence (diff above)"
}

expect_file() {
  local path=$1 mode=$2 expected=$SANDBOX_LOGS/expected.file seen=$SANDBOX_LOGS/seen.file
  sed -e "s|@HOME@|$HOME|g" -e "s|@PREFIX@|$SANDBOX_PREFIX|g" -e "s|@PREFIX2@|$SANDBOX_PREFIX2|g" >"$expected"
  if [ ! -f "$path" ]; then
    _e2e_fail "missing file $path"
    return
  fi
  local actual
  actual=$(stat -c %a "$path")
  [ "$actual" = "$mode" ] || _e2e_fail "$path has mode $actual, not $mode"
  # The file as seen, with the lines that the expected text leaves open
  # written as "@ANY@".
  awk 'NR == FNR { any[FNR] = ($0 == "@ANY@"); next } { print (any[FNR] ? "@ANY@" : $0) }' \
    "$expected" "$path" >"$seen"
  [ ! -s "$path" ] || [ -z "$(tail -c 1 "$path")" ] || _e2e_fail "$path does not end with a line feed"
  if ! diff -u --label expected --label "$path" "$expected" "$seen" >&2; then
    _e2e_fail "$path differs from the expected text (diff above)"
  fi
}

expect_plist() {
  local dict
  dict=$(cat)
  expect_file "$1" "$2" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
$dict
</dict>
</plist>
EOF
}

expect_no_path() {
  if [ -e "$1" ] || [ -L "$1" ]; then _e2e_fail "$1 should not exist"; fi
}

e2e_end() {
  if [ ${#_e2e_failures[@]} -eq 0 ]; then
    echo "all checks passed"
    exit 0
  fi
  {
    echo
    echo "${#_e2e_failures[@]} failed:"
    printf '  %s\n' "${_e2e_failures[@]}"
    echo "--- dialog log of the last run"
    sandbox_raw_dialogs
    echo "--- wizard output of the last run"
    cat "$SANDBOX_LOGS/wizard.out" 2>/dev/null
  } >&2
  exit 1
}
