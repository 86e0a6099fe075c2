#!/usr/bin/env bash
# The wizard's real windows: one whole run on a virtual display (Xvfb) with
# the real zenity, answered by keystrokes through the demo's autopilot.
# While each dialog is up, its window is looked up by the dialog's title in
# the X server (xdotool search --name, xwininfo) and photographed; the
# screenshots stay in <build>/artifacts/real_window. The run: start, install
# the toolchain, "I already have a key", a key typed with blanks around it,
# the fourth model of the list, no login item.
# Exit 125 (skipped) only when the virtual display cannot be started.
set -uo pipefail
: "${ORVANE_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
: "${ORVANE_SETUP:?ORVANE_SETUP must name the sandbox build of the wizard}"
: "${ORVANE_BINARY_DIR:=$(cd "$(dirname "$ORVANE_SETUP")" && pwd)}"
demo=$ORVANE_SOURCE_DIR/scripts/demo
title="Orvane 安装配置工具（macOS）"

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

for t in zenity xdotool xwininfo import convert; do
  command -v "$t" >/dev/null || fail "$t is not installed (scripts/install-deps.sh)"
done
ZENITY_REAL=$(command -v zenity)
export ZENITY_REAL NO_AT_BRIDGE=1

source "$demo/lib_display.sh"
source "$ORVANE_SOURCE_DIR/tests/e2e/lib_sandbox.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-window-XXXXXX")
# The machine's tools, for this script; the wizard gets the sandbox's PATH.
system_path=$PATH
stop_all() {
  set +e
  PATH=$system_path
  display_stop
  sandbox_destroy
  rm -rf "$work"
}
trap stop_all EXIT

if ! display_start "$work/display"; then
  echo "SKIP: the virtual display (Xvfb) cannot start"
  cat "$work/display/xvfb.log" 2>/dev/null
  exit 125
fi

artifacts=$ORVANE_BINARY_DIR/artifacts/real_window
rm -rf "$artifacts"
mkdir -p "$artifacts"

sandbox_create || exit 1
trap stop_all EXIT
sandbox_start_services || exit 1
ln -sfn "$demo/zenity" "$SANDBOX/bin/zenity"

# Run while each modal dialog is shown: the window must be found by its
# title, be viewable, carry exactly that title, and show something.
printf 'PATH=%q\n' "$system_path" >"$work/on-window.sh"
cat >>"$work/on-window.sh" <<'EOF'
set -u
out=$ARTIFACTS/$(printf '%02d' "$DIALOG_INDEX")-$DIALOG_KIND
pattern="^$(printf '%s' "$DIALOG_TITLE" | sed 's/[][\\.^$*+?(){}|]/\\&/g')\$"
xdotool search --onlyvisible --name "$pattern" >"$out.search" || { echo "no window named $DIALOG_TITLE"; exit 1; }
grep -qx "$WINDOW_ID" "$out.search" || { echo "window $WINDOW_ID is not among those named $DIALOG_TITLE"; exit 1; }
xwininfo -id "$WINDOW_ID" >"$out.xwininfo" || exit 1
grep -q 'Map State: IsViewable' "$out.xwininfo" || { echo "window $WINDOW_ID is not viewable"; exit 1; }
[ "$(xdotool getwindowname "$WINDOW_ID")" = "$DIALOG_TITLE" ] || { echo "window $WINDOW_ID has another title"; exit 1; }
import -window "$WINDOW_ID" "$out-window.png" || exit 1
printf '%s|%s|%s\n' "$DIALOG_KIND" "$DIALOG_TITLE" "$(convert "$out-window.png" -format %k info:)" >>"$ARTIFACTS/windows.txt"
EOF

sandbox_answers
printf '%s\n' ok ok ok ok cancel "text:  ts-demo-key-0001  " item:GPT-4 cancel >"$work/answers"
: >"$artifacts/windows.txt"
status=0
ARTIFACTS=$artifacts /usr/bin/python3 "$demo/autopilot.py" --answers "$work/answers" --mask-keys \
  --screenshots "$artifacts" --on-window "bash $(printf %q "$work/on-window.sh")" --timeout 600 \
  -- "$ORVANE_SETUP" >"$artifacts/autopilot.txt" 2>&1 || status=$?
PATH=$system_path
cp "$ZENITY_LOG" "$artifacts/dialogs.log"
[ "$status" = 0 ] || { cat "$artifacts/autopilot.txt"; fail "the run ended with status $status"; }

# Every modal dialog had its window, with its title and drawn content (a
# window of one flat colour would show a handful of colours at most).
expected="question|$title
question|$title
question|$title
question|$title
question|获取 API Key
entry|输入 API Key
list|$title
question|$title
info|$title"
got=$(cut -d'|' -f1,2 "$artifacts/windows.txt")
[ "$got" = "$expected" ] || { cat "$artifacts/autopilot.txt"; fail "windows seen:
$got"; }
while IFS='|' read -r kind name colours; do
  [ "$colours" -ge 20 ] || fail "the $kind window \"$name\" shows only $colours colours"
done <"$artifacts/windows.txt"

# The screenshots of the welcome question and of the model list.
list_shot=$(ls "$artifacts"/*-list.png 2>/dev/null | head -n 1)
for shot in "$artifacts/01-question.png" "$list_shot"; do
  [ -s "$shot" ] || fail "no screenshot ${shot:-of the list}"
  [ "$(convert "$shot" -format '%wx%h' info:)" = 1280x800 ] || fail "$shot is not the whole screen"
done

# A progress window showed too: the agent's installation keeps its dialog
# open for seconds, time enough for the autopilot's picture.
# (Found by its title: a progress window that the wizard closes before its
# zenity has even started is never logged, so the numbers may shift.)
agent=$(sed -n 's/^\[\([0-9]*\)\] progress · 正在安装 Orvane$/\1/p' "$artifacts/autopilot.txt" | head -n 1)
[ -n "$agent" ] || fail "no progress window of the agent's installation"
[ -s "$artifacts/$agent-progress.png" ] || fail "the progress window of the agent's installation never showed"
# Wide enough for its title and its text (a narrow one cuts the title short).
geometry=$(sed -n 's/^ *Geometry: //p' "$artifacts/$agent-progress.png.geometry" 2>/dev/null)
[ "${geometry%%x*}" -ge 480 ] 2>/dev/null || fail "the progress window is ${geometry:-of unknown size}, narrower than 480"

# What the real dialogs answered reached the wizard: the key without its
# blanks, the fourth row of the list, no login item.
config=$HOME/.orvane/config.yaml
grep -qx '    api_key: "ts-demo-key-0001"' "$config" || fail "api_key in config.yaml: $(grep api_key "$config")"
grep -qx '  default: "GPT-4"' "$config" || fail "default model in config.yaml: $(grep default: "$config")"
[ "$(sed -n '/^list|/,/^question|/p' "$ZENITY_LOG" | grep -c '^list-item|')" -gt 4 ] || fail "the list was too short"
[ "$(grep '^list-item|' "$ZENITY_LOG" | sed -n 4p)" = "list-item|GPT-4" ] || fail "GPT-4 is not the fourth row"
[ ! -e "$HOME/Library/LaunchAgents/com.tessaroon.orvane.plist" ] || fail "a login item was made after a no"
[ ! -s "$LAUNCHCTL_LOG" ] || fail "launchctl was called after a no"
! grep -q dashboard.html "$OPEN_LOG" 2>/dev/null || fail "the key page was opened though the user has a key"
echo "ok: real windows, screenshots in $artifacts"
