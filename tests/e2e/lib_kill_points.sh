# shellcheck shell=bash
# Killing the wizard with SIGKILL at a point of a fresh run and running it
# again to the end, for tests/e2e/fault_runs.sh (a few points) and
# tests/e2e/campaign/kill_every_point.sh (every point). Source it after
# lib_checks.sh and e2e_begin, with the local services started.
#
# The points are those of tests/standins/kill-point: before and after each
# modal dialog, after each progress dialog closed, after each `open`,
# `launchctl`, `node` and `pipx` the wizard runs itself, and before each
# rename the wizard makes (tests/standins/rename_kill_point.cpp, preloaded
# into it): a file written whole under its temporary name, or the Desktop
# app built beside its place, about to be put where it belongs. Every run
# answers every question with OK, the key entry with ts-good-key-0001 and
# the model list with gpt-4o, whatever their order.
#
#   kp_setup                  puts the answering zenity and a counting pipx in
#                             place; the fresh machine must have been saved
#                             as "fresh" (sandbox_save fresh)
#   kp_reference              one uninterrupted fresh run; its points go to
#                             $SANDBOX/kp/points.ref and its end state to
#                             $SANDBOX/kp/state.ref
#   kp_point_number WHAT      prints the number of the first reference point
#                             whose text begins with WHAT
#   kp_check_point N          a fresh run killed at point N, the Terminal runs
#                             it started left to finish, then a run to the
#                             end; checks the end state against the
#                             reference, that no file of the home but
#                             config.yaml holds the key, and that every
#                             step folder belongs to a Terminal run
#   kp_state                  prints the end state: every path of the home
#                             and both Homebrew prefixes with its kind and
#                             mode, link targets, and the content hash of each
#                             file outside the agent's environment

# The key every run enters.
_kp_key=ts-good-key-0001

_kp_dir() { printf '%s\n' "$SANDBOX/kp"; }

kp_setup() {
  local d
  d=$(_kp_dir)
  mkdir -p "$d/answers"
  cat >"$d/zenity" <<SH
#!/bin/bash
case " \$* " in
  *" --entry "*) a=text:$_kp_key ;;
  *" --list "*) a=item:gpt-4o ;;
  *) a=ok ;;
esac
f=\$(/usr/bin/mktemp "$d/answers/a.XXXXXX")
printf '%s\n' "\$a" >"\$f"
ZENITY_ANSWERS=\$f exec "$ORVANE_SOURCE_DIR/tests/standins/zenity" "\$@"
SH
  cat >"$d/pipx" <<SH
#!/bin/bash
/usr/bin/pipx "\$@"
status=\$?
[ -z "\${KILL_POINT_HOOK:-}" ] || "\$KILL_POINT_HOOK" "\$PPID" "after pipx \$*"
exit \$status
SH
  chmod 755 "$d/zenity" "$d/pipx"
  ln -sfn "$d/zenity" "$SANDBOX/bin/zenity"
  export BREW_PIPX=$d/pipx
  export KILL_POINT_HOOK=$ORVANE_SOURCE_DIR/tests/standins/kill-point
  export KILL_POINTS_LOG=$d/points
}

# _kp_run KILL_AT: one run, its points numbered afresh. The wizard runs with
# the rename kill points preloaded (AddressSanitizer's runtime then no
# longer comes first, which it must be told to accept).
_kp_run() {
  rm -f "$KILL_POINTS_LOG" "$KILL_POINTS_LOG.lock"
  local status=0 shim=$ORVANE_BINARY_DIR/tests/librename_kill_point.so
  [ -f "$shim" ] || { _e2e_fail "no $shim: build the test tree first"; return 1; }
  local SANDBOX_WRAPPER=(/usr/bin/env "LD_PRELOAD=$shim"
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  # (bash would report the kill on its standard error)
  { KILL_AT=$1 sandbox_run_wizard; } 2>/dev/null || status=$?
  return "$status"
}

# The files of the home, other than config.yaml, that hold the key.
_kp_key_copies() {
  grep -rlF --exclude-dir=pipx -e "$_kp_key" "$HOME" 2>/dev/null | grep -vx "$HOME/.orvane/config.yaml"
}

# Waits (up to 3 minutes) until every Terminal run so far has ended, as a
# user would before starting the wizard again.
_kp_wait_terminal_runs() {
  [ -f "$OPEN_TERMINAL_PIDS" ] || return 0
  sandbox_wait_until 180 _kp_terminal_runs_ended
}

_kp_terminal_runs_ended() {
  local pid
  while read -r pid; do
    # Running: still there and not a zombie waiting to be reaped.
    [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] && ! grep -q ') Z ' "/proc/$pid/stat" 2>/dev/null && return 1
  done <"$OPEN_TERMINAL_PIDS"
  return 0
}

kp_state() {
  (
    cd "$HOME" || exit 1
    find . \( -name __pycache__ -o -path ./.cache -o -path ./.local/pipx/logs -o -path ./.local/pipx/.cache \
      -o -path ./.local/state \) -prune -o -printf '%y %m %p %l\n' | LC_ALL=C sort
    # pipx dates the PATH line it adds to the shell's startup files; the time
    # of a run is no part of its end state, so those files are compared
    # without it.
    local f
    find . \( -path ./.local/pipx -o -path ./.cache -o -path ./.local/state \) -prune -o -type f \
      ! \( -path ./.bashrc -o -path ./.bash_profile -o -path ./.profile -o -path ./.zshrc -o -path ./.zprofile \) \
      -print0 | LC_ALL=C sort -z | xargs -0 -r /usr/bin/sha256sum
    for f in .bashrc .bash_profile .profile .zshrc .zprofile; do
      if [ -f "$f" ]; then
        printf '%s  %s (undated)\n' "$(sed 's/^# Created by `pipx` on .*/# Created by `pipx`/' "$f" | /usr/bin/sha256sum | cut -d' ' -f1)" "./$f"
      fi
    done
  )
  local p
  for p in "$SANDBOX_PREFIX" "$SANDBOX_PREFIX2"; do
    [ -d "$p" ] && (cd "$p" && find . -printf '%y %m %p %l\n' | LC_ALL=C sort)
  done
}

kp_reference() {
  local d
  d=$(_kp_dir)
  sandbox_restore fresh
  _kp_run 0 || { _e2e_fail "the uninterrupted run exited with status $?"; return 1; }
  cp "$KILL_POINTS_LOG" "$d/points.ref"
  kp_state >"$d/state.ref"
  check "the uninterrupted run ends with the final message" grep -q '^info|.*Orvane 已安装并配置完成' "$ZENITY_LOG"
}

kp_point_number() {
  awk -v what="$1" '{ n = $1; sub(/^[0-9]+ /, "") } index($0, what) == 1 { print n; exit }' "$(_kp_dir)/points.ref"
}

kp_check_point() {
  local n=$1 d what status=0
  d=$(_kp_dir)
  what=$(awk -v n="$n" '$1 == n { sub(/^[0-9]+ /, ""); print; exit }' "$d/points.ref")
  sandbox_restore fresh
  _kp_run "$n" || status=$?
  if [ "$status" != 137 ]; then
    _e2e_fail "point $n ($what): the run was not killed there (status $status)"
    return
  fi
  _kp_wait_terminal_runs || _e2e_fail "point $n ($what): the Terminal runs did not end"
  local opened_before
  opened_before=$(grep -c '^-a Terminal ' "$OPEN_LOG")
  status=0
  _kp_run 0 || status=$?
  [ "$status" = 0 ] || _e2e_fail "point $n ($what): the run after it exited with status $status"
  grep -q '^info|.*Orvane 已安装并配置完成' "$ZENITY_LOG" ||
    _e2e_fail "point $n ($what): the run after it did not reach the final message"
  _kp_wait_terminal_runs
  kp_state >"$d/state.$n"
  if ! diff -u --label reference --label "killed at $n" "$d/state.ref" "$d/state.$n" >"$d/state.$n.diff"; then
    head -40 "$d/state.$n.diff" >&2
    _e2e_fail "point $n ($what): the end state differs from an uninterrupted run's (diff above)"
  fi
  local copies
  copies=$(_kp_key_copies)
  [ -z "$copies" ] || _e2e_fail "point $n ($what): the key is also in $copies"
  # Every step folder is one that a Terminal run used: none is left over.
  local dirs runs
  dirs=$(find "$TMPDIR" -maxdepth 1 -name 'orvane-setup-step*' | LC_ALL=C sort)
  runs=$(sed -n 's|^-a Terminal \(.*\)/run.sh$|\1|p' "$OPEN_LOG" | LC_ALL=C sort)
  [ "$dirs" = "$runs" ] || _e2e_fail "point $n ($what): step folders without a Terminal run: $(/usr/bin/comm -23 <(echo "$dirs") <(echo "$runs"))"
  echo "point $n ($what): $opened_before Terminal runs before the kill, $(($(grep -c '^-a Terminal ' "$OPEN_LOG") - opened_before)) after"
}
