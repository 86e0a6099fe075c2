#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"

namespace orvane::testing {

// One dialog as the wizard opened it.
struct DialogRecord {
  std::string kind;  // question, information, error, entry, list, progress
  std::string text;
  DialogOptions options;
  std::vector<std::string> items;          // list dialogs
  std::vector<std::string> progressTexts;  // progress dialogs: every setText, in order
  bool closed = false;                     // progress dialogs
};

// One line that names everything the user sees of a dialog, for comparing
// whole sequences: "kind|title|text|ok|cancel|icon" (lists add their items,
// progress dialogs their texts and whether they were closed).
std::string describe(const DialogRecord& record);

// An in-process dialog facility that records every dialog and answers the
// question, entry and list dialogs from a script. A modal dialog opened while
// a progress dialog is still open, or one that finds the script empty, fails
// the running test.
class FakeDialogs final : public Dialogs {
 public:
  // Scripted answers, consumed in order.
  FakeDialogs& ok();                      // question: OK
  FakeDialogs& cancel();                  // question, entry, list: cancel
  FakeDialogs& text(std::string answer);  // entry, list: OK with this text
  bool failProgress = false;              // progress dialogs cannot be shown

  const std::deque<DialogRecord>& records() const { return records_; }
  std::vector<std::string> described() const;
  bool scriptConsumed() const { return answers_.empty(); }

  Status question(std::string_view text, const DialogOptions& options) override;
  void information(std::string_view text, const DialogOptions& options) override;
  void error(std::string_view text, const DialogOptions& options) override;
  Result<std::string> entry(std::string_view text, const DialogOptions& options) override;
  Result<std::string> list(std::string_view text, const std::vector<std::string>& items,
                           const DialogOptions& options) override;
  Result<std::unique_ptr<ProgressDialog>> progress(const DialogOptions& options) override;

 private:
  DialogRecord& openModal(std::string kind, std::string_view text, const DialogOptions& options);
  std::optional<std::string> nextAnswer(const char* kind);  // nullopt: cancel

  std::deque<DialogRecord> records_;
  std::deque<std::optional<std::string>> answers_;
  int openProgress_ = 0;
  friend class FakeProgress;
};

}  // namespace orvane::testing
