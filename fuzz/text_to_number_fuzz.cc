// Fuzz target: convert::text_to_number() in both forms over arbitrary bytes.
//
// Input: one control byte, then the text. The low three bits of the control
// byte pick the numeric kind of the field form (modulo 5), the high five the
// start index (at most the text's length).
//
// Properties:
// - both forms raise no error but 6 "Overflow" and 13 "Type mismatch";
// - the field form reports an end index from `start` to the examined limit
//   (start + 255, or the end of the text), kEndOfText as the terminator
//   exactly at that limit and otherwise the character there, upper-cased;
// - a value is finite, whole and in range for the integer kinds, a float for
//   the single kind, within the 64-bit range in units of 1/10,000 for the
//   currency kind;
// - on a text shorter than the value form's work buffer, the value form and
//   the field form of kind double from index 0 agree: the same double (sign
//   of zero included) or the same error.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/errors.h"
#include "convert/text_to_number.h"
#include "fuzz/fuzz_support.h"

namespace {

using convert::FieldNumber;
using convert::NumericKind;

constexpr NumericKind kKinds[] = {NumericKind::kDouble, NumericKind::kSingle,
                                  NumericKind::kInteger16, NumericKind::kInteger32,
                                  NumericKind::kCurrency};
constexpr size_t kFieldLimit = 255;
constexpr size_t kWorkBufferSize = 128;

int upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// The number of the error that `f` raises, or nothing when it returns.
template <typename F>
std::optional<int> error_of(F f) {
  try {
    f();
  } catch (const base::RaisedError& e) {
    return e.number;
  }
  return std::nullopt;
}

void check_error(std::optional<int> error, const char* form) {
  if (error)
    FUZZ_CHECK(*error == base::kOverflow || *error == base::kTypeMismatch,
               "%s form raised error %d", form, *error);
}

bool whole_in(double value, double lowest, double highest) {
  return std::trunc(value) == value && value >= lowest && value <= highest;
}

void check_kind(double value, NumericKind kind) {
  FUZZ_CHECK(std::isfinite(value), "value %g of kind %d", value, static_cast<int>(kind));
  switch (kind) {
    case NumericKind::kInteger16:
      FUZZ_CHECK(whole_in(value, -32768.0, 32767.0), "16-bit value %.17g", value);
      break;
    case NumericKind::kInteger32:
      FUZZ_CHECK(whole_in(value, -2147483648.0, 2147483647.0), "32-bit value %.17g", value);
      break;
    case NumericKind::kSingle:
      FUZZ_CHECK(static_cast<double>(static_cast<float>(value)) == value, "single value %.17g",
                 value);
      break;
    case NumericKind::kCurrency:
      FUZZ_CHECK(std::fabs(value * 1e4) <= 0x1p63, "currency value %.17g", value);
      break;
    case NumericKind::kDouble:
      break;
  }
}

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t control = input.byte();
  const std::string_view text = input.rest();
  const NumericKind kind = kKinds[(control & 7) % 5];
  const size_t start = std::min<size_t>(control >> 3, text.size());

  FieldNumber n{};
  const std::optional<int> field_error =
      error_of([&] { n = convert::text_to_number(text, start, kind); });
  check_error(field_error, "field");
  if (!field_error) {
    const size_t limit = std::min(text.size(), start + kFieldLimit);
    FUZZ_CHECK(n.end >= start && n.end <= limit, "end %zu outside %zu..%zu", n.end, start, limit);
    if (n.end == limit) {
      FUZZ_CHECK(n.terminator == convert::kEndOfText, "terminator %d at the limit", n.terminator);
    } else {
      const int expected = upper(static_cast<unsigned char>(text[n.end]));
      FUZZ_CHECK(n.terminator == expected, "terminator %d, character there %d", n.terminator,
                 expected);
    }
    check_kind(n.value, kind);
  }

  double value = 0;
  const std::optional<int> value_error = error_of([&] { value = convert::text_to_number(text); });
  check_error(value_error, "value");
  if (!value_error) check_kind(value, NumericKind::kDouble);

  if (text.size() < kWorkBufferSize) {
    FieldNumber d{};
    const std::optional<int> double_error =
        error_of([&] { d = convert::text_to_number(text, 0, NumericKind::kDouble); });
    FUZZ_CHECK(double_error == value_error, "field form error %d, value form error %d",
               double_error.value_or(-1), value_error.value_or(-1));
    if (!value_error)
      FUZZ_CHECK(same_double(d.value, value), "field form %.17g, value form %.17g", d.value,
                 value);
  }
  return 0;
}
