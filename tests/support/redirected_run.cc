/*
 * Runs a program with its input from a temporary file or a pipe and collects standard output and
 * standard error apart. One poll loop feeds the input and drains both outputs together, so neither
 * side can block the other. The loop ends when both outputs are closed or the deadline passes;
 * only then is the child reaped, by force if it is still running. The same deadline covers the
 * loop and the final wait.
 */
#include "tests/support/redirected_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + strerror(errno));
}

// Owns a descriptor; -1 when closed.
struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

void make_pipe(Fd& read_end, Fd& write_end) {
  int p[2];
  // Close-on-exec keeps the parent's ends out of the child. A child holding the write end of its
  // own input would never see that input end.
  if (pipe2(p, O_CLOEXEC) != 0) fail("pipe2");
  read_end.fd = p[0];
  write_end.fd = p[1];
}

// An unlinked temporary file holding `bytes`, positioned at its start.
int file_with(std::string_view bytes) {
  char name[] = "/tmp/dz_stdin_XXXXXX";
  int fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) fail("mkostemp");
  unlink(name);
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      fail("write stdin file");
    }
    done += static_cast<std::size_t>(n);
  }
  // The child's descriptor shares this file offset, so without the rewind it would start reading
  // at the end.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Holds SIGPIPE blocked while this thread writes into a pipe the child may
// have closed, and discards any SIGPIPE raised meanwhile; the write then just
// fails with EPIPE.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_);
  }
  ~SigpipeGuard() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    struct timespec zero = {0, 0};
    // Takes a pending SIGPIPE without waiting. This must come before the old mask is restored, or
    // the signal would be delivered then and by default end the test process.
    while (sigtimedwait(&pipe_only, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
};

}  // namespace

RunResult run_redirected(const std::vector<std::string>& argv, std::string_view stdin_bytes,
                         const EnvChanges& env, const std::string& cwd, int timeout_ms,
                         StdinKind stdin_kind) {
  SigpipeGuard guard;
  Fd in_child, in_parent, out_read, out_write, err_read, err_write;
  if (stdin_kind == StdinKind::kFile) {
    in_child.fd = file_with(stdin_bytes);
  } else {
    make_pipe(in_child, in_parent);
  }
  make_pipe(out_read, out_write);
  make_pipe(err_read, err_write);

  ChildSetup child;
  child.argv = argv;
  child.env = env;
  child.cwd = cwd;
  child.stdin_fd = in_child.fd;
  child.stdout_fd = out_write.fd;
  child.stderr_fd = err_write.fd;
  const pid_t pid = start_child(child);
  // The parent's copies of the child's ends must go: while out_write or err_write stays open here,
  // the matching read end never reports end of file and the loop runs into its deadline.
  in_child.reset();
  out_write.reset();
  err_write.reset();
  // POLLOUT promises only some room. A blocking write of a long input could hang here while the
  // child waits for its own output to be read.
  if (in_parent.fd >= 0) fcntl(in_parent.fd, F_SETFL, O_NONBLOCK);

  RunResult result;
  std::size_t written = 0;
  if (stdin_bytes.empty()) in_parent.reset();
  const long long deadline = monotonic_ms() + timeout_ms;
  while (out_read.fd >= 0 || err_read.fd >= 0) {
    long long left = deadline - monotonic_ms();
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    // poll skips entries with a negative descriptor and clears their revents, so closed ends can
    // stay in the array.
    struct pollfd p[3] = {{out_read.fd, POLLIN, 0}, {err_read.fd, POLLIN, 0}, {in_parent.fd, POLLOUT, 0}};
    int ready = poll(p, 3, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("poll");
    Fd* sources[2] = {&out_read, &err_read};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[8192];
      ssize_t n = read(sources[i]->fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        sources[i]->reset();
      }
    }
    if (p[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
      // A write may take only part of the input; `written` marks where the next round goes on.
      ssize_t n = write(in_parent.fd, stdin_bytes.data() + written, stdin_bytes.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // EPIPE: the child stopped reading, which is its business.
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == stdin_bytes.size()) in_parent.reset();
    }
  }
  in_parent.reset();
  if (result.timed_out) {
    result.status = kill_and_reap(pid);
    return result;
  }
  // Both pipes closed: the child has ended, or handed them on and will be
  // waited for until the deadline.
  long long left = deadline - monotonic_ms();
  // With no time left the timeout is 0, which still checks once and accepts a child that has
  // already ended.
  result.status = poll_child(pid, left > 0 ? static_cast<int>(left) : 0);
  if (result.status.running()) {
    result.timed_out = true;
    result.status = kill_and_reap(pid);
  }
  return result;
}

}  // namespace testing_support
