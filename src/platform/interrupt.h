#pragma once

#include <sys/types.h>

#include <functional>

// Ending the wizard cleanly when it is interrupted.
//
// SIGINT, SIGTERM and SIGHUP are blocked in every thread of the wizard and
// taken by one thread of their own with sigwait, so no signal handler ever
// runs and the clean-up is ordinary code. It
//   1. waits (up to 5 s) for a file write under way to end, and lets no new
//      one begin: every file the platform layer writes is either written
//      whole or not touched, no temporary file is left, and a directory it
//      replaces whole is at its place, the old one or the new;
//   2. lets no new child process start, and asks every child the wizard
//      waits for (the dialogs above all, the progress dialog included) to
//      end with SIGTERM; those still running after 2 s get SIGKILL;
//   3. ends the process with exit status 0, without running anything of the
//      interrupted run.
// The Terminal runs, the browser and other detached children are the
// user's and are left alone.
namespace orvane {

// Installs the above, and ignores SIGPIPE (ignoreSigpipe). Call it first
// in main, before any other thread starts, so that every thread inherits
// the blocked signals. Children get the default signal mask back when they
// start.
void endCleanlyOnInterruption();

// Ignores SIGPIPE for the rest of the process: a write to a child that has
// stopped reading then fails with EPIPE instead of ending the process.
// Children get the default action back when they start. A program that
// starts children without endCleanlyOnInterruption (a test) calls it first
// in main.
void ignoreSigpipe();

namespace interruption {

// Held for the whole of one write, which the platform's writes take
// themselves: a file from creation to rename (or removal of its temporary
// file), the renames that put a directory in place. A thread that holds it
// may take it again, so a caller can hold it across several writes that
// only make sense together. Once the wizard is being interrupted, a new
// write never begins: taking it then blocks until the process ends.
class FileWriteGuard {
 public:
  FileWriteGuard();
  ~FileWriteGuard();
  FileWriteGuard(const FileWriteGuard&) = delete;
  FileWriteGuard& operator=(const FileWriteGuard&) = delete;
};
FileWriteGuard holdFileWrites();

// Starts a child the wizard waits for by calling `start`, which returns
// the child's id (or -1 when none started), and notes that child as one to
// end on interruption. Starting and noting are one step for an
// interruption: it comes before (and then no child starts; the call blocks
// until the process has ended) or after, and then ends the child. Returns
// what `start` returned.
pid_t startChild(const std::function<pid_t()>& start);
// Forgets a child that has ended; call before reaping it, so that its id
// cannot be reused while it is still noted.
void forgetChild(pid_t pid);

}  // namespace interruption
}  // namespace orvane
