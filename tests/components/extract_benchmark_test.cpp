// Time to unpack the built-in ui-tui.zip with extractZipBytes and with
// Info-ZIP's unzip on the same bytes, and to unpack an archive of deep
// directories. Measurements, not checks: they only run when asked for,
//   components_tests --gtest_also_run_disabled_tests --gtest_filter='*Benchmark*'
// and print the median of ORVANE_BENCH_RUNS runs (default 21) of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "components/archives.h"
#include "components/zip_extract.h"
#include "platform/process.h"
#include "temp_dir.h"
#include "zip_maker.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
using testing::TempDir;

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(ExtractBenchmark, DISABLED_UiTuiZipAgainstUnzip) {
  const char* runsText = std::getenv("ORVANE_BENCH_RUNS");
  const int runs = runsText ? std::max(1, std::atoi(runsText)) : 21;
  const std::string archive = std::string(ORVANE_SOURCE_DIR) + "/assets/ui-tui.zip";

  TempDir tmp;
  std::vector<double> ours, unzip;
  for (int i = 0; i < runs; ++i) {
    const std::string a = tmp / ("ours" + std::to_string(i));
    const std::string b = tmp / ("unzip" + std::to_string(i));
    auto start = Clock::now();
    ASSERT_TRUE(extractZipBytes(assets::uiTuiZip(), a).ok());
    ours.push_back(millisecondsSince(start));

    start = Clock::now();
    // unzip warns about the backslashes (exit 1) and converts them.
    auto r = runCommand(Command{.program = "unzip", .args = {"-qq", "-o", archive, "-d", b}});
    unzip.push_back(millisecondsSince(start));
    ASSERT_TRUE(r.ok());
    ASSERT_LE(r->exitStatus, 1);
    ASSERT_TRUE(std::filesystem::is_regular_file(b + "/ui-tui/package.json"));
  }
  std::printf("ui-tui.zip (%zu bytes), %d runs each\n", assets::uiTuiZip().size(), runs);
  std::printf("  extractZipBytes: median %.3f ms\n", median(ours));
  std::printf("  unzip:           median %.3f ms (a child process per run)\n", median(unzip));
}

// 20 files, each at the end of its own chain of 2,000 directories that have
// no entries of their own, and 20 directory entries along one such chain.
TEST(ExtractBenchmark, DISABLED_DeepDirectories) {
  const char* runsText = std::getenv("ORVANE_BENCH_RUNS");
  const int runs = runsText ? std::max(1, std::atoi(runsText)) : 21;
  std::string chain;
  for (int level = 0; level < 2000; ++level) chain += "a/";
  testing::ZipMaker chains;
  testing::ZipMaker oneChain;
  for (int i = 0; i < 20; ++i) {
    chains.add({.name = "d" + std::to_string(i) + "/" + chain + "f", .data = "x"});
    oneChain.add({.name = "d/" + chain.substr(0, (i + 1) * 200), .data = ""});
  }
  const struct {
    const char* what;
    std::string bytes;
  } archives[] = {{"20 files, 2,000 levels deep each", chains.bytes()},
                  {"20 directory entries along one chain, 100 to 2,000 levels deep", oneChain.bytes()}};
  for (const auto& archive : archives) {
    TempDir tmp;
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
      const std::string dest = tmp / std::to_string(i);
      const auto start = Clock::now();
      const Status s =
          extractZipBytes({reinterpret_cast<const unsigned char*>(archive.bytes.data()), archive.bytes.size()}, dest);
      samples.push_back(millisecondsSince(start));
      ASSERT_TRUE(s.ok()) << s.message();
    }
    std::printf("%s: median %.3f ms over %d runs\n", archive.what, median(samples), runs);
  }
}

}  // namespace
}  // namespace orvane
