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
  // readlink() cuts a long path without an error, so a full buffer may hold a shortened one and
  // counts as failure. It adds no null either, hence the explicit length below.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string installed_data_folder(std::string_view executable) {
  if (executable.empty() || executable.front() != '/') return {};
  // The executable's folder, then the folder above it; "/" stays "/".
  std::string_view folder = executable.substr(0, executable.find_last_of('/'));
  const size_t slash = folder.find_last_of('/');
  // /usr/bin/dialzon gives the prefix /usr. For /dialzon the folder is empty and has no slash, so
  // the result is /share/dialzon.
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

namespace {

// The character set a locale's name gives, "UTF-8" for "en_US.utf8@euro",
// lower-cased without '-' and '_': "utf8". Empty when it names none.
std::string codeset_of(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string codeset;
  for (const char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
    if (c == '-' || c == '_') continue;
    codeset += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  }
  return codeset;
}

}  // namespace

bool locale_uses_utf8() {
  // Only the character set matters, and a name that says it is taken at its
  // word: loading the locale costs more than the rest of a lookup's start.
  std::string_view name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = ::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  if (name.empty() || name == "C" || name == "POSIX") return false;
  const std::string codeset = codeset_of(name);
  if (!codeset.empty()) return codeset == "utf8";
  // A name without a character set (en_US, a path): the locale says.
  if (::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* set = ::nl_langinfo(CODESET);
  return set != nullptr && (strcmp(set, "UTF-8") == 0 || strcmp(set, "utf8") == 0);
}

}  // namespace platform
