#pragma once

// What /proc tells of a process under test: whether it is stopped or asleep
// in poll() for good, its children, and how often it has woken. For tests
// that wait for a state of the process rather than for a time.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// Whether the process is stopped by a signal (state T in /proc/PID/stat).
bool is_stopped(pid_t pid);
// Whether the process exists and has not ended (a zombie has ended).
bool is_alive(pid_t pid);
// Whether the process is asleep in poll() or ppoll() with no timeout: it
// waits for a descriptor or a signal and for nothing else.
bool sleeps_in_poll_forever(pid_t pid);
// The number of the system call the process is in (asleep or stopped), or
// -1 when it runs or cannot be read.
long current_syscall(pid_t pid);
// Whether the process holds a descriptor open on `path` (an absolute path,
// as /proc/PID/fd names it).
bool holds_open(pid_t pid, const std::string& path);
// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid);
// The count of times the process gave up the processor to wait
// (voluntary_ctxt_switches), or -1 when it cannot be read.
long voluntary_switches(pid_t pid);
// The bytes waiting in the pipes the process holds open, each pipe counted
// once (a signal wake-up pipe holds none once its wake was taken), or -1
// when its descriptors cannot be read.
int pipe_bytes(pid_t pid);

}  // namespace testing_support
