#!/bin/bash
# The stand-ins of Homebrew and of the network, held to what Homebrew and a
# bad network do: brew's curl arguments (Homebrew's own, steered by
# HOMEBREW_CURLRC and HOMEBREW_CURL_RETRIES), the absence of any bound
# without them, the manifest and bottle fallbacks to the official registry,
# the checksum, the daily auto-update, the metadata's speed limit, the
# installer's real and retried Git fetches, and each fault of the local
# servers.
set -u
source "$(dirname "$0")/lib_checks.sh"
e2e_begin

BREW=$SANDBOX_PREFIX/bin/brew
CACHE=$SANDBOX_PREFIX/var/homebrew/cache
SITE_A=$(setting homebrewBottleDomains 1)
API_A=$(setting homebrewAPIDomains 1)
REMOTE_A=$(setting homebrewBrewGitRemotes 1)
OFFICIAL_BOTTLES=$BREW_OFFICIAL_BOTTLE_DOMAIN
OFFICIAL_API=$BREW_OFFICIAL_API_DOMAIN
port_of() { local p=${1#*://127.0.0.1:}; echo "${p%%/*}"; }
path_of() { local p=${1#*://127.0.0.1:}; echo "/${p#*/}"; }
PORT_A=$(port_of "$SITE_A")

# brew ARG..., its output in logs/brew.out; its status.
brew_run() { "$BREW" "$@" >"$SANDBOX_LOGS/brew.out" 2>&1; }
# The arguments of brew's first curl run of KIND (whose URL holds PART),
# one a line.
curl_args() {
  awk -F'\t' -v k="$1" -v u="${2:-}" '$1 == k && index($2, u) { for (i = 6; i <= NF; i++) print $i; exit }' \
    "$BREW_CURL_LOG"
}
# brew's runs: "KIND URL EXIT" a line.
brew_runs() { cut -f1-3 "$BREW_CURL_LOG" | tr '\t' ' '; }
# The seconds brew's first run of KIND took.
seconds_of() { awk -F'\t' -v k="$1" '$1 == k { print $4; exit }' "$BREW_CURL_LOG"; }
fails() { ! "$@"; }
between() { awk -v x="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(x >= lo && x <= hi) }'; }

sandbox_start_package_index /mirror-b/ || exit 1
sandbox_start_homebrew_installer || exit 1

scenario "the installer fetches Homebrew/brew from the official remote, then runs brew update"
installer=$(/usr/bin/curl -fsS "$(setting homebrewInstallScriptURL 0)") || _e2e_fail "no installer"
check "the installer succeeds" env NONINTERACTIVE=1 /bin/bash -c "$installer" >"$SANDBOX_LOGS/installer.out" 2>&1
check "its result" test "$(cat "$BREW_LOG")" = "installer $SANDBOX_PREFIX ok"
check "origin is the official remote" test "$(/usr/bin/git -C "$SANDBOX_PREFIX" config remote.origin.url)" = \
  "$BREW_OFFICIAL_GIT_REMOTE"
official_git=$(port_of "$BREW_OFFICIAL_GIT_REMOTE")
# The fetch, the tags, origin's HEAD, and brew update's fetch.
check "four Git requests of the official remote" test \
  "$(grep -c "^$official_git GET $(path_of "$BREW_OFFICIAL_GIT_REMOTE")/info/refs?service=git-upload-pack 200$" "$HOSTS_LOG")" = 4
check "brew update fetched Homebrew's metadata files" diff -u - <(brew_runs | grep "^update-api " | sort) <<EOF
$(for f in cask cask_tap_migrations formula formula_tap_migrations; do echo "update-api $OFFICIAL_API/$f.jws.json 0"; done)
EOF
user_agent="Homebrew/$(/usr/bin/git -C "$SANDBOX_PREFIX" describe --tags --dirty --abbrev=7) (Macintosh; arm64 Mac OS X 15.5) curl/$(/usr/bin/curl --version | awk 'NR == 1 { print $2 }')"
check "update.sh's curl arguments" diff -u - <(curl_args update-api formula.jws.json) <<EOF
-q
--retry
3
--fail
--compressed
--silent
--speed-limit
100
--speed-time
5
--location
--remote-time
--output
$CACHE/api/formula.jws.json
--user-agent
$user_agent
$OFFICIAL_API/formula.jws.json
EOF
sandbox_save installed

scenario "brew install: Homebrew's own curl arguments"
sandbox_restore installed
rm -f "$CACHE/api/formula.jws.json"
check "node installed" brew_run install node
check "its line" test "$(cat "$BREW_LOG")" = "install node official official ok"
sha=$(awk -F'\t' '$1 == "bottle" { sub(/.*sha256:/, "", $2); print $2 }' "$BREW_CURL_LOG")
check "the metadata, the manifest and the blob from the official hosts" diff -u - <(brew_runs) <<EOF
api $OFFICIAL_API/formula.jws.json 0
manifest $OFFICIAL_BOTTLES/node/manifests/23.6.0 0
bottle $OFFICIAL_BOTTLES/node/blobs/sha256:$sha 0
EOF
check "the blob is the metadata's bottle" grep -q "\"sha256\": \"$sha\"" "$CACHE/api/formula.jws.json"
ruby_args() {  # SHOW-ERROR(1/0): Utils::Curl.curl_args for a download
  printf '%s\n' --disable --cookie /dev/null --globoff
  [ "$1" = 0 ] || echo --show-error
  printf '%s\n' --user-agent "$user_agent" --header "Accept-Language: en" --fail --progress-bar --silent
}
check "the metadata's arguments (api.rb)" diff -u - <(curl_args api) <<EOF
$(ruby_args 0)
--remote-time
--output
$CACHE/api/formula.jws.json
--location
--etag-save
$CACHE/api/formula.jws.json.etag.new
$(ruby_args 1)
--compressed
--speed-limit
100
--speed-time
5
--write-out
%{stderr}HTTP status: %{http_code}
$OFFICIAL_API/formula.jws.json
EOF
check "the manifest's arguments" diff -u - <(curl_args manifest) <<EOF
$(ruby_args 1)
--retry
3
--header
Accept: application/vnd.oci.image.index.v1+json
--remote-time
--output
$CACHE/downloads/node.bottle_manifest.json.incomplete
--location
$OFFICIAL_BOTTLES/node/manifests/23.6.0
--header
@-
EOF
check "the bottle's arguments" diff -u - <(curl_args bottle) <<EOF
$(ruby_args 1)
--retry
3
--remote-time
--output
$CACHE/downloads/node-23.6.0.arm64_sonoma.bottle.tar.gz.incomplete
--location
$OFFICIAL_BOTTLES/node/blobs/sha256:$sha
--header
@-
EOF
check "node runs" test "$("$SANDBOX_PREFIX/bin/node")" = v23.6.0

echo "connect-timeout = 30" >"$SANDBOX/curlrc"
# HOMEBREW_CURLRC HOMEBREW_CURL_RETRIES: the bottle download's first words
# and its --retry (none: "-").
for c in "-|-|--disable|3" "$SANDBOX/curlrc|0|--disable --config $SANDBOX/curlrc|-" "curlrc|5|--cookie|5" \
  "-|-2|--disable|-"; do
  IFS='|' read -r rc retries first retry <<<"$c"
  scenario "brew install with HOMEBREW_CURLRC=$rc HOMEBREW_CURL_RETRIES=$retries"
  : >"$BREW_CURL_LOG"
  (
    [ "$rc" = - ] || export HOMEBREW_CURLRC=$rc
    [ "$retries" = - ] || export HOMEBREW_CURL_RETRIES=$retries
    brew_run install node
  ) || _e2e_fail "brew install node failed: $(cat "$SANDBOX_LOGS/brew.out")"
  args=$(curl_args bottle)
  check "the first arguments" test "$(head -n "$(wc -w <<<"$first")" <<<"$args" | tr '\n' ' ')" = "$first "
  if [ "$retry" = - ]; then
    check "no --retry" test -z "$(grep -x -e --retry <<<"$args")"
  else
    check "--retry $retry" grep -qx -e "$retry" <<<"$(grep -A1 -x -e --retry <<<"$args")"
  fi
done

scenario "brew update's curl arguments with a curl configuration and no retries"
sandbox_restore installed
check "brew update" env HOMEBREW_CURLRC="$SANDBOX/curlrc" HOMEBREW_CURL_RETRIES=0 "$BREW" update --quiet
check "-q --config FILE, no --retry" test "$(curl_args update-api formula.jws.json | head -n 4 | tr '\n' ' ')" = \
  "-q --config $SANDBOX/curlrc --fail "

scenario "a mirror without manifests: the manifest from the official registry, the bottle from the mirror"
sandbox_restore installed
rm -f "$CACHE/api/formula.jws.json"
check "python@3.11 from mirror A" env HOMEBREW_BOTTLE_DOMAIN="$SITE_A" HOMEBREW_API_DOMAIN="$API_A" \
  "$BREW" install python@3.11 >"$SANDBOX_LOGS/brew.out" 2>&1
check "its line" test "$(cat "$BREW_LOG")" = "install python@3.11 $SITE_A $API_A ok"
bottle_a=$(path_of "$SITE_A")/python%403.11-3.11.12.arm64_sonoma.bottle.tar.gz
check "the requests" diff -u - "$HOSTS_LOG" <<EOF
$PORT_A GET $(path_of "$API_A")/formula.jws.json 200
$PORT_A GET $(path_of "$SITE_A")/python/3.11/manifests/3.11.12 404
$(port_of "$OFFICIAL_BOTTLES") GET $(path_of "$OFFICIAL_BOTTLES")/python/3.11/manifests/3.11.12 200
$PORT_A HEAD $bottle_a 200
$PORT_A GET $bottle_a 200
$PORT_A GET $bottle_a 200
EOF
check "a manifest with a mirror has a connect time-out" grep -qx -e "--connect-timeout" <(curl_args manifest)
check "the bottle has none" test -z "$(curl_args bottle | grep -x -e --connect-timeout)"

scenario "a failed mirror bottle falls back to the official blob"
sandbox_restore installed
sandbox_start_homebrew_hosts "$(path_of "$SITE_A")/node-" || exit 1
check "node installed" env HOMEBREW_BOTTLE_DOMAIN="$SITE_A" HOMEBREW_API_DOMAIN="$API_A" \
  "$BREW" install node >"$SANDBOX_LOGS/brew.out" 2>&1
check "its line" test "$(cat "$BREW_LOG")" = "install node $SITE_A $API_A ok"
check "Homebrew's warning" grep -q "^Warning: Bottle missing, falling back to the default domain...$" \
  "$SANDBOX_LOGS/brew.out"
check "the mirror's bottle, then the official manifest and blob" diff -u - <(brew_runs | grep -v ^api) <<EOF
manifest $SITE_A/node/manifests/23.6.0 22
manifest $OFFICIAL_BOTTLES/node/manifests/23.6.0 0
head $SITE_A/node-23.6.0.arm64_sonoma.bottle.tar.gz 22
head $SITE_A/node-23.6.0.arm64_sonoma.bottle.tar.gz 22
bottle $SITE_A/node-23.6.0.arm64_sonoma.bottle.tar.gz 22
manifest $OFFICIAL_BOTTLES/node/manifests/23.6.0 0
bottle $OFFICIAL_BOTTLES/node/blobs/sha256:$sha 0
EOF

scenario "a bottle that is not the metadata's fails, tried twice 2 s apart"
sandbox_restore installed
sandbox_start_homebrew_hosts || exit 1
site_b=$(setting homebrewBottleDomains 2)
printf 'not the bottle' >"$SANDBOX/homebrew-site/$(port_of "$site_b")$(path_of "$site_b")/pipx-1.7.1.arm64_sonoma.bottle.tar.gz"
check "pipx fails" fails env HOMEBREW_BOTTLE_DOMAIN="$site_b" "$BREW" install pipx >"$SANDBOX_LOGS/brew.out" 2>&1
check "its line" test "$(cat "$BREW_LOG")" = "install pipx $site_b official failed"
check "Homebrew's message" grep -q "^Error: Bottle reports different checksum: " "$SANDBOX_LOGS/brew.out"
check "two downloads from the mirror, none from the official registry" diff -u - <(brew_runs | grep ^bottle) <<EOF
bottle $site_b/pipx-1.7.1.arm64_sonoma.bottle.tar.gz 0
bottle $site_b/pipx-1.7.1.arm64_sonoma.bottle.tar.gz 0
EOF
check "2 s apart" test "$(awk -F'\t' '$1 == "bottle" { t[n++] = $5 } END { print (t[1] - t[0] >= 2) }' "$BREW_CURL_LOG")" = 1

scenario "a day-old Homebrew auto-updates from its origin, without the GIT_* variables"
sandbox_restore installed
touch -d '25 hours ago' "$SANDBOX_PREFIX/.git/FETCH_HEAD"
check "node installed" env GIT_TRACE="$SANDBOX/git-trace" "$BREW" install node >"$SANDBOX_LOGS/brew.out" 2>&1
check "first a fetch of origin" diff -u - <(head -n 1 "$BREW_CURL_LOG" | cut -f 1-3,6- | tr '\t' ' ') <<EOF
git $BREW_OFFICIAL_GIT_REMOTE 0 -c http.sslCAInfo=$GIT_SSL_CAINFO -C $SANDBOX_PREFIX fetch --tags --force -q origin refs/heads/main:refs/remotes/origin/main
EOF
check "Homebrew's notice" grep -q "^==> Auto-updating Homebrew...$" "$SANDBOX_LOGS/brew.out"
check "git saw no GIT_* variable" test ! -e "$SANDBOX/git-trace"
check "FETCH_HEAD is new" test -n "$(find "$SANDBOX_PREFIX/.git/FETCH_HEAD" -newermt '-1 minute')"
sandbox_restore installed
touch -d '25 hours ago' "$SANDBOX_PREFIX/.git/FETCH_HEAD"
check "node installed" env HOMEBREW_NO_AUTO_UPDATE=1 "$BREW" install node >"$SANDBOX_LOGS/brew.out" 2>&1
check "HOMEBREW_NO_AUTO_UPDATE: no fetch" test -z "$(brew_runs | grep ^git)"

scenario "the metadata's speed limit: a trickling mirror gives way to the official metadata"
sandbox_restore installed
rm -f "$CACHE/api/formula.jws.json"
sandbox_start_homebrew_hosts "trickle:50:$(path_of "$API_A")/" || exit 1
check "node installed" env HOMEBREW_API_DOMAIN="$API_A" "$BREW" install node >"$SANDBOX_LOGS/brew.out" 2>&1
check "the mirror's metadata cut, then the official one" diff -u - <(brew_runs | grep ^api) <<EOF
api $API_A/formula.jws.json 28
api $OFFICIAL_API/formula.jws.json 0
EOF
check "cut after 5 to 8 s ($(seconds_of api) s)" between "$(seconds_of api)" 5 8

scenario "without the wizard's bounds a stalled official registry holds brew install"
sandbox_restore installed
sandbox_start_homebrew_hosts "stall:$(path_of "$OFFICIAL_BOTTLES")/" || exit 1
/usr/bin/setsid "$BREW" install node >"$SANDBOX_LOGS/brew.out" 2>&1 &
held=$!
sleep 40
check "still running after 40 s" kill -0 "$held"
kill -KILL -- "-$held" 2>/dev/null
wait "$held" 2>/dev/null
check "the manifest's request stalled" grep -q " GET $(path_of "$OFFICIAL_BOTTLES")/node/manifests/23.6.0 stall$" "$HOSTS_LOG"

scenario "the installer's fetch: GIT_* reach git, 5 tries with pauses of 2, 4, 8 and 16 s"
sandbox_restore installed
rm -rf "$SANDBOX_PREFIX"
sandbox_start_homebrew_hosts "stall:$(path_of "$REMOTE_A")/" || exit 1
start=$(date +%s)
check "the installer fails" fails env NONINTERACTIVE=1 HOMEBREW_BREW_GIT_REMOTE="$REMOTE_A" GIT_HTTP_LOW_SPEED_LIMIT=1000 \
  GIT_HTTP_LOW_SPEED_TIME=1 /bin/bash -c "$installer" >"$SANDBOX_LOGS/installer.out" 2>&1
took=$(($(date +%s) - start))
check "its message" grep -q "^Error: Failed 5 times doing: git fetch --quiet --force origin$" "$SANDBOX_LOGS/installer.out"
check "five stalled requests" test "$(grep -c " GET $(path_of "$REMOTE_A")/info/refs?service=git-upload-pack stall$" "$HOSTS_LOG")" = 5
check "within 30 to 45 s ($took s)" between "$took" 30 45

scenario "the servers' faults"
sandbox_stop_service index
sandbox_reset_logs
sandbox_start_package_index status:503:/status/ stall:/stall/ trickle:100:/simple/orvane-agent/ half:/files/ || exit 1
index=http://127.0.0.1:18083
get() {  # URL CURL-ARG...: "EXIT BYTES-RECEIVED"
  local url=$1 status=0
  shift
  : >"$SANDBOX/got"
  /usr/bin/curl -s -o "$SANDBOX/got" "$@" "$url" || status=$?
  echo "$status $(wc -c <"$SANDBOX/got")"
}
check "an HTTP error" test "$(/usr/bin/curl -s -o /dev/null -w '%{http_code}' "$index/status/x")" = 503
check "a stall: nothing in 2 s" test "$(get "$index/stall/x" --max-time 2)" = "28 0"
got=$(get "$index/simple/orvane-agent/" --max-time 3 -D "$SANDBOX/head")
check "a trickle: about 100 bytes a second ($got)" between "${got#* }" 150 400
check "a trickle's padding lasts 20 minutes" between "$(awk 'tolower($1) == "content-length:" { print $2 + 0 }' "$SANDBOX/head")" \
  120000 130000
wheel=$(cd "$(sandbox_wheel_dir)" && ls -- *.whl)
size=$(wc -c <"$(sandbox_wheel_dir)/$wheel")
check "half the wheel, then nothing" test "$(get "$index/files/$wheel" --max-time 2)" = "28 $((size / 2))"
check "each index links its wheel under its own prefix" diff -u - \
  <(for i in mirror-b/pypi mirror-c; do /usr/bin/curl -s "$index/$i/simple/orvane-agent/"; done | grep -o 'href="[^"]*"') <<EOF
href="/mirror-b/pypi/files/$wheel"
href="/mirror-c/files/$wheel"
EOF
check "the index's log" diff -u - "$INDEX_LOG" <<EOF
GET /status/x 503
GET /stall/x stall
GET /simple/orvane-agent/ trickle
GET /files/$wheel half
GET /mirror-b/pypi/simple/orvane-agent/ 200
GET /mirror-c/simple/orvane-agent/ 200
EOF
sandbox_start_first_index || exit 1
check "the first index at its own address" test \
  "$(/usr/bin/curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:18085/simple/orvane-agent/)" = 200
sandbox_stop_service first-index
sandbox_start_stall stall 18085 || exit 1
check "a TLS handshake that never ends" test "$(get https://127.0.0.1:18085/ --max-time 2)" = "28 0"

e2e_end
