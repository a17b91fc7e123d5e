// The floor of a sequential scan through a 512-byte buffer: reads the file
// named on the command line 512 bytes at a time and does nothing with the
// bytes but count them, so that the count is printed and the loop is not
// optimised away.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  unsigned char buffer[512];
  unsigned long long total = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      perror("read");
      return 1;
    }
    if (n == 0) break;
    total += static_cast<unsigned long long>(n);
  }
  close(fd);
  printf("%llu\n", total);
  return 0;
}
