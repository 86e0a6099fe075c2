// extractZipBytes on arbitrary archives: no crash or undefined behaviour,
// and nothing written outside the destination. The destination lies three
// levels down a scratch folder, with a sentinel folder holding one file
// beside it at every level; after each run every level must hold exactly
// what it held before, and the destination's own place must be a directory
// or nothing.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "components/zip_extract.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "oracle: %s\n", what.c_str());
  std::abort();
}

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
  return names;
}

struct Scratch {
  std::string root;
  std::string levels[3];  // root/l1, root/l1/l2, root/l1/l2/l3
  std::string dest;

  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-zip-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make the scratch folder");
    root = pattern;
    std::string dir = root;
    for (int i = 0; i < 3; ++i) {
      dir += "/l" + std::to_string(i + 1);
      levels[i] = dir;
    }
    dest = levels[2] + "/dest";
    for (const std::string& level : {root, levels[0], levels[1], levels[2]}) {
      fs::create_directories(level + "/sentinel");
      std::FILE* f = std::fopen((level + "/sentinel/keep").c_str(), "w");
      if (f == nullptr) fail("cannot write a sentinel");
      std::fputs("keep\n", f);
      std::fclose(f);
    }
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void check() const {
    const std::set<std::string> sentinelOnly = {"keep"};
    const std::string all[] = {root, levels[0], levels[1], levels[2]};
    for (int i = 0; i < 4; ++i) {
      std::set<std::string> expected = {"sentinel"};
      expected.insert(i < 3 ? "l" + std::to_string(i + 1) : "dest");
      std::set<std::string> found = namesIn(all[i]);
      if (i == 3) found.insert("dest");  // the destination may not have been made
      if (found != expected) fail("something was written beside the destination in " + all[i]);
      if (namesIn(all[i] + "/sentinel") != sentinelOnly) fail("the sentinel folder changed in " + all[i]);
      struct stat st {};
      if (stat((all[i] + "/sentinel/keep").c_str(), &st) != 0 || st.st_size != 5) fail("a sentinel file changed");
    }
    struct stat st {};
    if (lstat(dest.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) fail("the destination is no longer a directory");
  }

  void clear() const {
    std::error_code ec;
    fs::remove_all(dest, ec);
    if (ec) fail("cannot remove the destination: " + ec.message());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  (void)orvane::extractZipBytes({data, size}, scratch.dest);
  scratch.check();
  scratch.clear();
  return 0;
}
