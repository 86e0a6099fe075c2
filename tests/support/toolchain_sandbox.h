#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "temp_dir.h"

namespace orvane::testing {

// The source and build folders of this build.
struct BuildFolders {
  std::string source;
  std::string binary;
};

// A fresh Mac for the toolchain tests, built from real folders and the
// stand-ins of tests/standins: HOME and TMPDIR in a temporary folder, a PATH
// that holds only the stand-ins and the basic system tools (no brew, Python
// 3.x, pipx, node or orvane), none of the variables listed in
// tests/fresh_mac_env.txt, and empty Homebrew prefixes (the sandbox build's,
// inside the build tree). Everything the tests start (Terminal runs through
// the `open` stand-in, local servers) is ended when it goes.
//
// The local servers take faults, words for the paths that begin with their
// /PREFIX (tests/standins/http/local_http.py): "/PREFIX" or "fail:/PREFIX"
// (404), "status:CODE:/PREFIX", "stall:/PREFIX" (read, never answered),
// "trickle:RATE:/PREFIX" (the body at RATE bytes a second, a text body padded
// to last 20 minutes), "half:/PREFIX" (the whole Content-Length, half the
// body, then nothing).
//
// Only one may exist at a time; the tests that use it hold the "sandbox"
// resource lock (tests/CMakeLists.txt); making one in a test run without it
// (ORVANE_TEST_WITHOUT_SANDBOX set) throws, which fails and ends that test.
// Construct it in a test body or fixture and check `usable()`: without a
// sandbox build it must not touch the real prefixes.
class ToolchainSandbox {
 public:
#if defined(ORVANE_SOURCE_DIR) && defined(ORVANE_BINARY_DIR)
  // With the folders the test executable was built with.
  ToolchainSandbox() : ToolchainSandbox(BuildFolders{ORVANE_SOURCE_DIR, ORVANE_BINARY_DIR}) {}
#endif
  explicit ToolchainSandbox(BuildFolders folders);
  ~ToolchainSandbox();
  ToolchainSandbox(const ToolchainSandbox&) = delete;
  ToolchainSandbox& operator=(const ToolchainSandbox&) = delete;

  // False when the Homebrew prefixes of this build are not inside the build
  // tree (a production build); nothing was changed then.
  bool usable() const { return usable_; }

  const std::string& root() const { return dir_.path(); }
  std::string home() const { return dir_ / "home"; }
  std::string tmp() const { return dir_ / "tmp"; }
  std::string bin() const { return dir_ / "bin"; }
  // Homebrew prefix i of the build's settings (0: the preferred one).
  static std::string prefix(int i);
  std::string standins() const { return folders_.source + "/tests/standins"; }
  // Where the stand-ins log: open's calls, brew's installs, Terminal output,
  // and every curl and network git run of brew ("KIND URL EXIT SECONDS START
  // ARG...", tab-separated; see tests/standins/brew).
  std::string openLog() const { return dir_ / "logs/open.log"; }
  std::string brewLog() const { return dir_ / "logs/brew.log"; }
  std::string terminalOutput() const { return dir_ / "logs/terminal.log"; }
  std::string brewCurlLog() const { return dir_ / "logs/brew-curl.log"; }

  // Sets an environment variable until the sandbox goes.
  void setEnv(const std::string& name, const std::string& value);

  // Puts the brew stand-in into prefix i, as Homebrew's installer would: a
  // Git repository whose origin is the official remote, updated just now
  // (.git/FETCH_HEAD, which a test may age to make brew auto-update).
  // Starts Homebrew's hosts (without faults) unless they run.
  void installBrew(int i = 0);
  // Runs `brew install formula` of prefix i directly; true on success.
  bool brewInstall(const std::string& formula, int i = 0);
  // Writes an executable shell script.
  void writeExecutable(const std::string& path, const std::string& content);

  // The directory holding the stand-in agent wheel (built once per sandbox).
  std::string wheelDir();
  // Starts the local package index on 127.0.0.1:18083 (the sandbox
  // build's mirrors) with these faults ("/mirror-b/": mirror B answers
  // 404). Each index links its wheel under its own prefix
  // (/mirror-b/pypi/files/, /mirror-c/files/, /files/).
  void startPackageIndex(const std::vector<std::string>& faults);
  // Serves the same index at the first package index's address
  // (127.0.0.1:18085, where nothing listens otherwise), with these faults;
  // its requests go to firstIndexLog(). A second call replaces the first
  // index, faults and all.
  void startFirstPackageIndex(const std::vector<std::string>& faults = {});
  std::string firstIndexLog() const { return dir_ / "logs/first-index.log"; }
  // Serves Homebrew's internet at the build's addresses, with these faults:
  // Homebrew's own Homebrew/brew Git remote, bottle registry and formula
  // metadata over HTTPS (the run's certificate, see
  // startHomebrewInstallerServer) and the mirror sites' bottles, metadata
  // and Git remotes (tests/standins/http/serve_homebrew.py); replaces the
  // hosts if they run. Requests go to homebrewHostsLog().
  void startHomebrewHosts(const std::vector<std::string>& faults = {});
  std::string homebrewHostsLog() const { return dir_ / "logs/homebrew-hosts.log"; }
  // Which of the installer's two addresses stalls instead of answering.
  enum class InstallerStall { none, official };
  // Serves the Homebrew installer stand-in over HTTPS on 127.0.0.1, at the
  // ports and paths of the build's official and fallback addresses, with a
  // certificate made for the run and trusted through CURL_CA_BUNDLE (curl)
  // and GIT_SSL_CAINFO (git), with these faults. With
  // InstallerStall::official the official address's port is a stalling host
  // (startStallServer) instead. Starts Homebrew's hosts (without faults)
  // unless they run: the installer fetches Homebrew from them.
  void startHomebrewInstallerServer(const std::vector<std::string>& faults = {},
                                    InstallerStall stall = InstallerStall::none);
  std::string serverLog() const { return dir_ / "logs/server.log"; }
  // Makes `port` of 127.0.0.1 a host that accepts every connection and
  // never answers (tests/standins/http/serve_stall.py), logging
  // "PORT accepted" to stallLog() for each connection.
  void startStallServer(int port);
  std::string stallLog() const { return dir_ / "logs/stall.log"; }
  // One line per run of the installer stand-in: the Homebrew variables it
  // saw and its result (see tests/standins/homebrew-install.sh).
  std::string installerEnvLog() const { return dir_ / "logs/installer-env.log"; }

  // Ends every Terminal run started so far (their process groups).
  void endTerminalRuns();

 private:
  std::string localServer() const;
  // Starts a server program; false when it did not start.
  bool startServer(const std::string& program, std::vector<std::string> args);
  // The run's certificate, made once; sets CURL_CA_BUNDLE and GIT_SSL_CAINFO.
  std::string certificates();
  static void clearPrefixes();

  BuildFolders folders_;
  TempDir dir_;
  bool usable_ = false;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::vector<ChildProcess> servers_;
  std::optional<ChildProcess> homebrewHosts_;
  std::optional<ChildProcess> firstIndex_;
  int serversStarted_ = 0;
  std::string wheelDir_;
  std::string tls_;
};

// The port of an address of the sandbox build ("https://127.0.0.1:PORT/..."),
// 0 when it names none.
int localPort(std::string_view url);

// Waits up to `seconds` for `path` to exist as a file.
bool waitForFile(const std::string& path, double seconds);

}  // namespace orvane::testing
