/*
 * Gives the clock of a named zone by pointing the process's TZ at that zone's file, converting,
 * and restoring TZ. The name and the file's mark are checked first, because the C library does not
 * report an unusable TZ as an error. TZ belongs to the whole process, so no other thread may use
 * the environment or local time during a call.
 */
#include "platform/zone_time.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

namespace {

bool zone_name_is_plain(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos)
    return false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_' && c != '+' && c != '/') return false;
  }
  return true;
}

// Whether `path` is a compiled zone file: the first four bytes are "TZif".
bool is_zone_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer should the path be a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char mark[4] = {};
  ssize_t n;
  do {
    n = ::read(fd, mark, sizeof mark);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == 4 && std::string_view(mark, 4) == "TZif";
}

}  // namespace

std::time_t now_seconds() { return ::time(nullptr); }

std::optional<std::string> zone_time(std::string_view name, std::time_t when) {
  if (!zone_name_is_plain(name)) return std::nullopt;
  const std::string path = std::string(kZoneFolder) + "/" + std::string(name);
  if (!is_zone_file(path)) return std::nullopt;

  // The zone's rules by the file's full path, so that neither TZ nor TZDIR
  // of the user chooses another database.
  const char* old = ::getenv("TZ");
  // A copy, since the setenv() below may invalidate the pointer getenv() gave.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TZ", (":" + path).c_str(), 1);
  ::tzset();
  struct tm local = {};
  const bool converted = ::localtime_r(&when, &local) != nullptr;
  if (saved)
    ::setenv("TZ", saved->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  // Looked at only now, so that a failed conversion also leaves TZ restored.
  if (!converted) return std::nullopt;

  char clock[64];
  if (::strftime(clock, sizeof clock, "%a %H:%M %Z", &local) == 0) return std::nullopt;
  const long offset = local.tm_gmtoff;
  // The sign is printed apart: -12600 seconds becomes 210 minutes, hence "UTC-03:30".
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char utc[48];
  std::snprintf(utc, sizeof utc, " UTC%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return std::string(clock) + utc;
}

}  // namespace platform
