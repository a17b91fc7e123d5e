// The bulk pass over plain records: the kernels against the plain reference,
// the run-finding and the pass against plain_record() over generated
// buffers, what one pass skips and leaves in the destinations, and the
// wanted code. (The whole search against the field-by-field search is in
// lookup/.)
#include "convert/record_skip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/raised_error_testutil.h"
#include "convert/escaped_testutil.h"
#include "convert/field_scan.h"
#include "convert/record_run.h"

namespace convert {
namespace {

using namespace std::string_view_literals;

const SkipKernel kKernels[] = {SkipKernel::kPlain, SkipKernel::kSse2, SkipKernel::kAvx2};

TEST(SkipKernels, ClassifyAsThePlainOne) {
  std::mt19937 rng(64);
  const std::string alphabet = std::string("0123456789,,\r\r\n\n \t\"x205205", 27) + std::string(1, '\0');
  std::vector<unsigned char> bytes(64 * 9 + 2);
  for (int round = 0; round < 3000; ++round) {
    for (auto& b : bytes)
      b = round % 3 == 0 ? static_cast<unsigned char>(rng()) : alphabet[rng() % alphabet.size()];
    for (uint32_t wanted : {wanted_code_word(205), wanted_code_word(0), 0u}) {
      for (size_t block = 0; block < 9; ++block) {
        const unsigned char* p = bytes.data() + 64 * block;
        const ByteClasses want = classify_block(SkipKernel::kPlain, p, wanted);
        for (SkipKernel kernel : kKernels) {
          if (!kernel_supported(kernel)) continue;
          ASSERT_TRUE(classify_block(kernel, p, wanted) == want) << "kernel " << static_cast<int>(kernel);
        }
      }
    }
  }
}

TEST(SkipKernels, ClassOfEveryByte) {
  unsigned char block[66];
  const uint64_t top = uint64_t{1} << 63;
  for (int code = 0; code < 256; ++code) {
    std::memset(block, 'x', sizeof block);
    block[63] = static_cast<unsigned char>(code);
    const bool digit = code >= '0' && code <= '9';
    for (SkipKernel kernel : kKernels) {
      if (!kernel_supported(kernel)) continue;
      const ByteClasses c = classify_block(kernel, block, wanted_code_word(205));
      const int k = static_cast<int>(kernel);
      EXPECT_EQ(c.line_feed, code == '\n' ? top : 0u) << code << " kernel " << k;
      EXPECT_EQ(c.cr_or_nul, code == '\r' || code == 0 ? top : 0u) << code << " kernel " << k;
      EXPECT_EQ(c.quote_or_nul, code == '"' || code == 0 ? top : 0u) << code << " kernel " << k;
      EXPECT_EQ(c.comma, code == ',' ? top : 0u) << code << " kernel " << k;
      EXPECT_EQ(c.head_digit, digit ? top : 0u) << code << " kernel " << k;
    }
  }
}

TEST(SkipKernels, TheWantedCodeBeginsNoHeadDigitEvenAcrossTheBlockEnd) {
  unsigned char block[66];
  for (size_t at = 0; at <= 63; ++at) {
    std::memset(block, '2', sizeof block);
    std::memcpy(block + at, "205", std::min<size_t>(3, sizeof block - at));
    for (SkipKernel kernel : kKernels) {
      if (!kernel_supported(kernel)) continue;
      const uint64_t digits = classify_block(kernel, block, wanted_code_word(205)).head_digit;
      EXPECT_EQ(digits, ~(uint64_t{1} << at)) << at << " kernel " << static_cast<int>(kernel);
      EXPECT_EQ(classify_block(kernel, block, 0).head_digit, ~uint64_t{0});
    }
  }
}

TEST(WantedCodeWord, OnlyWholeCodesUpTo999) {
  const auto word = [](const char* s) {
    return uint32_t{static_cast<unsigned char>(s[0])} | uint32_t{static_cast<unsigned char>(s[1])} << 8 |
           uint32_t{static_cast<unsigned char>(s[2])} << 16 | uint32_t{','} << 24;
  };
  EXPECT_EQ(wanted_code_word(205), word("205"));
  EXPECT_EQ(wanted_code_word(999), word("999"));
  EXPECT_EQ(wanted_code_word(5), word("005"));
  EXPECT_EQ(wanted_code_word(-0.0f), word("000"));
  for (float none : {205.5f, -1.0f, 1000.0f, NAN, INFINITY})
    EXPECT_EQ(wanted_code_word(none), 0u) << none;
}

TEST(PlainRecord, StatesTheRulesOfTheTwoForms) {
  const uint32_t wanted = wanted_code_word(205);
  const struct {
    std::string bytes;
    PlainRecord verdict;
  } cases[] = {
      {"206,Alabama\r\n207", {13, false}},
      {"206,\"San Juan, PR\"\r\n", {20, false}},
      {"206,\"\"\r\n", {8, false}},
      {"206,\r\n", {6, false}},
      {"206, Lead \r\n", {12, false}},
      {"205,Wanted\r\n", {0, false}},   // the wanted code
      {"20", {0, true}},                // could still be 206
      {"205", {0, false}},
      {"20x,A\r\n", {0, false}},        // the third head digit
      {" 206,A\r\n", {0, false}},
      {"2067,A\r\n", {0, false}},
      {"206,A,B\r\n", {0, false}},      // a comma in an unquoted place
      {"206,A\"B\r\n", {0, false}},     // a quote in an unquoted place
      {"206,\"A\"B\r\n", {0, false}},   // a byte after the closing quote
      {"206,\"A\r\nB\"\r\n", {0, false}},
      {"206,A\nB\r\n", {0, false}},
      {"206,A\rB\r\n", {0, false}},
      {std::string("206,A\0\r\n", 8), {0, false}},
      {std::string("206,\"A\0\"\r\n", 10), {0, false}},
      {"206,\"A, B", {0, true}},
      {"206,\"A\"", {0, true}},
      {"206,A\r", {0, true}},
      {"", {0, true}},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(plain_record(bytes, c.bytes.size(), wanted), c.verdict) << escaped(c.bytes);
  }
  EXPECT_EQ(plain_record(reinterpret_cast<const unsigned char*>("205,A\r\n"), 7, 0),
            (PlainRecord{7, false}));
}

// Records of the forms the pass must tell apart, plain or not; "2\0003" is
// a 2, a NUL and a 3.
constexpr std::string_view kForms[] = {
    "206,Alabama\r\n"sv,  "207,\"San Juan, PR\"\r\n"sv, "205,Wanted\r\n"sv, "208,\"\"\r\n"sv,
    "209, Lead\r\n"sv,    "210,A,B\r\n"sv,              "211,A\nB\r\n"sv,   "212,\"A\r\nB\"\r\n"sv,
    "2\0003,A\r\n"sv,     "213,\"Q\"x\r\n"sv,           "214,xx\"\r\n"sv,   "\r\n"sv,
    "20x,A\r\n"sv,        "2x5,A\r\n"sv,                " 215,A\r\n"sv,     "216,\"a\"\r\n"sv};
static_assert(kForms[8].size() == 7);

std::string form(size_t i) { return std::string(kForms[i]); }

// A plain record of about `length` bytes (6 at least), code 206 to 299.
std::string filler(std::mt19937& rng, size_t length) {
  std::string place(length - 6, 'f');
  if (place.size() >= 2 && rng() % 3 == 0) place.front() = place.back() = '"';
  return std::to_string(206 + rng() % 94) + "," + place + "\r\n";
}

// Plain records filling exactly `n` bytes. REQUIRES: n is 0 or at least 6.
std::string fillers(std::mt19937& rng, size_t n) {
  std::string out;
  while (n - out.size() >= 46) out += filler(rng, 6 + rng() % 34);
  if (n > out.size()) out += filler(rng, n - out.size());
  return out;
}

// The run plain_record() finds from `from` up to `limit`.
RecordRun plain_run(const unsigned char* bytes, size_t from, size_t limit, uint32_t wanted) {
  RecordRun run;
  run.end = from;
  for (;;) {
    const PlainRecord r = plain_record(bytes + run.end, limit - run.end, wanted);
    if (r.length == 0) {
      run.cut = r.more;
      return run;
    }
    ++run.records;
    run.last = run.end;
    run.end += r.length;
  }
}

// Every kernel's run-finding against plain_record(), from every offset in a
// word and with each form starting at every offset in a word, and the
// bytes past the limit anything.
TEST(RunFinding, FindsTheRecordsPlainRecordFinds) {
  std::mt19937 rng(23);
  const std::string junk = std::string("0123456789,\r\n\"x2 ", 17) + std::string(1, '\0');
  std::vector<unsigned char> bytes(64 * 12 + 2);
  for (int round = 0; round < 6; ++round) {
    for (size_t offset = 0; offset < 64; ++offset) {
      for (size_t f = 0; f < std::size(kForms); ++f) {
        for (auto& b : bytes) b = junk[rng() % junk.size()];
        const size_t from = 64 * (rng() % 2) + rng() % 64;
        // The form starts at `offset` of a word after the start's.
        size_t lead = 64 * (from / 64 + 1) + offset - from;
        if (lead < 6) lead += 64;
        std::string data = fillers(rng, lead) + form(f);
        while (data.size() < 600) data += rng() % 4 != 0 ? filler(rng, 6 + rng() % 40) : form(rng() % std::size(kForms));
        const size_t limit = std::min<size_t>(from + data.size(), from + 100 + rng() % 500);
        std::memcpy(bytes.data() + from, data.data(), std::min(data.size(), limit - from));
        const uint32_t wanted = round % 3 == 2 ? 0 : wanted_code_word(205);
        const RecordRun want = plain_run(bytes.data(), from, limit, wanted);
        for (SkipKernel kernel : kKernels) {
          if (!kernel_supported(kernel)) continue;
          SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + " from " +
                       std::to_string(from) + " limit " + std::to_string(limit) + " form " +
                       escaped(form(f)) + " at " + std::to_string(offset));
          WordState state{};
          const RecordRun got = find_run(kernel, bytes.data(), from, limit, wanted, state, false, 0);
          ASSERT_EQ(got.records, want.records);
          ASSERT_EQ(got.end, want.end);
          ASSERT_EQ(got.last, want.last);
          // The bytes after the last record may begin one: the pass judges a
          // quote at the byte after it, and the wanted code's digits with
          // the two bytes after the first, so one at the limit or a head of
          // fewer than three bytes is left to be judged after the refill.
          if (got.cut != want.cut) {
            const bool quote_last = bytes[limit - 1] == '"';
            EXPECT_TRUE(got.cut ? quote_last : limit - got.end < 3);
          }
        }
      }
    }
  }
}

// A channel whose reads are served from `bytes`.
struct MemoryChannel {
  // The read numbered `fail_read` (from 0) fails with 57.
  explicit MemoryChannel(std::string data, int fail_read = -1) : bytes(std::move(data)) {
    channels.set_read_hook([this, fail_read](int, void* buffer, size_t size) {
      if (reads++ == fail_read) return platform::FileResult{-1, base::kDeviceIoError};
      const size_t n = std::min(size, bytes.size() - offset);
      std::memcpy(buffer, bytes.data() + offset, n);
      offset += n;
      return platform::FileResult{static_cast<long>(n), {}};
    });
    channels.open_input("/dev/null", 1);
  }
  files::FileChannel& channel() { return channels.channel(1); }
  std::string bytes;
  size_t offset = 0;
  int reads = 0;
  files::FileChannels channels;
};

TEST(RecordSkip, PassesOverPlainRecordsUpToTheFirstOther) {
  const struct {
    std::string bytes;
    size_t skipped;
    const char* next;  // what the read position is at afterwards
    float code;
    std::string place;
  } cases[] = {
      {"206,A\r\n207,Bee  \r\n205,C\r\n", 2, "205,C", 207, "Bee"},
      {"206,A\r\n207,\"B, C \"\r\n205,D\r\n", 2, "205,D", 207, "B, C "},
      {"206,\"\"\r\n205,D\r\n", 1, "205,D", 206, ""},
      {"206,A\r\n207,\"B\" \r\n", 1, "207,\"B", 206, "A"},
      {"206,A\r\n207,\"B\r\nC\"\r\n", 1, "207,\"B", 206, "A"},
      {"206,A\r\n207,\"B\"C\"\r\n", 1, "207,\"B", 206, "A"},
      {"206,A\r\n207,A \"q\"\r\n205,D\r\n", 1, "207,A", 206, "A"},
      {"206,A\r\n207,B\rx\r\n", 1, "207,B\r", 206, "A"},
      {"206,A\r\n207,B\nx\r\n", 1, "207,B\n", 206, "A"},
      {std::string("206,A\r\n207,B\0\r\n", 15), 1, "207,B", 206, "A"},
      {"206,A\r\n 207,B\r\n", 1, " 207", 206, "A"},
      {"206,A\r\n207,B\r\n", 2, "", 207, "B"},
      // Leading blanks of an unquoted place are passed over as the reads
      // pass over them.
      {"206, Lead\r\n205,C\r\n", 1, "205,C", 206, "Lead"},
      {"206,\t Tab \r\n205,C\r\n", 1, "205,C", 206, "Tab"},
      {"206,  \r\n205,C\r\n", 1, "205,C", 206, ""},
      {"206,A\r\n207, \"B\"\r\n", 1, "207, ", 206, "A"},
      // Records longer than a block: the last one starts, and the one before
      // ends, more than a block before the stop.
      {"206," + std::string(150, 'a') + "\r\n207," + std::string(150, 'b') + "\r\n205,C\r\n", 2,
       "205,C", 207, std::string(150, 'b')},
      {"206,A\r\n207," + std::string(300, 'q') + "\r\n205,C\r\n", 2, "205,C", 207,
       std::string(300, 'q')},
      {"206,\"" + std::string(200, 'q') + "\"\r\n205,C\r\n", 1, "205,C", 206, std::string(200, 'q')},
      // Cut by the end of the data: carried across the refill that meets the
      // end, and its code taken before it, as the field reads would.
      {"206,A\r\n207,B", 1, "207,B", 207, "A"},
      {"206,A\r\n\x1A" "207,B\r\n", 1, "", 206, "A"},
      {"205,A\r\n206,B\r\n", 0, "205,A", -1, "unchanged"},
  };
  for (const auto& c : cases) {
    for (SkipKernel kernel : kKernels) {
      if (!kernel_supported(kernel)) continue;
      MemoryChannel m(c.bytes);
      ASSERT_FALSE(m.channel().at_end());
      RecordSkip skip(205, kernel);
      float code = -1;
      std::string place = "unchanged";
      EXPECT_EQ(skip.skip(m.channel(), code, place), c.skipped) << c.bytes;
      const auto* p = reinterpret_cast<const char*>(m.channel().window().begin());
      EXPECT_EQ(std::string(p, std::strlen(c.next)), c.next) << c.bytes;
      EXPECT_EQ(code, c.code) << c.bytes;
      EXPECT_EQ(place, c.place) << c.bytes;
    }
  }
}

// The search's loop over generated files, run with each kernel: every step
// (records passed over, where the read position is, what the destinations
// hold) is the one the plain kernel takes.
TEST(RecordSkip, EveryKernelTakesThePlainKernelsSteps) {
  std::mt19937 rng(2026);
  // The forms of kForms up to 20x,A, the NUL one whole.
  const std::span<const std::string_view> forms(kForms, 13);
  const auto steps = [](const std::string& bytes, float wanted, SkipKernel kernel) {
    MemoryChannel m(bytes);
    RecordSkip skip(wanted, kernel);
    float code = -1;
    std::string place = "none";
    std::vector<std::string> seen;
    const int error = base::raised_error([&] {
      while (!m.channel().at_end()) {
        const size_t n = skip.skip(m.channel(), code, place);
        seen.push_back(std::to_string(n) + " " + std::to_string(m.offset) + " " +
                       std::to_string(m.channel().position()) + " " + std::to_string(code) +
                       " " + place);
        if (n != 0) continue;
        read_field(m.channel(), ItemKind::kSingle, code);
        read_field(m.channel(), ItemKind::kText, place);
      }
    });
    seen.push_back("error " + std::to_string(error));
    return seen;
  };
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    const size_t size = 200 + rng() % 2000;
    while (bytes.size() < size) {
      bytes += rng() % 8 != 0 ? forms[rng() % 2] : forms[rng() % std::size(forms)];
      if (rng() % 16 == 0) bytes += std::to_string(100 + rng() % 900) + "," + std::string(rng() % 90, 'z') + "\r\n";
    }
    const float wanted = round % 3 == 0 ? 999.0f : 205.0f;
    const auto want = steps(bytes, wanted, SkipKernel::kPlain);
    for (SkipKernel kernel : kKernels) {
      if (!kernel_supported(kernel) || kernel == SkipKernel::kPlain) continue;
      ASSERT_EQ(steps(bytes, wanted, kernel), want) << "kernel " << static_cast<int>(kernel);
    }
  }
}

// What one pass from the start of `data` does by plain_record(), read in
// 512-byte reads: the records passed over, the data's offset where it
// stops, and what it leaves in the destinations. A record cut by a read's
// edge after 1 to 64 bytes that may begin a plain record is carried across
// the next read (its code taken first when its comma is in), and judged
// whole with it.
struct Pass {
  size_t records = 0;
  size_t next = 0;
  float code = -1;
  std::string place = "unchanged";
};

Pass plain_pass(const std::string& data, uint32_t wanted) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const auto code_at = [&](size_t at) {
    return static_cast<float>(std::stoi(data.substr(at, 3)));
  };
  Pass pass;
  size_t end = std::min<size_t>(512, data.size());
  bool ended = false;
  for (;;) {
    const PlainRecord r = plain_record(bytes + pass.next, end - pass.next, wanted);
    if (r.length != 0) {
      ++pass.records;
      pass.code = code_at(pass.next);
      // The record's place, as the field reads cut it.
      const std::string place = data.substr(pass.next + 4, r.length - 6);
      const TextCut cut = cut_text(place, 0);
      pass.place = place.substr(cut.start, cut.length);
      pass.next += r.length;
      continue;
    }
    const size_t n = end - pass.next;
    if (!r.more || n == 0 || n > 64 || ended) return pass;
    if (n >= 4) pass.code = code_at(pass.next);
    const size_t got = std::min<size_t>(512, data.size() - end);
    ended = got == 0;
    end += got;
  }
}

// One pass with every kernel against plain_pass(), with each form cut by
// the first read's edge after every count of bytes from 1 to 70: every
// carry state (none, a head of fewer than three bytes, the code, the comma,
// the place) at the end of a whole block.
TEST(RecordSkip, CarriesAsPlainRecordSays) {
  std::mt19937 rng(1223);
  for (size_t n = 1; n <= 70; ++n) {
    for (size_t f = 0; f < std::size(kForms); ++f) {
      for (uint32_t wanted : {wanted_code_word(205), 0u}) {
        std::string data = fillers(rng, 512 - n) + form(f);
        while (data.size() < 1400) data += filler(rng, 6 + rng() % 40);
        data += form(rng() % std::size(kForms));
        const Pass want = plain_pass(data, wanted);
        for (SkipKernel kernel : kKernels) {
          if (!kernel_supported(kernel)) continue;
          SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + " " +
                       std::to_string(n) + " bytes of " + escaped(form(f)) + " wanted " +
                       std::to_string(wanted));
          MemoryChannel m(data);
          ASSERT_FALSE(m.channel().at_end());
          RecordSkip skip(wanted == 0 ? 999.5f : 205.0f, kernel);
          float code = -1;
          std::string place = "unchanged";
          ASSERT_EQ(skip.skip(m.channel(), code, place), want.records);
          const files::ReadWindow window = m.channel().window();
          const size_t left = static_cast<size_t>(window.end() - window.begin());
          // Where the pass stopped in the data: the bytes it has read less
          // those it left.
          ASSERT_EQ(m.offset - left, want.next);
          EXPECT_EQ(place, want.place);
          // A head that ends in a quote is judged after the refill (see
          // RunFinding), which takes the code of the record it then leaves
          // to the field reads, as their reading would.
          if (code != want.code) {
            EXPECT_EQ(code, std::stof(data.substr(want.next, 3)));
          }
        }
      }
    }
  }
}

// The last record passed over before a carry whose read fails, starting
// before, at and after the bytes the refill moves (the last 64 of the first
// read): its place is what is left, with the carried record's code.
TEST(RecordSkip, TheLastPlaceOutlivesTheCarrysFailedRead) {
  for (size_t start = 420; start <= 470; ++start) {
    std::string bytes;
    while (bytes.size() + 40 < start) bytes += "206,Filler\r\n";
    bytes += "206," + std::string(start - bytes.size() - 6, 'f') + "\r\n";
    ASSERT_EQ(bytes.size(), start);
    // The last record passed over ends where the carried one starts, 22
    // bytes before the first read's end.
    const std::string place = std::to_string(start) + std::string(490 - start - 9, 'p');
    bytes += "207," + place + "\r\n";
    ASSERT_EQ(bytes.size(), 490u);
    bytes += "208," + std::string(100, 'c') + "\r\n";
    for (SkipKernel kernel : kKernels) {
      if (!kernel_supported(kernel)) continue;
      MemoryChannel m(bytes, 1);
      ASSERT_FALSE(m.channel().at_end());
      RecordSkip skip(205, kernel);
      float code = -1;
      std::string got = "unchanged";
      EXPECT_EQ(base::raised_error([&] { skip.skip(m.channel(), code, got); }),
                base::kDeviceIoError);
      EXPECT_EQ(code, 208) << start;
      EXPECT_EQ(got, place) << start << " kernel " << static_cast<int>(kernel);
    }
  }
}

TEST(RecordSkip, CarriesAPlainRecordAcrossTheRefill) {
  std::string bytes;
  for (int i = 0; i < 41; ++i) bytes += "206,Filler\r\n";
  bytes += "207,abcdefghijklm\r\n";  // its line feed is byte 510
  ASSERT_EQ(bytes.size(), 511u);
  bytes += "208,Carried\r\n209,After\r\n205,Wanted\r\n";
  MemoryChannel m(bytes);
  ASSERT_FALSE(m.channel().at_end());
  RecordSkip skip(205);
  float code = -1;
  std::string place;
  // 41 fillers, the record ending at 511, then 208 across the edge and 209.
  EXPECT_EQ(skip.skip(m.channel(), code, place), 41u + 1 + 2);
  EXPECT_EQ(m.offset, bytes.size());  // the second read was made
  EXPECT_EQ(code, 209);
  EXPECT_EQ(place, "After");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.channel().window().begin()), 6), "205,Wa");
}

}  // namespace
}  // namespace convert
