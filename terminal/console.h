// Standard input and standard output as the program sees them: whether each is
// a terminal, a byte-at-a-time reader for redirected input, and a buffered
// writer for standard output whose failures end the program.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/key_buffer.h"

namespace terminal {

bool is_terminal(int fd);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, reading
// for 0 and writing for 1 and 2, so that no descriptor opened later (a data
// file, the signal wake-up pipe) takes a standard one's number and has the
// program read its own output or write into its input. A closed standard
// input then reads as exhausted, and writes to a closed standard output or
// standard error still fail (EBADF).
// Call first, before anything opens a descriptor.
void hold_standard_descriptors();

// Standard output, buffered; flush() writes everything. A write that fails
// (a full disk, a closed descriptor, EIO, or EPIPE where SIGPIPE was found
// ignored) raises base::output_failed() once; what is written after that is
// dropped. When the reader of a pipe has gone, SIGPIPE ends the program
// before the write returns.
class StandardOutput : public platform::ByteSink {
 public:
  // Writes what is left, ignoring a failure (nothing can be reported here).
  ~StandardOutput() override;
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  std::string buffer_;
  bool failed_ = false;
};

// Standard input read one byte at a time, one read(2) per byte: whatever the
// program does not use stays in the pipe or file for the next reader (a
// `{ dialzon; cat; } < answers` sees the rest).
class StandardInput : public platform::ByteSource {
 public:
  // While a read waits, `wake_fd` becoming readable runs `on_wake` (which
  // must take what made it readable); the wait then goes on.
  void set_wake(int wake_fd, std::function<void()> on_wake);
  // The next byte, or -1 when the input is exhausted or cannot be read.
  int read_byte() override;

 private:
  int wake_fd_ = -1;
  std::function<void()> on_wake_;
  bool ended_ = false;
};

// Standard input read as a list, one item a line (LF or CR LF; the last
// line may lack its end), for a reader that answers many lines at once but
// must not keep a person who types them waiting: each batch waits for one
// line, then takes every further line that is already there, without
// waiting, up to a bound. It reads in large blocks, so whatever it reads is
// consumed, and it keeps no more than one block and one line at a time.
class InputLines {
 public:
  explicit InputLines(int fd = 0) : fd_(fd) {}
  // Appends the next lines, blank ones (empty or only spaces and tabs)
  // skipped, to `lines`: at least one unless the input is at its end, at
  // most `most`. Gives false at the end of the input when it added none.
  // A read that fails ends the input; read_error() then gives its errno.
  bool next_batch(std::vector<std::string>& lines, size_t most);
  int read_error() const { return error_; }

 private:
  // Moves the whole lines of the buffer to `lines`, up to `most` of them.
  void take_lines(std::vector<std::string>& lines, size_t most);
  // One read(2) into the buffer, waiting when `wait`; false when nothing
  // came (no data without waiting, the end, a failure).
  bool read_more(bool wait);

  int fd_;
  std::string buffer_;
  size_t start_ = 0;  // the first byte of the buffer not yet taken
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace terminal
