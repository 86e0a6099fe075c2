#!/bin/bash
# Stand-in for Homebrew's official installer (install.sh), served over HTTPS
# from 127.0.0.1 by the tests and run as `/bin/bash -c "$installer"`.
# Like the real one it refuses to run when NONINTERACTIVE is set and sudo
# would need a password ("Need sudo access on macOS"); takes the Homebrew/brew
# Git remote from HOMEBREW_BREW_GIT_REMOTE (default: the official one,
# BREW_OFFICIAL_GIT_REMOTE); makes the prefix a Git repository (with
# /usr/bin/git) whose origin is that remote, set again on every run, so that
# it can run over a prefix that an earlier run left half-made; fetches
# Homebrew/brew from it for real (`git fetch --quiet --force origin`, then the
# tags), each fetch tried 5 times with pauses of 2, 4, 8 and 16 s, with the
# environment it was given (GIT_HTTP_LOW_SPEED_LIMIT/TIME reach git; git
# trusts the sandbox's certificate through GIT_SSL_CAINFO, as a Mac through
# its keychain); checks out the latest tag; puts the brew stand-in at
# <prefix>/bin/brew; runs `brew update --force --quiet`, whose failure fails
# the installation; and, for a remote other than the official one, prints
# the lines for the user's profile as the real one does.
# Variables:
#   BREW_INSTALL_PREFIX        the Homebrew prefix to create (required)
#   BREW_INSTALL_SOURCE        the brew stand-in to copy (required)
#   BREW_OFFICIAL_GIT_REMOTE   Homebrew's own Homebrew/brew remote (required)
#   BREW_INSTALL_FAIL          when set, fail with this message before
#                              touching the prefix
#   BREW_INSTALL_FAIL_REMOTES  space-separated remotes whose fetch fails at
#                              once, after the prefix and its repository
#                              were made
#   BREW_INSTALL_DEVELOPER_TOOLS
#                              "missing": the command-line developer tools
#                              are not there and Apple's headless
#                              installation of them fails; as install.sh,
#                              when standard input is a terminal the
#                              installer then opens Apple's installer window
#                              (here: says so) and waits for one key ("Press
#                              any key when the installation has
#                              completed."), read raw from the terminal;
#                              otherwise it stops, as git then fails
#   BREW_INSTALL_HOLD          a file: before it installs anything the
#                              installer waits until the file exists, as a
#                              slow download would keep it
#   BREW_LOG                   the installer appends "installer PREFIX RESULT"
#   BREW_INSTALL_ENV_LOG       the installer appends the variables it was run
#                              with and its result: "HOMEBREW_BREW_GIT_REMOTE
#                              HOMEBREW_API_DOMAIN HOMEBREW_BOTTLE_DOMAIN
#                              RESULT", "-" for a variable that is not set
set -u
default_remote=${BREW_OFFICIAL_GIT_REMOTE:-}
env_line="${HOMEBREW_BREW_GIT_REMOTE:--} ${HOMEBREW_API_DOMAIN:--} ${HOMEBREW_BOTTLE_DOMAIN:--}"
remote=${HOMEBREW_BREW_GIT_REMOTE:-$default_remote}
log() {
  if [ -n "${BREW_LOG:-}" ]; then printf '%s\n' "$*" >>"$BREW_LOG"; fi
}
record() {
  log "installer ${BREW_INSTALL_PREFIX:-} $1"
  if [ -n "${BREW_INSTALL_ENV_LOG:-}" ]; then printf '%s %s\n' "$env_line" "$1" >>"$BREW_INSTALL_ENV_LOG"; fi
}
abort() {
  printf 'Error: %s\n' "$1" >&2
  record failed
  exit 1
}
contains() {  # contains LIST WORD
  local w
  for w in $1; do [ "$w" = "$2" ] && return 0; done
  return 1
}

echo "==> Checking for \`sudo\` access (which may request your password)..."
if [ -n "${NONINTERACTIVE:-}" ]; then
  /usr/bin/sudo -n true 2>/dev/null || abort "Need sudo access on macOS (e.g. the user $(id -un) needs to be an Administrator)!"
else
  /usr/bin/sudo -v || abort "Need sudo access on macOS"
fi
[ -z "${BREW_INSTALL_FAIL:-}" ] || abort "$BREW_INSTALL_FAIL"
[ -n "${BREW_INSTALL_PREFIX:-}" ] || abort "BREW_INSTALL_PREFIX is not set"
[ -f "${BREW_INSTALL_SOURCE:-}" ] || abort "BREW_INSTALL_SOURCE is not a file"
[ -n "$default_remote" ] || abort "BREW_OFFICIAL_GIT_REMOTE is not set"
prefix=$BREW_INSTALL_PREFIX

if [ "${BREW_INSTALL_DEVELOPER_TOOLS:-}" = missing ]; then
  echo "==> Searching online for the Command Line Tools"
  echo "==> Installing Command Line Tools for Xcode"
  echo "Software Update Tool: No updates are available." >&2
  if [ -t 0 ]; then
    echo "==> Installing the Command Line Tools (expect a GUI popup):"
    echo "Press any key when the installation has completed."
    saved=$(/bin/stty -g)
    /bin/stty raw -echo
    IFS='' read -r -n 1 -d '' _
    /bin/stty "$saved"
  else
    abort "Failed during: /usr/bin/git --version (xcrun: error: invalid active developer path)"
  fi
fi

echo "==> This script will install:"
echo "$prefix/bin/brew"
if [ "$remote" != "$default_remote" ]; then
  echo "==> HOMEBREW_BREW_GIT_REMOTE is set to a non-default URL:"
  echo "$remote will be used as the Homebrew/brew Git remote."
fi
if [ -n "${BREW_INSTALL_HOLD:-}" ]; then
  echo "==> Downloading Homebrew..."
  while [ ! -e "$BREW_INSTALL_HOLD" ]; do sleep 0.1; done
fi
mkdir -p "$prefix/bin" "$prefix/sbin" || abort "cannot create $prefix"

echo "==> Downloading and installing Homebrew..."
git() { /usr/bin/git -C "$prefix" "$@" || abort "Failed during: git $*"; }
# install.sh's retry: TRIES tries of `git ARG...`, pausing 2, 4, 8, ... s.
retry_git() {
  local tries=$1 n=$1 pause=2
  shift
  /usr/bin/git -C "$prefix" "$@" && return 0
  while [ $((n -= 1)) -gt 0 ]; do
    printf 'Warning: Trying again in %d seconds: git %s\n' "$pause" "$*" >&2
    sleep "$pause"
    pause=$((pause * 2))
    /usr/bin/git -C "$prefix" "$@" && return 0
  done
  abort "Failed $tries times doing: git $*"
}
git -c init.defaultBranch=main init --quiet
git config remote.origin.url "$remote"
git config remote.origin.fetch "+refs/heads/*:refs/remotes/origin/*"
git config --bool core.autocrlf false
! contains "${BREW_INSTALL_FAIL_REMOTES:-}" "$remote" ||
  abort "Failed 5 times doing: git fetch --quiet --force origin"
retry_git 5 fetch --quiet --force origin
retry_git 5 fetch --quiet --force --tags origin
git remote set-head origin --auto >/dev/null
latest=$(/usr/bin/git -C "$prefix" tag --list --sort=-version:refname | head -n 1)
[ -n "$latest" ] || abort "Failed to query latest Homebrew/brew Git tag."
git checkout --quiet --force -B stable "$latest"
cp "$BREW_INSTALL_SOURCE" "$prefix/bin/brew" && chmod 755 "$prefix/bin/brew" ||
  abort "cannot install brew"
"$prefix/bin/brew" update --force --quiet || abort "Failed during: $prefix/bin/brew update --force --quiet"
record ok
echo "==> Installation successful!"
if [ "$remote" != "$default_remote" ]; then
  echo "- Run these commands in your terminal to add the non-default Git remote for Homebrew/brew:"
  echo "    echo '# Set non-default Git remote for Homebrew/brew.' >> ~/.zprofile"
  echo "    echo 'export HOMEBREW_BREW_GIT_REMOTE=\"$remote\"' >> ~/.zprofile"
  echo "    export HOMEBREW_BREW_GIT_REMOTE=\"$remote\""
fi
