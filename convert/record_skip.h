// Passing over, in bulk, the records of a data file that cannot match.
//
// Most records of a data file are written in one of two plain forms:
//
//   ddd,place CR LF        the place starts with neither a blank nor a double
//                          quote and holds no comma, CR, line feed or NUL;
//   ddd,"place" CR LF      the place holds no double quote, CR, line feed or
//                          NUL (commas are its own).
//
// Read field by field, such a record gives the number of its digits and its
// place (less trailing spaces when unquoted, as it stands when quoted),
// consumes exactly its bytes, and raises nothing. RecordSkip finds these
// records straight in the channel's buffer and passes over every one whose
// code is not the wanted one. Two bitmaps, made for the whole buffer 64 bytes
// at a time, mark the bytes that end a place of either form (CR, line feed,
// NUL, and a comma or a double quote); the one of the record's form leads
// from the start of its place to the CR LF, or the closing quote and CR LF,
// that must end it. The record's first four bytes are judged as one word.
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

// The ways of making the separator bitmaps; all give the same bits.
enum class SkipKernel : uint8_t {
  kPlain,  // byte by byte, the reference
  kSse2,   // 16 bytes at a time (every x86-64 processor)
  kAvx2,   // 32 bytes at a time
};

// True when this build and this processor can run `kernel`.
bool kernel_supported(SkipKernel kernel);

// The fastest supported kernel: AVX2 when the processor has it, else SSE2,
// else the plain one. Decided once, at the first call.
SkipKernel best_skip_kernel();

// The bytes that end a place, by its form: CR, line feed and NUL end either;
// a comma ends an unquoted place, a double quote a quoted one.
enum PlaceForm : uint8_t { kUnquoted = 0, kQuoted = 1 };

// Marks, among `blocks` blocks of 64 bytes from `bytes`, the bytes that end
// each form of place: bit i of out[form][k] stands for byte 64 * k + i.
// REQUIRES: kernel_supported(kernel); room for `blocks` words at out[0] and out[1].
void mark_separators(SkipKernel kernel, const unsigned char* bytes, size_t blocks,
                     uint64_t* const out[2]);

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
  static constexpr size_t kWords =
      (files::FileChannel::kCarrySize + files::FileChannel::kBufferSize) / 64;

  // Makes the separator bitmaps of this fill, from the block holding the read
  // position on, unless they are made already.
  void mark(const files::FileChannel& channel);
  // The first byte at or after `from` that ends a place of `form`, or `limit`
  // when there is none before it. REQUIRES: from <= limit, the bitmaps of
  // this fill made.
  size_t next_separator(PlaceForm form, size_t from, size_t limit) const;
  // The separators of each form from `from` on: bit i stands for byte
  // from + i. Every bit set is a separator or lies at or past data_end();
  // at least the first 57 bits are known. REQUIRES: the bitmaps of this fill
  // made, from <= data_end() + 4.
  struct Windows {
    uint64_t unquoted, quoted;
  };
  Windows windows(size_t from) const;

  uint32_t wanted_;
  SkipKernel kernel_;
  bool marked_ = false;
  uint32_t marked_fill_ = 0;
  size_t marked_from_ = 0;  // the first word made for this fill
  // Separators of the data by form, by byte from area_begin(). No bit is set
  // from data_end() to the end of the first word that lies wholly past the
  // data; later words keep what an earlier fill left. A window may reach one
  // word further than that first empty word.
  // Each map starts a cache line and fills two: with rows of 88 bytes the
  // pass was a sixth slower on the machine it was measured on.
  static constexpr size_t kMapWords = 16;
  static_assert(kWords + 2 <= kMapWords);
  alignas(64) uint64_t separators_[2][kMapWords] = {};
  // The place of the last record passed over before a refill.
  unsigned char kept_place_[files::FileChannel::kCarrySize + files::FileChannel::kBufferSize];
};

}  // namespace convert
