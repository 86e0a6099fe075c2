#!/bin/bash
# The wizard binary when things go wrong around it: a run interrupted by a
# signal, a second wizard started while one runs, a Terminal window closed
# before its installation ended, a run started while an earlier run's
# installation window is still at work, the agent failing from every package
# index, the wizard killed at a few points of a fresh run and started again
# (among them inside its file writes, between a file written whole and its
# rename; tests/e2e/campaign/kill_every_point.sh kills it at every point),
# and a full disk when the configuration is written.
set -u
source "$(dirname "$0")/lib_checks.sh"
source "$(dirname "$0")/lib_kill_points.sh"
e2e_begin
# Every package index fails until the agent scenario is over.
sandbox_start_package_index / || exit 1
sandbox_start_homebrew_installer || exit 1
sandbox_save fresh

ALREADY_RUNNING='Orvane 安装配置工具已在运行中，请在已打开的窗口中继续操作；如需重新开始，请先关闭正在运行的那一个。'
WINDOW_CLOSED='Terminal 窗口在安装完成前被关闭，请重新运行本程序，并保持该窗口打开直到安装结束'
AGENT_INCOMPLETE='安装未完成，原因请查看 Terminal 窗口中的输出，处理后重新运行本程序'

# wait_for_line REGEX FILE SECONDS
wait_for_line() { sandbox_wait_until "$3" grep -qs -- "$1" "$2"; }

# No temporary file of a write is left in the home.
expect_no_temporary_files() {
  local left
  left=$(find "$HOME" \( -name '.*.tmp*' -o -name '.*.new' \) 2>/dev/null)
  [ -z "$left" ] || _e2e_fail "temporary files left: $left"
}

scenario "a second wizard while one runs, then each signal ends the first one"
# A Terminal that never runs its script: the first wizard waits in the
# Homebrew step, its progress dialog open.
rm -f "$SANDBOX/bin/open"
printf '#!/bin/bash\nprintf "%%s\\n" "$*" >>"$OPEN_LOG"\n' >"$SANDBOX/bin/open"
chmod 755 "$SANDBOX/bin/open"
for sig in TERM INT HUP; do
  sandbox_restore fresh
  sandbox_answers ok ok
  : >"$ZENITY_LOG"
  # Started as from a desktop, with the three signals' default handling
  # (a background job of a script would ignore SIGINT).
  /usr/bin/env --default-signal=INT,TERM,HUP "$ORVANE_SETUP" </dev/null >"$SANDBOX_LOGS/wizard.out" 2>&1 &
  wizard=$!
  if ! wait_for_line '^progress-text|请查看弹出的 Terminal' "$ZENITY_LOG" 60; then
    _e2e_fail "SIG$sig: the first wizard never reached the Homebrew installation"
  fi
  if [ "$sig" = TERM ]; then
    status=0
    ZENITY_LOG=$SANDBOX_LOGS/second.log /usr/bin/timeout 60 "$ORVANE_SETUP" </dev/null >/dev/null 2>&1 || status=$?
    check "the second wizard exits with status 0" test "$status" = 0
    check "the second wizard says that one is running, and nothing else" diff -u - "$SANDBOX_LOGS/second.log" \
      <<<"info|$TITLE|$ALREADY_RUNNING|||dialog-information"
    check "the second wizard opened no Terminal" test "$(wc -l <"$OPEN_LOG")" = 1
  fi
  kill "-$sig" "$wizard"
  status=0
  sandbox_wait_exit "$wizard" 10 || status=$?
  check "SIG$sig: the wizard ends with status 0" test "$status" = 0
  {
    dlg_welcome
    dlg_ask_homebrew
    dlg_installing_homebrew
  } | expect_dialogs
  expect_no_temporary_files
done
ln -sfn "$ORVANE_SOURCE_DIR/tests/standins/open" "$SANDBOX/bin/open"

scenario "the Terminal window closed before the installation ended"
sandbox_restore fresh
# The Homebrew installer waits a second before it installs anything.
export OPEN_TERMINAL_CLOSE_AFTER=0.3
SANDBOX_TIMEOUT=120 run_wizard ok ok
unset OPEN_TERMINAL_CLOSE_AFTER
{
  dlg_welcome
  dlg_ask_homebrew
  dlg_installing_homebrew
  dlg_fatal "Homebrew 准备失败" "$WINDOW_CLOSED"
} | expect_dialogs
check "the step never wrote done" test -z "$(find "$TMPDIR" -path '*/orvane-setup-step*/done')"
check "no Homebrew" test ! -e "$SANDBOX_PREFIX/bin/brew"

scenario "an earlier run's Homebrew window still at work: the next run waits for it"
sandbox_restore fresh
# The installer waits for this file, as a slow download would.
export BREW_INSTALL_HOLD=$SANDBOX/release-installer
rm -f "$BREW_INSTALL_HOLD"
# A first run that ends while its Homebrew window goes on, as after a
# time-out (the window outlives the run either way).
sandbox_answers ok ok
: >"$ZENITY_LOG"
"$ORVANE_SETUP" </dev/null >"$SANDBOX_LOGS/first.out" 2>&1 &
first=$!
wait_for_line '^==> Downloading Homebrew' "$OPEN_TERMINAL_OUTPUT" 60 || _e2e_fail "the first run's installer never started"
kill -KILL "$first"
wait "$first" 2>/dev/null
wait_for_line '^progress-closed' "$ZENITY_LOG" 10 || _e2e_fail "the first run's progress dialog stayed open"
# The next run: Homebrew is still missing, so it asks, then waits for the
# earlier window instead of opening a second one.
sandbox_answers ok ok cancel
: >"$ZENITY_LOG"
"$ORVANE_SETUP" </dev/null >"$SANDBOX_LOGS/wizard.out" 2>&1 &
second=$!
wait_for_line '上一次的安装仍在 Terminal 窗口中进行' "$ZENITY_LOG" 60 || _e2e_fail "the second run never said that it waits"
sleep 1
check "no second Homebrew window while the first works" test "$(grep -c '^-a Terminal ' "$OPEN_LOG")" = 1
# The earlier window installs Homebrew and writes done.
touch "$BREW_INSTALL_HOLD"
status=0
sandbox_wait_exit "$second" 60 || status=$?
check "the second run ends with status 0" test "$status" = 0
unset BREW_INSTALL_HOLD
{
  dlg_welcome
  dlg_ask_homebrew
  _line 'progress|正在安装 Homebrew||||'
  _line 'progress-text|请在弹出的 Terminal 窗口中完成安装...'
  _line 'progress-text|上一次的安装仍在 Terminal 窗口中进行，请等它显示「本步骤已结束」后再继续'
  _line 'progress-closed'
  dlg_ask_python
  dlg_fatal "Python 准备失败" "用户取消"
} | expect_dialogs
check "still one Homebrew window" test "$(grep -c '^-a Terminal ' "$OPEN_LOG")" = 1
check "Homebrew installed once" test "$(grep -c '^installer .* ok$' "$BREW_LOG")" = 1
check "brew is there" test -x "$SANDBOX_PREFIX/bin/brew"
check "one step folder" test "$(find "$TMPDIR" -maxdepth 1 -name 'orvane-setup-step*' | wc -l)" = 1

scenario "the agent fails from every package index"
sandbox_restore fresh
run_wizard ok ok ok ok
{
  dlg_welcome
  dlg_install_all
  dlg_fatal "Orvane 安装失败" "$AGENT_INCOMPLETE"
} | expect_dialogs
check "every index was tried" grep -q "所有源均安装失败" "$OPEN_TERMINAL_OUTPUT"
expect_no_path "$HOME/.local/pipx/venvs/orvane-agent"

# From here on the agent installs from the third index.
sandbox_stop_services
sandbox_start_package_index /mirror-b/ || exit 1
sandbox_start_homebrew_installer || exit 1
sandbox_start_model_service || exit 1

scenario "killed at a few points of a fresh run, then run again"
kp_setup
kp_reference
for point in "after open -a Terminal" "after progress 正在安装 Orvane" "before rename .config.yaml.new" \
  "before rename .start-orvane.sh.new" "before swap .Orvane.app.new" "after launchctl bootstrap"; do
  n=$(kp_point_number "$point")
  if [ -z "$n" ]; then
    _e2e_fail "no point \"$point\" in the uninterrupted run"
    continue
  fi
  kp_check_point "$n"
done

scenario "the disk is full when the configuration is written"
# The machine is installed and configured by the last run above.
ORVANE_HOME=$HOME/.orvane
probe=$SANDBOX/mount-probe
mkdir -p "$probe"
if ! /usr/bin/mount -t tmpfs -o size=64k tmpfs "$probe" 2>/dev/null; then
  echo "skipped: mounting a file system is not allowed here"
else
  /usr/bin/umount "$probe"
  cp -a "$ORVANE_HOME" "$SANDBOX/orvane.before"
  trap '/usr/bin/umount "$ORVANE_HOME" 2>/dev/null; sandbox_destroy' EXIT
  /usr/bin/mount -t tmpfs -o size=64k,mode=755 tmpfs "$ORVANE_HOME"
  cp -a "$SANDBOX/orvane.before/." "$ORVANE_HOME/"
  /usr/bin/dd if=/dev/zero of="$ORVANE_HOME/filler" bs=4k 2>/dev/null
  sandbox_reset_logs
  run_wizard
  {
    dlg_welcome
    dlg_key_checked
    dlg_models
    dlg_login_question
  } >"$SANDBOX_LOGS/expected.head"
  check "the dialogs up to the configuration" diff -u "$SANDBOX_LOGS/expected.head" \
    <(head -n "$(wc -l <"$SANDBOX_LOGS/expected.head")" "$ZENITY_LOG")
  check "then one error dialog, about the full disk" \
    grep -qx "error|$TITLE|写入配置失败：\\\\n\\\\nwrite $ORVANE_HOME/config.yaml[a-z.]*: 磁盘已满（No space left on device）|||dialog-error" \
    <(tail -n +"$(($(wc -l <"$SANDBOX_LOGS/expected.head") + 1))" "$ZENITY_LOG")
  check "the configuration is intact" cmp "$SANDBOX/orvane.before/config.yaml" "$ORVANE_HOME/config.yaml"
  check "its mode too" test "$(stat -c %a "$ORVANE_HOME/config.yaml")" = 600
  expect_no_temporary_files
  /usr/bin/umount "$ORVANE_HOME"
  trap sandbox_destroy EXIT
fi

e2e_end
