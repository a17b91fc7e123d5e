#include "platform/program_place.h"

#include <errno.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/descriptor_io.h"

namespace platform {

std::string executable_path() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string installed_data_folder(std::string_view executable) {
  if (executable.empty() || executable.front() != '/') return {};
  // The executable's folder, then the folder above it; "/" stays "/".
  std::string_view folder = executable.substr(0, executable.find_last_of('/'));
  const size_t slash = folder.find_last_of('/');
  const std::string_view prefix = slash == std::string_view::npos ? "" : folder.substr(0, slash);
  std::string path(prefix);
  path += "/share/dialzon";
  return path;
}

std::string current_folder_path(std::string_view name) {
  char buffer[PATH_MAX];
  std::string path;
  // Linux names a removed current folder "(unreachable)/..." or fails.
  if (::getcwd(buffer, sizeof buffer) != nullptr && buffer[0] == '/') {
    path = buffer;
    if (path.back() != '/') path += '/';
  } else {
    path = "./";
  }
  path += name;
  return path;
}

bool name_is_missing(const char* path) {
  // lstat: a symbolic link is something there, whatever it points to.
  struct stat st;
  return ::lstat(path, &st) != 0 && errno == ENOENT;
}

bool locale_uses_utf8() {
  if (::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
}

void write_error_line(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  write_fully(STDERR_FILENO, bytes.data(), bytes.size());  // nowhere left to report a failure
}

}  // namespace platform
