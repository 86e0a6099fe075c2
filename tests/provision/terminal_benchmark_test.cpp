// How long the Terminal runner takes to notice a finished step: the time
// from the script's `done` (its modification time) to the runner's return,
// for a body that ends at once, through the `open` stand-in. A measurement,
// not a check: it only runs when asked for,
//   provision_tests --gtest_also_run_disabled_tests --gtest_filter='*TerminalWaitBenchmark*'
// and prints the median, least and most of ORVANE_BENCH_RUNS steps
// (default 21).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "provision/terminal.h"
#include "temp_dir.h"
#include "toolchain_sandbox.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(TerminalWaitBenchmark, DISABLED_WaitAfterDone) {
  testing::ToolchainSandbox sandbox;
  if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  const char* env = std::getenv("ORVANE_BENCH_RUNS");
  const int runs = env != nullptr ? std::max(1, std::atoi(env)) : 21;
  std::vector<double> waits, calls;
  for (int i = 0; i < runs; ++i) {
    std::filesystem::remove_all(sandbox.tmp());
    std::filesystem::create_directories(sandbox.tmp());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(TerminalWindowRunner(ProxySettings{}).run("test", "true", 60s, nullptr, nullptr).ok());
    const auto end = std::chrono::steady_clock::now();
    const auto returned = std::chrono::system_clock::now();
    const auto dir = std::filesystem::directory_iterator(sandbox.tmp())->path().string();
    struct stat st {};
    ASSERT_EQ(stat((dir + "/done").c_str(), &st), 0);
    const timespec mtime = testing::modificationTime(st);
    const auto written =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(mtime.tv_sec) + std::chrono::nanoseconds(mtime.tv_nsec)));
    waits.push_back(std::chrono::duration<double, std::milli>(returned - written).count());
    calls.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  for (auto* samples : {&waits, &calls}) std::sort(samples->begin(), samples->end());
  std::printf("%d steps: wait after done median %.1f ms (least %.1f, most %.1f); whole call median %.1f ms\n", runs,
              waits[waits.size() / 2], waits.front(), waits.back(), calls[calls.size() / 2]);
}

}  // namespace
}  // namespace orvane
