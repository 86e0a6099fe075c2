// Times what a progress dialog costs the user's wait: the platform's own
// progress dialog (zenity on Linux, with DISPLAY set) is opened, held open as
// long as a step takes, and closed, as the key check does between the key's
// OK and the model list. Not a test; progress_close.sh beside it runs
// it on a virtual display.
//
//   progress_close_bench [RUNS [STEP_MS]]
//
// For each run it prints the time from opening to the end of close() and the
// time close() alone took, in milliseconds; then the minimum, median and
// maximum of both over the runs. RUNS defaults to 1, STEP_MS (how long the
// step behind the dialog takes) to 5.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "dialogs/dialogs.h"
#include "platform/interrupt.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void summary(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::printf("%s: min %.1f ms, median %.1f ms, max %.1f ms\n", what, values.front(), values[values.size() / 2],
              values.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const int stepMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 5;
  // As in the wizard: a progress dialog that ends before its last text
  // must not end the bench.
  orvane::ignoreSigpipe();
  auto dialogs = orvane::nativeDialogs();
  std::vector<double> totals, closes;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    auto progress = dialogs->progress({.title = "正在验证 API Key", .noCancel = true});
    if (!progress.ok()) {
      std::fprintf(stderr, "progress_close_bench: %s\n", progress.error().message().c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    const auto closing = Clock::now();
    progress.value()->close();
    const auto end = Clock::now();
    totals.push_back(millis(end - start));
    closes.push_back(millis(end - closing));
    std::printf("run %d: open to closed %.1f ms, close %.1f ms\n", i + 1, totals.back(), closes.back());
  }
  summary("open to closed", totals);
  summary("close", closes);
  return 0;
}
