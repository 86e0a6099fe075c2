#!/bin/bash
# The wizard binary on a Mac where the toolchain and the agent are in place
# and something goes wrong after them: a cancelled key entry, a cancelled
# model list, a failing component, a failing second listing, the service's
# 402, 404 and 429 during the key check, a Desktop the
# wizard cannot write to, a failing launchctl, simply no login item, or both
# api.json locations stalled. The machine is installed once, by a first run
# that ends at the key entry, and put back before each scenario.
set -u
source "$(dirname "$0")/lib_checks.sh"
e2e_begin
sandbox_start_package_index /mirror-b/ || exit 1
sandbox_start_homebrew_installer || exit 1
# ts-second-*: accepted when the key is validated, then the wizard's own
# listing fails. ts-status-*: the service answers that status every time.
sandbox_start_model_service --key ts-good-key-0001=200 \
  --key ts-second-503-0001=200,503 --key ts-second-401-0001=200,401 \
  --key ts-status-402-0001=402 --key ts-status-404-0001=404 --key ts-status-429-0001=429 || exit 1

SITE=$HOME/.local/pipx/venvs/orvane-agent/lib/python3.11/site-packages
JOB=$HOME/Library/LaunchAgents/com.tessaroon.orvane.plist

# Checks that the run wrote nothing of the agent's configuration.
expect_nothing_written() {
  expect_no_path "$HOME/.orvane"
  expect_no_path "$HOME/Desktop"
  expect_no_path "$HOME/Library"
  check "launchctl not called" test ! -s "$LAUNCHCTL_LOG"
}

# Up to the model list, on an installed machine, with the key page
# declined and KEY accepted.
dialogs_to_model_list() {
  dlg_welcome
  dlg_key_checked
  dlg_models
}

scenario "the key entry cancelled on a fresh machine"
run_wizard ok ok ok ok cancel cancel
{
  dlg_welcome
  dlg_install_all
  dlg_key_page
  dlg_key_entry
} | expect_dialogs
check "the agent installed" test -x "$HOME/.local/bin/orvane" -a -d "$SITE/orvane_cli/dashboard_auth" -a -d "$SITE/ui-tui"
check "no browser opened" test "$(grep -vc '^-a Terminal ' "$OPEN_LOG")" = 0
check "no key sent" test "$(grep -c /v1/models "$SERVICE_LOG")" = 0
expect_nothing_written
sandbox_save installed

scenario "the model list cancelled"
sandbox_restore installed
run_wizard ok cancel text:ts-good-key-0001 cancel
dialogs_to_model_list | expect_dialogs
expect_nothing_written

scenario "no login item"
sandbox_restore installed
run_wizard ok cancel text:ts-good-key-0001 item:deepseek-chat cancel
{
  dlg_welcome
  dlg_key_to_final
} | expect_dialogs
check "the configuration names the model" grep -qx '  default: "deepseek-chat"' "$HOME/.orvane/config.yaml"
check "the launch script and the app" test -x "$HOME/.orvane/start-orvane.sh" -a -x "$HOME/Desktop/Orvane.app/Contents/MacOS/Orvane"
expect_no_path "$HOME/Library"
check "launchctl not called" test ! -s "$LAUNCHCTL_LOG"

scenario "launchctl fails"
# As it does when the wizard runs outside the user's GUI session.
sandbox_restore installed
export LAUNCHCTL_EXIT=125 LAUNCHCTL_STDERR="Bootstrap failed: 125: Domain does not support specified action"
run_wizard ok cancel text:ts-good-key-0001 item:gpt-4o ok
unset LAUNCHCTL_EXIT LAUNCHCTL_STDERR
{
  dialogs_to_model_list
  dlg_login_question
  dlg_login_item_warning 'launchctl bootstrap 失败: exit status 125\nBootstrap failed: 125: Domain does not support specified action'
  dlg_final
} | expect_dialogs
check "launchctl asked once to bootstrap" diff -u - "$LAUNCHCTL_LOG" <<EOF
bootout gui/$(id -u)/com.tessaroon.orvane
bootstrap gui/$(id -u) $JOB
EOF
check "the job file stays" test -f "$JOB"
check "the Desktop app is complete" test -x "$HOME/Desktop/Orvane.app/Contents/MacOS/Orvane"

scenario "the Desktop cannot be written: no login item"
# The folder's own permissions refuse the wizard (EACCES); macOS's privacy
# protection (EPERM) gets the System Settings path instead, checked in the
# driver's tests and on a Mac.
DESKTOP_REFUSED='没有权限写入「桌面」文件夹。请在访达中检查「桌面」文件夹的权限（显示简介 › 共享与权限），然后重新运行本程序。配置已经写好，重新运行会完成剩下的步骤。'
sandbox_restore installed
mkdir -p "$HOME/Desktop"
chmod 555 "$HOME/Desktop"
SANDBOX_WRAPPER=()
if [ "$(id -u)" = 0 ]; then
  # root writes into read-only folders unless it gives up that power.
  SANDBOX_WRAPPER=(/usr/bin/setpriv --bounding-set=-dac_override,-dac_read_search,-fowner --)
fi
if [ ${#SANDBOX_WRAPPER[@]} -gt 0 ] && ! "${SANDBOX_WRAPPER[@]}" /bin/true 2>/dev/null; then
  echo "skipped: running as root without the right to drop capabilities (setpriv)"
else
  run_wizard ok cancel text:ts-good-key-0001 item:gpt-4o ok
  {
    dialogs_to_model_list
    dlg_login_question
    dlg_fatal "创建桌面图标失败" "创建目录 @HOME@/Desktop/.Orvane.app.new/Contents/MacOS 失败: mkdir @HOME@/Desktop/.Orvane.app.new: 没有权限（Permission denied）"'\n\n'"$DESKTOP_REFUSED"
  } | expect_dialogs
  check "the configuration and the launch script were written" \
    test -f "$HOME/.orvane/config.yaml" -a -x "$HOME/.orvane/start-orvane.sh"
  expect_no_path "$HOME/Desktop/Orvane.app"
  expect_no_path "$HOME/Library"
  check "launchctl not called" test ! -s "$LAUNCHCTL_LOG"
fi
SANDBOX_WRAPPER=()
chmod 755 "$HOME/Desktop"

scenario "the terminal-UI component fails"
sandbox_restore installed
# A file where the workspace folder belongs.
rm -rf "$SITE/ui-tui"
echo "not a folder" >"$SITE/ui-tui"
run_wizard ok cancel text:ts-good-key-0001 item:gpt-4o cancel
{
  dlg_welcome
  dlg_component_warning "解压 ui-tui.zip 失败: mkdir $SITE/ui-tui: 路径中有一项不是文件夹（Not a directory）"
  dlg_key_to_final
} | expect_dialogs
check "the configuration was written" test -f "$HOME/.orvane/config.yaml"

scenario "the dashboard-auth component fails"
sandbox_restore installed
rm -rf "$SITE/orvane_cli/dashboard_auth"
echo "not a folder" >"$SITE/orvane_cli/dashboard_auth"
run_wizard ok
{
  dlg_welcome
  dlg_fatal "Orvane 组件补全失败" "解压 dashboard_auth.zip 失败: mkdir $SITE/orvane_cli/dashboard_auth: 路径中有一项不是文件夹（Not a directory）"
} | expect_dialogs
check "the key was never asked for" test ! -s "$SERVICE_LOG"

for row in "503|服务器返回 503（服务暂时不可用）" "401|该 Key 无效（服务器返回 401）"; do
  status=${row%%|*} message=${row#*|}
  scenario "the second listing fails with $status"
  sandbox_restore installed
  run_wizard ok cancel "text:ts-second-$status-0001" item:gpt-4o ok
  {
    dlg_welcome
    dlg_key_checked
    dlg_fatal "获取模型列表失败" "$message"
  } | expect_dialogs
  check "the key was accepted first" grep -q "/v1/models ts-second-$status-0001 200$" "$SERVICE_LOG"
  expect_nothing_written
done

scenario "402, 404 and 429 during the key check: each named, with what to do"
sandbox_restore installed
run_wizard ok cancel text:ts-status-402-0001 ok text:ts-status-404-0001 ok text:ts-status-429-0001 cancel
{
  dlg_welcome
  dlg_key_checked
  dlg_retry_question "服务器返回 402（余额不足或需充值）。请到 Tessaroon 个人主页 http://127.0.0.1:18082/tools/dashboard.html 充值后重试。"
  dlg_key_entry
  dlg_validating
  dlg_retry_question "服务器返回 404（服务地址可能已变更）。请稍后重新运行本程序，它会重新获取服务地址。"
  dlg_key_entry
  dlg_validating
  dlg_retry_question "服务器返回 429（请求过于频繁，请稍后再试）"
} | expect_dialogs
check "each key was asked three times" test "$(grep -c ' ts-status-4' "$SERVICE_LOG")" = 9
expect_nothing_written

scenario "api.json stalled at both locations: the wait is shown, the key page after the lookup"
# Both locations accept the connection and never answer, as behind a
# filtered route; the model service stays where it was.
sandbox_restore installed
sandbox_stop_service service
sandbox_start_stall api-json 18081 || exit 1
sandbox_start_model_service --no-api-json --key ts-good-key-0001=200 || exit 1
# Every dialog notes when it opened and when it was answered.
export TIME_POINTS=$SANDBOX_LOGS/time-points.log KILL_POINT_HOOK=$SANDBOX/time-point
: >"$TIME_POINTS"
cat >"$KILL_POINT_HOOK" <<'EOF'
#!/bin/bash
printf '%s %s\n' "$(date +%s.%N)" "$2" >>"$TIME_POINTS"
EOF
chmod 755 "$KILL_POINT_HOOK"
run_wizard ok cancel cancel
unset KILL_POINT_HOOK
{
  dlg_welcome
  dlg_lookup_wait
  dlg_key_page
  dlg_key_entry
} | expect_dialogs
# Seconds from the welcome's answer to the point named by $1.
since_welcome() {
  awk -v to="$1" '/ after question Orvane / && !from { from = $1 } index($0, to) && !at { at = $1 }
    END { printf "%.1f", (from && at) ? at - from : -1 }' "$TIME_POINTS"
}
lookup_seconds=$(since_welcome " after progress 正在连接 Tessaroon 服务")
key_page_seconds=$(since_welcome " before question 获取 API Key")
echo "lookup ended $lookup_seconds s and the key page opened $key_page_seconds s after the welcome"
# The locations asked one after the other would take 16 s; a generous bound,
# the figures are printed.
check "the key page within 14 s of the welcome ($key_page_seconds s)" \
  awk -v s="$key_page_seconds" 'BEGIN { exit !(s > 0 && s < 14) }'
check "both locations were asked" test "$(grep -c accepted "$SANDBOX_LOGS/api-json.log")" = 2

e2e_end
