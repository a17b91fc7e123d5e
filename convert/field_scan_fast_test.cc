// The fast forms of read_field() against the general path, which is the
// reference: the same values, texts, error numbers and channel states after
// every field, on generated data files whose records straddle the 512-byte
// buffer edge.
#include "base/raised_error_testutil.h"
#include "convert/field_scan_fast.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "convert/escaped_testutil.h"
#include "convert/field_scan.h"
#include "convert/text_to_number.h"
#include "platform/scratch_folder_testutil.h"

namespace convert {
namespace {

using files::FileChannel;
using base::RaisedError;
using base::TextValue;

constexpr int kNoError = base::kNoErrorRaised;
constexpr size_t kBuffer = FileChannel::kBufferSize;

// The reference conversion of a numeric field: the bits of the single, or
// the error number raised.
struct Reference {
  int error;
  uint32_t bits;
};

Reference reference_single(std::string_view field) {
  try {
    return {kNoError,
            std::bit_cast<uint32_t>(to_single(text_to_number(field, 0, NumericKind::kSingle).value))};
  } catch (const RaisedError& e) {
    return {e.number, 0};
  }
}

bool all_plain_digits(std::string_view field) {
  return !field.empty() && field.size() <= fast_path::kMaxPlainDigits &&
         std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks plain_digits() on `field` against the number reading.
void check_plain_digits(const std::string& field) {
  float value = -1;
  const bool plain = fast_path::plain_digits(field, value);
  ASSERT_EQ(plain, all_plain_digits(field)) << '"' << field << '"';
  if (!plain) return;
  const Reference want = reference_single(field);
  ASSERT_EQ(want.error, kNoError) << field;
  ASSERT_EQ(std::bit_cast<uint32_t>(value), want.bits) << field;
}

TEST(PlainDigits, EveryFieldOfUpToFiveDigits) {
  std::string field;
  for (size_t length = 1; length <= 5; ++length) {
    size_t count = 1;
    for (size_t i = 0; i < length; ++i) count *= 10;
    for (size_t n = 0; n < count; ++n) {
      field = std::to_string(n);
      field.insert(0, length - field.size(), '0');  // leading zeros too
      check_plain_digits(field);
    }
  }
}

TEST(PlainDigits, LongerFieldsAndTheRoundingOfSingles) {
  std::mt19937 rng(20240611);
  std::vector<std::string> fields;
  // Beyond 2^24 not every integer is a single: ties to even at every step.
  for (uint32_t base : {16777216u, 33554432u, 67108864u, 134217728u, 268435456u, 536870912u,
                        999999000u})
    for (uint32_t k = 0; k < 1000; ++k) fields.push_back(std::to_string(base - 500 + k));
  for (int i = 0; i < 100000; ++i) {
    const size_t length = 6 + rng() % 4;
    std::string f;
    for (size_t k = 0; k < length; ++k) f.push_back(static_cast<char>('0' + rng() % 10));
    if (rng() % 8 == 0) f[0] = '0';
    fields.push_back(f);
  }
  for (const std::string& f : fields) {
    check_plain_digits(f);
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(PlainDigits, OtherShapesAreLeftToTheNumberReading) {
  // Each of these breaks one condition; generated neighbours follow.
  std::vector<std::string> fields = {"",     "1234567890", "0000000000", "-5",  "+5",  "5.",
                                     ".5",   "5E2",        "5D2",        "5%",  "5!",  "5#",
                                     "5&",   "&H5",        "&O5",        "&5",  " 5",  "5 ",
                                     "5\t",  "\t5",        "5\n",        "5,",  "5a",  "a5",
                                     "0x5",  std::string("5\0", 2),      "\xB5"};
  std::mt19937 rng(7);
  const std::string alphabet = "0123456789 .E&H%,-+\t\na";
  for (int i = 0; i < 20000; ++i) {
    std::string f;
    const size_t length = rng() % 12;
    for (size_t k = 0; k < length; ++k) f.push_back(alphabet[rng() % alphabet.size()]);
    fields.push_back(f);
  }
  for (const std::string& f : fields) {
    check_plain_digits(f);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// ---------------------------------------------------------------- channels

// What one field read leaves behind.
struct State {
  int error;
  uint32_t number_bits;
  TextValue text;
  ptrdiff_t position;
  size_t buffered;
  bool ended;
  bool operator==(const State&) const = default;
};


void PrintTo(const State& s, std::ostream* os) {
  *os << "{error " << s.error << ", bits " << s.number_bits << ", text \"" << escaped(s.text)
      << "\", position " << s.position << ", buffered " << s.buffered << ", ended " << s.ended
      << "}";
}

// A reader of one channel by one way of reading: the destinations persist
// from field to field, as the search's own variables do.
class Reader {
 public:
  enum class Way { kReadField, kGeneral, kFastThenGeneral };

  Reader(const std::string& path, Way way) : way_(way) { channels_.open_input(path, 1); }

  bool at_end() { return channels_.at_end(1); }

  State read_number(ItemKind kind) {
    FileChannel& c = channels_.channel(1);
    const int error = base::raised_error([&] {
      switch (way_) {
        case Way::kReadField:
          read_field(c, kind, number_);
          break;
        case Way::kGeneral:
          read_field_general(c, kind, number_);
          break;
        case Way::kFastThenGeneral:
          if (kind == ItemKind::kSingle && fast_path::read_number(c, number_))
            ++fast_;
          else
            read_field_general(c, kind, number_);
          break;
      }
    });
    return state(error);
  }

  State read_text() {
    FileChannel& c = channels_.channel(1);
    const int error = base::raised_error([&] {
      switch (way_) {
        case Way::kReadField:
          read_field(c, ItemKind::kText, text_);
          break;
        case Way::kGeneral:
          read_field_general(c, ItemKind::kText, text_);
          break;
        case Way::kFastThenGeneral:
          if (fast_path::read_text(c, text_))
            ++fast_;
          else
            read_field_general(c, ItemKind::kText, text_);
          break;
      }
    });
    return state(error);
  }

  // Fields that the fast forms took (kFastThenGeneral only).
  size_t fast() const { return fast_; }

 private:
  State state(int error) {
    const FileChannel& c = channels_.channel(1);
    return {error, std::bit_cast<uint32_t>(number_), text_, c.position(), c.buffered(),
            c.ended()};
  }

  Way way_;
  files::FileChannels channels_;
  float number_ = -1;
  TextValue text_ = "unchanged";
  size_t fast_ = 0;
};

struct Totals {
  size_t fields = 0;
  size_t fast = 0;
};

// Reads `bytes` record by record, as the search does, in the three ways,
// and checks that they agree after every field. Stops at the first
// disagreement.
void compare_ways(const platform::ScratchFolder& scratch, const std::string& bytes, std::mt19937& rng,
                  Totals& totals) {
  const std::string path = scratch.write("AC.DAT", bytes);
  Reader fast(path, Reader::Way::kReadField);
  Reader general(path, Reader::Way::kGeneral);
  Reader counted(path, Reader::Way::kFastThenGeneral);
  // Mostly singles, the file's own kind; now and then another numeric kind,
  // which the fast form leaves alone.
  const ItemKind kinds[] = {ItemKind::kInteger16, ItemKind::kDouble, ItemKind::kInteger32,
                            ItemKind::kCurrency};
  for (size_t field = 0; field < 4000; field += 2) {
    const bool end = general.at_end();
    ASSERT_EQ(fast.at_end(), end) << "field " << field << " of \"" << escaped(bytes) << '"';
    ASSERT_EQ(counted.at_end(), end);
    if (end) break;
    const ItemKind kind = rng() % 10 == 0 ? kinds[rng() % 4] : ItemKind::kSingle;
    const State want_number = general.read_number(kind);
    ASSERT_EQ(fast.read_number(kind), want_number)
        << "numeric field " << field << " of \"" << escaped(bytes) << '"';
    ASSERT_EQ(counted.read_number(kind), want_number) << "numeric field " << field;
    const State want_text = general.read_text();
    ASSERT_EQ(fast.read_text(), want_text)
        << "text field " << field + 1 << " of \"" << escaped(bytes) << '"';
    ASSERT_EQ(counted.read_text(), want_text) << "text field " << field + 1;
    totals.fields += 2;
  }
  totals.fast += counted.fast();
}

constexpr std::string_view kNul("\0", 1);

// Random pieces of data files, built from bytes that touch every rule.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  std::mt19937& rng() { return rng_; }

  // Bytes from an alphabet weighted toward digits and separators.
  std::string soup(size_t length) {
    static const std::string kAlphabet =
        std::string("000123456789,,,   \t\r\r\n\n\"\"abXY.E&H%!#-+DO", 41) + std::string("\0", 1);
    std::string out;
    for (size_t i = 0; i < length; ++i) out.push_back(kAlphabet[rng_() % kAlphabet.size()]);
    return out;
  }

  std::string digits(size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) out.push_back(static_cast<char>('0' + rng_() % 10));
    return out;
  }

  std::string pick(std::initializer_list<std::string_view> choices) {
    return std::string(*(choices.begin() + rng_() % choices.size()));
  }

  std::string code() {
    std::string out(rng_() % 4 == 0 ? rng_() % 3 : 0, ' ');
    switch (rng_() % 6) {
      case 0: out += soup(rng_() % 7); break;
      case 1: out += digits(8 + rng_() % 4); break;  // around the digit limit
      default: out += digits(1 + rng_() % 4); break;
    }
    return out + pick({",", ",", ",", " ", " ,", "  ,", "\r\n", "\r", " \r\n", "\n", "\t", "",
                       ".5,", "E2,", "%,"});
  }

  std::string place() {
    std::string out(rng_() % 4 == 0 ? rng_() % 3 : 0, ' ');
    static const char kWord[] = "abcdefghijklmnopqrstuvwxyzABC ";
    switch (rng_() % 6) {
      case 0:
        out += soup(rng_() % 12);
        break;
      case 1: {
        out += '"';
        for (size_t n = rng_() % 20; n > 0; --n)
          out += rng_() % 5 == 0 ? pick({",", "\r\n", "\t", " ", kNul})
                                 : std::string(1, kWord[rng_() % 30]);
        if (rng_() % 8 == 0) out += std::string("\0", 1);
        out += rng_() % 10 == 0 ? "" : "\"";
        out += pick({"", "", " ", "  ", "x"});
        break;
      }
      default:
        if (rng_() % 8 == 0) out += pick({"\t", "\n", "\"", "\n\""});
        for (size_t n = rng_() % 24; n > 0; --n) out += kWord[rng_() % 30];
        if (rng_() % 4 == 0) out += std::string(1 + rng_() % 3, ' ');
        if (rng_() % 10 == 0) out += pick({"\t", "\n", "\n\r", kNul});
        break;
    }
    return out + pick({"\r\n", "\r\n", "\r\n", "\r", ",", "\n", "\n\r", " \r\n", ""});
  }

  // Ordinary records up to about `length` bytes.
  std::string plain_records(size_t length) {
    std::string out;
    while (out.size() < length) out += digits(3) + "," + pick({"Alabama", "New York", "Maine"}) + "\r\n";
    return out;
  }

 private:
  std::mt19937 rng_;
};

TEST(FastFields, AgreeWithTheGeneralPathOnGeneratedFiles) {
  platform::ScratchFolder scratch;  // one AC.DAT, rewritten for each case
  Generator gen(0xD1A1u);
  Totals totals;
  for (int i = 0; i < 3000; ++i) {
    // Ordinary records to somewhere near the first buffer edge, then pieces
    // that cross it (and sometimes the next one).
    std::string bytes = gen.plain_records(400 + gen.rng()() % 120);
    const size_t stop = kBuffer + 8 + gen.rng()() % (i % 4 == 0 ? 700 : 120);
    while (bytes.size() < stop) {
      const unsigned r = gen.rng()() % 10;
      if (r < 7)
        bytes += gen.code() + gen.place();
      else if (r < 9)
        bytes += gen.soup(1 + gen.rng()() % 24);
      else
        bytes += gen.plain_records(40);
    }
    if (gen.rng()() % 8 == 0) bytes.insert(gen.rng()() % bytes.size(), 1, '\x1A');
    if (gen.rng()() % 4 == 0) bytes.resize(bytes.size() - gen.rng()() % 4);
    compare_ways(scratch, bytes, gen.rng(), totals);
    if (HasFatalFailure()) return;
  }
  // The generated files exercise both paths, not just the general one.
  EXPECT_GT(totals.fast, totals.fields / 3);
  EXPECT_LT(totals.fast, totals.fields * 9 / 10);
}

// Each record shape placed at every offset around the buffer edge, so that
// each of its bytes is in turn the last of the buffer.
TEST(FastFields, AgreeWithTheGeneralPathAtEveryBufferOffset) {
  const std::vector<std::string> shapes = {
      "205,Alabama\r\n",         "205 Alabama\r\n",           "205 , Alabama  \r\n",
      "205,\"Ala, bama\"\r\n",   "205,\"Ala\r\nbama\"  ,x\r\n", "0000205,A\r",
      "123456789,Nine\r\n",      "1234567890,Ten\r\n",        "16777217,Big\r\n",
      "205,\r\n",                ",X\r\n",                     "205,A\tB \t \r\n",
      "205,\tA\r\n",             "205,A\nB\r\n",               "205,\"A\"\r\r\n",
      "2.5,A,",                  "205\n,A\r\n",                "  205  ,  \"A\" \r\n"};
  platform::ScratchFolder scratch;  // one AC.DAT, rewritten for each case
  std::mt19937 rng(5);
  Totals totals;
  for (const std::string& shape : shapes) {
    for (size_t offset = kBuffer - shape.size() - 2; offset <= kBuffer + 1; ++offset) {
      // Filler of plain records, then a place of the length that brings the
      // shape's start to `offset`.
      std::string bytes = "1," + std::string(offset - 4 - 200, 'f') + "\r\n";
      bytes += "100," + std::string(200 - 6, 'g') + "\r\n";
      ASSERT_EQ(bytes.size(), offset);
      bytes += shape + shape + "999,End\r\n";
      compare_ways(scratch, bytes, rng, totals);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(totals.fast, totals.fields / 2);
}

// A number that ends exactly where the data ends, after a short last read:
// the buffer's next byte is left from the read before and may be any
// separator, which is no data and must not end the number.
TEST(FastFields, ANumberEndingAtTheEndOfTheData) {
  platform::ScratchFolder scratch;
  std::mt19937 rng(118);
  Totals totals;
  for (const std::string_view after : {",", "\r\n", " ,", ",\r\n"}) {
    for (const std::string last : {"205", "206,A\r\n205", "206,A\r\n  205"}) {
      SCOPED_TRACE(escaped(last) + " then " + escaped(after));
      // The first read's byte at the last read's end is the separator.
      std::string first = std::string(last.size(), '1') + std::string(after);
      first += ',';
      first.append(kBuffer - first.size() - 2, 'f').append("\r\n");
      ASSERT_EQ(first.size(), kBuffer);
      compare_ways(scratch, first + last, rng, totals);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace convert
