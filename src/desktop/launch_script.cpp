// start-orvane.sh: refreshes the base URL in config.yaml from the remote
// api.json, then starts the agent in the foreground.
//
// The script runs on macOS's /bin/bash 3.2 with BSD sed, awk, find and
// readlink as well as on Linux with the GNU tools or BusyBox, so it sticks
// to what all accept: the POSIX shell language (no bash-4 features, nor
// bash's own), basic and extended regular expressions with POSIX classes,
// POSIX awk, no `sed -i` (GNU and BSD disagree on its argument), `readlink`
// without options. sed and awk run with LC_ALL=C so
// that bytes that are not valid in the user's locale never make BSD sed stop
// with "illegal byte sequence".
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

// The reading of api.json, the same as the wizard's (modelservice/
// documents.h): the agent's own Python reads the body as JSON and prints the
// top-level "api_base_url" string. Python is what `orvane` runs on, so it is
// there whenever the script has anything to start, and its strict JSON
// reader takes JSON escapes ("https:\/\/...") as JSON means them. The rules
// are the wizard's: key names in any letter case (Unicode simple folding:
// ſ for s, K for k), the later of two equal keys (a later null keeps a
// string), only the top level (a member of a nested object is not the
// document's), a body of at most 4 MiB, read whole (curl's failure, a time-out
// included, adds a byte that breaks it), not behind a byte-order mark, one
// JSON value that is an object, a member that is a string or null. A value
// with characters outside printable ASCII is not printed, so the rule below
// sees one line. Python's reader stops at a nesting of about a thousand
// levels; such a document gives no value here, where the wizard would read
// it. The program is put between single quotes and holds none.
constexpr std::string_view kReaderProgram = R"PY(import json, sys


class Members(list):
    pass


def refuse(text):
    raise ValueError(text)


def named(key, name):
    return len(key) == len(name) and all(
        k == n or k == n.upper() or (n, k) in (("s", "\u017f"), ("k", "\u212a")) for k, n in zip(key, name))


def base_url():
    body = sys.stdin.buffer.read(4194305)
    if len(body) > 4194304 or body.startswith(b"\xef\xbb\xbf"):
        return ""
    document = json.loads(body.decode("utf-8", "replace"), object_pairs_hook=Members,
                          parse_constant=refuse, parse_int=len, parse_float=len)
    if type(document) is not Members:
        return ""
    value = ""
    for key, member in document:
        if not named(key, "api_base_url") or member is None:
            continue
        if not isinstance(member, str):
            return ""
        value = member
    return value


try:
    value = base_url()
except Exception:
    value = ""
if value and all(" " < c < "\x7f" for c in value):
    print(value)
)PY";
static_assert(kReaderProgram.find('\'') == std::string_view::npos, "the program is quoted with ' in the script");

// The function that reads one api.json body from its standard input and
// prints the base URL it names, or nothing. The value then passes the rule
// of acceptedBaseURL (modelservice/base_url.h), in the same terms: trailing
// slashes removed, then only printable ASCII without '"' or '\', https in
// any letter case (http only for localhost, 127.x.y.z or [::1]), a host
// without user information, a port up to 65535, a path, no query or
// fragment. A value that fails it counts as none, so the next location is
// asked.
std::string readerFunction() {
  return "read_api_base() {\n"
         "  \"$AGENT_PYTHON\" -I -c '" +
         std::string(kReaderProgram) +
         "' 2>/dev/null | "
         R"SH(LC_ALL=C sed -n -E -e 's|/+$||' -e '/[^[:graph:]]|["\\]/d' -e '\%^([Hh][Tt][Tt][Pp][Ss]://([^][/?#@:]+|\[[^][/?#@]+\])|[Hh][Tt][Tt][Pp]://([Ll][Oo][Cc][Aa][Ll][Hh][Oo][Ss][Tt]|127(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}|\[::1\]))(:([0-9]{0,4}|[0-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5]))?(/[^?#]*)?$%p')SH"
         "\n}\n";
}

// Each location is fetched as the wizard fetches it: whatever the status of
// the answer, following at most 10 redirects to http or https only, within
// 3 s. A fetch that fails (a time-out, a connection cut short) adds "!", so
// that what came is not read as a whole document.
constexpr std::string_view kFetchLine =
    R"SH(    NEW_BASE=$({ curl -sL --max-time 3 --max-redirs 10 --proto-redir =http,https "$URL" 2>/dev/null || echo "!"; } | read_api_base))SH"
    "\n";

// The function that prints the number of the line that holds the wizard's
// own provider's base_url: the "base_url:" key of the entry of the
// top-level "custom_providers" list whose "name" is tessaroon (plain or
// quoted), among the entry's own keys, not those of a mapping nested in it.
// Nothing when there is no such entry or it has no base_url, so that a
// provider the user added, above ours or elsewhere, keeps its address (and
// its key never goes to ours). The file is read line by line as the wizard
// writes it and as people edit it: block style, indentation by spaces,
// comments and blank lines anywhere, the list's dashes indented or not,
// Windows line ends; a list written in flow style ([...]) is not searched.
// Line by line is right only while every value stands on its own line, so
// when in doubt it prints nothing: a quoted value left open at the end of a
// line anywhere in the file (its next lines could read like our entry, or
// like the list itself), or a block value (| or >) inside the list. The
// lines of a block value elsewhere are passed over as the text they are.
constexpr std::string_view kProviderLineFunction = R"SH(provider_base_url_line() {
  LC_ALL=C awk '
    function item_ends() { if (named && at && !found) found = at; named = 0; at = 0 }
    # 1 when a quoted value is still open at the end of line s, 2 when a
    # block value begins on it, else 0. A quote or an indicator counts only
    # where a value begins: at the start, after "key:", "-", "?", an anchor
    # or a tag, and after "[", "{" or "," inside brackets.
    function opens(s,   i, n, c, q, start, depth, closed) {
      n = length(s); q = ""; start = 1; depth = 0; closed = 0
      for (i = 1; i <= n; i++) {
        c = substr(s, i, 1)
        if (q == "\"") { if (c == "\\") i++; else if (c == "\"") { q = ""; closed = 1 }; continue }
        if (q == "'\''") {
          if (c == "'\''") { if (substr(s, i + 1, 1) == "'\''") i++; else { q = ""; closed = 1 } }
          continue
        }
        if (c == " " || c == "\t") continue
        if (c == "#" && (i == 1 || substr(s, i - 1, 1) ~ /[ \t]/)) break
        if (start && (c == "\"" || c == "'\''")) { q = c; start = 0; continue }
        if (start && (c == "|" || c == ">")) return 2
        if (start && (c == "&" || c == "!")) { while (i < n && substr(s, i + 1, 1) !~ /[ \t]/) i++; continue }
        if ((c == "[" || c == "{") && (start || depth)) { depth++; start = 1; closed = 0; continue }
        if (depth && (c == "]" || c == "}")) { depth--; start = 0; closed = 1; continue }
        if (depth && c == ",") { start = 1; closed = 0; continue }
        if (c == ":" && (i == n || substr(s, i + 1, 1) ~ /[ \t]/ || (depth && closed))) { start = 1; closed = 0; continue }
        if ((c == "-" || c == "?") && start && (i == n || substr(s, i + 1, 1) ~ /[ \t]/)) continue
        start = 0; closed = 0
      }
      return q != ""
    }
    BEGIN { block = -1 }
    { line = $0; sub(/\r$/, "", line) }
    block >= 0 { match(line, /^ */); if (line ~ /^[ \t]*$/ || RLENGTH > block) next; block = -1 }
    line ~ /^[ \t]*#/ || line ~ /^[ \t]*$/ { next }
    {
      kind = opens(line)
      if (kind == 1 || (kind == 2 && inlist)) { doubt = 1; exit }
      if (kind == 2) { match(line, /^ */); block = RLENGTH }
      match(line, /^ */); indent = RLENGTH; rest = substr(line, indent + 1)
      dash = (rest == "-" || rest ~ /^-[ \t]/)
      if (indent == 0 && !dash) {
        if (inlist) item_ends()
        inlist = (line ~ /^custom_providers:[ \t]*(#.*)?$/); items = -1; keys = -1
        next
      }
      if (!inlist) next
      if (dash && (items < 0 || indent == items)) {
        item_ends(); items = indent
        match(rest, /^-[ \t]*/); keys = indent + RLENGTH; rest = substr(rest, RLENGTH + 1); indent = keys
      }
      if (indent != keys) next
      if (rest ~ /^name:[ \t]*("tessaroon"|'\''tessaroon'\''|tessaroon)[ \t]*(#.*)?$/) named = 1
      if (rest ~ /^base_url:/ && !at) at = NR
    }
    END { if (!doubt) { item_ends(); if (found) print found } }' "$CFG_PATH" 2>/dev/null
}
)SH";

// The function that prints the file config.yaml stands for: itself, or
// the end of its chain of symbolic links (a relative target taken against
// its link's folder), so that a link the user keeps (to a dotfiles
// repository, say) stays a link and its file is rewritten in its own
// folder. As the wizard does, it follows a chain only where all of it is
// the user's own: every link, and the regular file it ends at. Otherwise,
// or when what it stands for is no regular file, it prints nothing and
// fails.
constexpr std::string_view kTargetFunction = R"SH(config_target() {
  T=$CFG_PATH
  N=0
  while [ -L "$T" ]; do
    [ "$N" -lt 40 ] && [ -n "$(find "$T" -prune -user "$(id -u)" 2>/dev/null)" ] || return 1
    L=$(readlink "$T") || return 1
    case $L in
      /*) T=$L ;;
      *) T=$(dirname "$T")/$L ;;
    esac
    N=$((N + 1))
  done
  [ -f "$T" ] && { [ "$N" = 0 ] || [ -O "$T" ]; } && printf '%s\n' "$T"
}
)SH";

// TARGET is the file to rewrite and TMP its one temporary name beside it,
// where an interrupted earlier rewrite may have left a copy (with the key
// in it): it is removed at every start, whether or not anything is
// refreshed.
constexpr std::string_view kTargetLines =
    R"SH(TARGET=$(config_target)
TMP=""
if [ -n "$TARGET" ]; then TMP="$(dirname "$TARGET")/.$(basename "$TARGET").refresh"; rm -f "$TMP"; fi
)SH";

// LINE is the number of our provider's base_url line, CURRENT the value
// between the double quotes that follow its key (empty when there are
// none).
constexpr std::string_view kCurrentLines =
    R"SH(  LINE=$(provider_base_url_line)
  CURRENT=""
  if [ -n "$LINE" ]; then CURRENT=$(LC_ALL=C sed -n -E "$LINE"'s/^[^:]*:[[:space:]]*"([^"]*)".*/\1/p' "$CFG_PATH"); fi
)SH";

// The rewrite of that one line's value. EXPECTED is first escaped for a sed
// replacement (backslash first, then `&` and the `/` delimiter), so every
// character lands literally. The quoted value that is replaced is a YAML
// double-quoted string, escapes included. The temporary file is made anew
// (never through something already at its name), `cp -p` gives it the
// file's permission bits, sed writes into it, and it is renamed over the
// file only when something changed: the file is never half-written and
// keeps its mode (0600). A hang-up (the Terminal window closed) or an
// interruption meanwhile removes the temporary file. Any failure leaves
// config.yaml as it was and is silent.
constexpr std::string_view kRewriteLines =
    R"SH(    trap 'rm -f "$TMP"; exit 129' HUP
    trap 'rm -f "$TMP"; exit 130' INT
    trap 'rm -f "$TMP"; exit 143' TERM
    { (umask 077 && set -C && : > "$TMP") && ESC=$(printf '%s\n' "$EXPECTED" | LC_ALL=C sed -e 's/\\/\\\\/g' -e 's/&/\\&/g' -e 's|/|\\/|g') && cp -p "$TARGET" "$TMP" && LC_ALL=C sed -e "$LINE"'s/\(base_url:[[:space:]]*"\)[^"\\]*\(\\.[^"\\]*\)*"/\1'"$ESC"'"/' "$TARGET" > "$TMP" && ! cmp -s "$TMP" "$TARGET" && mv -f "$TMP" "$TARGET"; rm -f "$TMP"; } 2>/dev/null
    trap - HUP INT TERM
)SH";

// When the agent's own dashboard already answers on its port (the agent
// that the login item started, or one started before), the browser is
// shown that page and no second agent is started on the same port. Only a
// success whose page names "Orvane dashboard" counts: the heading of the
// agent's dashboard, and of the sign-in page its dashboard_auth gate sends
// every new browser to. Anything else there (another program's page, an
// error) starts the agent as ever. The question takes at most a second,
// follows at most 3 redirects over http, and never goes through a proxy.
std::string runningAgentLines(const std::string& dashboardURL) {
  return "# Orvane 已在运行（例如开机自启已启动它）时只打开浏览器，不再启动第二个\n"
         "if curl -sfL --max-redirs 3 --proto =http --max-time 1 --noproxy '*' \"" +
         dashboardURL +
         "/\" 2>/dev/null | grep -q 'Orvane dashboard'; then\n"
         "  echo \"Orvane 已在运行，正在打开浏览器…\"\n"
         "  open \"" +
         dashboardURL +
         "\"\n"
         "  exit 0\n"
         "fi\n"
         "\n";
}

std::string scriptText(const std::string& cfgPath) {
  const std::string dashboardURL = "http://localhost:" + std::to_string(CFG.OrvanePort);
  std::string text;
  text += "#!/bin/bash\n";
  text += pathLine();
  text += "\n";
  // Quoted for bash, not pasted between quotes: a home path holding `"`,
  // `$` or a backtick must not change what the script does.
  text += "CFG_PATH=" + quoteShell(cfgPath) + "\n";
  text += "\n";
  text += runningAgentLines(dashboardURL);
  text += "# 域名自愈检查：远程配置若有新地址，静默改写 base_url，失败不影响启动\n";
  text += "NEW_BASE=\"\"\n";
  text += "AGENT_PYTHON=\"$HOME/.local/pipx/venvs/orvane-agent/bin/python\"\n";
  text += readerFunction();
  text += "if [ -x \"$AGENT_PYTHON\" ]; then\n";
  text += "  " + loopHead();
  text += kFetchLine;
  text += "    if [ -n \"$NEW_BASE\" ]; then break; fi\n";
  text += "  done\n";
  text += "fi\n";
  text += kProviderLineFunction;
  text += kTargetFunction;
  text += kTargetLines;
  text += "if [ -n \"$NEW_BASE\" ] && [ -f \"$CFG_PATH\" ]; then\n";
  text += "  EXPECTED=\"$NEW_BASE/v1\"\n";
  text += kCurrentLines;
  text += "  if [ -n \"$TARGET\" ] && [ -n \"$LINE\" ] && [ \"$CURRENT\" != \"$EXPECTED\" ]; then\n";
  text += kRewriteLines;
  text += "  fi\n";
  text += "fi\n";
  text += "\n";
  text += "echo \"正在启动 Orvane，浏览器将自动打开 " + dashboardURL + "\"\n";
  text += "echo \"请勿关闭本窗口（关闭即停止 Orvane）。\"\n";
  text += "echo \"提示：首次对话可能需要额外初始化（约 30-60 秒），如果第一条消息提示\"\n";
  text += "echo \"「agent initialization timed out」，直接重新发送同一条消息即可，之后不会再出现。\"\n";
  text += "orvane dashboard\n";
  return text;
}

}  // namespace

Status writeLaunchScript() { return replaceFile(launchScriptPath(), scriptText(configPath()), 0755); }

}  // namespace orvane
