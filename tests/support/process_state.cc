/*
 * Answers questions about another process by reading its entries under /proc afresh on each call,
 * with no state kept between calls. State and parentage come from stat_fields, the system call and
 * the switch count from proc_fields, and the descriptor checks read the links in the fd folder.
 * Each answer is a snapshot that may be out of date at once, so waiting for a state means asking
 * again. An unreadable entry yields false, -1 or an empty list, not an exception.
 */
#include "tests/support/process_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace testing_support {
namespace {

// The fields of /proc/PID/FILE split at blanks; empty when it cannot be read.
std::vector<std::string> proc_fields(pid_t pid, const char* file) {
  std::vector<std::string> fields;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/" + file).c_str(), "r");
  if (!f) return fields;
  char word[256];
  while (std::fscanf(f, "%255s", word) == 1) fields.emplace_back(word);
  std::fclose(f);
  return fields;
}

// The fields of /proc/PID/stat after the command name, which may hold
// blanks: [0] is the state, [1] the parent. Empty when it cannot be read.
std::vector<std::string> stat_fields(pid_t pid) {
  std::vector<std::string> fields;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return fields;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // The last ')' ends the name even when the name holds one itself: "42 (a) b) S 7" leaves " S 7",
  // giving "S" and "7".
  const char* end = read ? strrchr(line, ')') : nullptr;
  if (!end) return fields;
  char word[64];
  int used = 0;
  // %n counts the skipped blanks too, so adding it moves p just past the word read.
  for (const char* p = end + 1; std::sscanf(p, "%63s%n", word, &used) == 1 && fields.size() < 2; p += used)
    fields.emplace_back(word);
  return fields;
}

}  // namespace

bool is_stopped(pid_t pid) {
  const std::vector<std::string> f = stat_fields(pid);
  // A tracing stop is a lower-case "t" and does not count.
  return !f.empty() && f[0] == "T";
}

bool is_alive(pid_t pid) {
  const std::vector<std::string> f = stat_fields(pid);
  return !f.empty() && f[0] != "Z" && f[0] != "X";
}

bool sleeps_in_poll_forever(pid_t pid) {
  const std::vector<std::string> call = proc_fields(pid, "syscall");
  // call[0] is the number and the arguments follow, so call[3] is the third, the timeout of both
  // calls.
  if (call.size() < 4 || call[0] == "running") return false;
  const long number = std::stol(call[0]);
  const unsigned long long timeout = std::stoull(call[3], nullptr, 16);
#ifdef SYS_poll
  // The cast keeps the low 32 bits, so 0xffffffff and 0xffffffffffffffff both read as -1.
  if (number == SYS_poll) return static_cast<int>(timeout) == -1;
#endif
  return number == SYS_ppoll && timeout == 0;  // ppoll's timeout is a pointer
}

long current_syscall(pid_t pid) {
  const std::vector<std::string> call = proc_fields(pid, "syscall");
  if (call.empty() || call[0] == "running") return -1;
  return std::stol(call[0]);
}

bool holds_open(pid_t pid, const std::string& path) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (!fds) return false;
  bool found = false;
  char target[4096];
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    const ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target);
    // readlink() writes no terminating NUL, so the comparison is bounded by n.
    if (n > 0 && path.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
      found = true;
      break;
    }
  }
  closedir(fds);
  return found;
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (const dirent* entry = readdir(proc)) {
    char* end;
    const long candidate = std::strtol(entry->d_name, &end, 10);
    // Skips names that are not wholly a number, such as "self".
    if (*end != '\0' || candidate <= 0) continue;
    const std::vector<std::string> f = stat_fields(static_cast<pid_t>(candidate));
    // A process that ended since readdir() gives no fields and is passed over; a zombie still
    // counts as a child.
    if (f.size() == 2 && std::atol(f[1].c_str()) == pid) children.push_back(static_cast<pid_t>(candidate));
  }
  closedir(proc);
  return children;
}

long voluntary_switches(pid_t pid) {
  const std::vector<std::string> f = proc_fields(pid, "status");
  // Whole words are compared, so "nonvoluntary_ctxt_switches:" does not match.
  for (size_t i = 0; i + 1 < f.size(); ++i)
    if (f[i] == "voluntary_ctxt_switches:") return std::atol(f[i + 1].c_str());
  return -1;
}

int pipe_bytes(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* folder = opendir(fds.c_str());
  if (!folder) return -1;
  std::set<std::string> seen;
  int total = 0;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = fds + "/" + entry->d_name;
    char target[64];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    // Both ends of a pipe, and duplicates of them, have the same link text, so only the first one
    // met is counted.
    if (strncmp(target, "pipe:", 5) != 0 || !seen.insert(target).second) continue;
    // Opening the link opens the pipe itself, as a FIFO's name would.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int bytes = 0;
    // FIONREAD counts the waiting bytes without taking them from the process.
    if (fd >= 0 && ioctl(fd, FIONREAD, &bytes) == 0) total += bytes;
    if (fd >= 0) close(fd);
  }
  closedir(folder);
  return total;
}

}  // namespace testing_support
