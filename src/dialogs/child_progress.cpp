#include "dialogs/child_progress.h"

#include <utility>

namespace orvane {

ChildProgress::ChildProgress(ChildProcess child, ProgressLine line) : child_(std::move(child)), line_(line) {}

ChildProgress::~ChildProgress() { close(); }

void ChildProgress::setText(std::string_view text) {
  if (closed_) return;
  (void)child_.write(line_(text));
}

void ChildProgress::close() {
  if (closed_) return;
  closed_ = true;
  // The end of its input would make the window quit (zenity's --auto-close,
  // the progress script's end of input), but only once the program has
  // finished starting its toolkit (GTK, AppKit), which may take longer than
  // the step itself: ended at once, the window costs the user no wait.
  (void)child_.terminate();
}

}  // namespace orvane
