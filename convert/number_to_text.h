// The text that printing shows for a number: a sign character ("-", or a
// blank for a positive number or zero), then the digits.
//
// Integers are written in full. A real is written with at most 7 significant
// digits (a single, exponent letter E) or 15 (a double, letter D): its exact
// decimal expansion is first rounded to 16 digits by adding half a unit of the
// 16th digit, and that string is then cut to 7 (or 15) digits, the next digit
// deciding. The result is written plainly (no zero before the point, no point
// after a whole number) unless its exponent calls for the exponent form
// (" 1E+07", " 1.5E-07"). Infinities and not-a-numbers have fixed texts
// (" 1.#INF", "-1.#IND", ...).
//
// Nothing is allocated: the text is built inside the NumberText returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace convert {

// A printed number, held by value. The longest text is 22 characters (a
// negative double with 15 digits and a three-digit exponent).
struct NumberText {
  static constexpr size_t kCapacity = 24;

  char bytes[kCapacity];
  uint8_t length = 0;

  std::string_view view() const { return {bytes, length}; }
};

// The printed form of a 16-bit integer: sign character and digits.
NumberText number_to_text(int16_t value);
// The printed form of a 32-bit integer: sign character and digits.
NumberText number_to_text(int32_t value);
// The printed form of a single: at most 7 digits, exponent letter E. A
// signalling not-a-number is quieted by the widening to double and prints as
// a quiet one. Never fails.
NumberText number_to_text(float value);
// The printed form of a double: at most 15 digits, exponent letter D. Never
// fails.
NumberText number_to_text(double value);

}  // namespace convert
