#!/bin/bash
# The wizard binary when things go wrong around it: a run interrupted by a
# signal, a second wizard started while one runs, a Terminal window closed
# before its installation ended, the agent failing from every package
# index, the wizard killed at a few points of a fresh run and started again
# (tests/e2e/campaign/kill_every_point.sh kills it at every point), and a
# full disk when the configuration is written.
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
wait_for_line() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -q -- "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# No temporary file of a write is left in the home.
expect_no_temporary_files() {
  local left
  left=$(find "$HOME" -name '.*.tmp*' 2>/dev/null)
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
  for ((i = 0; i < 100; i++)); do
    kill -0 "$wizard" 2>/dev/null || break
    sleep 0.1
  done
  status=0
  wait "$wizard" || status=$?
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
for point in "after open -a Terminal" "after progress 正在安装 Orvane" "after launchctl bootstrap"; do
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
    dlg_key_page
    dlg_key_entry
    dlg_validating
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
