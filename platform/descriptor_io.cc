/*
 * Pushes a buffer out through write(2), moving past what each call took until nothing is left or
 * an error ends it.
 */
#include "platform/descriptor_io.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

int write_fully(int fd, const void* data, size_t length) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd, next, length);
    if (n > 0) {
      next += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return EIO;  // cannot happen for a count above 0; never loop on it
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      struct pollfd room = {fd, POLLOUT, 0};
      // The poll's events go unread: after a hang-up the next write reports the error.
      if (::poll(&room, 1, -1) < 0 && errno != EINTR) return errno;
      continue;
    }
    return errno;
  }
  return 0;
}

}  // namespace platform
