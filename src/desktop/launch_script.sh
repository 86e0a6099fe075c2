#!/bin/bash
## start-orvane.sh as the wizard writes it (desktop/launch_script.cpp):
## refreshes the base URL in config.yaml from the remote api.json, then
## starts the agent in the foreground. Lines of notes such as this one are
## left out of what the wizard writes; each {{name}} is a value it fills in,
## quoted for bash.
##
## The script runs on macOS's /bin/bash 3.2 with BSD sed, awk, find and
## readlink as well as on Linux with the GNU tools or BusyBox, so it sticks
## to what all accept: the POSIX shell language (no bash-4 features, nor
## bash's own), basic and extended regular expressions with POSIX classes,
## POSIX awk, no `sed -i` (GNU and BSD disagree on its argument), `readlink`
## without options. sed and awk run with LC_ALL=C so that bytes that are not
## valid in the user's locale never make BSD sed stop with "illegal byte
## sequence".
##
## Line 2: both Homebrew prefixes' bin and sbin (the preferred prefix
## first) and ~/.local/bin ahead of the inherited PATH.
export PATH="{{preferred_prefix}}/bin:{{preferred_prefix}}/sbin:{{other_prefix}}/bin:{{other_prefix}}/sbin:$HOME/.local/bin:$PATH"

## Quoted for bash, not pasted between quotes: a home path holding `"`,
## `$` or a backtick must not change what the script does.
CFG_PATH={{config_path}}

## When the agent's own dashboard already answers on its port (the agent
## that the login item started, or one started before), the browser is
## shown that page and no second agent is started on the same port. Only a
## success whose page names "Orvane dashboard" counts: the heading of the
## agent's dashboard, and of the sign-in page its dashboard_auth gate sends
## every new browser to. Anything else there (another program's page, an
## error) starts the agent as ever. The question takes at most a second,
## follows at most 3 redirects over http, and never goes through a proxy.
# Orvane 已在运行（例如开机自启已启动它）时只打开浏览器，不再启动第二个
if curl -sfL --max-redirs 3 --proto =http --max-time 1 --noproxy '*' "{{dashboard_url}}/" 2>/dev/null | grep -q 'Orvane dashboard'; then
  echo "Orvane 已在运行，正在打开浏览器…"
  open "{{dashboard_url}}"
  exit 0
fi

# 域名自愈检查：远程配置若有新地址，静默改写 base_url，失败不影响启动
NEW_BASE=""
AGENT_PYTHON="$HOME/.local/pipx/venvs/orvane-agent/bin/python"
## read_api_base reads one api.json body from its standard input and
## prints the base URL it names, or nothing: the agent's own Python reads
## the document (api_base_reader.py), and sed keeps a value only where the
## wizard would take it (api_base_url.sed). A value that fails counts as
## none, so the next location is asked.
read_api_base() {
  "$AGENT_PYTHON" -I -c {{api_base_reader}} 2>/dev/null | LC_ALL=C sed -n -E {{api_base_rule}}
}
## Each location of api.json, in the order of the wizard's settings, is
## fetched as the wizard fetches it: whatever the status of the answer,
## following at most 10 redirects to http or https only, within 3 s. A
## fetch that fails (a time-out, a connection cut short) adds "!", so that
## what came is not read as a whole document.
if [ -x "$AGENT_PYTHON" ]; then
  for URL in "{{first_api_check_url}}" "{{second_api_check_url}}"; do
    NEW_BASE=$({ curl -sL --max-time 3 --max-redirs 10 --proto-redir =http,https "$URL" 2>/dev/null || echo "!"; } | read_api_base)
    if [ -n "$NEW_BASE" ]; then break; fi
  done
fi
## provider_base_url_line prints the number of the line that holds the
## wizard's own provider's base_url, or nothing (provider_base_url_line.awk).
provider_base_url_line() {
  LC_ALL=C awk {{provider_base_url_line}} "$CFG_PATH" 2>/dev/null
}
## config_target prints the file config.yaml stands for: itself, or the
## end of its chain of symbolic links (a relative target taken against its
## link's folder), so that a link the user keeps (to a dotfiles
## repository, say) stays a link and its file is rewritten in its own
## folder. As the wizard does, it follows a chain only where all of it is
## the user's own: every link, and the regular file it ends at. Otherwise,
## or when what it stands for is no regular file, it prints nothing and
## fails.
config_target() {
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
## TARGET is the file to rewrite and TMP its one temporary name beside it,
## where an interrupted earlier rewrite may have left a copy (with the key
## in it): it is removed at every start, whether or not anything is
## refreshed.
TARGET=$(config_target)
TMP=""
if [ -n "$TARGET" ]; then TMP="$(dirname "$TARGET")/.$(basename "$TARGET").refresh"; rm -f "$TMP"; fi
if [ -n "$NEW_BASE" ] && [ -f "$CFG_PATH" ]; then
  EXPECTED="$NEW_BASE/v1"
  ## LINE is the number of our provider's base_url line, CURRENT the value
  ## between the double quotes that follow its key (empty when there are
  ## none).
  LINE=$(provider_base_url_line)
  CURRENT=""
  if [ -n "$LINE" ]; then CURRENT=$(LC_ALL=C sed -n -E "$LINE"'s/^[^:]*:[[:space:]]*"([^"]*)".*/\1/p' "$CFG_PATH"); fi
  if [ -n "$TARGET" ] && [ -n "$LINE" ] && [ "$CURRENT" != "$EXPECTED" ]; then
    ## The rewrite of that one line's value. EXPECTED is first escaped for a
    ## sed replacement (backslash first, then `&` and the `/` delimiter), so
    ## every character lands literally. The quoted value that is replaced is a
    ## YAML double-quoted string, escapes included. The temporary file is made
    ## anew (never through something already at its name), `cp -p` gives it the
    ## file's permission bits, sed writes into it, and it is renamed over the
    ## file only when something changed: the file is never half-written and
    ## keeps its mode (0600). A hang-up (the Terminal window closed) or an
    ## interruption meanwhile removes the temporary file. Any failure leaves
    ## config.yaml as it was and is silent.
    trap 'rm -f "$TMP"; exit 129' HUP
    trap 'rm -f "$TMP"; exit 130' INT
    trap 'rm -f "$TMP"; exit 143' TERM
    { (umask 077 && set -C && : > "$TMP") && ESC=$(printf '%s\n' "$EXPECTED" | LC_ALL=C sed -e 's/\\/\\\\/g' -e 's/&/\\&/g' -e 's|/|\\/|g') && cp -p "$TARGET" "$TMP" && LC_ALL=C sed -e "$LINE"'s/\(base_url:[[:space:]]*"\)[^"\\]*\(\\.[^"\\]*\)*"/\1'"$ESC"'"/' "$TARGET" > "$TMP" && ! cmp -s "$TMP" "$TARGET" && mv -f "$TMP" "$TARGET"; rm -f "$TMP"; } 2>/dev/null
    trap - HUP INT TERM
  fi
fi

echo "正在启动 Orvane，浏览器将自动打开 {{dashboard_url}}"
echo "请勿关闭本窗口（关闭即停止 Orvane）。"
echo "提示：首次对话可能需要额外初始化（约 30-60 秒），如果第一条消息提示"
echo "「agent initialization timed out」，直接重新发送同一条消息即可，之后不会再出现。"
orvane dashboard
