#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "provision/terminal_runner.h"

namespace orvane::testing {

// One body as an installer handed it to the runner.
struct TerminalRun {
  std::string kind;
  std::string body;
  std::chrono::milliseconds timeout{0};
  bool withProgress = false;  // a countdown sink was given
  bool withNotice = false;    // a notice sink was given
};

// What one run plays back: notices, then countdown texts, each told to its
// sink when one was given; then `effect`, standing for what the body did
// (a tool put in place); then `status` is returned.
struct TerminalPlayback {
  std::vector<std::string> notices = {};
  std::vector<std::string> progress = {};
  std::function<void()> effect = {};
  Status status = {};
};

// A Terminal runner that starts nothing: it records every body and answers
// each run from a script of playbacks, consumed in order. A run that finds
// the script empty fails the running test (and succeeds, doing nothing).
class FakeTerminalRunner final : public TerminalRunner {
 public:
  FakeTerminalRunner& then(TerminalPlayback playback);

  const std::vector<TerminalRun>& runs() const { return runs_; }
  bool scriptConsumed() const { return script_.empty(); }

  Status run(std::string_view kind, std::string_view body, std::chrono::milliseconds timeout,
             const ProgressSink& onProgress, const ProgressSink& onNotice) override;

 private:
  std::vector<TerminalRun> runs_;
  std::deque<TerminalPlayback> script_;
};

}  // namespace orvane::testing
