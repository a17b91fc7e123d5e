#include "terminal/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "base/errors.h"
#include "platform/descriptor_io.h"

namespace terminal {

namespace {

constexpr size_t kFlushThreshold = 1 << 16;

}  // namespace

bool is_terminal(int fd) { return isatty(fd) == 1; }

void hold_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is taken, so this lands on `fd` itself. Opened
    // for reading only, a held standard output still fails every write with
    // EBADF, as the closed descriptor would have.
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      ::close(held);
    }
  }
}

void StandardOutput::write(std::string_view bytes) {
  if (failed_) return;
  // One buffer of the threshold's size, made once: growing it by doubling
  // would copy it and touch twice the memory.
  if (buffer_.capacity() < kFlushThreshold) buffer_.reserve(kFlushThreshold);
  if (!buffer_.empty() && buffer_.size() + bytes.size() > kFlushThreshold) flush();
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushThreshold) flush();
}

StandardOutput::~StandardOutput() {
  if (!failed_) platform::write_fully(STDOUT_FILENO, buffer_.data(), buffer_.size());
}

void StandardOutput::flush() {
  if (failed_) {
    buffer_.clear();
    return;
  }
  const int error = platform::write_fully(STDOUT_FILENO, buffer_.data(), buffer_.size());
  buffer_.clear();
  if (error == 0) return;
  failed_ = true;
  base::output_failed(error);
}

void StandardInput::set_wake(int wake_fd, std::function<void()> on_wake) {
  wake_fd_ = wake_fd;
  on_wake_ = std::move(on_wake);
}

int StandardInput::read_byte() {
  if (ended_) return -1;
  for (;;) {
    // Waiting in poll() rather than in read() lets a signal's wake-up be
    // handled while no byte comes (a pipe whose writer is slow).
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, wake_fd_ >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (fds[1].revents & POLLIN) && on_wake_) on_wake_();
    if (ready > 0 && fds[0].revents == 0) continue;
    unsigned char byte;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    ended_ = true;
    return -1;
  }
}

namespace {

constexpr size_t kInputBlock = 1 << 16;

void add_line(std::vector<std::string>& lines, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;
  lines.emplace_back(line);
}

}  // namespace

void InputLines::take_lines(std::vector<std::string>& lines, size_t most) {
  while (lines.size() < most) {
    const size_t end = buffer_.find('\n', start_);
    if (end == std::string::npos) break;
    add_line(lines, std::string_view(buffer_).substr(start_, end - start_));
    start_ = end + 1;
  }
  if (ended_ && lines.size() < most && start_ < buffer_.size()) {
    add_line(lines, std::string_view(buffer_).substr(start_));
    start_ = buffer_.size();
  }
  if (start_ == buffer_.size() || start_ > kInputBlock) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

bool InputLines::read_more(bool wait) {
  if (ended_) return false;
  for (;;) {
    struct pollfd fds[1] = {{fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 1, wait ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    const size_t old = buffer_.size();
    buffer_.resize(old + kInputBlock);
    const ssize_t n = ::read(fd_, buffer_.data() + old, kInputBlock);
    buffer_.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (!wait) return false;
      continue;
    }
    if (n < 0) error_ = errno;
    ended_ = true;
    return false;
  }
}

bool InputLines::next_batch(std::vector<std::string>& lines, size_t most) {
  const size_t before = lines.size();
  take_lines(lines, most);
  // Until one line is there, wait; after that, take only what has come.
  while (lines.size() < most) {
    // A read that waits fails only at the end of the input.
    if (!read_more(lines.size() == before)) {
      if (ended_) take_lines(lines, most);
      break;
    }
    take_lines(lines, most);
  }
  return lines.size() > before;
}

}  // namespace terminal
