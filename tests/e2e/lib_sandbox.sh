# shellcheck shell=bash
# A throw-away Mac for whole runs of the wizard binary, in bash. Source it:
#
#   source tests/e2e/lib_sandbox.sh
#
# Needs ORVANE_SETUP (the wizard built with -DORVANE_SANDBOX=ON); the source
# tree is found from this file (ORVANE_SOURCE_DIR overrides it) and the build
# folder from ORVANE_SETUP (ORVANE_BINARY_DIR overrides it). The sandbox
# build keeps its Homebrew prefixes in <build dir>/sandbox/{opt/homebrew,
# usr/local}; they are emptied on creation and at the end.
#
# Functions:
#   sandbox_create            makes the sandbox and exports its environment:
#                             HOME, TMPDIR, a PATH holding only the stand-ins
#                             of tests/standins and the basic system tools (no
#                             brew, Python 3.x, pipx, node or orvane), the
#                             SHELL=/bin/bash, the stand-ins' variables, and none of the variables
#                             of tests/fresh_mac_env.txt (no proxy, nothing of
#                             the machine that steers Homebrew, pip or pipx).
#                             Sets SANDBOX (its root folder) and an EXIT trap
#                             that calls sandbox_destroy (a caller that sets
#                             its own EXIT trap must call it there), and
#                             INT and TERM traps that exit through it. Returns
#                             2 (with a message) when the build is not a
#                             sandbox build, 1 on other failures. Afterwards
#                             call programs other than the basic tools by
#                             their absolute path.
#   sandbox_start_services    starts all the local services below, with
#                             their defaults.
#   Faults: the functions that start a local server take FAULT words, each
#   for the paths that begin with its /PREFIX (tests/standins/http/
#   local_http.py): /PREFIX or fail:/PREFIX (404), status:CODE:/PREFIX,
#   stall:/PREFIX (the request read, never answered), trickle:RATE:/PREFIX
#   (the body at RATE bytes a second, a text body padded to last 20 minutes),
#   half:/PREFIX (the whole Content-Length, half the body, then nothing).
#   sandbox_start_package_index [FAULT...]
#                             the package index with the stand-in agent wheel
#                             on 127.0.0.1:18083 (each index links its wheel
#                             under its own prefix: /mirror-b/pypi/files/,
#                             /mirror-c/files/, /files/); default fault:
#                             /mirror-b/, so the unreachable first mirror and
#                             mirror B fail and mirror C serves the agent.
#   sandbox_start_first_index [FAULT...]
#                             the same index at the first package index's
#                             address (127.0.0.1:18085, where nothing listens
#                             otherwise); requests: FIRST_INDEX_LOG.
#   sandbox_start_homebrew_hosts [FAULT...]
#                             Homebrew's internet at the build's addresses:
#                             its own Homebrew/brew Git remote, bottle
#                             registry and formula metadata over HTTPS
#                             (18086-18088) and both mirror sites' bottles,
#                             metadata and Git remotes (18084)
#                             (tests/standins/http/serve_homebrew.py), with
#                             the run's certificate (see
#                             sandbox_start_homebrew_installer); replaces a
#                             running one. Requests: HOSTS_LOG.
#   sandbox_start_homebrew_installer [FAULT...]
#                             Homebrew's installer over HTTPS on 127.0.0.1, at
#                             the build's official address and at its CDN copy
#                             (ports 18443 and 18444), with a certificate made for
#                             the run and trusted through CURL_CA_BUNDLE and
#                             GIT_SSL_CAINFO; the script pauses a second
#                             before it installs. Starts Homebrew's hosts
#                             too (without faults) unless they run.
#   sandbox_start_model_service [ARG...]
#                             the model service on 127.0.0.1:18082 and
#                             api.json on 127.0.0.1:18081
#                             (tests/standins/http/serve_model_service.py
#                             with ARGs, e.g. --key ts-good=200
#                             --key ts-flaky=503,200, or --fault WORD for a
#                             fault as above).
#                             Without ARGs the keys of SANDBOX_KEYS are known.
#   sandbox_start_stall NAME PORT...
#                             a host that accepts every connection on the
#                             PORTs of 127.0.0.1 and never answers
#                             (tests/standins/http/serve_stall.py), logging
#                             "PORT accepted" to $SANDBOX_LOGS/NAME.log.
#   sandbox_stop_service NAME stops the service started as NAME (index,
#                             installer, service, or a stall's NAME).
#   sandbox_stop_services     stops every service started so far (by pid).
#   sandbox_wheel_dir         prints the folder of the stand-in agent's wheel,
#                             built on first use.
#   sandbox_answers ANSWER... the zenity stand-in's answers for the next run,
#                             one per question, entry or list dialog: ok,
#                             cancel, text:VALUE, item:ROW (see
#                             tests/standins/zenity); once they are used up,
#                             every further question is cancelled.
#   sandbox_run_wizard        runs $ORVANE_SETUP (with "${SANDBOX_WRAPPER[@]}"
#                             before it, if set) under a time limit of
#                             SANDBOX_TIMEOUT seconds (default 900); its
#                             output goes to $SANDBOX/logs/wizard.out. Starts
#                             a fresh dialog log. Returns the wizard's exit
#                             status.
#   sandbox_dialogs           prints the dialog log of the last run: one line
#                             per dialog "KIND|TITLE|TEXT|OK|CANCEL|ICON",
#                             then "list-item|ROW", "progress-text|TEXT" and
#                             "progress-closed" lines (line feeds as \n).
#                             The Homebrew countdown ("...约剩 N 秒）...", one
#                             text every 2 seconds of the installation) is
#                             folded into its first text, so that the log does
#                             not depend on how long the installation took;
#                             sandbox_raw_dialogs prints the log unfolded.
#   sandbox_expect_dialogs [FILE]
#                             compares the folded dialog log with FILE
#                             (default: standard input), in which @HOME@,
#                             @TMPDIR@, @PREFIX@ and @PREFIX2@ stand for the
#                             sandbox's home, temporary folder and two
#                             Homebrew prefixes; prints a diff and returns 1
#                             when they differ, or when a countdown ever rose.
#   sandbox_end_terminal_runs ends every stand-in Terminal run so far (their
#                             process groups).
#   sandbox_save NAME / sandbox_restore NAME
#                             keeps a copy of the machine (home, TMPDIR and
#                             both Homebrew prefixes) and puts it back later
#                             in the same places, so that several runs can
#                             start from one costly state (a pipx-installed
#                             agent) within one sandbox.
#   sandbox_reset_logs        empties the logs of the stand-ins and services.
#   sandbox_wait_until SECONDS CMD...
#                             runs CMD every tenth of a second until it
#                             succeeds, for up to SECONDS (whole seconds);
#                             returns 1 when it never did.
#   sandbox_wait_exit PID SECONDS
#                             gives the background job PID of the calling
#                             shell up to SECONDS to end, then waits for it;
#                             returns its exit status.
#   sandbox_destroy           ends Terminal runs, stops the services, empties
#                             the prefixes and removes the sandbox (kept when
#                             SANDBOX_KEEP=1).
#
# Variables it sets (after sandbox_create): SANDBOX, SANDBOX_LOGS,
# SANDBOX_PREFIX (the preferred Homebrew prefix), SANDBOX_PREFIX2,
# ZENITY_LOG, ZENITY_ANSWERS, OPEN_LOG, BREW_LOG, BREW_INSTALL_ENV_LOG (the
# Homebrew variables of each run of the installer), BREW_CURL_LOG (each curl
# and network git run of brew: see tests/standins/brew), the official
# addresses of Homebrew for the stand-ins (BREW_OFFICIAL_BOTTLE_DOMAIN,
# BREW_OFFICIAL_API_DOMAIN, BREW_OFFICIAL_GIT_REMOTE), LAUNCHCTL_LOG,
# SERVICE_LOG (requests to the model service and api.json), INDEX_LOG
# (requests to the package index and the installer server), FIRST_INDEX_LOG
# (requests to the first package index, once started), HOSTS_LOG
# (requests to Homebrew's hosts: "PORT METHOD PATH RESULT").
# SANDBOX_KEYS (set it before sandbox_start_services) lists the service's
# keys as KEY=PLAN words; default:
#   ts-demo-key-0001=200 ts-good-key-0001=200 ts-rejected-0001=401
# (any other key is refused with 401).

_sandbox_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${ORVANE_SOURCE_DIR:=$(cd "$_sandbox_lib_dir/../.." && pwd)}"
_sandbox_pids=()
_sandbox_names=()

_sandbox_fail() {
  printf 'lib_sandbox: %s\n' "$*" >&2
  return 1
}

sandbox_create() {
  [ -n "${ORVANE_SETUP:-}" ] && [ -x "$ORVANE_SETUP" ] || {
    _sandbox_fail "ORVANE_SETUP must name the wizard binary"
    return 1
  }
  : "${ORVANE_BINARY_DIR:=$(cd "$(dirname "$ORVANE_SETUP")" && pwd)}"
  local build
  build=$(cd "$ORVANE_BINARY_DIR" && pwd -P)
  SANDBOX_PREFIX=$build/sandbox/opt/homebrew
  SANDBOX_PREFIX2=$build/sandbox/usr/local
  # A sandbox build names its prefixes in its generated settings.
  if ! grep -qF "$SANDBOX_PREFIX" "$build/generated/orvane/build_settings.h" 2>/dev/null; then
    _sandbox_fail "$ORVANE_SETUP is not a sandbox build (-DORVANE_SANDBOX=ON)"
    return 2
  fi
  SANDBOX=$(mktemp -d "${TMPDIR:-/tmp}/orvane-sandbox-XXXXXX") || return 1
  SANDBOX_LOGS=$SANDBOX/logs
  trap sandbox_destroy EXIT
  # Interrupted or ended by a time limit: still clean up on the way out.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mkdir -p "$SANDBOX/home" "$SANDBOX/tmp" "$SANDBOX/bin" "$SANDBOX_LOGS"
  rm -rf "$SANDBOX_PREFIX" "$SANDBOX_PREFIX2"
  bash "$ORVANE_SOURCE_DIR/tests/standins/make-path.sh" "$SANDBOX/bin" || return 1

  # A fresh Mac has none of the machine's settings for Homebrew, pip or pipx,
  # no proxy and none of the stand-ins' steering variables.
  local name
  while read -r name _ || [ -n "$name" ]; do
    case $name in '' | '#'*) continue ;; esac
    unset "$name" || return 1
  done <"$ORVANE_SOURCE_DIR/tests/fresh_mac_env.txt" || return 1
  export no_proxy='*' NO_PROXY='*'
  export HOME=$SANDBOX/home TMPDIR=$SANDBOX/tmp PATH=$SANDBOX/bin
  # The user's shell, whose startup files pipx ensurepath writes to.
  export SHELL=/bin/bash
  export ZENITY_LOG=$SANDBOX_LOGS/dialogs.log ZENITY_ANSWERS=$SANDBOX/answers
  export OPEN_LOG=$SANDBOX_LOGS/open.log
  export OPEN_TERMINAL_PIDS=$SANDBOX_LOGS/terminal.pids
  export OPEN_TERMINAL_OUTPUT=$SANDBOX_LOGS/terminal.log
  export BREW_LOG=$SANDBOX_LOGS/brew.log LAUNCHCTL_LOG=$SANDBOX_LOGS/launchctl.log
  export BREW_INSTALL_PREFIX=$SANDBOX_PREFIX
  export BREW_INSTALL_SOURCE=$ORVANE_SOURCE_DIR/tests/standins/brew
  export BREW_INSTALL_ENV_LOG=$SANDBOX_LOGS/installer-env.log
  export BREW_CURL_LOG=$SANDBOX_LOGS/brew-curl.log
  BREW_OFFICIAL_BOTTLE_DOMAIN=$(_sandbox_setting homebrewOfficialBottleDomain) &&
    BREW_OFFICIAL_API_DOMAIN=$(_sandbox_setting homebrewOfficialAPIDomain) &&
    BREW_OFFICIAL_GIT_REMOTE=$(_sandbox_setting homebrewOfficialBrewGitRemote) || return 1
  export BREW_OFFICIAL_BOTTLE_DOMAIN BREW_OFFICIAL_API_DOMAIN BREW_OFFICIAL_GIT_REMOTE
  # pip gives up on an unreachable index at once instead of retrying.
  export PIP_RETRIES=0 PIP_DISABLE_PIP_VERSION_CHECK=1
  SERVICE_LOG=$SANDBOX_LOGS/service.log
  INDEX_LOG=$SANDBOX_LOGS/index.log
  HOSTS_LOG=$SANDBOX_LOGS/homebrew-hosts.log
  FIRST_INDEX_LOG=$SANDBOX_LOGS/first-index.log
  : >"$ZENITY_LOG"
}

# The string setting NAME of the build's generated settings.
_sandbox_setting() {
  local value
  value=$(sed -n "s|.* $1 = \"\([^\"]*\)\";\$|\1|p" "$ORVANE_BINARY_DIR/generated/orvane/build_settings.h")
  [ -n "$value" ] || { _sandbox_fail "no $1 in the build's settings"; return 1; }
  printf '%s\n' "$value"
}

# The run's certificate for the HTTPS hosts, made once; curl trusts it
# through CURL_CA_BUNDLE, git through GIT_SSL_CAINFO (a Mac through its
# keychain).
_sandbox_tls() {
  local tls=$SANDBOX/tls
  if [ ! -f "$tls/cert.pem" ]; then
    mkdir -p "$tls"
    /usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
      -addext subjectAltName=IP:127.0.0.1 -keyout "$tls/key.pem" -out "$tls/cert.pem" \
      >/dev/null 2>&1 || { _sandbox_fail "openssl could not make a certificate"; return 1; }
  fi
  export CURL_CA_BUNDLE=$tls/cert.pem GIT_SSL_CAINFO=$tls/cert.pem
}

# Adds --fault WORD to the array _sandbox_faults for each argument.
_sandbox_fault_args() {
  local w
  _sandbox_faults=()
  for w in "$@"; do _sandbox_faults+=(--fault "$w"); done
}

# Whether the service started as NAME runs.
_sandbox_running() {
  local n
  for n in ${_sandbox_names[@]+"${_sandbox_names[@]}"}; do [ "$n" = "$1" ] && return 0; done
  return 1
}

sandbox_wait_until() {
  local i limit=$(($1 * 10))
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

_sandbox_ended() { ! kill -0 "$1" 2>/dev/null; }

sandbox_wait_exit() {
  sandbox_wait_until "$2" _sandbox_ended "$1"
  wait "$1"
}

# _sandbox_start NAME PROGRAM ARG...: a local server that writes a ready
# file; its errors go to logs/NAME.err.
_sandbox_start() {
  local name=$1 ready=$SANDBOX_LOGS/$1.ready
  shift
  rm -f "$ready"
  /usr/bin/python3 "$@" --ready-file "$ready" --max-seconds 1800 \
    </dev/null >/dev/null 2>>"$SANDBOX_LOGS/$name.err" &
  _sandbox_pids+=($!)
  _sandbox_names+=("$name")
  if ! sandbox_wait_until 60 test -f "$ready"; then
    _sandbox_fail "$name did not start: $(cat "$SANDBOX_LOGS/$name.err" 2>/dev/null)"
    return 1
  fi
}

sandbox_wheel_dir() {
  local dir=$SANDBOX/wheels
  if ! ls "$dir"/*.whl >/dev/null 2>&1; then
    /usr/bin/python3 "$ORVANE_SOURCE_DIR/tools/build_agent_wheel.py" "$dir" >/dev/null ||
      { _sandbox_fail "building the agent wheel failed"; return 1; }
  fi
  printf '%s\n' "$dir"
}

sandbox_start_package_index() {
  local wheels
  wheels=$(sandbox_wheel_dir) || return 1
  [ $# -gt 0 ] || set -- /mirror-b/
  _sandbox_fault_args "$@"
  _sandbox_start index "$ORVANE_SOURCE_DIR/tests/standins/http/serve_local.py" --port 18083 \
    --wheels "$wheels" "${_sandbox_faults[@]}" --log "$INDEX_LOG"
}

sandbox_start_first_index() {
  local wheels port
  wheels=$(sandbox_wheel_dir) || return 1
  port=$(sed -n 's|.* pipMirrors = {"http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' \
    "$ORVANE_BINARY_DIR/generated/orvane/build_settings.h")
  [ -n "$port" ] || { _sandbox_fail "no local address for the first package index in the build's settings"; return 1; }
  _sandbox_fault_args "$@"
  _sandbox_start first-index "$ORVANE_SOURCE_DIR/tests/standins/http/serve_local.py" --port "$port" \
    --wheels "$wheels" ${_sandbox_faults[@]+"${_sandbox_faults[@]}"} --log "$FIRST_INDEX_LOG"
}

sandbox_start_homebrew_hosts() {
  _sandbox_tls || return 1
  sandbox_stop_service homebrew-hosts
  _sandbox_fault_args "$@"
  _sandbox_start homebrew-hosts "$ORVANE_SOURCE_DIR/tests/standins/http/serve_homebrew.py" \
    --settings "$ORVANE_BINARY_DIR/generated/orvane/build_settings.h" --site "$SANDBOX/homebrew-site" \
    --brew "$ORVANE_SOURCE_DIR/tests/standins/brew" --tls "$SANDBOX/tls/cert.pem" "$SANDBOX/tls/key.pem" \
    ${_sandbox_faults[@]+"${_sandbox_faults[@]}"} --log "$HOSTS_LOG"
}

sandbox_start_homebrew_installer() {
  local ports=() name path port
  _sandbox_running homebrew-hosts || sandbox_start_homebrew_hosts || return 1
  _sandbox_fault_args "$@"
  # The official address and its CDN copy, as the build names them.
  for name in homebrewInstallScriptURL homebrewInstallScriptFallbackURL; do
    port=$(sed -n "s|.* $name = \"https://127\\.0\\.0\\.1:\\([0-9]*\\)/.*|\\1|p" \
      "$ORVANE_BINARY_DIR/generated/orvane/build_settings.h")
    path=$(sed -n "s|.* $name = \"https://127\\.0\\.0\\.1:[0-9]*\\(/[^\"]*\\)\";\$|\\1|p" \
      "$ORVANE_BINARY_DIR/generated/orvane/build_settings.h")
    [ -n "$path" ] && [ -n "$port" ] || { _sandbox_fail "no local address for $name in the build's settings"; return 1; }
    case " ${ports[*]-} " in *" --port $port "*) ;; *) ports+=(--port "$port") ;; esac
    mkdir -p "$SANDBOX/site$(dirname "$path")"
    # Served with a second's pause in front, like a real download, so that
    # the wizard's countdown always shows at least once.
    { printf '#!/bin/bash\nsleep 1\n'; cat "$ORVANE_SOURCE_DIR/tests/standins/homebrew-install.sh"; } \
      >"$SANDBOX/site$path"
  done
  _sandbox_start installer "$ORVANE_SOURCE_DIR/tests/standins/http/serve_local.py" "${ports[@]}" \
    --static "$SANDBOX/site" --tls "$SANDBOX/tls/cert.pem" "$SANDBOX/tls/key.pem" \
    ${_sandbox_faults[@]+"${_sandbox_faults[@]}"} --log "$INDEX_LOG"
}

sandbox_start_model_service() {
  local args=("$@") k
  if [ ${#args[@]} -eq 0 ]; then
    for k in ${SANDBOX_KEYS:-ts-demo-key-0001=200 ts-good-key-0001=200 ts-rejected-0001=401}; do
      args+=(--key "$k")
    done
  fi
  _sandbox_start service "$ORVANE_SOURCE_DIR/tests/standins/http/serve_model_service.py" \
    --port 18082 --api-json-port 18081 --log "$SERVICE_LOG" "${args[@]}"
}

sandbox_start_services() {
  sandbox_start_package_index &&
    sandbox_start_homebrew_hosts &&
    sandbox_start_homebrew_installer &&
    sandbox_start_model_service
}

sandbox_start_stall() {
  local name=$1 p args=()
  shift
  for p in "$@"; do args+=(--port "$p"); done
  _sandbox_start "$name" "$ORVANE_SOURCE_DIR/tests/standins/http/serve_stall.py" "${args[@]}" \
    --log "$SANDBOX_LOGS/$name.log"
}

sandbox_stop_service() {
  local i
  for i in "${!_sandbox_names[@]}"; do
    [ "${_sandbox_names[$i]}" = "$1" ] || continue
    kill "${_sandbox_pids[$i]}" 2>/dev/null
    wait "${_sandbox_pids[$i]}" 2>/dev/null
    unset "_sandbox_pids[$i]" "_sandbox_names[$i]"
  done
  return 0
}

sandbox_stop_services() {
  local pid
  for pid in "${_sandbox_pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${_sandbox_pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  _sandbox_pids=()
  _sandbox_names=()
}

sandbox_answers() {
  : >"$ZENITY_ANSWERS"
  rm -f "$ZENITY_ANSWERS.pos"
  [ $# -eq 0 ] || printf '%s\n' "$@" >"$ZENITY_ANSWERS"
}

sandbox_run_wizard() {
  : >"$ZENITY_LOG"
  local status=0
  /usr/bin/timeout "${SANDBOX_TIMEOUT:-900}" ${SANDBOX_WRAPPER[@]+"${SANDBOX_WRAPPER[@]}"} "$ORVANE_SETUP" \
    </dev/null >"$SANDBOX_LOGS/wizard.out" 2>&1 || status=$?
  return "$status"
}

_sandbox_countdown='^progress-text[|]请查看弹出的 Terminal 窗口了解实时进度（超时前约剩 [0-9]+ 秒）[.][.][.]$'

sandbox_raw_dialogs() {
  cat "$ZENITY_LOG"
}

sandbox_dialogs() {
  awk -v re="$_sandbox_countdown" '
    $0 ~ re { if (counting) next; counting = 1; print; next }
    { counting = 0; print }' "$ZENITY_LOG"
}

# Returns 1 when a countdown number rose from one text to the next.
_sandbox_countdown_falls() {
  awk -v re="$_sandbox_countdown" '
    $0 ~ re {
      n = $0; sub(/.*约剩 /, "", n); sub(/ 秒.*/, "", n); n += 0
      if (counting && n > last) { print "countdown rose: " last " -> " n; bad = 1 }
      counting = 1; last = n; next
    }
    { counting = 0 }
    END { exit bad }' "$ZENITY_LOG" >&2
}

sandbox_expect_dialogs() {
  local expected=$SANDBOX_LOGS/dialogs.expected
  sed -e "s|@HOME@|$HOME|g" -e "s|@TMPDIR@|$TMPDIR|g" -e "s|@PREFIX@|$SANDBOX_PREFIX|g" -e "s|@PREFIX2@|$SANDBOX_PREFIX2|g" \
    "${1:-/dev/stdin}" >"$expected"
  sandbox_dialogs >"$SANDBOX_LOGS/dialogs.folded"
  if ! diff -u --label expected --label dialogs "$expected" "$SANDBOX_LOGS/dialogs.folded" \
    >"$SANDBOX_LOGS/dialogs.diff"; then
    cat "$SANDBOX_LOGS/dialogs.diff" >&2
    return 1
  fi
  _sandbox_countdown_falls
}

sandbox_end_terminal_runs() {
  local pid
  [ -f "$OPEN_TERMINAL_PIDS" ] || return 0
  while read -r pid; do
    [ "${pid:-0}" -gt 1 ] 2>/dev/null && kill -KILL -- "-$pid" 2>/dev/null
  done <"$OPEN_TERMINAL_PIDS"
  : >"$OPEN_TERMINAL_PIDS"
}

sandbox_reset_logs() {
  local f
  for f in "$ZENITY_LOG" "$OPEN_LOG" "$BREW_LOG" "$BREW_INSTALL_ENV_LOG" "$BREW_CURL_LOG" "$LAUNCHCTL_LOG" \
    "$SERVICE_LOG" "$INDEX_LOG" "$FIRST_INDEX_LOG" "$HOSTS_LOG" "$OPEN_TERMINAL_OUTPUT"; do
    : >"$f"
  done
}

sandbox_save() {
  local to=$SANDBOX/saved/$1
  rm -rf "$to"
  mkdir -p "$to/prefixes"
  cp -a "$HOME" "$to/home" && cp -a "$TMPDIR" "$to/tmp" || return 1
  [ ! -d "$SANDBOX_PREFIX" ] || cp -a "$SANDBOX_PREFIX" "$to/prefixes/1" || return 1
  [ ! -d "$SANDBOX_PREFIX2" ] || cp -a "$SANDBOX_PREFIX2" "$to/prefixes/2" || return 1
}

sandbox_restore() {
  local from=$SANDBOX/saved/$1
  [ -d "$from" ] || { _sandbox_fail "nothing saved as $1"; return 1; }
  sandbox_end_terminal_runs
  _sandbox_make_writable "$HOME"
  rm -rf "$HOME" "$TMPDIR" "$SANDBOX_PREFIX" "$SANDBOX_PREFIX2"
  cp -a "$from/home" "$HOME" && cp -a "$from/tmp" "$TMPDIR" || return 1
  if [ -d "$from/prefixes/1" ]; then
    mkdir -p "$(dirname "$SANDBOX_PREFIX")" && cp -a "$from/prefixes/1" "$SANDBOX_PREFIX" || return 1
  fi
  if [ -d "$from/prefixes/2" ]; then
    mkdir -p "$(dirname "$SANDBOX_PREFIX2")" && cp -a "$from/prefixes/2" "$SANDBOX_PREFIX2" || return 1
  fi
  sandbox_reset_logs
}

# Folders a scenario made read-only must not stop their removal.
_sandbox_make_writable() {
  [ -d "$1" ] && find "$1" -type d ! -perm -u+w -exec chmod u+w {} + 2>/dev/null
  return 0
}

sandbox_destroy() {
  [ -n "${SANDBOX:-}" ] || return 0
  sandbox_end_terminal_runs
  sandbox_stop_services
  rm -rf "$SANDBOX_PREFIX" "$SANDBOX_PREFIX2"
  if [ "${SANDBOX_KEEP:-0}" = 1 ]; then
    echo "sandbox kept in $SANDBOX" >&2
  else
    _sandbox_make_writable "$SANDBOX"
    rm -rf "$SANDBOX"
  fi
  SANDBOX=
}
