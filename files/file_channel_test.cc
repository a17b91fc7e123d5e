// The input file channels: what a file delivers (up to its end or its first
// 1Ah), the 512-byte refills, giving a byte back, the end staying the end,
// channel numbers, open and read failures with their error numbers, and
// releasing descriptors.
#include "base/raised_error_testutil.h"
#include "files/file_channel.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "platform/file_io.h"
#include "platform/scratch_folder_testutil.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using base::RaisedError;

using platform::ScratchFolder;

using base::raised_error;

// The letters repeat every 23 bytes, and 512 is not a multiple of 23, so a byte differs from the
// one 512 places earlier. With offset 0 holding 'a' and offset 512 holding 'g' (512 % 23 = 6), a
// refill that delivered the old block again would show up. No 1Ah occurs in the pattern.
std::string pattern_bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

// Everything next_byte() delivers until it reports the end.
std::string drain(FileChannel& ch) {
  // The value stays an int until it has been compared with kEnd. Narrowing it to char first would
  // lose the difference between a data byte such as FFh and the end.
  std::string out;
  for (int b; (b = ch.next_byte()) != FileChannel::kEnd;) out.push_back(static_cast<char>(b));
  return out;
}

// Counts the entries of /proc/self/fd, so it needs Linux. Tests compare two counts, which cancels
// out whatever the test process itself holds open.
int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n - 1;  // the one opendir holds
}

// For a file with a 1Ah, the delivered count is the index of the first one; without a 1Ah it is
// the whole size.
struct DataCase {
  const char* label;
  std::string bytes;
  size_t delivered;  // how many leading bytes the channel delivers
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DataCase& c, std::ostream* out) { *out << c.label; }

class DeliveredData : public testing::TestWithParam<DataCase> {};

TEST_P(DeliveredData, EndsAtPhysicalEndOrFirstCtrlZ) {
  const DataCase& c = GetParam();
  ScratchFolder dir;
  FileChannels channels;
  channels.open_input(dir.write("AC.DAT", c.bytes), 1);
  FileChannel& ch = channels.channel(1);
  // Asked before any byte has been taken, so at_end() has to read ahead to answer. The drain that
  // follows shows that the byte it looked at is still delivered.
  EXPECT_EQ(ch.at_end(), c.delivered == 0);
  EXPECT_EQ(drain(ch), c.bytes.substr(0, c.delivered));
  EXPECT_TRUE(ch.ended());
  EXPECT_TRUE(ch.at_end());
  EXPECT_EQ(ch.next_byte(), FileChannel::kEnd);
}

// The index must be below total. As the pattern holds no 1Ah of its own, the one placed here is
// the first, and the expected delivery is exactly index bytes.
std::string with_ctrl_z_at(size_t index, size_t total) {
  std::string s = pattern_bytes(total);
  s[index] = '\x1A';
  return s;
}

// The sizes cluster round the 512-byte read: a 1Ah at 511 is the last byte of the first read, at
// 512 the first of the second, and 812 lies 300 bytes into a second read that is itself full.
// Literals are split after \x1A because a hex escape would swallow following hex digits, such as
// the "ba" of "bama". The NUL case passes its length, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, DeliveredData,
    testing::Values(DataCase{"empty", "", 0}, DataCase{"only_ctrl_z", "\x1A", 0},
                    DataCase{"ctrl_z_then_data", "\x1A" "205,A\r\n", 0},
                    DataCase{"ctrl_z_inside", "205,Ala\x1A" "bama\r\n999,X\r\n", 7},
                    DataCase{"no_ctrl_z", "205,Alabama\r\n", 13},
                    DataCase{"bytes_after_end_of_line_count", "205,A\r\n  ", 9},
                    DataCase{"nul_is_data", std::string("a\0b", 3), 3},
                    DataCase{"ctrl_z_at_0_of_a_full_read", with_ctrl_z_at(0, 700), 0},
                    DataCase{"ctrl_z_at_287", with_ctrl_z_at(287, 700), 287},
                    DataCase{"ctrl_z_in_a_second_full_read", with_ctrl_z_at(812, 1200), 812},
                    DataCase{"ctrl_z_at_511", with_ctrl_z_at(511, 700), 511},
                    DataCase{"ctrl_z_at_512", with_ctrl_z_at(512, 700), 512},
                    DataCase{"ctrl_z_at_513", with_ctrl_z_at(513, 700), 513},
                    DataCase{"exactly_512", pattern_bytes(512), 512},
                    DataCase{"exactly_1024", pattern_bytes(1024), 1024},
                    DataCase{"ff_bytes_are_data", "\xFF\xFE\x80", 3}));

// Pins down what the two counters mean: buffered() is the size of the latest read, not what is
// left of it, and position() counts the bytes taken from that read.
TEST(FileChannel, SixHundredBytesAreReadAs512Then88) {
  ScratchFolder dir;
  const std::string data = pattern_bytes(600);
  FileChannels channels;
  channels.open_input(dir.write("AC.DAT", data), 1);
  FileChannel& ch = channels.channel(1);
  EXPECT_EQ(ch.buffered(), 0u);  // nothing read at the open

  EXPECT_EQ(ch.next_byte(), static_cast<unsigned char>(data[0]));
  EXPECT_EQ(ch.buffered(), 512u);
  for (size_t i = 1; i < 512; ++i) ASSERT_EQ(ch.next_byte(), static_cast<unsigned char>(data[i]));
  EXPECT_EQ(ch.buffered(), 512u);
  // The first read is used up, yet no refill has happened: it waits for the next call, which
  // brings the remaining 600 - 512 = 88 bytes and restarts the position.
  EXPECT_EQ(ch.position(), 512);

  EXPECT_EQ(ch.next_byte(), static_cast<unsigned char>(data[512]));  // the 513th call
  EXPECT_EQ(ch.buffered(), 88u);
  EXPECT_EQ(ch.position(), 1);
  for (size_t i = 513; i < 600; ++i) ASSERT_EQ(ch.next_byte(), static_cast<unsigned char>(data[i]));
  // Delivering the last byte does not mark the end. The channel learns of it only when a further
  // call finds nothing more to read.
  EXPECT_FALSE(ch.ended());
  EXPECT_EQ(ch.next_byte(), FileChannel::kEnd);  // the 601st
  EXPECT_TRUE(ch.ended());
}

// With 520 bytes, 8 are left for a second read, so at_end() is tried both before the first read
// and at the point where a refill is due.
TEST(FileChannel, AtEndTwiceConsumesNothing) {
  ScratchFolder dir;
  const std::string data = pattern_bytes(520);
  FileChannels channels;
  channels.open_input(dir.write("AC.DAT", data), 1);
  FileChannel& ch = channels.channel(1);
  EXPECT_FALSE(ch.at_end());
  EXPECT_FALSE(ch.at_end());
  EXPECT_EQ(ch.next_byte(), static_cast<unsigned char>(data[0]));
  // Takes bytes 1 to 511, which leaves the first read fully delivered and nothing buffered for
  // at_end() to look at.
  for (size_t i = 1; i < 512; ++i) ch.next_byte();
  // At the edge of the buffer the test refills and must still give the
  // 513th byte back.
  EXPECT_FALSE(ch.at_end());
  EXPECT_FALSE(ch.at_end());
  EXPECT_EQ(ch.next_byte(), static_cast<unsigned char>(data[512]));
}

// The 513th byte comes from a fresh read, so giving it back must step back within the new buffer,
// not into the replaced one. The pattern makes the repeated byte 'g' and the one after it 'h', so
// a lost or doubled byte is noticed.
TEST(FileChannel, GiveBackAcrossARefill) {
  ScratchFolder dir;
  const std::string data = pattern_bytes(600);
  FileChannels channels;
  channels.open_input(dir.write("AC.DAT", data), 1);
  for (size_t i = 0; i < 512; ++i) channels.next_byte(1);
  EXPECT_EQ(channels.next_byte(1), static_cast<unsigned char>(data[512]));
  channels.give_back_byte(1);
  EXPECT_EQ(channels.next_byte(1), static_cast<unsigned char>(data[512]));
  EXPECT_EQ(channels.next_byte(1), static_cast<unsigned char>(data[513]));
}

TEST(FileChannel, EndStaysAfterTheFileHasGrown) {
  ScratchFolder dir;
  const std::string path = dir.write("AC.DAT", "205,A\r\n");
  FileChannels channels;
  channels.open_input(path, 1);
  EXPECT_EQ(drain(channels.channel(1)), "205,A\r\n");
  std::ofstream(path, std::ios::binary | std::ios::app) << "206,B\r\n";
  // Two lines of 7 bytes each. Without proof that the file really grew, the end reported below
  // would say nothing about the end being remembered.
  ASSERT_EQ(fs::file_size(path), 14u);
  EXPECT_EQ(channels.next_byte(1), FileChannel::kEnd);
  EXPECT_TRUE(channels.at_end(1));
  // Reopened, the channel sees the grown file.
  channels.close_channel(1);
  channels.open_input(path, 1);
  EXPECT_EQ(drain(channels.channel(1)), "205,A\r\n206,B\r\n");
}

// The 1Ah is left unconsumed, and the end it caused must hold even though the file no longer
// contains it.
TEST(FileChannel, EndAtCtrlZStaysAfterTheCtrlZIsOverwritten) {
  ScratchFolder dir;
  const std::string path = dir.write("AC.DAT", "ab\x1A" "cd");
  FileChannels channels;
  channels.open_input(path, 1);
  EXPECT_EQ(drain(channels.channel(1)), "ab");
  EXPECT_EQ(channels.channel(1).position(), 2);  // resting on the 1Ah
  // Opening the stream truncates and rewrites the same file, so the channel's descriptor now
  // refers to the new contents, which have 'x' where the 1Ah was.
  std::ofstream(path, std::ios::binary) << "abxcd";
  EXPECT_EQ(channels.next_byte(1), FileChannel::kEnd);
  EXPECT_TRUE(channels.at_end(1));
}

// raised_error() yields -1 when nothing is raised. Closing accepts even numbers outside 1 to 255
// without complaint, whereas open_input() refuses them with error 52.
TEST(FileChannels, ClosingAChannelThatIsNotOpenIsPassedOver) {
  ScratchFolder dir;
  const std::string path = dir.write("AC.DAT", "x");
  FileChannels channels;
  for (int n : {1, 0, 255, 256, -1}) EXPECT_EQ(raised_error([&] { channels.close_channel(n); }), -1) << n;
  channels.open_input(path, 1);
  channels.close_channel(1);
  EXPECT_EQ(channels.find(1), nullptr);
  EXPECT_EQ(raised_error([&] { channels.close_channel(1); }), -1);
  channels.open_input(path, 1);  // the number is free again
  EXPECT_EQ(channels.next_byte(1), 'x');
}

TEST(FileChannels, ChannelNumbers) {
  ScratchFolder dir;
  const std::string path = dir.write("AC.DAT", "x");
  FileChannels channels;
  struct Case {
    int channel;
    int error;
  };
  // The order matters, because all cases share one FileChannels: the opens of 1 and 255 succeed
  // and stay open, which is what makes their second opens fail with 55. The numbers 0 and 256 lie
  // just outside the accepted range.
  for (const Case c : {Case{0, 52}, Case{-1, 52}, Case{256, 52}, Case{1, -1}, Case{255, -1},
                       Case{1, 55}, Case{255, 55}})
    EXPECT_EQ(raised_error([&] { channels.open_input(path, c.channel); }), c.error) << c.channel;
  EXPECT_EQ(base::message_text(base::kBadFileNameOrNumber), "Bad file name or number");
  EXPECT_EQ(base::message_text(base::kFileAlreadyOpen), "File already open");
  // A channel that is not open cannot be read.
  EXPECT_EQ(raised_error([&] { channels.next_byte(2); }), 52);
  EXPECT_EQ(raised_error([&] { channels.at_end(0); }), 52);
  EXPECT_EQ(raised_error([&] { channels.give_back_byte(3); }), 52);
  // Names that cannot reach the system.
  EXPECT_EQ(raised_error([&] { channels.open_input("", 2); }), 52);
  // The explicit length of 7 keeps the NUL inside the name; otherwise the string would be just
  // "AC". Channel 2 is valid and free, so the 52 can come only from the name.
  EXPECT_EQ(raised_error([&] { channels.open_input(std::string("AC\0.DAT", 7), 2); }), 52);
}

TEST(FileChannels, CloseAllAndDestructionReleaseDescriptors) {
  ScratchFolder dir;
  const std::string path = dir.write("AC.DAT", "x");
  const int before = open_descriptors();
  {
    FileChannels channels;
    for (int n : {1, 2, 255}) channels.open_input(path, n);
    EXPECT_EQ(open_descriptors(), before + 3);
    channels.close_all();
    EXPECT_EQ(open_descriptors(), before);
    for (int n : {1, 2, 255}) EXPECT_EQ(channels.find(n), nullptr);
    // These two are left open on purpose, so that the end of the scope tests the destructor and
    // not close_all().
    channels.open_input(path, 7);
    channels.open_input(path, 8);
  }
  EXPECT_EQ(open_descriptors(), before);
}

// On Linux a read-only open() of a folder succeeds, so a descriptor can already exist when the
// failure is noticed. Comparing the counts shows that it is released and not leaked.
TEST(FileChannels, FailedOpenLeavesNothingOpen) {
  ScratchFolder dir;
  const int before = open_descriptors();
  FileChannels channels;
  fs::create_directory(dir.path("AC.DAT"));
  EXPECT_EQ(raised_error([&] { channels.open_input(dir.path("AC.DAT"), 1); }), 75);
  EXPECT_EQ(channels.find(1), nullptr);
  EXPECT_EQ(open_descriptors(), before);
}

// The relative name the search uses is found in the current folder.
TEST(FileChannels, RelativeNameIsTheCurrentFolder) {
  ScratchFolder dir;
  dir.write("AC.DAT", "205,A\r\n");
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  FileChannels channels;
  const int error = raised_error([&] { channels.open_input("AC.DAT", 1); });
  // Restored before the assertion, because a failing ASSERT returns from the test and would leave
  // later tests in the scratch folder. The open channel reads through its descriptor and no longer
  // depends on the current folder.
  fs::current_path(saved);
  ASSERT_EQ(error, -1);
  EXPECT_EQ(drain(channels.channel(1)), "205,A\r\n");
}

struct OpenFailure {
  const char* label;
  // A plain function pointer, so the lambdas in the table cannot capture anything; they get the
  // scratch folder as their argument.
  void (*prepare)(const fs::path& dir);
  const char* name;  // relative to the temporary folder
  int error;
  const char* text;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OpenFailure& c, std::ostream* out) { *out << c.label; }

class OpenFailures : public testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFailures, AreReportedWithTheirNumber) {
  const OpenFailure& c = GetParam();
  ScratchFolder dir;
  c.prepare(dir.path());
  FileChannels channels;
  const int error = raised_error([&] { channels.open_input(dir.path(c.name), 1); });
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(base::message_text(static_cast<uint16_t>(error)), c.text);
}

// The system reports ENOENT both for a missing file and for a missing folder on the way to it, yet
// the two must get different numbers: "data/AC.DAT" is "Path not found" without the folder data
// and "File not found" once that folder exists. A dangling link counts as a missing file, as its
// own folder is there.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenFailures,
    testing::Values(
        OpenFailure{"missing_file", [](const fs::path&) {}, "AC.DAT", base::kFileNotFound,
                    "File not found"},
        OpenFailure{"missing_folder", [](const fs::path&) {}, "data/AC.DAT",
                    base::kPathNotFound, "Path not found"},
        OpenFailure{"missing_folders", [](const fs::path&) {}, "a/b/AC.DAT",
                    base::kPathNotFound, "Path not found"},
        OpenFailure{"file_as_folder",
                    [](const fs::path& d) { std::ofstream(d / "data") << "x"; }, "data/AC.DAT",
                    base::kPathNotFound, "Path not found"},
        OpenFailure{"folder_without_the_file",
                    [](const fs::path& d) { fs::create_directory(d / "data"); }, "data/AC.DAT",
                    base::kFileNotFound, "File not found"},
        OpenFailure{"dangling_link",
                    [](const fs::path& d) { fs::create_symlink(d / "gone", d / "AC.DAT"); },
                    "AC.DAT", base::kFileNotFound, "File not found"},
        OpenFailure{"directory_named_ac_dat",
                    [](const fs::path& d) { fs::create_directory(d / "AC.DAT"); }, "AC.DAT",
                    base::kPathFileAccessError, "Path/File access error"}));

TEST(OpenFailure, FileWithoutReadPermission) {
  if (geteuid() == 0)
    GTEST_SKIP() << "running as root, which reads any file: the permission check cannot fail";
  ScratchFolder dir;
  const std::string path = dir.write("AC.DAT", "205,A\r\n");
  // Leaves the owner write permission only, so opening for reading is refused.
  fs::permissions(path, fs::perms::owner_write);
  FileChannels channels;
  EXPECT_EQ(raised_error([&] { channels.open_input(path, 1); }), base::kPathFileAccessError);
}

TEST(OpenFailure, FolderWithoutSearchPermission) {
  if (geteuid() == 0)
    GTEST_SKIP() << "running as root, which searches any folder: the permission check cannot fail";
  ScratchFolder dir;
  fs::create_directory(dir.path("data"));
  dir.write("data/AC.DAT", "205,A\r\n");
  // Read permission without search permission lets the folder be listed but not the files in it be
  // reached, even though AC.DAT itself is readable.
  fs::permissions(dir.path("data"), fs::perms::owner_read);
  FileChannels channels;
  EXPECT_EQ(raised_error([&] { channels.open_input(dir.path("data/AC.DAT"), 1); }),
            base::kPathFileAccessError);
  // Nothing inside the folder can be deleted while search permission is missing, so it is given
  // back before the scratch folder goes. The check above is an EXPECT, which lets this line run
  // even if it fails.
  fs::permissions(dir.path("data"), fs::perms::owner_all);
}

// Puts the soft descriptor limit back however the test ends.
class LimitGuard {
 public:
  // Saves the soft and hard limits together. As the test lowers only the soft one, putting the
  // pair back needs no privilege.
  LimitGuard() { getrlimit(RLIMIT_NOFILE, &saved_); }
  ~LimitGuard() { setrlimit(RLIMIT_NOFILE, &saved_); }
  const rlimit& saved() const { return saved_; }

 private:
  rlimit saved_{};
};

TEST(OpenFailure, NoFreeDescriptor) {
  ScratchFolder dir;
  const std::string path = dir.write("AC.DAT", "205,A\r\n");
  FileChannels channels;
  // Declared outside the block so that the checks run after the guard has restored the limit.
  int error;
  {
    LimitGuard guard;
    // With the limit at the lowest free descriptor, every lower one is taken.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit lowered = guard.saved();
    // The limit is one above the highest descriptor number allowed. If probe is 5, numbers 0 to 4
    // are in use and 5 is now out of range, so the next open fails with EMFILE.
    lowered.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    error = raised_error([&] { channels.open_input(path, 1); });
  }
  EXPECT_EQ(error, base::kTooManyFiles);
  EXPECT_EQ(base::message_text(base::kTooManyFiles), "Too many files");
  // With the limit restored the same open succeeds.
  channels.open_input(path, 1);
  EXPECT_EQ(channels.next_byte(1), '2');
}

TEST(ReadFailure, DeviceErrorDuringARead) {
  // Reading this process's memory at address 0 fails with EIO.
  FileChannels channels;
  // The open itself succeeds, as it reads nothing; the error appears at the first byte asked for.
  channels.open_input("/proc/self/mem", 1);
  EXPECT_EQ(raised_error([&] { channels.next_byte(1); }), base::kDeviceIoError);
  // The failed read must not be mistaken for the end of the file: asking again raises the error
  // again and does not return true.
  EXPECT_EQ(raised_error([&] { channels.at_end(1); }), base::kDeviceIoError);
  EXPECT_EQ(base::message_text(base::kDeviceIoError), "Device I/O error");
}

// The refill that carries undelivered bytes: the same reads as next_byte()'s,
// the carried bytes first, and the end or 1Ah of the read met after them.
TEST(FileChannel, RefillKeepingTheTailMakesNextBytesRead) {
  // The cases differ in what the second read brings: 188 more bytes, nothing, a 1Ah at once, or 8
  // bytes and then a 1Ah.
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {{"more data", pattern_bytes(700)},
               {"end of file", pattern_bytes(512)},
               {"ctrl_z first", pattern_bytes(512) + "\x1A" "abc"},
               {"ctrl_z later", pattern_bytes(520) + "\x1A" "abc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder dir;
    const std::string path = dir.write("AC.DAT", c.bytes);
    FileChannels plain, carrying;
    std::vector<size_t> plain_reads, carrying_reads;
    // Builds a read hook that notes the size asked for, not the size returned, and then does the
    // real read. It holds a reference to the list, so each channel set writes to its own.
    const auto hook = [](std::vector<size_t>& reads) {
      return [&reads](int fd, void* buffer, size_t size) {
        reads.push_back(size);
        return platform::read_some(fd, buffer, size);
      };
    };
    plain.set_read_hook(hook(plain_reads));
    carrying.set_read_hook(hook(carrying_reads));
    plain.open_input(path, 1);
    carrying.open_input(path, 1);
    FileChannel& ch = carrying.channel(1);
    // Delivers 472 bytes and leaves 40 of the first read undelivered; these are the tail to be
    // carried.
    for (size_t i = 0; i < 512 - 40; ++i) ch.next_byte();
    ASSERT_TRUE(ch.window().can_refill());
    ch.window().refill_keeping_tail();
    // Positions count from the start of the new read, so the 40 carried bytes lie at -40 to -1 and
    // delivery continues without a gap.
    EXPECT_EQ(ch.position(), -40);
    // The whole area in front of the buffer holds the bytes that ended the
    // first read, the delivered ones before the carried ones.
    constexpr size_t kCarry = ReadWindow::kMaxTail;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ch.window().blocks()), kCarry),
              c.bytes.substr(512 - kCarry, kCarry));
    // The carrying channel has already given out its first 472 bytes, so they are put back in
    // front before comparing. Both channels are drained here, which completes the two read lists
    // compared below.
    EXPECT_EQ(drain(plain.channel(1)), drain(ch).insert(0, c.bytes.substr(0, 512 - 40)));
    EXPECT_TRUE(ch.ended());
    EXPECT_EQ(carrying_reads, plain_reads);
  }
}

TEST(ReadFailure, RefillKeepingTheTailRaisesTheReadsError) {
  ScratchFolder dir;
  FileChannels channels;
  int reads = 0;
  channels.set_read_hook([&reads](int fd, void* buffer, size_t size) {
    // The first read goes through and the second fails, which is the one the refill makes. The
    // reported error number is expected to reach the caller unchanged.
    if (++reads == 2) return platform::FileResult{-1, base::kDeviceIoError};
    return platform::read_some(fd, buffer, size);
  });
  channels.open_input(dir.write("AC.DAT", pattern_bytes(600)), 1);
  FileChannel& ch = channels.channel(1);
  // Leaves 12 of the first 512 bytes undelivered, so the failing refill has a tail that it could
  // lose; the next byte must still be the one at offset 500, 'r'.
  for (size_t i = 0; i < 500; ++i) ch.next_byte();
  EXPECT_EQ(raised_error([&] { ch.window().refill_keeping_tail(); }), base::kDeviceIoError);
  // The carried bytes are still the next ones.
  EXPECT_EQ(ch.next_byte(), static_cast<unsigned char>(pattern_bytes(600)[500]));
}

// The failures the machine cannot be made to produce, through the one
// translation helper.
TEST(FileErrorNumber, Table) {
  using platform::FileOperation;
  struct Case {
    FileOperation op;
    int error;
    int number;
  };
  // The operation is part of the key: ENOMEM is 7 at an open but 75 at a read. EAGAIN and
  // EWOULDBLOCK are the same value on Linux, so their rows must agree.
  const Case cases[] = {
      {FileOperation::kOpen, ENOENT, 53},  {FileOperation::kOpen, ENOTDIR, 76},
      {FileOperation::kOpen, EMFILE, 67},  {FileOperation::kOpen, ENFILE, 67},
      {FileOperation::kOpen, EACCES, 75},  {FileOperation::kOpen, EPERM, 75},
      {FileOperation::kOpen, EISDIR, 75},  {FileOperation::kOpen, EAGAIN, 70},
      {FileOperation::kOpen, EWOULDBLOCK, 70}, {FileOperation::kOpen, ETXTBSY, 70},
      {FileOperation::kOpen, ENOMEM, 7},   {FileOperation::kOpen, EIO, 57},
      {FileOperation::kOpen, ELOOP, 53},   {FileOperation::kOpen, ENAMETOOLONG, 53},
      {FileOperation::kRead, EIO, 57},     {FileOperation::kRead, EAGAIN, 70},
      {FileOperation::kRead, EISDIR, 75},  {FileOperation::kRead, EBADF, 75},
      {FileOperation::kRead, EINVAL, 75},  {FileOperation::kRead, ENOMEM, 75},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::file_error_number(c.op, c.error, "AC.DAT"), c.number)
        << "errno " << c.error << (c.op == FileOperation::kOpen ? " at open" : " at read");
  // The numbers are this program's: each has its own text.
  for (int n : {7, 53, 57, 67, 70, 75, 76})
    EXPECT_NE(base::message_text(static_cast<uint16_t>(n)), "Unprintable error") << n;
}

}  // namespace
}  // namespace files
