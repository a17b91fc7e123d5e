// The fallback folder of FileChannels: a name missing from the current folder
// is opened from there, and nothing else falls back.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/raised_error_testutil.h"
#include "files/file_channel.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using base::raised_error;

std::string drain(FileChannel& ch) {
  std::string out;
  for (int b; (b = ch.next_byte()) != FileChannel::kEnd;) out.push_back(static_cast<char>(b));
  return out;
}

// A scratch folder with two folders in it, "work" (made the current folder
// for the test's time) and "installed" (the fallback folder).
class Fallback : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dz_fallback_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(work());
    fs::create_directory(installed());
    previous_ = fs::current_path();
    fs::current_path(work());
    channels_.set_fallback_folder(installed().string());
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path work() const { return root_ / "work"; }
  fs::path installed() const { return root_ / "installed"; }
  static void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  fs::path root_, previous_;
  FileChannels channels_;
};

TEST_F(Fallback, MissingNameIsOpenedFromTheFallbackFolder) {
  write(installed() / "AC.DAT", "installed");
  channels_.open_input("AC.DAT", 1);
  EXPECT_EQ(drain(channels_.channel(1)), "installed");
  EXPECT_EQ(channels_.file_in_use(), (installed() / "AC.DAT").string());
  EXPECT_TRUE(channels_.missing_paths().empty());
  channels_.close_channel(1);
  EXPECT_EQ(channels_.file_in_use(), "");
}

TEST_F(Fallback, TheCurrentFoldersFileComesFirst) {
  write(installed() / "AC.DAT", "installed");
  write(work() / "AC.DAT", "own");
  channels_.open_input("AC.DAT", 1);
  EXPECT_EQ(drain(channels_.channel(1)), "own");
  EXPECT_EQ(channels_.file_in_use(), "AC.DAT");
}

// Whatever exists under the name is reported as its open fails, with the
// name given: a symbolic link too, wherever it leads.
TEST_F(Fallback, AnythingThereUnderTheNameIsReportedAndNeverFallsBack) {
  write(installed() / "AC.DAT", "installed");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    base::ErrorNumber error;
  };
  const fs::path root = root_;
  for (const Case& c : {
           Case{"a dangling link", [&](const fs::path& p) { fs::create_symlink(root / "gone", p); },
                base::kFileNotFound},
           Case{"a link into a missing folder",
                [&](const fs::path& p) { fs::create_symlink(root / "gone" / "AC.DAT", p); },
                base::kFileNotFound},
           Case{"a link to itself", [](const fs::path& p) { fs::create_symlink("AC.DAT", p); },
                base::kFileNotFound},
           Case{"a loop of two links",
                [&](const fs::path& p) {
                  fs::create_symlink(p, root / "other");
                  fs::create_symlink(root / "other", p);
                },
                base::kFileNotFound},
           Case{"a folder", [](const fs::path& p) { fs::create_directory(p); },
                base::kPathFileAccessError},
           Case{"a link to a folder",
                [&](const fs::path& p) {
                  fs::create_directory(root / "folder");
                  fs::create_directory_symlink(root / "folder", p);
                },
                base::kPathFileAccessError},
       }) {
    SCOPED_TRACE(c.what);
    c.make(work() / "AC.DAT");
    EXPECT_EQ(raised_error([&] { channels_.open_input("AC.DAT", 1); }), c.error);
    EXPECT_EQ(channels_.find(1), nullptr);
    EXPECT_EQ(channels_.file_in_use(), "AC.DAT");
    EXPECT_TRUE(channels_.missing_paths().empty());
    fs::remove(work() / "AC.DAT");
    std::error_code ignored;
    fs::remove(root / "other", ignored);
    fs::remove(root / "folder", ignored);
  }
}

TEST_F(Fallback, MissingInBothPlacesIsFileNotFoundNamingBoth) {
  const std::vector<std::string> both = {"AC.DAT", (installed() / "AC.DAT").string()};
  EXPECT_EQ(raised_error([&] { channels_.open_input("AC.DAT", 1); }), base::kFileNotFound);
  EXPECT_EQ(channels_.missing_paths(), both);
  EXPECT_EQ(channels_.file_in_use(), "AC.DAT");
  // Also when the fallback folder itself is missing, which alone would be
  // "Path not found".
  fs::remove(installed());
  EXPECT_EQ(raised_error([&] { channels_.open_input("AC.DAT", 1); }), base::kFileNotFound);
  EXPECT_EQ(channels_.missing_paths(), both);
  // The next open that finds its file forgets them.
  write(work() / "AC.DAT", "own");
  channels_.open_input("AC.DAT", 1);
  EXPECT_TRUE(channels_.missing_paths().empty());
}

TEST_F(Fallback, OtherFailuresNeverFallBack) {
  write(installed() / "AC.DAT", "installed");
  // A folder of that name exists: reported as it is.
  fs::create_directory(work() / "AC.DAT");
  EXPECT_EQ(raised_error([&] { channels_.open_input("AC.DAT", 1); }),
            base::kPathFileAccessError);
  EXPECT_EQ(channels_.file_in_use(), "AC.DAT");
  EXPECT_TRUE(channels_.missing_paths().empty());
  // A name with a folder in it is the caller's own path.
  EXPECT_EQ(raised_error([&] { channels_.open_input("data/AC.DAT", 1); }), base::kPathNotFound);
  fs::create_directory(work() / "data");
  EXPECT_EQ(raised_error([&] { channels_.open_input("data/AC.DAT", 1); }), base::kFileNotFound);
  EXPECT_TRUE(channels_.missing_paths().empty());
}

TEST_F(Fallback, TheFallbacksOwnFailureIsReportedWithItsPath) {
  fs::create_directory(installed() / "AC.DAT");
  EXPECT_EQ(raised_error([&] { channels_.open_input("AC.DAT", 1); }),
            base::kPathFileAccessError);
  EXPECT_EQ(channels_.file_in_use(), (installed() / "AC.DAT").string());
  EXPECT_TRUE(channels_.missing_paths().empty());
  // A dangling link there is that file's failure too, not a second missing
  // name.
  fs::remove(installed() / "AC.DAT");
  fs::create_symlink(root_ / "gone", installed() / "AC.DAT");
  EXPECT_EQ(raised_error([&] { channels_.open_input("AC.DAT", 1); }), base::kFileNotFound);
  EXPECT_EQ(channels_.file_in_use(), (installed() / "AC.DAT").string());
  EXPECT_TRUE(channels_.missing_paths().empty());
}

TEST_F(Fallback, NoFallbackFolderNoFallback) {
  write(installed() / "AC.DAT", "installed");
  channels_.set_fallback_folder("");
  EXPECT_EQ(raised_error([&] { channels_.open_input("AC.DAT", 1); }), base::kFileNotFound);
  EXPECT_TRUE(channels_.missing_paths().empty());
}

}  // namespace
}  // namespace files
