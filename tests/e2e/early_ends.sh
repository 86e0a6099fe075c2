#!/bin/bash
# The wizard binary on a fresh Mac where the user stops it early: cancelling
# the welcome question, or refusing one of the installations. Each run ends
# with exit status 0 after the dialogs it owes, and what was refused is not
# installed.
set -u
source "$(dirname "$0")/lib_checks.sh"
e2e_begin
sandbox_start_services || exit 1

scenario "cancel at the welcome question"
run_wizard cancel
dlg_welcome | expect_dialogs
check "nothing detected or installed" test ! -s "$BREW_LOG" -a ! -s "$OPEN_LOG" -a ! -s "$INDEX_LOG" -a ! -s "$SERVICE_LOG"
check "no step folder, only the lock file of the one wizard" test "$(ls -A "$TMPDIR")" = orvane-setup.lock
check "no Homebrew prefix" test ! -e "$SANDBOX_PREFIX" -a ! -e "$SANDBOX_PREFIX2"
check "nothing written in the home" test -z "$(ls -A "$HOME")"

scenario "the Homebrew installation refused"
run_wizard ok cancel
{
  dlg_welcome
  dlg_ask_homebrew
  dlg_fatal "Homebrew 准备失败" "用户取消"
} | expect_dialogs
check "nothing installed" test ! -s "$BREW_LOG" -a ! -s "$OPEN_LOG" -a ! -e "$SANDBOX_PREFIX"

scenario "the Node.js installation refused after Homebrew and Python"
sandbox_reset_logs
run_wizard ok ok ok cancel
{
  dlg_welcome
  dlg_ask_homebrew
  dlg_installing_homebrew
  dlg_ask_python
  dlg_installing_python
  dlg_ask_node
  dlg_fatal "Node.js 准备失败" "用户取消"
} | expect_dialogs
check "Homebrew and Python installed, Node.js not" diff -u - "$BREW_LOG" <<EOF
installer $SANDBOX_PREFIX ok
install python@3.11 official official ok
EOF
check "no agent, no key" test -z "$(grep /simple/ "$INDEX_LOG")" -a ! -s "$SERVICE_LOG" -a ! -e "$HOME/.orvane"

scenario "a later run finds Homebrew and Python"
sandbox_reset_logs
# This time Node.js is wanted, but pipx cannot be installed from any source:
# the wizard says so and stops before the agent.
export BREW_FAIL_FORMULAS=pipx
run_wizard ok ok
{
  dlg_welcome
  dlg_ask_node
  dlg_installing_node
  dlg_installing_pipx
  dlg_fatal "pipx 准备失败" "pipx 安装未完成，请重试"
} | expect_dialogs
unset BREW_FAIL_FORMULAS
check "no agent" test -z "$(grep /simple/ "$INDEX_LOG")" -a ! -e "$HOME/.local/bin/orvane"

e2e_end
