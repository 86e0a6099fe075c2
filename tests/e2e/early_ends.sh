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

scenario "a macOS older than the wizard accepts"
export SW_VERS_PRODUCT_VERSION=13.6 SW_VERS_LOG=$SANDBOX_LOGS/sw_vers.log
run_wizard ok ok ok ok
{
  dlg_welcome
  dlg_macos_too_old 13.6
} | expect_dialogs
check "the version was asked for once" diff -u - "$SW_VERS_LOG" <<<"-productVersion"
unset SW_VERS_PRODUCT_VERSION SW_VERS_LOG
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

scenario "Homebrew from no source: GitHub's Git host and both mirrors failing"
mirror_a="$(setting homebrewBrewGitRemotes 1) $(setting homebrewAPIDomains 1) $(setting homebrewBottleDomains 1)"
mirror_b="$(setting homebrewBrewGitRemotes 2) $(setting homebrewAPIDomains 2) $(setting homebrewBottleDomains 2)"
sandbox_reset_logs
export BREW_INSTALL_FAIL_REMOTES="$BREW_OFFICIAL_GIT_REMOTE $(setting homebrewBrewGitRemotes 1) $(setting homebrewBrewGitRemotes 2)"
run_wizard ok ok
{
  dlg_welcome
  dlg_ask_homebrew
  dlg_installing_homebrew
  dlg_fatal "Homebrew 准备失败" "Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试"
} | expect_dialogs
unset BREW_INSTALL_FAIL_REMOTES
check "the official installer, then each mirror with its remote and addresses" diff -u - "$BREW_INSTALL_ENV_LOG" <<EOF
- - - failed
$mirror_a failed
$mirror_b failed
EOF
check "the installer fetched from GitHub, then twice from the CDN, after the probes" diff -u - <(tail -n 3 "$INDEX_LOG") <<'EOF'
GET /Homebrew/install/HEAD/install.sh 200
GET /cdn/gh/Homebrew/install@HEAD/install.sh 200
GET /cdn/gh/Homebrew/install@HEAD/install.sh 200
EOF
check "the probes: the installer at each address" diff -u - <(head -n 3 "$INDEX_LOG" | sort) <<'EOF'
GET /Homebrew/install/HEAD/install.sh 200
GET /cdn/gh/Homebrew/install@HEAD/install.sh 200
GET /cdn/gh/Homebrew/install@HEAD/install.sh 200
EOF
check "a half-made prefix without brew" test -d "$SANDBOX_PREFIX/.git" -a ! -e "$SANDBOX_PREFIX/bin/brew"

# The next run installs Homebrew over the prefix that this one left.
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
