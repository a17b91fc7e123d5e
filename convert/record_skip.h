// Passing over, in bulk, the records of a data file that cannot match.
//
// Most records of a data file are written in one of two plain forms:
//
//   ddd,place CR LF        the place does not start with a double quote
//                          and holds no comma, double quote, CR, line feed
//                          or NUL;
//   ddd,"place" CR LF      the place holds no double quote, CR, line feed or
//                          NUL (commas are its own).
//
// Read field by field, such a record gives the number of its digits and its
// place (less leading blanks and trailing spaces when unquoted, as it stands
// when quoted), consumes exactly its bytes, and raises nothing. RecordSkip
// finds runs of these records straight in the channel's buffer and passes
// over every one whose code is not the wanted one.
//
// plain_record() below states these rules one record at a time; the pass
// finds the same records on whole words. The buffer is judged 64 bytes at a
// time, as bitmaps of byte classes (line feeds, CRs, quotes, commas, head
// digits; see byte_classes.h): the line feeds give where every record
// starts, and a handful of operations on whole words then check that
// each line feed follows a CR, that each record starts with three digits,
// not the wanted ones, and a comma, that every other comma lies between a
// place's quotes, and that quotes stand only where a quoted place opens and
// closes. The records before the first byte that breaks one of these rules
// are passed over together.
//
// It only ever passes records over: a record of any other form, one whose
// code could match, and one that is not wholly in the buffer are left at the
// read position for the field reads, which decide every match, error and
// end. The one exception to "wholly in the buffer" is a plain record cut by
// the buffer's edge: its head is carried in front of the buffer across the
// refill (files::ReadWindow::refill_keeping_tail()), which makes the very read
// the field reads would have made, and it is judged whole with the new bytes.
//
// After a pass, record_code and record_place hold what reading the passed
// records field by field would have left in them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text_value.h"
#include "convert/byte_classes.h"
#include "files/file_channel.h"

namespace convert {

// What the rules of the plain forms make of the `n` bytes at `bytes`, read
// from a record's start: either a whole plain record, whose code is not the
// one whose `ddd,` word is `wanted`, of `length` bytes (its CR LF included);
// or, with length 0, `more` when the bytes break no rule yet and more bytes
// could make them such a record, and neither when they cannot. The plain
// statement of what RecordSkip passes over, record by record.
struct PlainRecord {
  size_t length;
  bool more;
  bool operator==(const PlainRecord&) const = default;
};
PlainRecord plain_record(const unsigned char* bytes, size_t n, uint32_t wanted);

// The four bytes `ddd,` a plain record holds when its code equals `area_code`,
// as a little-endian word (byte 0 the first digit); 0, which no plain record
// holds, when no three-digit code reads as `area_code`.
uint32_t wanted_code_word(float area_code);

// The bulk pass of one search for one area code over one channel.
class RecordSkip {
 public:
  explicit RecordSkip(float area_code, SkipKernel kernel = best_skip_kernel());

  // Passes over the plain records at the channel's read position whose code
  // differs from the wanted one, stores in `record_code` and `record_place`
  // the code and place of the last one passed over, and gives their count.
  // The read position is then at the start of the record to read next. A
  // plain record cut by the buffer's edge is carried across the refill, as
  // the refill its reading would have made; that raises the read errors of
  // FileChannel::next_byte() (57, 70, 75) and may have set `record_code` to
  // the record's code, as its reading would have done before that refill.
  // REQUIRES: the same channel at every call, at the start of a record.
  size_t skip(files::FileChannel& channel, float& record_code, base::TextValue& record_place);

 private:
  uint32_t wanted_;
  SkipKernel kernel_;
  // The place of the last record passed over before a refill, when it does
  // not lie in the bytes the refill keeps.
  unsigned char kept_place_[files::ReadWindow::kMaxTail + files::FileChannel::kBufferSize];
};

}  // namespace convert
