#include "toolchain_sandbox.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "settings.h"
#include "text/quote.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// The names listed in tests/fresh_mac_env.txt: the first word of each line
// that is neither blank nor a comment.
std::vector<std::string> freshMacClearedVariables(const std::string& source) {
  const std::string path = source + "/tests/fresh_mac_env.txt";
  std::ifstream in(path);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    std::string name;
    std::istringstream(line) >> name;
    if (!name.empty() && name[0] != '#') names.push_back(name);
  }
  return names;
}

// The path of an https://127.0.0.1:PORT/... address of the sandbox build.
std::string localPath(std::string_view url) {
  const auto host = url.find("://");
  const auto path = host == std::string_view::npos ? host : url.find('/', host + 3);
  return path == std::string_view::npos ? std::string("/") : std::string(url.substr(path));
}

// --fault WORD for each fault.
std::vector<std::string> faultArgs(const std::vector<std::string>& faults) {
  std::vector<std::string> args;
  for (const auto& f : faults) args.insert(args.end(), {"--fault", f});
  return args;
}

bool insideBuildTree(const std::string& p, const std::string& binary) {
  const std::string build = fs::weakly_canonical(binary).string() + "/";
  return fs::weakly_canonical(p).string().starts_with(build);
}

}  // namespace

std::string ToolchainSandbox::prefix(int i) { return std::string(homebrewPrefixes[i]); }

ToolchainSandbox::ToolchainSandbox(BuildFolders folders) : folders_(std::move(folders)) {
  // The tests that run beside the others must not touch what the sandbox
  // lock guards (tests/CMakeLists.txt). Thrown, so that no part of the test
  // runs on.
  if (const char* without = std::getenv("ORVANE_TEST_WITHOUT_SANDBOX"); without != nullptr && *without != '\0') {
    throw std::runtime_error(
        "this test makes a ToolchainSandbox but runs without the sandbox lock: name its test suite in "
        "ORVANE_SANDBOX_TESTS_<suite> (tests/CMakeLists.txt)");
  }
  if (!insideBuildTree(prefix(0), folders_.binary) || !insideBuildTree(prefix(1), folders_.binary)) return;
  usable_ = true;
  clearPrefixes();
  for (const char* d : {"home", "tmp", "logs"}) fs::create_directories(dir_ / d);
  Command path{.program = "bash", .args = {standins() + "/make-path.sh", bin()}, .capture = Capture::bothStreams};
  auto made = runCommandOk(path);
  if (!made.ok()) ADD_FAILURE() << "make-path.sh: " << made.error().message();

  for (const auto& name : freshMacClearedVariables(folders_.source)) {
    env_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }
  setEnv("HOME", home());
  setEnv("TMPDIR", tmp());
  setEnv("PATH", bin());
  setEnv("OPEN_LOG", openLog());
  setEnv("OPEN_TERMINAL_PIDS", dir_ / "logs/terminal.pids");
  setEnv("OPEN_TERMINAL_OUTPUT", terminalOutput());
  setEnv("BREW_LOG", brewLog());
  setEnv("BREW_INSTALL_PREFIX", prefix(0));
  setEnv("BREW_INSTALL_SOURCE", standins() + "/brew");
  setEnv("BREW_INSTALL_ENV_LOG", installerEnvLog());
  setEnv("BREW_CURL_LOG", brewCurlLog());
  // Homebrew's built-in addresses, for the brew and installer stand-ins.
  setEnv("BREW_OFFICIAL_BOTTLE_DOMAIN", std::string(homebrewOfficialBottleDomain));
  setEnv("BREW_OFFICIAL_API_DOMAIN", std::string(homebrewOfficialAPIDomain));
  setEnv("BREW_OFFICIAL_GIT_REMOTE", std::string(homebrewOfficialBrewGitRemote));
  // pip gives up on an unreachable index at once instead of retrying.
  setEnv("PIP_RETRIES", "0");
  setEnv("PIP_DISABLE_PIP_VERSION_CHECK", "1");
}

ToolchainSandbox::~ToolchainSandbox() {
  if (!usable_) return;
  endTerminalRuns();
  for (auto& server : servers_) server.terminate();
  servers_.clear();
  if (homebrewHosts_) homebrewHosts_->terminate();
  homebrewHosts_.reset();
  if (firstIndex_) firstIndex_->terminate();
  firstIndex_.reset();
  clearPrefixes();
  // Restore the environment in the reverse order of the changes.
  while (!env_.empty()) env_.pop_back();
}

void ToolchainSandbox::clearPrefixes() {
  std::error_code ec;
  for (int i = 0; i < 2; ++i) fs::remove_all(prefix(i), ec);
}

void ToolchainSandbox::setEnv(const std::string& name, const std::string& value) {
  env_.push_back(std::make_unique<ScopedEnv>(name, value));
}

void ToolchainSandbox::installBrew(int i) {
  if (!homebrewHosts_) startHomebrewHosts();
  fs::create_directories(prefix(i) + "/bin");
  fs::copy_file(standins() + "/brew", prefix(i) + "/bin/brew", fs::copy_options::overwrite_existing);
  fs::permissions(prefix(i) + "/bin/brew", fs::perms(0755));
  for (std::vector<std::string> args : {std::vector<std::string>{"-c", "init.defaultBranch=main", "init", "--quiet"},
                                        {"config", "remote.origin.url", std::string(homebrewOfficialBrewGitRemote)}}) {
    args.insert(args.begin(), {"-C", prefix(i)});
    auto git = runCommandOk(Command{.program = "/usr/bin/git", .args = args, .capture = Capture::bothStreams});
    if (!git.ok()) ADD_FAILURE() << "git: " << git.error().message();
  }
  writeTestFile(prefix(i) + "/.git/FETCH_HEAD", "");
}

bool ToolchainSandbox::brewInstall(const std::string& formula, int i) {
  auto r = runCommand(
      Command{.program = prefix(i) + "/bin/brew", .args = {"install", formula}, .capture = Capture::bothStreams});
  return r.ok() && r->exitStatus == 0;
}

void ToolchainSandbox::writeExecutable(const std::string& path, const std::string& content) {
  writeTestFile(path, content, 0755);
}

std::string ToolchainSandbox::wheelDir() {
  if (!wheelDir_.empty()) return wheelDir_;
  wheelDir_ = dir_ / "wheels";
  Command build{.program = "/usr/bin/python3",
                .args = {folders_.source + "/tools/build_agent_wheel.py", wheelDir_},
                .capture = Capture::bothStreams};
  auto r = runCommandOk(build);
  if (!r.ok()) ADD_FAILURE() << "building the agent wheel: " << r.error().message();
  return wheelDir_;
}

bool ToolchainSandbox::startServer(const std::string& program, std::vector<std::string> args) {
  const std::string name = "logs/server" + std::to_string(++serversStarted_);
  const std::string ready = dir_ / (name + ".ready");
  std::vector<std::string> all{program, "--ready-file", ready, "--max-seconds", "900"};
  all.insert(all.end(), args.begin(), args.end());
  // The server's own errors go to a file beside its request log.
  const std::string errors = dir_ / (name + ".err");
  Command start{.program = "/bin/sh", .args = {"-c", "exec /usr/bin/python3 \"$@\" 2>>" + quoteShell(errors), "sh"}};
  start.args.insert(start.args.end(), all.begin(), all.end());
  auto child = ChildProcess::start(start);
  if (!child.ok()) {
    ADD_FAILURE() << "server: " << child.error().message();
    return false;
  }
  servers_.push_back(std::move(child).value());
  if (!waitForFile(ready, 60)) {
    ADD_FAILURE() << "server did not start: " << ::testing::PrintToString(args) << "\n" << readTestFile(errors);
    return false;
  }
  return true;
}

std::string ToolchainSandbox::localServer() const { return folders_.source + "/tests/standins/http/serve_local.py"; }

void ToolchainSandbox::startPackageIndex(const std::vector<std::string>& faults) {
  std::vector<std::string> args{"--port", "18083", "--wheels", wheelDir(), "--log", serverLog()};
  for (auto& a : faultArgs(faults)) args.push_back(std::move(a));
  startServer(localServer(), args);
}

void ToolchainSandbox::startFirstPackageIndex(const std::vector<std::string>& faults) {
  if (firstIndex_) firstIndex_->terminate();
  firstIndex_.reset();
  std::vector<std::string> args{
      "--port", std::to_string(localPort(pipMirrors[0])), "--wheels", wheelDir(), "--log", firstIndexLog()};
  for (auto& a : faultArgs(faults)) args.push_back(std::move(a));
  if (!startServer(localServer(), args)) return;
  firstIndex_ = std::move(servers_.back());
  servers_.pop_back();
}

void ToolchainSandbox::startStallServer(int port) {
  startServer(folders_.source + "/tests/standins/http/serve_stall.py",
              {"--port", std::to_string(port), "--log", stallLog()});
}

std::string ToolchainSandbox::certificates() {
  if (tls_.empty()) {
    tls_ = dir_ / "tls";
    fs::create_directories(tls_);
    Command cert{
        .program = "/usr/bin/openssl",
        .args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1", "-keyout", tls_ + "/key.pem", "-out", tls_ + "/cert.pem"},
        .capture = Capture::bothStreams};
    auto made = runCommandOk(cert);
    if (!made.ok()) ADD_FAILURE() << "openssl: " << made.error().message();
    setEnv("CURL_CA_BUNDLE", tls_ + "/cert.pem");
    setEnv("GIT_SSL_CAINFO", tls_ + "/cert.pem");
  }
  return tls_;
}

void ToolchainSandbox::startHomebrewHosts(const std::vector<std::string>& faults) {
  if (homebrewHosts_) homebrewHosts_->terminate();
  homebrewHosts_.reset();
  const std::string tls = certificates();
  std::vector<std::string> args{"--settings", folders_.binary + "/generated/orvane/build_settings.h"};
  args.insert(args.end(), {"--site", dir_ / "homebrew-site", "--brew", standins() + "/brew"});
  args.insert(args.end(), {"--tls", tls + "/cert.pem", tls + "/key.pem", "--log", homebrewHostsLog()});
  for (auto& a : faultArgs(faults)) args.push_back(std::move(a));
  if (!startServer(folders_.source + "/tests/standins/http/serve_homebrew.py", args)) return;
  homebrewHosts_ = std::move(servers_.back());
  servers_.pop_back();
}

void ToolchainSandbox::startHomebrewInstallerServer(const std::vector<std::string>& faults, InstallerStall stall) {
  if (!homebrewHosts_) startHomebrewHosts();
  const std::string tls = certificates();
  for (std::string_view url : {homebrewInstallScriptURL, homebrewInstallScriptFallbackURL}) {
    const fs::path script = fs::path(dir_ / "site") / localPath(url).substr(1);
    fs::create_directories(script.parent_path());
    fs::copy_file(standins() + "/homebrew-install.sh", script, fs::copy_options::overwrite_existing);
  }
  const int official = localPort(homebrewInstallScriptURL);
  const int fallback = localPort(homebrewInstallScriptFallbackURL);
  std::vector<std::string> args{"--static", dir_ / "site", "--log", serverLog()};
  args.insert(args.end(), {"--tls", tls + "/cert.pem", tls + "/key.pem"});
  if (stall == InstallerStall::official) {
    startStallServer(official);
  } else {
    args.insert(args.end(), {"--port", std::to_string(official)});
  }
  if (fallback != official) args.insert(args.end(), {"--port", std::to_string(fallback)});
  for (auto& a : faultArgs(faults)) args.push_back(std::move(a));
  startServer(localServer(), args);
}

void ToolchainSandbox::endTerminalRuns() {
  std::istringstream pids(readTestFile(dir_ / "logs/terminal.pids"));
  for (long pid; pids >> pid;) {
    if (pid > 1) kill(static_cast<pid_t>(-pid), SIGKILL);
  }
}

int localPort(std::string_view url) {
  const auto host = url.find("://");
  const auto colon = host == std::string_view::npos ? host : url.find(':', host + 3);
  if (colon == std::string_view::npos) return 0;
  return std::atoi(std::string(url.substr(colon + 1)).c_str());
}

bool waitForFile(const std::string& path, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::is_regular_file(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::is_regular_file(path);
}

}  // namespace orvane::testing
