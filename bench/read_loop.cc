// The floor of a sequential scan through a 512-byte buffer: reads the file
// named on the command line 512 bytes at a time and does nothing with the
// bytes but count them, so that the count is printed and the loop is not
// optimised away. With --memchr it also finds every line feed with one
// memchr() per line and prints the count of lines: the least a scan that
// looks at each record can do.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const bool lines = argc == 3 && strcmp(argv[1], "--memchr") == 0;
  if (argc != 2 && !lines) {
    fprintf(stderr, "usage: %s [--memchr] FILE\n", argv[0]);
    return 2;
  }
  const char* name = argv[argc - 1];
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    perror(name);
    return 1;
  }
  unsigned char buffer[512];
  unsigned long long total = 0, line_feeds = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      perror("read");
      return 1;
    }
    if (n == 0) break;
    total += static_cast<unsigned long long>(n);
    if (lines) {
      const unsigned char* const end = buffer + n;
      for (const unsigned char* p = buffer;;) {
        const void* lf = memchr(p, '\n', static_cast<size_t>(end - p));
        if (lf == nullptr) break;
        ++line_feeds;
        p = static_cast<const unsigned char*>(lf) + 1;
      }
    }
  }
  close(fd);
  printf("%llu\n", lines ? line_feeds : total);
  return 0;
}
