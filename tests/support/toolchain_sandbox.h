#pragma once

#include <memory>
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
// Only one may exist at a time; the suites that use it hold the "sandbox"
// resource lock. Construct it in a test body or fixture and check
// `usable()`: without a sandbox build it must not touch the real prefixes.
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
  // Where the stand-ins log: open's calls, brew's installs, Terminal output.
  std::string openLog() const { return dir_ / "logs/open.log"; }
  std::string brewLog() const { return dir_ / "logs/brew.log"; }
  std::string terminalOutput() const { return dir_ / "logs/terminal.log"; }

  // Sets an environment variable until the sandbox goes.
  void setEnv(const std::string& name, const std::string& value);

  // Puts the brew stand-in into prefix i, as Homebrew's installer would.
  void installBrew(int i = 0);
  // Runs `brew install formula` of prefix i directly; true on success.
  bool brewInstall(const std::string& formula, int i = 0);
  // Writes an executable shell script.
  void writeExecutable(const std::string& path, const std::string& content);

  // The directory holding the stand-in agent wheel (built once per sandbox).
  std::string wheelDir();
  // Starts the local package index on 127.0.0.1:18083 (the sandbox
  // build's mirrors); paths beginning with one of `failing` answer 404.
  void startPackageIndex(const std::vector<std::string>& failing);
  // Which of the installer's two addresses stalls instead of answering.
  enum class InstallerStall { none, official };
  // Serves the Homebrew installer stand-in over HTTPS on 127.0.0.1, at the
  // ports and paths of the build's official and fallback addresses, with a
  // certificate made for the run and trusted through CURL_CA_BUNDLE; paths
  // beginning with one of `failing` answer 404. With InstallerStall::official
  // the official address's port is a stalling host (startStallServer)
  // instead.
  void startHomebrewInstallerServer(const std::vector<std::string>& failing = {},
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
  void startServer(const std::string& program, std::vector<std::string> args);
  static void clearPrefixes();

  BuildFolders folders_;
  TempDir dir_;
  bool usable_ = false;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::vector<ChildProcess> servers_;
  std::string wheelDir_;
};

// The port of an address of the sandbox build ("https://127.0.0.1:PORT/..."),
// 0 when it names none.
int localPort(std::string_view url);

// Waits up to `seconds` for `path` to exist as a file.
bool waitForFile(const std::string& path, double seconds);

}  // namespace orvane::testing
