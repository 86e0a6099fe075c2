#include "fake_terminal_runner.h"

#include <gtest/gtest.h>

#include <utility>

namespace orvane::testing {

FakeTerminalRunner& FakeTerminalRunner::then(TerminalPlayback playback) {
  script_.push_back(std::move(playback));
  return *this;
}

Status FakeTerminalRunner::run(std::string_view kind, std::string_view body, std::chrono::milliseconds timeout,
                               const ProgressSink& onProgress, const ProgressSink& onNotice) {
  runs_.push_back(TerminalRun{.kind = std::string(kind),
                              .body = std::string(body),
                              .timeout = timeout,
                              .withProgress = static_cast<bool>(onProgress),
                              .withNotice = static_cast<bool>(onNotice)});
  if (script_.empty()) {
    ADD_FAILURE() << "unexpected Terminal run of kind " << kind;
    return {};
  }
  TerminalPlayback playback = std::move(script_.front());
  script_.pop_front();
  for (const std::string& text : playback.notices) {
    if (onNotice) onNotice(text);
  }
  for (const std::string& text : playback.progress) {
    if (onProgress) onProgress(text);
  }
  if (playback.effect) playback.effect();
  return playback.status;
}

}  // namespace orvane::testing
