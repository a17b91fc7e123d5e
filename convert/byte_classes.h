// The byte classes the bulk pass (record_skip.h) judges a buffer by, and
// the kernels that find them: one bitmap a class for each block of 64 bytes.
#pragma once

#include <cstdint>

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

}  // namespace convert
