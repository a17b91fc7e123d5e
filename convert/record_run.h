// The run-finding of the bulk pass (record_skip.h), declared for
// RecordSkip and its tests: the plain records a buffer holds from a record's
// start, found on the bitmaps of its blocks. plain_record() in record_skip.h
// states what it finds, record by record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/byte_classes.h"

namespace convert {

// The plain records found from a record's start: how many, where the last
// of them starts (0 for none), the byte after its line feed (the start, when
// none), and whether the bytes from there to the limit break no rule judged
// within them, so that they may begin a plain record.
struct RecordRun {
  size_t records = 0;
  size_t last = 0;
  size_t end = 0;
  bool cut = false;
};

// What the words judged hand on to the next: the record ends of the last
// (bit 63: the byte before the next word), the heads' digits that spill into
// the next word, whether its last byte is a CR or a quote, and all ones when
// the next word starts inside quotes.
struct WordState {
  uint64_t ends, digits_spill, cr, quote, quoted;
};

// Judges the bytes at `blocks` from `from`, the start of a record, up to
// `limit`, 64 at a time with `kernel`, and gives the run of plain records
// before the first byte that breaks a rule of the plain forms (see
// record_skip.cc). `wanted` is the code's `ddd,` word (wanted_code_word()).
//
// With `resume`, the words before the one at `first_word` were judged
// already, up to `from` and beyond, and `state` is what they handed on: the
// judging goes on from that word. `state` is left as what the last word
// judged hands on.
// REQUIRES: from <= limit; every byte from `blocks` to the end of the block
// holding the limit, and the two after it, may be loaded.
RecordRun find_run(SkipKernel kernel, const unsigned char* blocks, size_t from, size_t limit,
             uint32_t wanted, WordState& state, bool resume, size_t first_word);

}  // namespace convert
