/*
 * Checks the path, file-existence and locale queries against the real process and file system,
 * with no fakes. Path derivation and locale choice run through tables of cases, where each failure
 * message names its inputs. The locale test rewrites the process environment, which later tests in
 * the same process share, so it saves the variables first and puts them back last.
 */
#include "platform/program_place.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/scratch_folder_testutil.h"

namespace platform {
namespace {

TEST(InstalledDataFolder, IsTheShareFolderBesideTheExecutablesFolder) {
  struct Case {
    const char* executable;
    const char* folder;
  };
  for (const Case& c : {
           // In "/dialzon" the executable's folder is the root, whose parent is the root again,
           // hence "/share/dialzon".
           Case{"/usr/bin/dialzon", "/usr/share/dialzon"},
           Case{"/usr/local/bin/dialzon", "/usr/local/share/dialzon"},
           Case{"/tmp/stage/usr/local/bin/dialzon", "/tmp/stage/usr/local/share/dialzon"},
           Case{"/bin/dialzon", "/share/dialzon"},
           Case{"/dialzon", "/share/dialzon"},
           Case{"", ""},
           Case{"bin/dialzon", ""},
       }) {
    EXPECT_EQ(installed_data_folder(c.executable), c.folder) << c.executable;
  }
}

TEST(ExecutablePath, NamesThisTestProgram) {
  const std::string path = executable_path();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // The expected name is this test binary's own, so renaming the binary means changing it here.
  EXPECT_EQ(std::filesystem::path(path).filename(), "dz_platform_test");
}

TEST(NameIsMissing, OnlyForNothingThere) {
  EXPECT_TRUE(name_is_missing("/nonexistent-dialzon-folder/AC.DAT"));
  EXPECT_FALSE(name_is_missing("/"));
  EXPECT_FALSE(name_is_missing("/proc/self/exe"));
  // A symbolic link is there, wherever it leads.
  const ScratchFolder folder;
  std::filesystem::create_symlink("/nonexistent-dialzon-folder/AC.DAT", folder.path("dangling"));
  // The link's target is its own name, so following it fails with ELOOP; following "dangling"
  // gives ENOENT instead.
  std::filesystem::create_symlink("loop", folder.path("loop"));
  EXPECT_FALSE(name_is_missing(folder.path("dangling").c_str()));
  EXPECT_FALSE(name_is_missing(folder.path("loop").c_str()));
  EXPECT_TRUE(name_is_missing(folder.path("none").c_str()));
}

TEST(LocaleUsesUtf8, TheFirstLocaleVariableSetSaysIt) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // Owned copies, since setenv() and unsetenv() may invalidate what getenv() returned; an empty
  // optional records a variable that was unset.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* value = getenv(names[i])) saved[i] = value;
  for (const Case& c : {
           Case{nullptr, nullptr, nullptr, false},
           Case{nullptr, nullptr, "C.UTF-8", true},
           Case{nullptr, nullptr, "en_US.utf8", true},
           Case{nullptr, nullptr, "de_DE.UTF-8@euro", true},
           Case{nullptr, nullptr, "en_US.ISO-8859-1", false},
           Case{"C", nullptr, "C.UTF-8", false},
           Case{"", "C.UTF-8", "C", true},  // an empty variable counts as unset
           Case{nullptr, "POSIX", "C.UTF-8", false},
           Case{nullptr, nullptr, "C", false},
       }) {
    // Same order as `names`, so one index pairs variable and value.
    const char* values[] = {c.all, c.ctype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    EXPECT_EQ(locale_uses_utf8(), c.utf8) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-")
                                          << " " << (c.lang ? c.lang : "-");
  }
  // Reached even after a mismatch, because EXPECT_EQ, unlike ASSERT_EQ, does not leave the test.
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

TEST(CurrentFolderPath, IsAbsolute) {
  EXPECT_EQ(current_folder_path("AC.DAT"),
            (std::filesystem::current_path() / "AC.DAT").string());
}

}  // namespace
}  // namespace platform
