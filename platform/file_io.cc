#include "platform/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/errors.h"

namespace platform {

namespace {

// ENOENT says nothing about which part of the name is missing. When the
// folder that should hold the file is itself missing (or is no folder), the
// failure is one of the path.
bool parent_missing(const char* path) {
  if (path == nullptr) return false;
  const std::string name(path);
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return false;  // the current folder exists
  const std::string parent = slash == 0 ? std::string("/") : name.substr(0, slash);
  struct stat st;
  if (::stat(parent.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return !S_ISDIR(st.st_mode);
}

}  // namespace

base::ErrorNumber file_error_number(FileOperation operation, int error, const char* path) {
  using namespace base;
  if (error == EIO) return kDeviceIoError;
  if (error == EAGAIN || error == EWOULDBLOCK || error == ETXTBSY) return kPermissionDenied;
  if (operation == FileOperation::kRead) return kPathFileAccessError;
  switch (error) {
    case ENOENT:
      return parent_missing(path) ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kFileNotFound;
  }
}

FileResult open_read_only(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {-1, file_error_number(FileOperation::kOpen, errno, path)};

  // Linux opens a directory for reading; its first read would fail with
  // EISDIR. Refusing it here keeps that failure at the open, where it belongs.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return {-1, file_error_number(FileOperation::kOpen, error, path)};
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {-1, file_error_number(FileOperation::kOpen, EISDIR, path)};
  }
  return {fd, {}};
}

FileResult read_some(int fd, void* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return {-1, file_error_number(FileOperation::kRead, errno)};
  return {static_cast<long>(n), {}};
}

void make_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

void wait_readable(int fd) {
  struct pollfd ready = {fd, POLLIN, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

bool reads_can_wait(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return true;
  return !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
}

void close_file(int fd) {
  // Not retried on EINTR: on Linux the descriptor is gone either way.
  ::close(fd);
}

}  // namespace platform
