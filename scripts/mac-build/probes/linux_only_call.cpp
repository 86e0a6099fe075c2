// expect: compile error: pipe2
//
// pipe2 exists on Linux only; on a Mac the descriptor flags are set with
// fcntl after pipe().
#include <fcntl.h>
#include <unistd.h>

int probeLinuxOnlyCall(int fds[2]) { return pipe2(fds, O_CLOEXEC); }
