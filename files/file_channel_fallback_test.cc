// The fallback folder of FileChannels: a name missing from the current folder
// is opened from there, and nothing else falls back.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

TEST_F(Fallback, ADanglingLinkCountsAsMissing) {
  write(installed() / "AC.DAT", "installed");
  fs::create_symlink(root_ / "gone", work() / "AC.DAT");
  channels_.open_input("AC.DAT", 1);
  EXPECT_EQ(drain(channels_.channel(1)), "installed");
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
}

TEST_F(Fallback, NoFallbackFolderNoFallback) {
  write(installed() / "AC.DAT", "installed");
  channels_.set_fallback_folder("");
  EXPECT_EQ(raised_error([&] { channels_.open_input("AC.DAT", 1); }), base::kFileNotFound);
  EXPECT_TRUE(channels_.missing_paths().empty());
}

}  // namespace
}  // namespace files
