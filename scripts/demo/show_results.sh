# shellcheck shell=bash
# Prints what a run of the wizard left in the throw-away Mac of
# tests/e2e/lib_sandbox.sh: the agent's configuration (API key masked), the
# launch script, the Desktop app, the login item and the calls the wizard
# made to the stand-ins. Source it after sandbox_create and the run:
#
#   source scripts/demo/show_results.sh
#   show_results

_results_heading() {
  printf '\n── %s\n' "$1"
}

# Prints a file, indented; a note when it does not exist.
_results_file() {
  local title=$1 path=$2
  _results_heading "$title: ${path/#$HOME/\~}"
  if [ -f "$path" ]; then
    sed 's/^/   /' "$path"
  else
    echo "   (not there)"
  fi
}

# The API key of a config.yaml line `api_key: "..."` masked like the
# autopilot masks typed keys: its first six and last four characters stay.
_results_mask_key() {
  sed -E 's/^([[:space:]]*api_key: "......)[^"]*(....")$/\1******\2/'
}

show_results() {
  local config=$HOME/.orvane/config.yaml app=$HOME/Desktop/Orvane.app f
  printf '\n══ What the wizard left behind\n'

  _results_heading "Agent configuration (API key masked): ~/.orvane/config.yaml"
  if [ -f "$config" ]; then
    echo "   mode $(stat -c %a "$config")"
    _results_mask_key <"$config" | sed 's/^/   /'
  else
    echo "   (not there)"
  fi

  _results_file "Launch script" "$HOME/.orvane/start-orvane.sh"

  _results_heading "Desktop app: ~/Desktop/Orvane.app"
  if [ -d "$app" ]; then
    (cd "$app" && find . -mindepth 1 -printf '%M %8s  %P\n' | sort -k3)
    for f in "$app"/Contents/MacOS/*; do
      [ -f "$f" ] && _results_file "  its executable" "$f"
    done
  else
    echo "   (not there)"
  fi

  for f in "$HOME"/Library/LaunchAgents/*.plist; do
    [ -f "$f" ] && _results_file "Login item (launchd job file)" "$f"
  done
  [ -n "$(ls "$HOME"/Library/LaunchAgents/*.plist 2>/dev/null)" ] ||
    { _results_heading "Login item"; echo "   (no job file)"; }

  _results_heading "Calls of launchctl"
  if [ -s "$LAUNCHCTL_LOG" ]; then sed 's/^/   launchctl /' "$LAUNCHCTL_LOG"; else echo "   (none)"; fi

  _results_heading "Calls of open (browser pages and Terminal windows)"
  if [ -s "$OPEN_LOG" ]; then sed 's/^/   open /' "$OPEN_LOG"; else echo "   (none)"; fi

  _results_heading "Installations by Homebrew's stand-ins"
  if [ -s "$BREW_LOG" ]; then sed 's/^/   /' "$BREW_LOG"; else echo "   (none)"; fi

  _results_heading "Downloads by brew (what, address, curl's status, seconds)"
  if [ -s "$BREW_CURL_LOG" ]; then cut -f 1-4 "$BREW_CURL_LOG" | tr '\t' ' ' | sed 's/^/   /'; else echo "   (none)"; fi

  _results_heading "Agent components completed in the agent's site-packages"
  local site
  site=$(ls -d "$HOME"/.local/pipx/venvs/orvane-agent/lib/python*/site-packages 2>/dev/null | head -n 1)
  if [ -n "$site" ]; then
    for f in orvane_cli/dashboard_auth ui-tui; do
      if [ -d "$site/$f" ]; then
        echo "   $f: $(find "$site/$f" -type f | wc -l) files"
      else
        echo "   $f: (not there)"
      fi
    done
  else
    echo "   (the agent is not installed)"
  fi
}
