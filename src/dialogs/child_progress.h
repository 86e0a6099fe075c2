#pragma once

#include <string>
#include <string_view>

#include "dialogs/dialogs.h"
#include "platform/process.h"

// The progress dialog of the facilities whose progress window is a child
// process that reads its texts from its standard input, one line a text
// (zenity, osascript).
namespace orvane {

// The line of the child's input that shows `text`, as its facility writes it.
using ProgressLine = std::string (*)(std::string_view text);

// An open progress window held by its child process. setText writes the
// line that shows the text (a child that no longer reads is ignored);
// close() ends the child at once, and so does the destructor when close()
// was not called.
class ChildProgress final : public ProgressDialog {
 public:
  ChildProgress(ChildProcess child, ProgressLine line);
  ~ChildProgress() override;
  ChildProgress(const ChildProgress&) = delete;
  ChildProgress& operator=(const ChildProgress&) = delete;

  void setText(std::string_view text) override;
  void close() override;

 private:
  ChildProcess child_;
  ProgressLine line_;
  bool closed_ = false;
};

}  // namespace orvane
