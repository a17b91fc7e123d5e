// Input files at the level of Linux descriptors: open a file for reading,
// read a block from it, close it. Nothing here buffers or interprets data;
// the input channel of files/ builds on these calls.
//
// Failures are never reported as errno: every call that can fail hands back
// the program's own error number (base/errors.h), chosen by
// file_error_number(), the one place where errno is translated:
//
//   errno                     opening                     reading
//   ------------------------  --------------------------  ------------------
//   ENOENT                    53 File not found, or       75
//                             76 Path not found when a
//                             folder on the way is missing
//   ENOTDIR                   76 Path not found           75
//   EMFILE, ENFILE            67 Too many files           75
//   EACCES, EPERM             75 Path/File access error   75
//   EISDIR (and a directory   75 Path/File access error   75 (cannot arise:
//   found by fstat)                                       a directory is
//                                                         refused at the open)
//   EAGAIN/EWOULDBLOCK,       70 Permission denied        70 Permission denied
//   ETXTBSY (lock, lease or
//   sharing conflict)
//   ENOMEM                    7 Out of memory             75
//   EIO                       57 Device I/O error         57 Device I/O error
//   anything else             53 File not found           75
//
// EINTR is never reported: reads and opens are retried.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/errors.h"

namespace platform {

enum class FileOperation : uint8_t { kOpen, kRead };

// Outcome of open_read_only() and read_some(): on success `value` is the
// descriptor or the count of bytes read; on failure it is -1 and `error` is
// the program's error number.
struct FileResult {
  long value;
  base::ErrorNumber error;
  bool ok() const { return value >= 0; }
};

// Opens `path` for reading only (O_RDONLY | O_CLOEXEC | O_NONBLOCK), so that
// the open never waits (a FIFO without a writer, a device). A directory is
// refused with 75, although Linux would open it. The descriptor is
// non-blocking: a FIFO's reads find its end until its writer has come, so
// wait_readable() first, then make_blocking() before reading.
// Returns the descriptor, or an error number from file_error_number().
FileResult open_read_only(const char* path);

// Takes O_NONBLOCK off `fd`, so that its reads wait for data.
void make_blocking(int fd);

// Waits in poll() until `fd` is readable or hung up, for as long as it takes.
void wait_readable(int fd);

// One read(2) of at most `size` bytes into `buffer`, retried on EINTR.
// Returns the count read (0 at the end of the file) or an error number.
FileResult read_some(int fd, void* buffer, size_t size);

// Whether a read of `fd` may wait for another program: true for a FIFO, a
// socket or a character device, false for a regular file or a disk.
bool reads_can_wait(int fd);

// Closes `fd`; a failing close is of no interest for a file read only.
void close_file(int fd);

// The program's error number for `error` (an errno value) met by `operation`,
// by the table above. `path`, the name given to the open, tells a missing
// file from a missing folder on the way; it may be null for reads.
base::ErrorNumber file_error_number(FileOperation operation, int error,
                          const char* path = nullptr);

}  // namespace platform
