#include "model_service_standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "settings.h"
#include "text/quote.h"
#include "toolchain_sandbox.h"

namespace orvane::testing {
namespace {

// One line of the stand-in's log, "PORT METHOD PATH KEY RESULT"; the key
// ("-" for none) may hold spaces.
std::optional<ServiceRequest> parseLogLine(const std::string& line) {
  const std::size_t a = line.find(' ');
  const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  const std::size_t c = b == std::string::npos ? b : line.find(' ', b + 1);
  const std::size_t z = line.rfind(' ');
  if (c == std::string::npos || z <= c) return std::nullopt;
  ServiceRequest r;
  r.port = std::atoi(line.substr(0, a).c_str());
  r.method = line.substr(a + 1, b - a - 1);
  r.path = line.substr(b + 1, c - b - 1);
  r.key = line.substr(c + 1, z - c - 1);
  if (r.key == "-") r.key.clear();
  r.result = line.substr(z + 1);
  return r;
}

}  // namespace

std::string connectToEntry(std::string_view url, int port) {
  const std::size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  const std::string_view hostPort = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t colon = hostPort.rfind(':');
  std::string host(hostPort.substr(0, colon));
  std::string from = colon == std::string_view::npos ? (url.starts_with("https") ? "443" : "80")
                                                     : std::string(hostPort.substr(colon + 1));
  return host + ":" + from + ":127.0.0.1:" + std::to_string(port);
}

ModelServiceStandIn::ModelServiceStandIn(const std::string& sourceDir, ModelServiceOptions options) {
  std::vector<std::string> args{sourceDir + "/tests/standins/http/serve_model_service.py",
                                "--port",
                                std::to_string(options.port),
                                "--api-json-port",
                                std::to_string(options.apiJsonPort),
                                "--delay",
                                std::to_string(options.delaySeconds),
                                "--log",
                                dir_ / "requests.log",
                                "--port-file",
                                dir_ / "ports",
                                "--ready-file",
                                dir_ / "ready",
                                "--max-seconds",
                                "1200"};
  for (const std::string& key : options.keys) args.insert(args.end(), {"--key", key});
  if (!options.otherKeys.empty()) args.insert(args.end(), {"--other-keys", options.otherKeys});
  if (!options.models.empty()) {
    std::string list;
    for (const std::string& id : options.models) list += id + "\n";
    writeTestFile(dir_ / "models", list);
    args.insert(args.end(), {"--models", dir_ / "models"});
  }
  if (options.documentsFromFiles) {
    writeTestFile(dir_ / "documents/.keep", "");
    args.insert(args.end(), {"--api-json-dir", dir_ / "documents"});
  }
  if (!options.apiBaseURL.empty()) args.insert(args.end(), {"--api-base-url", options.apiBaseURL});
  for (const std::string& name : options.apiJsonFail) args.insert(args.end(), {"--api-json-fail", name});

  // Its own errors go to a file, shown when it does not come up.
  Command start{.program = "/bin/sh",
                .args = {"-c", "exec /usr/bin/python3 \"$@\" 2>>" + quoteShell(dir_ / "errors"), "sh"}};
  start.args.insert(start.args.end(), args.begin(), args.end());
  auto child = ChildProcess::start(start);
  if (!child.ok()) {
    ADD_FAILURE() << "the model service stand-in: " << child.error().message();
    return;
  }
  process_.emplace(std::move(child).value());
  if (!waitForFile(dir_ / "ready", 30)) {
    ADD_FAILURE() << "the model service stand-in did not start:\n" << readTestFile(dir_ / "errors");
    return;
  }
  std::istringstream ports(readTestFile(dir_ / "ports"));
  ports >> port_ >> apiJsonPort_;
}

ModelServiceStandIn::~ModelServiceStandIn() {
  if (process_) process_->terminate();
}

bool ModelServiceStandIn::running() { return process_ && port_ != 0 && process_->running(); }

std::string ModelServiceStandIn::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ModelServiceStandIn::connectTo() const {
  std::vector<std::string> entries;
  for (std::string_view location : apiCheckURLs) entries.push_back(connectToEntry(location, apiJsonPort_));
  entries.push_back(connectToEntry(CFG.APIBaseURLDefault, port_));
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

void ModelServiceStandIn::serveDocument(const std::string& name, int status, const std::string& body,
                                        double delaySeconds) {
  // The body first: the status file makes the location answer.
  writeTestFile(dir_ / ("documents/" + name + ".body"), body);
  writeTestFile(dir_ / ("documents/" + name + ".delay"), std::to_string(delaySeconds));
  writeTestFile(dir_ / ("documents/" + name + ".status"), std::to_string(status));
}

void ModelServiceStandIn::clearDocuments() {
  for (const char* name : {"cdn", "raw"}) {
    for (const char* suffix : {".status", ".body", ".delay"}) {
      std::remove((dir_ / ("documents/" + std::string(name) + suffix)).c_str());
    }
  }
}

std::vector<ServiceRequest> ModelServiceStandIn::requests() const {
  std::vector<ServiceRequest> seen;
  std::istringstream lines(readTestFile(dir_ / "requests.log"));
  for (std::string line; std::getline(lines, line);) {
    if (auto r = parseLogLine(line)) seen.push_back(*std::move(r));
  }
  return seen;
}

std::vector<ServiceRequest> ModelServiceStandIn::serviceRequests() const {
  std::vector<ServiceRequest> seen = requests();
  std::erase_if(seen, [&](const ServiceRequest& r) { return r.port != port_; });
  return seen;
}

std::vector<ServiceRequest> ModelServiceStandIn::apiJsonRequests() const {
  std::vector<ServiceRequest> seen = requests();
  std::erase_if(seen, [&](const ServiceRequest& r) { return r.port != apiJsonPort_; });
  return seen;
}

int ModelServiceStandIn::count(std::string_view path) const {
  const std::vector<ServiceRequest> seen = requests();
  return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const ServiceRequest& r) {
    return std::string_view(r.path).substr(0, r.path.find('?')) == path;
  }));
}

void ModelServiceStandIn::clearRequests() { writeTestFile(dir_ / "requests.log", ""); }

}  // namespace orvane::testing
