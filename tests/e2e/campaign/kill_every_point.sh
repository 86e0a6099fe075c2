#!/bin/bash
# Kills the wizard with SIGKILL at every point of a fresh run (before and
# after each dialog, after each child it waits for, before each rename of
# its file writes: see tests/e2e/lib_kill_points.sh), lets the Terminal runs
# it started finish, runs it again to the end, and checks that the end state
# equals that of an uninterrupted run: files, modes, configuration,
# installed tools, nothing twice, no copy of the key but config.yaml, and no
# step folder without its Terminal run. Prints one line per point. Not part
# of the test command (41 points, about 8 s each here); tests/e2e/fault_runs.sh
# runs six of the points.
#   ORVANE_SETUP=build/x/orvane-setup bash tests/e2e/campaign/kill_every_point.sh [POINT...]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/lib_checks.sh"
source "$here/lib_kill_points.sh"
e2e_begin
sandbox_start_services || exit 1
sandbox_save fresh
kp_setup

scenario "the uninterrupted run"
kp_reference
total=$(wc -l <"$SANDBOX/kp/points.ref")
echo "$total points:"
cat "$SANDBOX/kp/points.ref"

points=("$@")
[ ${#points[@]} -gt 0 ] || mapfile -t points < <(/usr/bin/seq 1 "$total")
for n in "${points[@]}"; do
  scenario "killed at point $n"
  kp_check_point "$n"
done

e2e_end
