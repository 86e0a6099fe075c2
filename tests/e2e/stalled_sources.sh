#!/bin/bash
# The wizard binary on a fresh Mac behind a network where every official
# source stalls (accepts the connection and then sends nothing): Homebrew's
# installer on GitHub, Homebrew/brew's Git host, Homebrew's bottle registry
# and formula metadata, and the official package index. The mirrors work.
# Every tool comes from a mirror, and the key page follows the welcome
# question within 4 minutes. STALLED_RUN_REPORT=FILE appends the run's
# times to FILE.
set -u
source "$(dirname "$0")/lib_checks.sh"
e2e_begin

official_path() {  # official_path SETTING: the path of an address of the build
  setting "$1" 0 | sed 's|^[a-z]*://[^/]*||'
}
INSTALLER_PATH=$(official_path homebrewInstallScriptURL)
REMOTE_PATH=$(official_path homebrewOfficialBrewGitRemote)
REGISTRY_PATH=$(official_path homebrewOfficialBottleDomain)
API_PATH=$(official_path homebrewOfficialAPIDomain)
OFFICIAL_INDEX=$(setting pipMirrors 3 | sed 's|^[a-z]*://[^/]*||')

sandbox_start_homebrew_hosts "stall:$REMOTE_PATH" "stall:$REGISTRY_PATH" "stall:$API_PATH/" || exit 1
sandbox_start_homebrew_installer "stall:$INSTALLER_PATH" || exit 1
sandbox_start_package_index /mirror-b/ "stall:$OFFICIAL_INDEX/" || exit 1
sandbox_start_first_index || exit 1
sandbox_start_model_service || exit 1

scenario "every official source stalls"
# The time the key page first shows, in seconds since the run started.
start=$(date +%s.%N)
(
  while ! grep -q '^question|获取 API Key|' "$ZENITY_LOG" 2>/dev/null; do sleep 0.2; done
  awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.1f\n", a - b }' >"$SANDBOX/key-page.seconds"
) &
watcher=$!
run_wizard ok ok ok ok cancel text:ts-good-key-0001 item:gpt-4o cancel
kill "$watcher" 2>/dev/null
total=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.1f\n", a - b }')
key_page=$(cat "$SANDBOX/key-page.seconds" 2>/dev/null || echo never)
echo "welcome to key page: $key_page s; whole run: $total s"
[ -z "${STALLED_RUN_REPORT:-}" ] || echo "welcome to key page $key_page s, whole run $total s" >>"$STALLED_RUN_REPORT"
{
  dlg_welcome
  dlg_install_all
  dlg_key_to_final
} | expect_dialogs
check "the key page within 4 minutes of the start ($key_page s)" \
  awk -v s="$key_page" 'BEGIN { exit !(s != "never" && s + 0 < 240) }'

# Every tool from mirror A, the agent from the first index that has it.
SITE_A=$(setting homebrewBottleDomains 1)
API_A=$(setting homebrewAPIDomains 1)
check "Homebrew from mirror A, every formula from mirror A" diff -u - "$BREW_LOG" <<EOF
installer $SANDBOX_PREFIX ok
install python@3.11 $SITE_A $API_A ok
install node $SITE_A $API_A ok
install pipx $SITE_A $API_A ok
EOF
check "the installer's Git remote is mirror A's" test "$(/usr/bin/git -C "$SANDBOX_PREFIX" config remote.origin.url)" = \
  "$(setting homebrewBrewGitRemotes 1)"
check "the agent from the first index" grep -q "✓ 安装完成（下载源：$(setting pipMirrors 0)）" "$OPEN_TERMINAL_OUTPUT"
check "the agent command" test -x "$HOME/.local/bin/orvane"
# Each window probed its sources and named the official ones silent.
check "the four Homebrew windows find the official source silent" \
  test "$(grep -c '^  官方源：无响应$' "$OPEN_TERMINAL_OUTPUT")" = 4
check "the official package index silent" grep -qx "  $(setting pipMirrors 3)：无响应" "$OPEN_TERMINAL_OUTPUT"
check "no official source ever tried" test "$(grep -c '尝试官方源安装' "$OPEN_TERMINAL_OUTPUT")" = 0

e2e_end
