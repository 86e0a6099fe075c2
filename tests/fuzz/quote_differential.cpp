// Differential run of the shell quoting against bash: random words, each
// quoted by quoteShell and, after a random byte of caller text, spliced by
// escapeDoubleQuoted into a double-quoted string; bash must print every one
// back byte for byte, under C.UTF-8 and under every locale in LOCPATH_DIR.
//
//   quote_differential COUNT SEED [LOCPATH_DIR]
//
// Exits 0 when every word read back, 1 at the first that did not (printed
// in %q form with the locale), 2 when bash could not be run.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "locale_environment.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "text/quote.h"

using namespace orvane;

namespace {

struct Locale {
  std::string name;
  std::string locpath;  // empty: the system's own
};

std::vector<Locale> localesIn(const std::string& dir) {
  std::vector<Locale> locales = {{"C.UTF-8", ""}};
  if (dir.empty()) return locales;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && name.find(".partial") == std::string::npos) locales.push_back({name, dir});
    }
    closedir(d);
  }
  return locales;
}

// Bytes drawn mostly from those that matter to bash and to double-byte
// locales: quotes, backslash, `$`, backtick, `!`, other shell syntax,
// control characters, bytes that begin a double-byte character, and NUL.
std::string randomWord(std::mt19937_64& rng) {
  static const std::string syntax = "\\'\"$`!(){}[];&|<>*?~#= \t\n\r-/.:@%^+,";
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string word;
  for (int n = length(rng); n > 0; --n) {
    switch (kind(rng)) {
      case 0:
      case 1:
      case 2: word += syntax[static_cast<std::size_t>(byte(rng)) % syntax.size()]; break;
      case 3:
      case 4: word += static_cast<char>(0x81 + byte(rng) % 0x7E); break;  // a lead byte
      case 5: word += static_cast<char>(byte(rng) % 0x20); break;         // control (NUL included)
      case 6: word += "中€："[static_cast<std::size_t>(byte(rng)) % 9]; break;
      default: word += static_cast<char>(byte(rng)); break;
    }
  }
  return word;
}

std::string withoutNul(std::string s) {
  std::erase(s, '\0');
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s COUNT SEED [LOCPATH_DIR]\n", argv[0]);
    return 2;
  }
  // As in the wizard, which starts its children with SIGPIPE ignored.
  ignoreSigpipe();
  const long count = std::atol(argv[1]);
  const auto seed = std::strtoull(argv[2], nullptr, 10);
  const std::vector<Locale> locales = localesIn(argc > 3 ? argv[3] : "");
  const std::vector<std::string> before = {"", "尝试：", "\x81", "\xa4", "\xe0", "\xfc"};

  std::mt19937_64 rng(seed);
  constexpr long kBatch = 500;
  long done = 0;
  while (done < count) {
    // One bash script per batch and locale: each word once by quoteShell,
    // once spliced after caller text.
    std::vector<std::string> expected;
    std::string script;
    for (long i = 0; i < kBatch && done + i < count; ++i) {
      const std::string word = randomWord(rng);
      const std::string& prefix = before[rng() % before.size()];
      script += "printf '%s\\0' " + quoteShell(word) + "\n";
      expected.push_back(withoutNul(word));
      script += "printf '%s\\0' \"" + prefix + escapeDoubleQuoted(word) + "...\"\n";
      expected.push_back(prefix + withoutNul(word) + "...");
    }
    for (const Locale& locale : locales) {
      auto run = runCommand(Command{.program = "bash",
                                    .args = {"-c", script},
                                    .environment = testing::localeEnvironment(locale.name, locale.locpath),
                                    .capture = Capture::standardOutput});
      if (!run.ok()) {
        std::fprintf(stderr, "bash: %s\n", run.error().message().c_str());
        return 2;
      }
      std::size_t pos = 0;
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::size_t end = run->output.find('\0', pos);
        const std::string got = end == std::string::npos ? run->output.substr(pos) : run->output.substr(pos, end - pos);
        if (end == std::string::npos || got != expected[k]) {
          std::fprintf(stderr, "%s: %s read back as %s (bash exit %d)\n", locale.name.c_str(),
                       quoteGo(expected[k]).c_str(), quoteGo(got).c_str(), run->exitStatus);
          return 1;
        }
        pos = end + 1;
      }
      if (pos != run->output.size()) {
        std::fprintf(stderr, "%s: more output than words\n", locale.name.c_str());
        return 1;
      }
    }
    done += static_cast<long>(expected.size() / 2);
  }
  std::printf("quote_differential: %ld words, each quoted two ways, read back under %zu locales\n", done,
              locales.size());
  return 0;
}
