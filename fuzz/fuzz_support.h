// What the fuzz targets share: a check that names the broken property and
// aborts (so that libFuzzer keeps the input as a crash), a mark for the
// functions that check, and a reader that takes the fields of a structured
// input from the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Aborts with the file, the line and the printf-style message when
// `condition` is false.
#define FUZZ_CHECK(condition, ...)                                              \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__,     \
                   #condition);                                                 \
      std::fprintf(stderr, __VA_ARGS__);                                        \
      std::fputc('\n', stderr);                                                 \
      std::abort();                                                             \
    }                                                                           \
  } while (false)

// For a function that checks a property: no coverage instrumentation. Its
// branches are not the code under test, so they would guide the fuzzer
// nowhere, and tracing its loops over cells or bytes costs executions.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

namespace fuzz {

// The fuzzer's bytes, taken from the front. Past the end every byte reads as
// 0 and every run as empty, so that any input is a valid one.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }
  size_t left() const { return size_ - position_; }

  uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

  // The next `n` bytes, or as many as are left.
  std::string_view bytes(size_t n) {
    const size_t take = n < left() ? n : left();
    const std::string_view run(reinterpret_cast<const char*>(data_ + position_), take);
    position_ += take;
    return run;
  }

  std::string_view rest() { return bytes(left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace fuzz
