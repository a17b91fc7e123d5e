// Field scanning by the general rules: text items and their terminators,
// numeric items through the number reading, AC.DAT read record by record (also
// across the 512-byte buffer edge), fields at the length limit, and the errors
// of a read: wrong destination, closed channel, reading at the end.
#include "base/raised_error_testutil.h"
#include "convert/field_scan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "platform/scratch_folder_testutil.h"

namespace convert {
namespace {

using base::RaisedError;
using base::TextValue;

// AC.DAT with the given bytes in a fresh temporary folder, open as channel 1.
class DataFile {
 public:
  // Writes the bytes and opens them in one step, so a test body starts with channel 1 at the first
  // byte. The channel is fixed: rest() and the read_field() calls on a DataFile all use channel 1.
  explicit DataFile(const std::string& bytes) {
    channels_.open_input(folder_.write("AC.DAT", bytes), 1);
  }
  // This body runs before the members are destroyed, so the file is closed while its folder is
  // still there.
  ~DataFile() { channels_.close_all(); }
  files::FileChannels& channels() { return channels_; }
  // Everything not yet read.
  std::string rest() {
    std::string out;
    // The byte is compared with kEnd while still an int and only then narrowed to char. The loop
    // consumes what it returns, so call rest() after the reads under test. A 1Ah counts as the end
    // here: in ctrl_z_ends_field the bytes after it do not show up in the rest.
    for (int b; (b = channels_.next_byte(1)) != files::FileChannel::kEnd;)
      out.push_back(static_cast<char>(b));
    return out;
  }

 private:
  // Declared before channels_ because members are destroyed in reverse order: the channels go
  // first, then the folder that holds their file.
  platform::ScratchFolder folder_;
  files::FileChannels channels_;
};

using base::raised_error;

// ---------------------------------------------------------------- typed line

struct TypedCase {
  const char* label;
  std::string line;
  std::string field;
  int terminator;  // as scan_field() hands it back
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.label; }

class TypedText : public testing::TestWithParam<TypedCase> {};

// Runs each line through both scan_field(), which hands back a copy of the field, and cut_text(),
// which gives only a start and a length. A change to the rules of one that is not made in the
// other fails here.
TEST_P(TypedText, FieldAndTerminator) {
  const TypedCase& c = GetParam();
  const ScannedField f = scan_field(c.line, 0, ItemKind::kText);
  EXPECT_EQ(f.text, c.field);
  EXPECT_EQ(f.terminator, c.terminator);
  // The table has no column for the next position. It follows from the row only when the line ran
  // out; for other terminators the one check here is that both scanners agree, and
  // PositionsMovePastTheTerminator pins actual numbers.
  if (c.terminator == kEndOfLine) {
    EXPECT_EQ(f.next, c.line.size());
  }
  // cut_text() finds the same field in place.
  const TextCut cut = cut_text(c.line, 0);
  EXPECT_EQ(c.line.substr(cut.start, cut.length), c.field);
  EXPECT_EQ(cut.next, f.next);
}

// Spaces and tabs are treated differently at the two ends: both are skipped in front, but only
// spaces are dropped behind, so "205\t" keeps its tab. After a closing quote both are skipped
// again. A quote opens a quoted field only as the first byte after the blanks; in 2"05 it is
// ordinary text. In after_quote the x that follows the quote becomes the terminator and is handed
// back in upper case, 'X'.
INSTANTIATE_TEST_SUITE_P(
    Convert, TypedText,
    testing::Values(TypedCase{"plain", "205", "205", kEndOfLine},
                    TypedCase{"spaces_around", "  205  ", "205", kEndOfLine},
                    TypedCase{"leading_tab", "\t205", "205", kEndOfLine},
                    TypedCase{"inner_space", "2 5", "2 5", kEndOfLine},
                    TypedCase{"quoted", "\"205\"", "205", kEndOfLine},
                    TypedCase{"unclosed_quote", "\"205", "205", kEndOfLine},
                    TypedCase{"quoted_comma", "\"2,5\"", "2,5", kEndOfLine},
                    TypedCase{"after_quote", "\"205\" x", "205", 'X'},
                    TypedCase{"comma", "1,5", "1", ','},
                    TypedCase{"empty", "", "", kEndOfLine},
                    TypedCase{"blanks_only", " \t ", "", kEndOfLine},
                    TypedCase{"trailing_tab_stays", "205\t", "205\t", kEndOfLine},
                    TypedCase{"blanks_after_quote", "\"205\" \t", "205", kEndOfLine},
                    TypedCase{"cr_not_skipped", "\r205", "\r205", kEndOfLine},
                    TypedCase{"quote_inside", "2\"05", "2\"05", kEndOfLine}));

TEST(ScanField, PositionsMovePastTheTerminator) {
  // Offsets: 205 at 0 to 2, its comma at 4, the quoted text from 6 to 10, the next comma at 12 and
  // x at 13. Each next is therefore one past a comma, 5 and then 13, and the comma at 8 inside the
  // quotes ends nothing.
  const std::string line = "205 , \"a,b\" ,x";
  ScannedField f = scan_field(line, 0, ItemKind::kText);
  EXPECT_EQ(f.text, "205");
  EXPECT_EQ(f.terminator, ',');
  EXPECT_EQ(f.next, 5u);
  f = scan_field(line, f.next, ItemKind::kText);
  EXPECT_EQ(f.text, "a,b");
  EXPECT_EQ(f.terminator, ',');
  EXPECT_EQ(f.next, 13u);
  f = scan_field(line, f.next, ItemKind::kText);
  EXPECT_EQ(f.text, "x");
  EXPECT_EQ(f.terminator, kEndOfLine);
  f = scan_field(line, f.next, ItemKind::kText);  // at the end: an empty field
  EXPECT_EQ(f.text, "");
  EXPECT_EQ(f.terminator, kEndOfLine);
}

TEST(ScanField, NumericItemsUseTheNumberReading) {
  struct Case {
    std::string line;
    double value;
    int terminator;
    size_t next;
  };
  // The byte that stops the number is consumed as its terminator: in 12abc the digits are at 0 and
  // 1, the a at 2 is handed back as 'A', and next is 3. The text member stays empty for a numeric
  // kind.
  for (const Case& c : {Case{"205", 205, kEndOfLine, 3}, Case{"12abc", 12, 'A', 3},
                        Case{"1,5", 1, ',', 2}}) {
    const ScannedField f = scan_field(c.line, 0, ItemKind::kSingle);
    EXPECT_EQ(f.number, c.value) << c.line;
    EXPECT_EQ(f.terminator, c.terminator) << c.line;
    EXPECT_EQ(f.next, c.next) << c.line;
    EXPECT_TRUE(f.text.empty());
  }
}

// ---------------------------------------------------------------- file fields

constexpr int kNoError = base::kNoErrorRaised;

// One file whose first field is read as a single and whose second is read as text. The number must
// succeed in all rows; `error` belongs to the text read alone.
struct FileCase {
  const char* label;
  std::string bytes;
  float code;
  std::string place;  // when `error` is kNoError
  std::string rest;   // left for the next read
  int error;          // raised by the text read
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.label; }

class FileFields : public testing::TestWithParam<FileCase> {};

TEST_P(FileFields, NumericThenText) {
  const FileCase& c = GetParam();
  DataFile file(c.bytes);
  // Neither starting value is an expected result in the table, so a read that stores nothing is
  // noticed, and so is a failing text read that touches its destination.
  float code = -1;
  TextValue place = "unchanged";
  // Left outside raised_error() because no row expects the number to fail; an error here would end
  // the test as an uncaught exception.
  read_field(file.channels(), 1, ItemKind::kSingle, code);
  EXPECT_EQ(code, c.code);
  const int error = raised_error([&] { read_field(file.channels(), 1, ItemKind::kText, place); });
  EXPECT_EQ(error, c.error);
  if (c.error == kNoError) {
    EXPECT_EQ(place, c.place);
    // Shows how far the text read went. It can catch both a terminator left behind and a byte too
    // many taken from the next record, which comparing the place alone would miss.
    EXPECT_EQ(file.rest(), c.rest);
  } else {
    EXPECT_EQ(place, "unchanged");
  }
}

// Appended to many rows as a following record, so that reading past the end of the first one shows
// up as damage to the expected rest.
const std::string kNext = "999,Next\r\n";

// A space ends a number and takes a comma or CR LF after it along, so "205 ,A" gives A; in "1 2,X"
// the 2 is already the place. A tab does not end it: "205\tAlabama,X" is one numeric field up to
// the comma. Bytes after a closing quote stay for the next read (zz), but with a tab before the
// quote they go with the field (def). Rows with a NUL pass a length, since the literal would
// otherwise stop there; split literals keep \0 and \x1A from absorbing the characters that follow.
INSTANTIATE_TEST_SUITE_P(
    Convert, FileFields,
    testing::Values(
        FileCase{"comma_crlf", "205,Alabama\r\n" + kNext, 205, "Alabama", kNext, kNoError},
        FileCase{"spaces_around", "205  , Alabama \r\n" + kNext, 205, "Alabama", kNext, kNoError},
        FileCase{"space_ends_number", "205 Alabama\r\n" + kNext, 205, "Alabama", kNext, kNoError},
        FileCase{"tab_does_not", "205\tAlabama,X\r\n" + kNext, 205, "X", kNext, kNoError},
        FileCase{"space_then_text", "1 2,X\r\n" + kNext, 1, "2", "X\r\n" + kNext, kNoError},
        FileCase{"empty_number", ",X\r\n" + kNext, 0, "X", kNext, kNoError},
        FileCase{"quoted_line_end", "205,\"a,b\r\nc\"zz,Y\r\n", 205, "a,b\r\nc", "zz,Y\r\n",
                 kNoError},
        FileCase{"tab_then_quote", "205,\t\"abc\"def\r\n" + kNext, 205, "abc", kNext, kNoError},
        FileCase{"lf_dropped", "205,Ala\nbama\r\n" + kNext, 205, "Alabama", kNext, kNoError},
        FileCase{"lf_cr_dropped", "205,Ala\n\rbama\r\n" + kNext, 205, "Alabama", kNext,
                 kNoError},
        FileCase{"nul_dropped", std::string("2\0" "05,A\0B\r\n", 10) + kNext, 205, "AB", kNext,
                 kNoError},
        FileCase{"lone_cr", "205,Alabama\r206,X", 205, "Alabama", "206,X", kNoError},
        FileCase{"end_of_data", "205,Alabama", 205, "Alabama", "", kNoError},
        FileCase{"only_spaces_left", "205,  ", 205, "", "", base::kInputPastEndOfFile},
        // More of the same rules, at their corners.
        FileCase{"lf_runs_and_cr", "205,A\n\n\rB\n\r\nC\r\n" + kNext, 205, "ABC", kNext,
                 kNoError},
        FileCase{"lf_at_the_end", "205,A\n", 205, "A", "", kNoError},
        FileCase{"lf_cr_at_the_end", "205,A\n\r", 205, "A", "", kNoError},
        FileCase{"quote_then_spaces_comma", "205,\"A\"  ,B", 205, "A", "B", kNoError},
        FileCase{"quote_then_cr_lf", "205,\"A\" \r\nB", 205, "A", "B", kNoError},
        FileCase{"quote_then_lone_cr", "205,\"A\"\rB", 205, "A", "B", kNoError},
        FileCase{"quote_at_the_end", "205,\"A\"", 205, "A", "", kNoError},
        FileCase{"unclosed_quote", "205,\"A,B\r\n", 205, "A,B\r\n", "", kNoError},
        FileCase{"quoted_nul_dropped", std::string("205,\"A\0B\"\r\n", 11), 205, "AB", "",
                 kNoError},
        FileCase{"quoted_inner_spaces", "205,\" Alabama \"\r\n", 205, " Alabama ", "", kNoError},
        FileCase{"space_then_comma", "205 ,A\r\n", 205, "A", "", kNoError},
        FileCase{"space_then_cr_lf", "205 \r\nA\r\n", 205, "A", "", kNoError},
        FileCase{"space_then_end", "205 ", 205, "", "", base::kInputPastEndOfFile},
        FileCase{"cr_then_end", "205,A\r", 205, "A", "", kNoError},
        FileCase{"cr_cr", "205,A\r\rB", 205, "A", "\rB", kNoError},
        FileCase{"trailing_tab_stays", "205,A\t\r\n", 205, "A\t", "", kNoError},
        FileCase{"empty_place", "205,\r\n" + kNext, 205, "", kNext, kNoError},
        FileCase{"comma_after_comma", "205,,X", 205, "", "X", kNoError},
        FileCase{"ctrl_z_ends_field", "205,Ala\x1A" "bama\r\n", 205, "Ala", "", kNoError}));

// ---------------------------------------------------------------- AC.DAT

struct Record {
  float code;
  std::string place;
  // Compares the code exactly, which is sound for the small whole numbers used here, and lets
  // whole vectors of records be compared in one expectation.
  bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* os) { *os << "{" << r.code << ", \"" << r.place << "\"}"; }

// A case may expect both records and an error: the records completed before the failing read are
// still compared.
struct SearchCase {
  const char* label;
  std::string bytes;
  std::vector<Record> records;  // whole records read before the end or the error
  int error;                    // raised by the read that fails, or kNoError
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.label; }

// The search phase's loop: while the channel is not at its end, a numeric
// field and a text field.
std::vector<Record> read_records(files::FileChannels& channels, int& error) {
  std::vector<Record> out;
  // The lambda works on `out` by reference, so the records gathered before an error survive it.
  // `error` is set on both outcomes, which is why callers may pass it uninitialised.
  error = raised_error([&] {
    // The end is tested only between records. Data that stops after a code therefore does not end
    // the loop quietly; the read of the place raises the error.
    while (!channels.at_end(1)) {
      Record r{};
      read_field(channels, 1, r.code);
      read_field(channels, 1, r.place);
      // Reached only when both reads succeed, so a record with a code and no place is dropped, as
      // in the code_only case.
      out.push_back(r);
    }
  });
  return out;
}

class AcDat : public testing::TestWithParam<SearchCase> {};

TEST_P(AcDat, RecordByRecord) {
  const SearchCase& c = GetParam();
  DataFile file(c.bytes);
  int error;
  const std::vector<Record> records = read_records(file.channels(), error);
  EXPECT_EQ(records, c.records);
  EXPECT_EQ(error, c.error);
}

// Line ends carry no special meaning between fields, so a stray comma shifts what follows:
// "205,Springfield, North" leaves North to be read as the code 0, 206 becomes its place, X is the
// next code, and the place after it fails. One blank line likewise reads as code 0 and fails on
// the place, while two make a whole record {0, ""}. In beyond_single, 1E39 lies above the largest
// single, about 3.4E38, so the code itself raises the overflow.
INSTANTIATE_TEST_SUITE_P(
    Convert, AcDat,
    testing::Values(
        SearchCase{"two_records", "205,Alabama\r\n206,Washington\r\n",
                   {{205, "Alabama"}, {206, "Washington"}}, kNoError},
        SearchCase{"duplicates", "205,North\r\n205,South\r\n", {{205, "North"}, {205, "South"}},
                   kNoError},
        SearchCase{"last_line_without_end", "205,Alabama\r\n206,Washington",
                   {{205, "Alabama"}, {206, "Washington"}}, kNoError},
        SearchCase{"ctrl_z_after", "205,Alabama\r\n\x1A", {{205, "Alabama"}}, kNoError},
        SearchCase{"ctrl_z_inside", "205,Ala\x1A" "bama\r\n999,X\r\n", {{205, "Ala"}}, kNoError},
        SearchCase{"blank_line", "205,Alabama\r\n\r\n", {{205, "Alabama"}},
                   base::kInputPastEndOfFile},
        SearchCase{"two_blank_lines", "205,Alabama\r\n\r\n\r\n", {{205, "Alabama"}, {0, ""}},
                   kNoError},
        SearchCase{"trailing_spaces", "205,Alabama\r\n  ", {{205, "Alabama"}},
                   base::kInputPastEndOfFile},
        SearchCase{"quoted_comma", "205,\"Springfield, North\"\r\n", {{205, "Springfield, North"}},
                   kNoError},
        SearchCase{"comma_splits_place", "205,Springfield, North\r\n206,X\r\n",
                   {{205, "Springfield"}, {0, "206"}}, base::kInputPastEndOfFile},
        SearchCase{"code_only", "205\r\n", {}, base::kInputPastEndOfFile},
        SearchCase{"cut_after_comma", "205,Alabama\r\n206,", {{205, "Alabama"}},
                   base::kInputPastEndOfFile},
        SearchCase{"empty", "", {}, kNoError},
        SearchCase{"only_ctrl_z", "\x1A", {}, kNoError},
        SearchCase{"space_separator", "205 Alabama\r\n", {{205, "Alabama"}}, kNoError},
        SearchCase{"spaces_vanish", "  205 ,  Alabama  \r\n", {{205, "Alabama"}}, kNoError},
        SearchCase{"quoted_spaces_kept", "205,\" Alabama \"\r\n", {{205, " Alabama "}}, kNoError},
        SearchCase{"empty_place", "205,\r\n", {{205, ""}}, kNoError},
        SearchCase{"decimal_point", "205.0,A\r\n", {{205, "A"}}, kNoError},
        SearchCase{"exponent", "2.05E2,A\r\n", {{205, "A"}}, kNoError},
        SearchCase{"hexadecimal", "&HCD,A\r\n", {{205, "A"}}, kNoError},
        SearchCase{"letters_after", "205xyz,A\r\n", {{205, "A"}}, kNoError},
        SearchCase{"letters_only", "ABC,A\r\n", {{0, "A"}}, kNoError},
        SearchCase{"line_feeds_only", "205,Alabama\n206,Washington\n",
                   {{205, "Alabama206"}}, base::kInputPastEndOfFile},
        SearchCase{"beyond_single", "1E39,A\r\n", {}, base::kOverflow}));

// In the line_feeds_only case the second code field is read (as 0) and its
// place is the read that fails.
TEST(AcDat, LineFeedsOnlyFailsOnThePlace) {
  DataFile file("205,Alabama\n206,Washington\n");
  float code;
  TextValue place;
  read_field(file.channels(), 1, code);
  read_field(file.channels(), 1, place);
  EXPECT_EQ(place, "Alabama206");
  // Only Washington and its line feed are left; with no digits in front the number is 0, and the
  // field uses up the data.
  read_field(file.channels(), 1, code);
  EXPECT_EQ(code, 0.0f);
  EXPECT_EQ(raised_error([&] { read_field(file.channels(), 1, place); }), base::kInputPastEndOfFile);
  EXPECT_EQ(base::message_text(base::kInputPastEndOfFile), "Input past end of file");
}

// Records that end just before, on and just after the end of the 512-byte
// buffer, so that a CR LF, a space separator and a given-back byte fall on
// either side of a refill.
TEST(AcDat, RecordsAroundTheBufferEdge) {
  // `end` is also the offset where the second record starts. The buffer holds bytes 0 to 511, so
  // at 512 the first LF is the buffer's last byte, at 513 the CR LF is split across the refill,
  // and at 508 the separator after 205 is the last byte.
  for (size_t end = 505; end <= 518; ++end) {
    // The first record fills bytes 0 .. end-1 (the LF last).
    const std::string head = "100,";
    // Takes off the 4 bytes of the head and the 2 of the CR LF: for end 505 the pad is 499 long
    // and the CR stands at 503.
    const std::string pad(end - head.size() - 2, 'p');
    for (const std::string& second : {std::string("205 Alabama\r\n"), std::string("205,Alabama\r\n"),
                                      std::string("205,\"Ala\r\nbama\" \r\n"),
                                      std::string("205 , Alabama\r\n")}) {
      const std::string bytes = head + pad + "\r\n" + second + "206,\"Quoted, place\"\r\n";
      ASSERT_EQ(bytes.find("\r\n"), end - 2);
      DataFile file(bytes);
      int error;
      const std::vector<Record> records = read_records(file.channels(), error);
      // Byte 4 is a quote only in the quoted variant; in the others it is the A of Alabama or, in
      // "205 , Alabama", the comma.
      const std::string place = second[4] == '"' ? "Ala\r\nbama" : "Alabama";
      const std::vector<Record> want{{100, pad}, {205, place}, {206, "Quoted, place"}};
      EXPECT_EQ(records, want) << "first record ends at byte " << end;
      EXPECT_EQ(error, kNoError) << "first record ends at byte " << end;
    }
  }
}

// ---------------------------------------------------------------- long fields

struct LengthCase {
  const char* label;
  size_t length;  // characters of the place
  bool quoted;
  int error;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.label; }

class LongFields : public testing::TestWithParam<LengthCase> {};

TEST_P(LongFields, GrowOrFailWithOutOfStringSpace) {
  const LengthCase& c = GetParam();
  std::string place(c.length, 'x');
  // Puts a varying capital at every 97th position (A at 0, T at 97, M at 194), so a lost, repeated
  // or shifted stretch changes the text even where its length comes out right.
  for (size_t i = 0; i < place.size(); i += 97) place[i] = static_cast<char>('A' + i % 26);
  const std::string field = c.quoted ? "\"" + place + "\"" : place;
  DataFile file("205," + field + "\r\n206,Next\r\n");
  float code;
  TextValue got;
  read_field(file.channels(), 1, code);
  // Only this read may fail. When it does, the test looks at the error number alone and makes no
  // claim about the channel or the destination afterwards.
  const int error = raised_error([&] { read_field(file.channels(), 1, got); });
  EXPECT_EQ(error, c.error);
  if (c.error == kNoError) {
    EXPECT_EQ(got.size(), place.size());
    EXPECT_EQ(got, place);
    read_field(file.channels(), 1, code);  // the next record follows intact
    read_field(file.channels(), 1, got);
    EXPECT_EQ(code, 206.0f);
    EXPECT_EQ(got, "Next");
  }
}

// The limit is on the gathered text, 32767 characters. Unquoted, 32767 passes and 32768 fails;
// quoted, the opening quote takes one place, so 32766 passes and 32767 fails. With "205," in
// front, a place of 510 covers bytes 4 to 513 and so crosses the 512-byte edge.
INSTANTIATE_TEST_SUITE_P(
    Convert, LongFields,
    testing::Values(LengthCase{"fills_the_buffer", 255, false, kNoError},
                    LengthCase{"one_past_the_buffer", 256, false, kNoError},
                    LengthCase{"three_hundred", 300, false, kNoError},
                    LengthCase{"three_hundred_quoted", 300, true, kNoError},
                    LengthCase{"two_buffers", 510, false, kNoError},
                    LengthCase{"longest_text", 32767, false, kNoError},
                    LengthCase{"one_past_the_longest", 32768, false, base::kOutOfStringSpace},
                    // The gathered text of a quoted field holds its opening quote.
                    LengthCase{"longest_quoted", 32766, true, kNoError},
                    LengthCase{"quoted_one_past", 32767, true, base::kOutOfStringSpace},
                    LengthCase{"quoted_forty_thousand", 40000, true, base::kOutOfStringSpace}));

TEST(LongFields, LongNumericFieldReadsItsNumber) {
  // The field is 403 bytes up to its comma. The number comes from the three digits, but the whole
  // field must be consumed, or the place would come back as leftover x's instead of A.
  DataFile file("205" + std::string(400, 'x') + ",A\r\n");
  float code;
  TextValue place;
  read_field(file.channels(), 1, code);
  read_field(file.channels(), 1, place);
  EXPECT_EQ(code, 205.0f);
  EXPECT_EQ(place, "A");
}

TEST(LongFields, OutOfStringSpaceText) {
  EXPECT_EQ(base::message_text(base::kOutOfStringSpace), "Out of string space");
}

// ---------------------------------------------------------------- misuse

TEST(ReadField, KindMustFitTheDestination) {
  // One open file serves both mismatches, so the final rest() shows that the kind is checked
  // before a byte is taken in either call.
  DataFile file("205,A\r\n");
  float code;
  TextValue place;
  EXPECT_EQ(raised_error([&] { read_field(file.channels(), 1, ItemKind::kText, code); }),
            base::kTypeMismatch);
  EXPECT_EQ(raised_error([&] { read_field(file.channels(), 1, ItemKind::kSingle, place); }),
            base::kTypeMismatch);
  EXPECT_EQ(file.rest(), "205,A\r\n");  // nothing was consumed
}

TEST(ReadField, ChannelMustBeOpen) {
  // Nothing is opened on these channels, so 1 fails for being closed; 0 must raise the same error
  // number.
  files::FileChannels channels;
  float code;
  TextValue place;
  EXPECT_EQ(raised_error([&] { read_field(channels, 1, code); }), base::kBadFileNameOrNumber);
  EXPECT_EQ(raised_error([&] { read_field(channels, 0, place); }), base::kBadFileNameOrNumber);
}

TEST(ReadField, AtTheEndEveryReadFails) {
  // No line end follows A, so the place is ended by the data running out, which is no error. The
  // two failing reads then show that the end condition persists and holds for both kinds of
  // destination.
  DataFile file("205,A");
  float code;
  TextValue place;
  read_field(file.channels(), 1, code);
  read_field(file.channels(), 1, place);
  EXPECT_EQ(raised_error([&] { read_field(file.channels(), 1, code); }), base::kInputPastEndOfFile);
  EXPECT_EQ(raised_error([&] { read_field(file.channels(), 1, place); }), base::kInputPastEndOfFile);
}

}  // namespace
}  // namespace convert
