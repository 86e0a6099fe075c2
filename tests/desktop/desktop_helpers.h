#pragma once

// Helpers of the desktop tests: real parsers (PyYAML, plistlib) run through
// Debian's Python, the text of a property list, and a working directory held
// for the length of a scope.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace orvane::testing {

inline constexpr const char* kPython = "/usr/bin/python3";

// Runs `code` with Debian's Python and the given arguments; its standard
// output. Fails the test when Python does not end with status 0.
inline std::string runPython(const std::string& code, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"-c", code});
  auto r = runCommand(Command{.program = kPython, .args = args, .capture = Capture::standardOutput});
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  if (!r.ok()) return {};
  EXPECT_EQ(r->exitStatus, 0) << "python failed on " << code;
  return r->output;
}

// The file read by PyYAML's safe loader, as JSON.
inline nlohmann::json loadYaml(const std::string& path) {
  std::string out =
      runPython("import json,sys,yaml\nprint(json.dumps(yaml.safe_load(open(sys.argv[1],'rb'))))", {path});
  return nlohmann::json::parse(out, nullptr, false);
}

// The file read by Python's plistlib, as JSON.
inline nlohmann::json loadPlist(const std::string& path) {
  std::string out =
      runPython("import json,plistlib,sys\nprint(json.dumps(plistlib.load(open(sys.argv[1],'rb'))))", {path});
  return nlohmann::json::parse(out, nullptr, false);
}

// An XML property list as macOS writes one: Apple's prologue, then `dict`
// (the dictionary's lines, each ended by a line feed) inside <dict> and
// <plist>. Written out here, not taken from the wizard's own pieces, so
// that the tests hold its property lists to Apple's text.
inline std::string plistDocument(const std::string& dict) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "<dict>\n" +
         dict +
         "</dict>\n"
         "</plist>\n";
}

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~ScopedCwd() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_;
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string old_;
};

// The lines of `text`, without their line feeds; a text that does not end
// in a line feed gets a last entry "<no line feed>".
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(at));
      lines.push_back("<no line feed>");
      break;
    }
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// Every path below `root`, sorted, each with its kind and permission bits,
// and a link's target or a file's content: two listings are equal only
// when nothing below `root` was written, made or removed.
inline std::vector<std::string> treeListing(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> listing;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::file_status st = entry.symlink_status();
    std::ostringstream line;
    line << entry.path().string() << " " << std::oct << static_cast<int>(st.permissions()) << " ";
    if (fs::is_symlink(st)) {
      line << "-> " << fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(st)) {
      std::ifstream in(entry.path(), std::ios::binary);
      line << "file " << in.rdbuf();
    } else {
      line << (fs::is_directory(st) ? "dir" : "other");
    }
    listing.push_back(line.str());
  }
  std::sort(listing.begin(), listing.end());
  return listing;
}

}  // namespace orvane::testing
