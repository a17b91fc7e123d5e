/*
 * Gathers standard output in memory until 64 KiB are held or flush() is called, and hands out
 * standard input byte by byte from blocks. hold_standard_descriptors() belongs before other opens,
 * which could otherwise land on a closed standard number.
 */
#include "platform/console.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kFlushThreshold = 1 << 16;

}  // namespace

bool is_terminal(int fd) { return isatty(fd) == 1; }

void hold_standard_descriptors() {
  // Ascending order matters: with 0 and 1 both closed, filling 0 first lets the next open land on
  // 1.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is taken, so this lands on `fd` itself.
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      ::close(held);
    }
  }
}

void StandardOutput::write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushThreshold) flush();
}

void StandardOutput::flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // a failed write to standard output is ignored
    }
  }
  // Also reached after a failed write, so unsent bytes are dropped, not repeated by the next
  // flush.
  buffer_.clear();
}

int StandardInput::read_byte() {
  if (position_ == count_) {
    // End of input and read errors are final: later calls return -1 without reading again.
    if (ended_) return -1;
    ssize_t n;
    do n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ended_ = true;
      return -1;
    }
    count_ = static_cast<size_t>(n);
    position_ = 0;
  }
  return buffer_[position_++];
}

}  // namespace platform
