# Built-in settings of the wizard. Every address and table is a cache variable
# whose default is the production value; the code sees them as constants in
# the generated header orvane/build_settings.h. A sandbox build
# (-DORVANE_SANDBOX=ON) points everything at stand-ins on 127.0.0.1 and keeps
# the Homebrew prefixes inside the build tree. Nothing listens on the first
# package index (18085) unless a test makes it stall; Homebrew's installer
# and its CDN copy are on ports of their own (18443, 18444), so that a test
# can make one of them stall and not the other; so are Homebrew's own
# official hosts (GitHub's Homebrew/brew 18086, the bottle registry 18087,
# the formula metadata 18088), while both mirror sites share 18084 for
# their bottles, metadata and Git remotes.

set(ORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

if(ORVANE_SANDBOX)
  set(_sandbox_root ${CMAKE_BINARY_DIR}/sandbox)
  set(_d_api_base "http://127.0.0.1:18082")
  set(_d_personal "http://127.0.0.1:18082/tools/dashboard.html")
  set(_d_check "http://127.0.0.1:18081/cdn/api.json;http://127.0.0.1:18081/raw/api.json")
  set(_d_pip "http://127.0.0.1:18085/simple;http://127.0.0.1:18083/mirror-b/pypi/simple/;http://127.0.0.1:18083/mirror-c/simple/;http://127.0.0.1:18083/simple")
  set(_d_prefixes "${_sandbox_root}/opt/homebrew;${_sandbox_root}/usr/local")
  set(_d_bottles "http://127.0.0.1:18084/mirror-a/homebrew-bottles;http://127.0.0.1:18084/mirror-b/homebrew-bottles")
  set(_d_apis "http://127.0.0.1:18084/mirror-a/homebrew-bottles/api;http://127.0.0.1:18084/mirror-b/homebrew-bottles/api")
  set(_d_brew_install "https://127.0.0.1:18443/Homebrew/install/HEAD/install.sh")
  set(_d_brew_install_fallback "https://127.0.0.1:18444/cdn/gh/Homebrew/install@HEAD/install.sh")
  set(_d_brew_remotes "http://127.0.0.1:18084/mirror-a/git/homebrew/brew.git;http://127.0.0.1:18084/mirror-b/brew.git")
  set(_d_brew_official_remote "https://127.0.0.1:18086/Homebrew/brew")
  set(_d_brew_official_bottles "https://127.0.0.1:18087/v2/homebrew/core")
  set(_d_brew_official_api "https://127.0.0.1:18088/api")
else()
  set(_d_api_base "https://api.tessaroon.ai")
  set(_d_personal "https://www.tessaroon.ai/tools/dashboard.html")
  set(_d_check "https://cdn.jsdelivr.net/gh/tessaroon/orvane-config@main/api.json;https://raw.githubusercontent.com/tessaroon/orvane-config/main/api.json")
  set(_d_pip "https://pypi.tuna.tsinghua.edu.cn/simple;https://mirrors.aliyun.com/pypi/simple/;https://pypi.mirrors.ustc.edu.cn/simple/;https://pypi.org/simple")
  set(_d_prefixes "/opt/homebrew;/usr/local")
  set(_d_bottles "https://mirrors.tuna.tsinghua.edu.cn/homebrew-bottles;https://mirrors.ustc.edu.cn/homebrew-bottles")
  set(_d_apis "https://mirrors.tuna.tsinghua.edu.cn/homebrew-bottles/api;https://mirrors.ustc.edu.cn/homebrew-bottles/api")
  set(_d_brew_install "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh")
  # jsDelivr's copy of the same file; @HEAD follows the repository's default
  # branch, whatever it is called.
  set(_d_brew_install_fallback "https://cdn.jsdelivr.net/gh/Homebrew/install@HEAD/install.sh")
  set(_d_brew_remotes "https://mirrors.tuna.tsinghua.edu.cn/git/homebrew/brew.git;https://mirrors.ustc.edu.cn/brew.git")
  # Where Homebrew itself fetches from when no mirror is set: the wizard
  # only probes them, to try a source that does not answer last.
  set(_d_brew_official_remote "https://github.com/Homebrew/brew")
  set(_d_brew_official_bottles "https://ghcr.io/v2/homebrew/core")
  set(_d_brew_official_api "https://formulae.brew.sh/api")
endif()

set(ORVANE_API_BASE_URL_DEFAULT "${_d_api_base}" CACHE STRING "Base URL of the model service when api.json yields none")
set(ORVANE_PERSONAL_CENTER_URL "${_d_personal}" CACHE STRING "Web page on which users create API keys")
set(ORVANE_API_CHECK_URLS "${_d_check}" CACHE STRING "The two locations of api.json, in order")
set(ORVANE_PIP_MIRRORS "${_d_pip}" CACHE STRING "The four package indexes, in order of trial")
set(ORVANE_HOMEBREW_PREFIXES "${_d_prefixes}" CACHE STRING "The two Homebrew prefixes, in order of preference")
set(ORVANE_HOMEBREW_BOTTLE_DOMAINS "${_d_bottles}" CACHE STRING "Bottle addresses of mirror sites A and B")
set(ORVANE_HOMEBREW_API_DOMAINS "${_d_apis}" CACHE STRING "Metadata addresses of mirror sites A and B")
set(ORVANE_HOMEBREW_INSTALL_SCRIPT_URL "${_d_brew_install}" CACHE STRING "Homebrew's official install.sh")
set(ORVANE_HOMEBREW_INSTALL_SCRIPT_FALLBACK_URL "${_d_brew_install_fallback}" CACHE STRING
  "A CDN copy of Homebrew's install.sh, fetched when the official one fails")
set(ORVANE_HOMEBREW_BREW_GIT_REMOTES "${_d_brew_remotes}" CACHE STRING
  "Homebrew/brew Git remotes of mirror sites A and B, paired with the bottle and metadata addresses")
set(ORVANE_HOMEBREW_OFFICIAL_BREW_GIT_REMOTE "${_d_brew_official_remote}" CACHE STRING
  "Homebrew's own Homebrew/brew Git remote, the one its installer uses without a mirror")
set(ORVANE_HOMEBREW_OFFICIAL_BOTTLE_DOMAIN "${_d_brew_official_bottles}" CACHE STRING
  "Homebrew's own bottle registry, used without HOMEBREW_BOTTLE_DOMAIN")
set(ORVANE_HOMEBREW_OFFICIAL_API_DOMAIN "${_d_brew_official_api}" CACHE STRING
  "Homebrew's own formula metadata, used without HOMEBREW_API_DOMAIN")
set(ORVANE_LAUNCHER_BUNDLE_ID "com.tessaroon.orvane" CACHE STRING "Identifier of the Desktop app and the login item")
set(ORVANE_API_KEY_PREFIX "ts-" CACHE STRING "The prefix with which the service's keys begin")
# Homebrew's installer supports macOS 14 and later, and python@3.11 and node
# have Apple-silicon bottles only from there on: older systems would build
# them from source for longer than the installers' time limits.
set(ORVANE_MIN_MACOS "14.0" CACHE STRING "Oldest macOS the wizard accepts (major.minor)")
# On a Mac the wizard asks the system. Elsewhere (the Linux builds and their
# tests) this setting says whether it plays an Apple-silicon Mac, as the
# product always runs on one.
option(ORVANE_ASSUME_APPLE_SILICON "Off macOS: treat the machine as an Apple-silicon Mac" ON)

if(NOT ORVANE_MIN_MACOS MATCHES "^[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "ORVANE_MIN_MACOS must be major.minor, such as 14.0, not \"${ORVANE_MIN_MACOS}\"")
endif()

function(_orvane_check_count var expected)
  list(LENGTH ${var} _n)
  if(NOT _n EQUAL ${expected})
    message(FATAL_ERROR "${var} must hold ${expected} entries, it holds ${_n}")
  endif()
endfunction()
_orvane_check_count(ORVANE_API_CHECK_URLS 2)
_orvane_check_count(ORVANE_PIP_MIRRORS 4)
_orvane_check_count(ORVANE_HOMEBREW_PREFIXES 2)
_orvane_check_count(ORVANE_HOMEBREW_BOTTLE_DOMAINS 2)
_orvane_check_count(ORVANE_HOMEBREW_API_DOMAINS 2)
_orvane_check_count(ORVANE_HOMEBREW_BREW_GIT_REMOTES 2)

# A C++ string literal for one value.
function(_orvane_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# A brace list of C++ string literals for a list, with optional leading entries.
function(_orvane_literal_list out)
  set(_items "")
  foreach(v IN LISTS ARGN)
    _orvane_literal(_l "${v}")
    list(APPEND _items "${_l}")
  endforeach()
  list(JOIN _items ", " _joined)
  set(${out} "{${_joined}}" PARENT_SCOPE)
endfunction()

_orvane_literal(ORVANE_L_API_BASE_URL_DEFAULT "${ORVANE_API_BASE_URL_DEFAULT}")
_orvane_literal(ORVANE_L_PERSONAL_CENTER_URL "${ORVANE_PERSONAL_CENTER_URL}")
_orvane_literal(ORVANE_L_HOMEBREW_INSTALL_SCRIPT_URL "${ORVANE_HOMEBREW_INSTALL_SCRIPT_URL}")
_orvane_literal(ORVANE_L_HOMEBREW_INSTALL_SCRIPT_FALLBACK_URL "${ORVANE_HOMEBREW_INSTALL_SCRIPT_FALLBACK_URL}")
_orvane_literal(ORVANE_L_HOMEBREW_OFFICIAL_BREW_GIT_REMOTE "${ORVANE_HOMEBREW_OFFICIAL_BREW_GIT_REMOTE}")
_orvane_literal(ORVANE_L_HOMEBREW_OFFICIAL_BOTTLE_DOMAIN "${ORVANE_HOMEBREW_OFFICIAL_BOTTLE_DOMAIN}")
_orvane_literal(ORVANE_L_HOMEBREW_OFFICIAL_API_DOMAIN "${ORVANE_HOMEBREW_OFFICIAL_API_DOMAIN}")
_orvane_literal(ORVANE_L_LAUNCHER_BUNDLE_ID "${ORVANE_LAUNCHER_BUNDLE_ID}")
_orvane_literal(ORVANE_L_API_KEY_PREFIX "${ORVANE_API_KEY_PREFIX}")
_orvane_literal(ORVANE_L_MIN_MACOS "${ORVANE_MIN_MACOS}")
if(ORVANE_ASSUME_APPLE_SILICON)
  set(ORVANE_L_ASSUME_APPLE_SILICON true)
else()
  set(ORVANE_L_ASSUME_APPLE_SILICON false)
endif()
_orvane_literal_list(ORVANE_L_API_CHECK_URLS ${ORVANE_API_CHECK_URLS})
_orvane_literal_list(ORVANE_L_PIP_MIRRORS ${ORVANE_PIP_MIRRORS})
_orvane_literal_list(ORVANE_L_HOMEBREW_PREFIXES ${ORVANE_HOMEBREW_PREFIXES})
# Entry 0 of the domain and remote tables is the official source, written as
# empty.
_orvane_literal_list(ORVANE_L_HOMEBREW_BOTTLE_DOMAINS "" ${ORVANE_HOMEBREW_BOTTLE_DOMAINS})
_orvane_literal_list(ORVANE_L_HOMEBREW_API_DOMAINS "" ${ORVANE_HOMEBREW_API_DOMAINS})
_orvane_literal_list(ORVANE_L_HOMEBREW_BREW_GIT_REMOTES "" ${ORVANE_HOMEBREW_BREW_GIT_REMOTES})

configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in
  ${ORVANE_GENERATED_DIR}/orvane/build_settings.h @ONLY)
