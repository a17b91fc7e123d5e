// Where the program stands and what it may tell its user outside the screen:
// its own executable's folder (for the data installed beside it), the
// current folder, whether a name is missing from the file system, the
// character set of the user's locale, and lines on standard error.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The absolute path of the running program's executable, as the kernel
// names it (/proc/self/exe, symbolic links resolved), or empty when it
// cannot be read.
std::string executable_path();

// The folder of the data installed with the program at `executable`:
// ../share/dialzon from the executable's folder, written without ".."
// (/usr/bin/dialzon gives /usr/share/dialzon). Empty when `executable` is
// empty or not absolute.
std::string installed_data_folder(std::string_view executable);

// `name` in the current folder as an absolute path, for messages; "./name"
// when the current folder has no name (it was removed).
std::string current_folder_path(std::string_view name);

// True when nothing at all exists under `path` (the lookup fails with
// ENOENT), not even a symbolic link: a dangling link or a loop of links is
// something there. False for anything that exists, even where it cannot be
// opened, and when the answer is not known (no search permission on a folder
// on the way).
bool name_is_missing(const char* path);

// Whether the user's locale (the first set of LC_ALL, LC_CTYPE, LANG) uses
// UTF-8: by the character set its name gives (C.UTF-8, en_US.utf8), and
// when the name gives none (en_US), by setting the process's LC_CTYPE from
// the environment and asking it. C, POSIX and no locale are not UTF-8.
bool locale_uses_utf8();

}  // namespace platform
