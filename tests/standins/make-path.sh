#!/bin/bash
# Fills a folder with what a test needs on PATH to look like a fresh Mac:
# the stand-ins of this folder (open, zenity, launchctl, osascript, sw_vers) and links
# to the system tools that the wizard's scripts use, but no brew, python3.x,
# pipx, node or orvane. Putting only that folder on PATH hides the machine's
# own Python and pipx from the wizard, so only what a test installs is found.
#   bash tests/standins/make-path.sh DIR
set -eu
dir=${1:?usage: make-path.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
for s in open zenity launchctl osascript sw_vers; do
  if [ -f "$here/$s" ]; then ln -sfn "$here/$s" "$dir/$s"; fi
done
tools="bash sh env cat cp mv rm ln mkdir rmdir chmod touch dirname basename
  readlink realpath sleep tee grep sed awk head tail tr cut sort uniq wc
  printf echo test true false id kill setsid nohup mktemp date curl sudo
  uname ps xargs find stat cmp diff od base64 tar gzip unzip zip ls pwd"
for t in $tools; do
  p=$(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin command -v "$t" 2>/dev/null || true)
  case "$p" in /*) ln -sfn "$p" "$dir/$t" ;; esac
done
