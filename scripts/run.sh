#!/usr/bin/env bash
# Runs the whole wizard once on Linux, as a demonstration: builds it with
# sandbox settings, makes a throw-away Mac of stand-ins (a home folder,
# Homebrew's installer over HTTPS, brew and Homebrew's hosts, Terminal,
# launchctl, a package index with the agent, api.json and the model
# service, all on 127.0.0.1)
# and runs the wizard there with real zenity dialogs.
#
#   bash scripts/run.sh
#
# With a usable DISPLAY a person answers the dialogs; the terminal shows
# each one as it opens. Without one the wizard runs on a virtual display
# (Xvfb) and an autopilot answers like a newcomer would: start, install
# everything, a refused key, then a good one, a model, start at login. The
# end shows what the wizard left behind. Everything started here is stopped
# on the way out; screenshots of the autopilot's run stay in
# build/demo/screenshots.
#   DEMO_AUTOPILOT=1  use the virtual display and the autopilot even when a
#                     display is there
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
demo=$root/scripts/demo

bash scripts/install-deps.sh

build=$root/build/demo
echo "== Building the wizard with sandbox settings in build/demo"
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANDBOX=ON -DORVANE_BUILD_TESTS=OFF &&
  cmake --build "$build" --target orvane-setup -j "$(nproc 2>/dev/null || echo 2)"; } >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi

export ORVANE_SOURCE_DIR=$root ORVANE_BINARY_DIR=$build ORVANE_SETUP=$build/orvane-setup
ZENITY_REAL=$(command -v zenity)
export ZENITY_REAL
# zenity quietly without the accessibility bus of a desktop session.
export NO_AT_BRIDGE=1
source "$demo/lib_display.sh"

# Stops everything this script started; on the way out, so no failure in
# here may change the exit status.
stop_all() {
  set +e
  display_stop
  if declare -F sandbox_destroy >/dev/null; then sandbox_destroy; fi
}
trap stop_all EXIT
trap 'exit 130' INT TERM HUP

if [ -n "${DISPLAY:-}" ] && [ "${DEMO_AUTOPILOT:-0}" != 1 ] && display_usable; then
  mode=person
  # The throw-away home must not hide the display's access cookie.
  export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}
else
  mode=autopilot
  echo "== Starting a virtual display (Xvfb)"
  display_start "$build/xvfb" || { echo "run.sh: Xvfb could not start" >&2; exit 1; }
fi

echo "== Making a throw-away Mac and starting the local stand-ins"
source "$root/tests/e2e/lib_sandbox.sh"
sandbox_create
trap stop_all EXIT
sandbox_start_services
# The wizard's dialogs: the real zenity, behind a wrapper that tells the
# autopilot (and this terminal) what each dialog says.
ln -sfn "$demo/zenity" "$SANDBOX/bin/zenity"

cat <<EOF

   home folder      $HOME
   Homebrew prefix  $SANDBOX_PREFIX (empty: a fresh Mac)
   model service    http://127.0.0.1:18082 (api.json on 127.0.0.1:18081)
   package index    http://127.0.0.1:18083 (the first two mirrors fail)
   Homebrew setup   https://127.0.0.1:18443/Homebrew/install/HEAD/install.sh
   Homebrew's hosts https://127.0.0.1:18086-18088 (Git, bottles, metadata),
                    mirror sites A and B on http://127.0.0.1:18084
   keys             ts-demo-key-0001 is accepted; any other key is refused
   Terminal         each installation runs with bash in the background;
                    its output is kept with the logs of the run (see the end)

EOF

shots=$build/screenshots
rm -rf "$shots"
status=0
start=$(date +%s)
if [ "$mode" = person ]; then
  echo "== Running the wizard on $DISPLAY: answer its dialogs (key: ts-demo-key-0001)"
  /usr/bin/python3 "$demo/autopilot.py" --watch --timeout 3600 -- "$ORVANE_SETUP" || status=$?
else
  echo "== Running the wizard on the virtual display $DISPLAY, answered by the autopilot"
  answers=$SANDBOX/demo-answers
  cat >"$answers" <<'EOF'
ok
ok
ok
ok
ok
text:ts-rejected-0001
text:ts-demo-key-0001
item:claude-3-5-sonnet-20241022
ok
EOF
  /usr/bin/python3 "$demo/autopilot.py" --answers "$answers" --mask-keys --screenshots "$shots" \
    --timeout 600 -- "$ORVANE_SETUP" || status=$?
fi
echo "   (the run took $(($(date +%s) - start)) s)"

source "$demo/show_results.sh"
show_results

# The logs of the stand-ins (Terminal output, requests, dialogs) outlive the
# throw-away Mac.
rm -rf "$build/last-run"
cp -r "$SANDBOX_LOGS" "$build/last-run"
echo
echo "Logs of this run (Terminal output, requests, dialogs): $build/last-run"
[ "$mode" = person ] || echo "Screenshots of every dialog: $shots"
exit "$status"
