#!/usr/bin/env bash
# The Mac app's build files, checked on any system: the Info.plist that
# cmake/macos/AppInfo.cmake writes, read back by plistlib, and the linkage
# check that runs after every link of the app, fed with recorded answers of
# otool and lipo.
set -euo pipefail

src=${ORVANE_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- Info.plist -------------------------------------------------------------

cat >"$work/render.cmake" <<CMAKE
include("$src/cmake/macos/Platform.cmake")
include("$src/cmake/macos/AppInfo.cmake")
if(NOT DEFINED MINOS)
  set(MINOS \${ORVANE_MACOS_MINIMUM_VERSION})
endif()
orvane_write_app_info_plist("\${OUT}" "\${ID}" "\${VERSION}" "\${MINOS}")
file(WRITE "\${OUT}.name" "\${ORVANE_APP_NAME}")
CMAKE

render() { # out id version [minos]
  local args=(-DOUT="$1" -DID="$2" -DVERSION="$3")
  [ $# -ge 4 ] && args+=(-DMINOS="$4")
  cmake "${args[@]}" -P "$work/render.cmake"
}

checks=$((checks + 1))
if render "$work/Info.plist" com.tessaroon.orvane 1.0.0 >"$work/render.log" 2>&1; then
  if ! /usr/bin/python3 - "$work/Info.plist" "$src" com.tessaroon.orvane <<'PY'; then
import os, plistlib, sys
path, src, launcher_id = sys.argv[1:]
raw = open(path, "rb").read()
plist = plistlib.loads(raw)
name = open(path + ".name").read()
problems = []
def expect(key, want):
    if plist.get(key) != want:
        problems.append(f"{key} = {plist.get(key)!r}, want {want!r}")
expect("CFBundleExecutable", name)
expect("CFBundleName", name)
expect("CFBundlePackageType", "APPL")
expect("CFBundleIdentifier", launcher_id + ".setup")
expect("CFBundleShortVersionString", "1.0.0")
expect("CFBundleVersion", "1.0.0")
expect("LSMinimumSystemVersion", "11.0")
expect("LSUIElement", True)
if name != "Orvane Setup":
    problems.append(f"the app is named {name!r}")
if plist.get("CFBundleIdentifier") == launcher_id:
    problems.append("the wizard shares its identifier with the Desktop launcher")
icon = plist.get("CFBundleIconFile", "")
if not os.path.isfile(os.path.join(src, "assets", icon + ".icns")):
    problems.append(f"CFBundleIconFile {icon!r} names no file in assets/")
if not plist.get("NSAppleEventsUsageDescription"):
    problems.append("no NSAppleEventsUsageDescription")
if b"@" in raw or b"${" in raw:
    problems.append("a placeholder was left unfilled")
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
PY
    fail "Info.plist as written"
  fi
else
  fail "rendering Info.plist: $(cat "$work/render.log")"
fi

# The entitlements the app is signed with are a plist too.
checks=$((checks + 1))
/usr/bin/python3 -c 'import plistlib,sys; e=plistlib.load(open(sys.argv[1],"rb")); sys.exit(0 if e=={"com.apple.security.automation.apple-events": True} else 1)' \
  "$src/cmake/macos/OrvaneSetup.entitlements" || fail "OrvaneSetup.entitlements"

# Values that would break the XML or the bundle are refused.
while IFS='|' read -r id version minos; do
  checks=$((checks + 1))
  if render "$work/bad.plist" "$id" "$version" "$minos" >/dev/null 2>&1; then
    fail "rendered with id=$id version=$version minos=$minos"
  fi
done <<'CASES'
com.tessaroon&co.orvane|1.0.0|11.0
com.tessaroon.<orvane>|1.0.0|11.0
orvane|1.0.0|11.0
com.tessaroon.orvane|1.0.0</string>|11.0
com.tessaroon.orvane|1.0.0|eleven
com.tessaroon.orvane|1.2.3.4|11.0
CASES

# The architecture and minimum macOS must be chosen before project(), which
# already picks the SDK and checks the compiler with them.
checks=$((checks + 1))
awk '/^include\(cmake\/macos\/Platform\.cmake\)/ { seen = 1 }
     /^project\(/ { exit seen ? 0 : 1 }
     END { if (!seen) exit 1 }' "$src/CMakeLists.txt" ||
  fail "cmake/macos/Platform.cmake is not included before project()"

# --- linkage check ----------------------------------------------------------

mkdir -p "$work/bin"
cat >"$work/bin/otool" <<'SH'
#!/usr/bin/env bash
# otool -L FILE / otool -l FILE, answered from $FAKE_DIR.
case "$1" in
  -L) printf '%s:\n' "$2"; cat "$FAKE_DIR/libraries" ;;
  -l) cat "$FAKE_DIR/commands" ;;
  *) exit 2 ;;
esac
SH
cat >"$work/bin/lipo" <<'SH'
#!/usr/bin/env bash
[ "$1" = -archs ] && cat "$FAKE_DIR/archs"
SH
chmod +x "$work/bin/otool" "$work/bin/lipo"

system_libraries=$'\t/usr/lib/libcurl.4.dylib (compatibility version 7.0.0, current version 9.0.0)
\t/usr/lib/libz.1.dylib (compatibility version 1.0.0, current version 1.2.12)
\t/usr/lib/libc++.1.dylib (compatibility version 1.0.0, current version 1600.157.0)
\t/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1336.0.0)'

# case|extra library line|archs lipo reports|minos|ARCHS wanted|ALLOW_SANITIZER|passes|message part
while IFS='|' read -r name extra archs minos wanted sanitizer passes message; do
  checks=$((checks + 1))
  FAKE_DIR="$work/$name"
  mkdir -p "$FAKE_DIR"
  printf '%s\n' "$system_libraries" >"$FAKE_DIR/libraries"
  [ -n "$extra" ] && printf '\t%s (compatibility version 1.0.0, current version 1.0.0)\n' "$extra" >>"$FAKE_DIR/libraries"
  printf '%s\n' "$archs" >"$FAKE_DIR/archs"
  printf 'Load command 9\n      cmd LC_BUILD_VERSION\n  cmdsize 32\n platform 1\n    minos %s\n      sdk 14.2\n   ntools 1\n' "$minos" >"$FAKE_DIR/commands"
  set +e
  output=$(FAKE_DIR="$FAKE_DIR" cmake -DBINARY="/b/Orvane Setup.app/Contents/MacOS/Orvane Setup" \
    -DARCHS="$wanted" -DMINOS=11.0 -DALLOW_SANITIZER="$sanitizer" \
    -DOTOOL="$work/bin/otool" -DLIPO="$work/bin/lipo" -P "$src/cmake/macos/CheckLinkage.cmake" 2>&1)
  rc=$?
  set -e
  if [ "$passes" = yes ] && [ $rc -ne 0 ]; then
    fail "linkage $name: refused: $output"
  elif [ "$passes" = no ] && [ $rc -eq 0 ]; then
    fail "linkage $name: accepted"
  elif [ "$passes" = no ] && [[ "$output" != *"$message"* ]]; then
    fail "linkage $name: message lacks \"$message\": $output"
  elif [[ "$output" == *"CMake Warning"* ]]; then
    # It runs after every link of the app: a warning there is noise on
    # every build (a policy left unset, say).
    fail "linkage $name: warns: $output"
  fi
done <<'CASES'
system only||arm64|11.0|arm64|OFF|yes|
homebrew libzip|/opt/homebrew/opt/libzip/lib/libzip.5.dylib|arm64|11.0|arm64|OFF|no|links /opt/homebrew/opt/libzip/lib/libzip.5.dylib
abseil by rpath|@rpath/libabsl_base.2407.0.0.dylib|arm64|11.0|arm64|OFF|no|links @rpath/libabsl_base.2407.0.0.dylib
library in usr local|/usr/local/lib/libre2.11.dylib|arm64|11.0|arm64|OFF|no|links /usr/local/lib/libre2.11.dylib
system framework|/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation|arm64|11.0|arm64|OFF|yes|
intel build||x86_64|11.0|arm64|OFF|no|is built for x86_64, not arm64
universal wanted||x86_64 arm64|11.0|arm64,x86_64|OFF|yes|
newer macOS||arm64|14.0|arm64|OFF|no|needs macOS 14.0, not 11.0
sanitizer runtime in a development build|@rpath/libclang_rt.asan_osx_dynamic.dylib|arm64|11.0|arm64|ON|yes|
sanitizer runtime in a release build|@rpath/libclang_rt.asan_osx_dynamic.dylib|arm64|11.0|arm64|OFF|no|links @rpath/libclang_rt.asan_osx_dynamic.dylib
CASES

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
