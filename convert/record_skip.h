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
// The buffer is judged 64 bytes at a time, as bitmaps of byte classes (line
// feeds, CRs, quotes, commas, head digits): the line feeds give where every
// record starts, and a handful of operations on whole words then check that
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
// refill (FileChannel::refill_keeping_unread()), which makes the very read
// the field reads would have made, and it is judged whole with the new bytes.
//
// After a pass, record_code and record_place hold what reading the passed
// records field by field would have left in them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text_value.h"
#include "files/file_channel.h"

namespace convert {

// The ways of classifying the bytes; all give the same bits.
enum class SkipKernel : uint8_t {
  kPlain,  // byte by byte, the reference
  kSse2,   // 16 bytes at a time (every x86-64 processor)
  kAvx2,   // 32 bytes at a time, with carry-less multiplication for the quotes
};

// True when this build and this processor can run `kernel`.
bool kernel_supported(SkipKernel kernel);

// The fastest supported kernel: AVX2 when the processor has it, else SSE2,
// else the plain one. Decided once, at the first call.
SkipKernel best_skip_kernel();

// The classes of the 64 bytes of a block that the pass judges by: bit i of
// each word stands for byte i.
struct ByteClasses {
  uint64_t line_feed;
  // A NUL counts as both a CR and a double quote: wherever it stands, that
  // breaks a rule of the plain forms within its record.
  uint64_t cr_or_nul, quote_or_nul;
  uint64_t comma;
  uint64_t head_digit;  // a digit that does not begin the wanted code's three
  bool operator==(const ByteClasses&) const = default;
};

// The classes of the block at `bytes`, for the code whose `ddd,` word is
// `wanted` (see wanted_code_word()). Reads the block and the two bytes after
// it. REQUIRES: kernel_supported(kernel).
ByteClasses classify_block(SkipKernel kernel, const unsigned char* bytes, uint32_t wanted);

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
  unsigned char kept_place_[files::FileChannel::kCarrySize + files::FileChannel::kBufferSize];
};

}  // namespace convert
