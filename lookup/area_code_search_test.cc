// The search with records passed over in bulk against the search that reads
// every record field by field by the general rules: on generated data files
// both must print the same bytes, raise the same error at the same call,
// leave the same record_code, record_place and found, and make the same
// reads, in the same order and from the same calls.
#include "lookup/area_code_search.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/raised_error_testutil.h"
#include "convert/escaped_testutil.h"
#include "files/file_channel.h"
#include "keyboard/keyboard.h"
#include "platform/pause.h"
#include "platform/scratch_folder_testutil.h"
#include "platform/scripted_input_testutil.h"
#include "platform/string_sink_testutil.h"
#include "screen/screen.h"

namespace lookup {
namespace {

namespace fs = std::filesystem;
using convert::escaped;

constexpr size_t kBuffer = files::FileChannel::kBufferSize;

// The search opens AC.DAT in the current folder: an empty one in a fresh
// folder, made current for the test. Its bytes come from the read hook.
class DataFolder {
 public:
  DataFolder() : previous_(fs::current_path()) {
    folder_.write("AC.DAT", "");
    fs::current_path(folder_.path());
  }
  ~DataFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
  platform::ScratchFolder folder_;
};

// One read(2) the channel made: the call it was made for, the size asked and
// what it gave (a count, or -1 with an error number).
struct Read {
  uint16_t call;
  size_t size;
  long got;
  int error;
  bool operator==(const Read&) const = default;
};

// Everything a search leaves behind that anyone could see.
struct Outcome {
  std::string printed;
  int error;
  uint16_t call;
  uint32_t record_code_bits;
  std::string record_place;
  uint32_t found_bits;
  int foreground;
  std::vector<Read> reads;
  bool operator==(const Outcome&) const = default;
};


void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{printed \"" << escaped(o.printed) << "\", error " << o.error << " at " << o.call
      << ", code bits " << o.record_code_bits << ", place \"" << escaped(o.record_place)
      << "\", found bits " << o.found_bits << ", colour " << o.foreground << ", reads";
  for (const Read& r : o.reads) *os << " [" << r.call << ' ' << r.size << ' ' << r.got << ' ' << r.error << ']';
  *os << '}';
}

// Runs one search of `area_code` over `bytes`; the read numbered `fail_read`
// (from 0) fails with 57 "Device I/O error".
Outcome search(const std::string& bytes, float area_code, SearchScan scan, int fail_read = -1) {
  platform::StringSink out;
  platform::StringSource input("");
  screen::ScreenSetup setup;
  setup.output_redirected = true;
  setup.standard_output = &out;
  screen::Screen screen(setup);
  keyboard::Keyboard keyboard(nullptr, &input);
  files::FileChannels files;
  platform::Pause pause;
  base::ProcessState state;
  base::Services services{screen, keyboard, files, pause, state};

  Outcome o{};
  size_t offset = 0;
  files.set_read_hook([&](int, void* buffer, size_t size) {
    const uint16_t call = state.call_site.offset;
    if (static_cast<int>(o.reads.size()) == fail_read) {
      o.reads.push_back({call, size, -1, base::kDeviceIoError});
      return platform::FileResult{-1, base::kDeviceIoError};
    }
    const size_t n = std::min(size, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    offset += n;
    o.reads.push_back({call, size, static_cast<long>(n), 0});
    return platform::FileResult{static_cast<long>(n), {}};
  });
  DialogueVariables v;
  v.area_code = area_code;
  v.record_code = -1;
  v.record_place = "before";
  o.error = base::raised_error([&] { search_area_codes(services, v, scan); });
  o.call = state.call_site.offset;
  o.printed = out.data;
  o.record_code_bits = std::bit_cast<uint32_t>(v.record_code);
  o.record_place = v.record_place;
  o.found_bits = std::bit_cast<uint32_t>(v.found);
  o.foreground = screen.foreground();
  return o;
}

// The two searches agree on `bytes`; with `fail_each_read`, also when each
// read in turn fails. Gives the count of reads.
size_t expect_same_search(const std::string& bytes, float area_code, bool fail_each_read = false) {
  const Outcome want = search(bytes, area_code, SearchScan::kRecordByRecord);
  EXPECT_EQ(search(bytes, area_code, SearchScan::kBulk), want)
      << "area code " << area_code << ", file \"" << escaped(bytes) << '"';
  if (fail_each_read && !testing::Test::HasFailure()) {
    for (size_t k = 0; k < want.reads.size(); ++k) {
      const int fail = static_cast<int>(k);
      EXPECT_EQ(search(bytes, area_code, SearchScan::kBulk, fail),
                search(bytes, area_code, SearchScan::kRecordByRecord, fail))
          << "read " << k << " failing, file \"" << escaped(bytes) << '"';
      if (testing::Test::HasFailure()) break;
    }
  }
  return want.reads.size();
}

// Plain records whose bytes come to exactly `length` (at least 7).
std::string plain_filler(size_t length, std::mt19937& rng) {
  std::string out;
  static const char* const kPlaces[] = {"Alabama",         "New York",       "Maine",
                                        "Washington D.C.", "",               "\"Ponce, PR\"",
                                        "\"San Juan\"",    "\"Ala, b  \"",    "\"\""};
  while (length - out.size() > 40) {
    out += std::to_string(100 + rng() % 900) + ',' + kPlaces[rng() % 9] + "\r\n";
  }
  const size_t rest = length - out.size();
  out += std::to_string(100 + rng() % 900) + ',' + std::string(rest - 6, 'f') + "\r\n";
  return out;
}

// Forms the field reads must judge, each in turn laid across a refill.
const std::vector<std::string>& odd_forms() {
  static const std::vector<std::string> forms = {
      "205,Alabama\r\n",        "206,Alabama\r\n",        "206,Alabama  \r\n",
      "206,\r\n",               "205,\r\n",               "206,\"Ala, bama\"\r\n",
      "206,\"Ala\r\nbama\"  ,x\r\n", "206,Ala\nbama\r\n",  "206,Ala\n\rbama\r\n",
      "206,Ala\rbama\r\n",      "206,Ala,bama\r\n",       std::string("206,A\0B\r\n", 9),
      std::string("2\0" "05,A\r\n", 8), "206, Alabama\r\n", "206,\tAlabama\r\n",
      "206,\"Alabama\"\r\n",    "206,A \"q\"\r\n",        "2050,A\r\n",
      "20,A\r\n",               "205.0,A\r\n",            "&HCD,A\r\n",
      " 205,A\r\n",             "205 ,A\r\n",             "205 A\r\n",
      "\r\n",                   "\r\n\r\n",               "206,A\r\r\n",
      "206,A\n",                "abc,A\r\n",              "206,A\r\n\x1A" "205,B\r\n",
      "206,A\x1A" "bc\r\n",     "1E39,A\r\n",             "000,A\r\n",
      "099,A\r\n",              "999,A\r\n",              "206,\xE9t\xE9\r\n",
      "205,\"A, B\"\r\n",        "206,\"A\"B\"\r\n",        "206,\"A\" \r\n",
      "206,\"A\"\r\r\n",         "206,\"A\"\n",            "206,\"\"\r\n",
      std::string("206,\"A\0B\"\r\n", 11), "206,\"A,B\",x\r\n", "206,\"A\x1A\"\r\n",
      "206,\"unclosed\r\n",     "206,\"A\"\rB\r\n",       "206, \"A\"\r\n",
      "206,\"A\r\r\n205,B\"\r\n", "206,\nA\"\r\n",          std::string("206,\0A\"\r\n", 9),
      "206,ab\"c,d\"\r\n",        "206,ab\"cd\"\r\n",          std::string("206,A\0\nB\r\n", 10),
      std::string("206,\0\r\n", 7), "20x,A\r\n"};
  return forms;
}

TEST(BulkSearch, OddFormsAroundEveryRefill) {
  DataFolder folder;
  std::mt19937 rng(13);
  size_t cases = 0;
  for (const std::string& form : odd_forms()) {
    for (size_t offset = kBuffer - form.size() - 1; offset <= kBuffer + 1; ++offset) {
      // The form across the first refill, again across the second (after a
      // carry has moved the records), then a match and the end.
      std::string bytes = plain_filler(offset, rng);
      bytes += form;
      bytes += plain_filler(2 * kBuffer - 3 - bytes.size() + (offset % 7), rng);
      bytes += form;
      // What the form's record leaves in record_place is seen at the end of
      // the data, and when the next record fails.
      expect_same_search(bytes, 205);
      expect_same_search(bytes + "207", 205);
      bytes += "205,End\r\n206,Last\r\n";
      expect_same_search(bytes, 205, offset % 4 == 0);
      expect_same_search(bytes, 206);
      if (HasFailure()) return;
      cases += 4;
    }
  }
  EXPECT_GT(cases, 1800u);
}

// Forms the field reads must judge, each laid with every one of its bytes
// at the end of a 64-byte block of the buffer, where the bulk pass hands
// from one word of its bitmaps to the next.
TEST(BulkSearch, OddFormsAtEveryBlockEdge) {
  DataFolder folder;
  std::mt19937 rng(64);
  size_t cases = 0;
  for (const std::string& form : odd_forms()) {
    for (size_t offset = 64; offset < 128 + form.size(); ++offset) {
      // The wanted record right after the form shows at once how the
      // form's record was read.
      const std::string bytes = plain_filler(offset, rng) + form + "205,Next\r\n" +
                                plain_filler(120, rng) + "205,End\r\n";
      expect_same_search(bytes, 205);
      expect_same_search(bytes, 206);
      if (HasFailure()) return;
      cases += 2;
    }
  }
  EXPECT_GT(cases, 6000u);
}

// Every sequence of up to four tokens ending at the last byte of the first
// buffer, after plain records and before a continuation.
TEST(BulkSearch, EveryShortTokenSequenceAtTheBufferEnd) {
  DataFolder folder;
  const std::vector<std::string> tokens = {"205", "20", "5",  ",",  "Ala", " ",
                                           "\t",  "\"", "\r", "\n", std::string("\0", 1),
                                           "\x1A"};
  const std::string continuations[] = {"6,Bama\r\n205,X\r\n999,Y\r\n", "\r\n207,Z\r\n",
                                       "\"\r\n208,W", "", "\r\n"};
  std::mt19937 rng(4);
  size_t cases = 0;
  std::vector<size_t> pick;
  for (size_t length = 0; length <= 4; ++length) {
    pick.assign(length, 0);
    for (;;) {
      std::string sequence;
      for (size_t i : pick) sequence += tokens[i];
      std::string bytes = plain_filler(kBuffer - sequence.size(), rng);
      bytes += sequence + continuations[cases % 5];
      expect_same_search(bytes, cases % 7 == 0 ? 999.0f : 205.0f);
      if (HasFailure()) return;
      ++cases;
      size_t i = 0;
      while (i < length && ++pick[i] == tokens.size()) pick[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_EQ(cases, 1u + 12 + 144 + 1728 + 20736);
}

// Random files of plain records mixed with every other form.
TEST(BulkSearch, GeneratedFiles) {
  DataFolder folder;
  std::mt19937 rng(0x5CA9);
  const std::string kSoup = std::string("0123456789205,,,   \t\r\r\n\n\"\"abXY.E&H\x1A", 36) +
                            std::string("\0", 1);
  const auto soup = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += kSoup[rng() % kSoup.size()];
    return s;
  };
  for (int i = 0; i < 2500; ++i) {
    std::string bytes;
    const size_t size = 100 + rng() % (i % 5 == 0 ? 3000 : 1200);
    while (bytes.size() < size) {
      switch (rng() % 12) {
        case 0:
          bytes += soup(1 + rng() % 12);
          break;
        case 1:
          bytes += std::to_string(rng() % 1000) + ",\"" + soup(rng() % 20) + "\"" +
                   (rng() % 2 ? "\r\n" : " , ");
          break;
        case 2:
          bytes += "205,Match " + std::to_string(i) + "\r\n";
          break;
        default:
          bytes += plain_filler(7 + rng() % 40, rng);
          break;
      }
    }
    if (rng() % 4 == 0) bytes.resize(bytes.size() - 1 - rng() % 3);  // no last line end
    expect_same_search(bytes, i % 3 == 0 ? 999.0f : 205.0f, i % 50 == 0);
    if (HasFailure()) return;
  }
}

TEST(BulkSearch, FieldsAtAndPastTheTextLimit) {
  DataFolder folder;
  std::mt19937 rng(32767);
  for (size_t length : {32767u, 32768u}) {
    for (const std::string& record :
         {"206," + std::string(length, 'p') + "\r\n", "205," + std::string(length, 'p') + "\r\n",
          std::string(length, '2') + ",A\r\n", "206,\"" + std::string(length - 1, 'q') + "\"\r\n"}) {
      const std::string bytes = plain_filler(500, rng) + record + plain_filler(700, rng);
      expect_same_search(bytes, 205);
      if (HasFailure()) return;
    }
  }
}

TEST(BulkSearch, SmallFiles) {
  DataFolder folder;
  for (const std::string bytes :
       {"", "\x1A", "206,A", "206,A\r\n", "206,A\r\n\r\n", "206,A\r\n\r\n\r\n", "206,A\r\n  ",
        "205,A\r\n206,B", "206,A\r\n205,B\r\n", "206,A\r\n206,"}) {
    expect_same_search(bytes, 205, true);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace lookup
