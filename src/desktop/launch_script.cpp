// start-orvane.sh: refreshes the base URL in config.yaml from the remote
// api.json, then starts the agent in the foreground.
//
// The script runs on macOS's /bin/bash 3.2 with BSD sed, grep and mktemp as
// well as on Linux with the GNU tools, so it sticks to what both accept:
// basic and extended regular expressions with POSIX classes, no `sed -i`
// (GNU and BSD disagree on its argument), no bash-4 features. sed and the
// value extraction run with LC_ALL=C so that bytes that are not valid in the
// user's locale never make BSD sed stop with "illegal byte sequence".
#include "desktop/launch_script.h"

#include <string>

#include "desktop/configwriter.h"
#include "platform/files.h"
#include "platform/quote.h"
#include "settings.h"

namespace orvane {
namespace {

// Line 2: both Homebrew prefixes' bin and sbin (the preferred prefix first)
// and ~/.local/bin ahead of the inherited PATH.
std::string pathLine() {
  std::string dirs;
  for (std::string_view prefix : homebrewPrefixes) {
    dirs += escapeDoubleQuoted(prefix) + "/bin:" + escapeDoubleQuoted(prefix) + "/sbin:";
  }
  return "export PATH=\"" + dirs + "$HOME/.local/bin:$PATH\"\n";
}

// The loop over the two api.json locations, in the order of apiCheckURLs.
std::string loopHead() {
  std::string line = "for URL in";
  for (std::string_view url : apiCheckURLs) line += " \"" + escapeDoubleQuoted(url) + "\"";
  return line + "; do\n";
}

// NEW_BASE from the document: the first line holding "api_base_url", a
// colon and a non-empty double-quoted string gives that string's characters,
// as they stand (JSON escapes are not decoded). Key and value on different
// lines give nothing. The value then passes the rule of acceptedBaseURL
// (modelservice/base_url.h), in the same terms: trailing slashes removed,
// then only printable ASCII without '"' or '\', https in any letter case
// (http only for localhost, 127.x.y.z or [::1]), a host without user
// information, a port up to 65535, a path, no query or fragment. A value
// that fails it counts as none, so the next location is asked.
constexpr std::string_view kExtractLine =
    R"SH(    NEW_BASE=$(printf '%s\n' "$RESP" | LC_ALL=C sed -n 's/.*"api_base_url"[[:space:]]*:[[:space:]]*"\([^"][^"]*\)".*/\1/p' | head -n 1 | LC_ALL=C sed -n -E -e 's|/+$||' -e '/[^[:graph:]]|["\\]/d' -e '\%^([Hh][Tt][Tt][Pp][Ss]://([^][/?#@:]+|\[[^][/?#@]+\])|[Hh][Tt][Tt][Pp]://([Ll][Oo][Cc][Aa][Ll][Hh][Oo][Ss][Tt]|127(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}|\[::1\]))(:([0-9]{0,4}|[0-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5]))?(/[^?#]*)?$%p'))SH"
    "\n";

// The provider's base_url line: the first line whose key is base_url (after
// indentation and an optional "- "), so that a commented-out line, a key such
// as openai_base_url or a second provider's line is never taken. LINE is
// its number, CURRENT the value between the double quotes that follow the
// key (empty when there are none).
constexpr std::string_view kCurrentLine =
    R"SH(  LINE=$(LC_ALL=C grep -n -m1 -E '^[[:space:]]*(-[[:space:]]+)?base_url:' "$CFG_PATH"); CURRENT=$(printf '%s\n' "${LINE#*:}" | LC_ALL=C sed -n -E 's/^[^:]*:[[:space:]]*"([^"]*)".*/\1/p'); LINE=${LINE%%:*})SH"
    "\n";

// The rewrite of that one line's value. EXPECTED is first escaped for a sed
// replacement (backslash first, then `&` and the `/` delimiter), so every
// character lands literally. The quoted value that is replaced is a YAML
// double-quoted string, escapes included. sed writes into a temporary file
// beside config.yaml that `cp -p` has given the file's permission bits, and
// that file is renamed over config.yaml only when something changed: the
// file is never half-written and keeps its mode (0600). Any failure leaves
// config.yaml as it was and is silent.
constexpr std::string_view kRewriteLine =
    R"SH(    { TMP=$(mktemp "$CFG_PATH.XXXXXX") && [ -n "$LINE" ] && ESC=$(printf '%s\n' "$EXPECTED" | LC_ALL=C sed -e 's/\\/\\\\/g' -e 's/&/\\&/g' -e 's|/|\\/|g') && cp -p "$CFG_PATH" "$TMP" && LC_ALL=C sed -e "$LINE"'s/\(base_url:[[:space:]]*"\)[^"\\]*\(\\.[^"\\]*\)*"/\1'"$ESC"'"/' "$CFG_PATH" > "$TMP" && ! cmp -s "$TMP" "$CFG_PATH" && mv -f "$TMP" "$CFG_PATH"; rm -f "$TMP"; } 2>/dev/null)SH"
    "\n";

std::string scriptText(const std::string& cfgPath) {
  std::string text;
  text += "#!/bin/bash\n";
  text += pathLine();
  text += "\n";
  // Quoted for bash, not pasted between quotes: a home path holding `"`,
  // `$` or a backtick must not change what the script does.
  text += "CFG_PATH=" + quoteShell(cfgPath) + "\n";
  text += "\n";
  text += "# 域名自愈检查：远程配置若有新地址，静默改写 base_url，失败不影响启动\n";
  text += "NEW_BASE=\"\"\n";
  text += loopHead();
  text += "  RESP=$(curl -fsSL --max-time 3 \"$URL\" 2>/dev/null)\n";
  text += "  if [ -n \"$RESP\" ]; then\n";
  text += kExtractLine;
  text += "    if [ -n \"$NEW_BASE\" ]; then break; fi\n";
  text += "  fi\n";
  text += "done\n";
  text += "if [ -n \"$NEW_BASE\" ] && [ -f \"$CFG_PATH\" ]; then\n";
  text += "  EXPECTED=\"$NEW_BASE/v1\"\n";
  text += kCurrentLine;
  text += "  if [ \"$CURRENT\" != \"$EXPECTED\" ]; then\n";
  text += kRewriteLine;
  text += "  fi\n";
  text += "fi\n";
  text += "\n";
  text += "echo \"正在启动 Orvane，浏览器将自动打开 http://localhost:" + std::to_string(CFG.OrvanePort) + "\"\n";
  text += "echo \"请勿关闭本窗口（关闭即停止 Orvane）。\"\n";
  text += "echo \"提示：首次对话可能需要额外初始化（约 30-60 秒），如果第一条消息提示\"\n";
  text += "echo \"「agent initialization timed out」，直接重新发送同一条消息即可，之后不会再出现。\"\n";
  text += "orvane dashboard\n";
  return text;
}

}  // namespace

Status writeLaunchScript() { return replaceFile(launchScriptPath(), scriptText(configPath()), 0755); }

}  // namespace orvane
