// Layer convert/, above files/: reading and printing numbers, cutting fields.
//
// Field scanning: taking the next field of an item list out of a source and
// converting it for its item, a text item into a text value, a numeric item
// into a number of the item's kind.
//
// There are two sources. The typed line of line entry is wholly in memory:
// scan_field() cuts each field straight out of it and hands back the
// character that ended the field, so that line entry can judge the line. A
// file channel is a byte stream: collect_field() first gathers the field's
// bytes by the file's own rules (a space also ends a number, a comma always
// separates, CR LF or a lone CR ends a field, a line feed alone does not, a
// quoted text may hold commas and line ends, NUL bytes are dropped), then
// read_field() converts the gathered text as a typed field would be and
// ignores what ended that conversion. Both share cut_text() for text fields
// and convert::text_to_number() for numbers.
//
// A file field is gathered in a fixed 255-byte buffer; only a longer field
// grows a text value, whose limit of 32,767 characters holds for the
// gathered text (a quoted field counts its opening quote).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text_value.h"
#include "convert/text_to_number.h"
#include "files/file_channel.h"

namespace convert {

// The kind of an item, by its item_kind code: 3 is text, the others are the
// numeric kinds of text_to_number(), with the same codes.
enum class ItemKind : uint8_t {
  kInteger16 = static_cast<uint8_t>(NumericKind::kInteger16),
  kText = 3,
  kSingle = static_cast<uint8_t>(NumericKind::kSingle),
  kDouble = static_cast<uint8_t>(NumericKind::kDouble),
  kInteger32 = static_cast<uint8_t>(NumericKind::kInteger32),
  kCurrency = static_cast<uint8_t>(NumericKind::kCurrency),
};

// Reported as the terminator when a field runs to the end of the line.
constexpr int kEndOfLine = kEndOfText;

// A text field found by cut_text(): text.substr(start, length) is its value.
struct TextCut {
  size_t start;
  size_t length;
  int terminator;  // the byte that ended the field (as found), or kEndOfLine
  size_t next;     // where the next field starts: just past the terminator
};

// Cuts the text field that begins at `start` of `text`: blanks (space, tab,
// line feed; not CR) are skipped; a double quote opens a field running to the
// next double quote or the end (blanks after the closing quote are skipped and
// the byte then reached is the terminator); otherwise the field runs to the
// first comma or the end, less its trailing spaces.
// REQUIRES: start <= text.size(). Never raises.
TextCut cut_text(std::string_view text, size_t start);

// A field of the typed line, converted.
struct ScannedField {
  double number;            // a numeric item's value in its kind; 0 for text
  base::TextValue text;   // a text item's value; empty for numbers
  int terminator;           // the byte after the field, letters upper-cased, or kEndOfLine
  size_t next;              // the new scan position
};

// Takes the field of `kind` that begins at `position` of the typed `line`:
// the text rule of cut_text() for kText, text_to_number()'s field form for the
// numeric kinds.
// Raises 6 "Overflow" or 13 "Type mismatch" from the number reading (line
// entry catches them). REQUIRES: position <= line.size().
ScannedField scan_field(std::string_view line, size_t position, ItemKind kind);

// The buffer a file field is gathered in: 255 bytes, spilling into a growing
// text value when a field is longer. Reused from field to field, it costs no
// allocation for fields of up to 255 bytes.
class FieldBuffer {
 public:
  static constexpr size_t kSize = 255;

  void clear() {
    length_ = 0;
    grown_ = false;
  }
  // Raises 14 "Out of string space" when the gathered text would pass
  // base::kMaxTextLength.
  void store(int byte) {
    if (length_ == kSize) spill();
    bytes_[length_++] = static_cast<char>(byte);
  }
  // The gathered text; valid until the next clear() or store().
  // Raises 14 as store() does.
  std::string_view finish();

 private:
  void spill();

  size_t length_ = 0;
  bool grown_ = false;
  base::TextValue long_;
  char bytes_[kSize];
};

// Reads from `channel` the bytes of the next field of `kind`, up to and
// including what ends it, and gives the gathered text (in `buffer`).
// Raises 62 "Input past end of file" when only spaces, or nothing, are left
// before the end of the data; 14 for a field longer than a text value; the
// channel's read errors.
std::string_view collect_field(files::FileChannel& channel, ItemKind kind, FieldBuffer& buffer);

// Takes the next numeric field of `kind` from `source` and stores its value,
// rounded to a single, in `destination`. Nothing after the field's end is
// consumed. Common shapes (a short run of plain digits) are read straight
// from the channel's buffer; the result is always that of
// read_field_general().
// Raises 13 "Type mismatch" when `kind` is kText, 62 and 14 as
// collect_field() does, 6 and 13 from the number reading.
void read_field(files::FileChannel& source, ItemKind kind, float& destination);

// Takes the next text field from `source` into `destination`, as
// read_field_general() does (an ordinary or quoted place held in the buffer
// is copied straight from it).
// Raises 13 "Type mismatch" when `kind` is not kText, 62 and 14 as
// collect_field() does.
void read_field(files::FileChannel& source, ItemKind kind, base::TextValue& destination);

// The same reads by the general rules alone: collect_field(), then
// text_to_number() or cut_text(). The reference for the fast forms above.
void read_field_general(files::FileChannel& source, ItemKind kind, float& destination);
void read_field_general(files::FileChannel& source, ItemKind kind,
                        base::TextValue& destination);

// The reads above on channel number `channel`.
// Raise 52 "Bad file name or number" when it is not open, then as above.
inline void read_field(files::FileChannels& channels, int channel, ItemKind kind,
                       float& destination) {
  read_field(channels.channel(channel), kind, destination);
}
inline void read_field(files::FileChannels& channels, int channel, ItemKind kind,
                       base::TextValue& destination) {
  read_field(channels.channel(channel), kind, destination);
}

// The record read of the search: a numeric field into a single, a text field
// into a text value. Same contracts as above with kind kSingle and kText.
inline void read_field(files::FileChannels& channels, int channel, float& destination) {
  read_field(channels, channel, ItemKind::kSingle, destination);
}
inline void read_field(files::FileChannels& channels, int channel,
                       base::TextValue& destination) {
  read_field(channels, channel, ItemKind::kText, destination);
}

}  // namespace convert
