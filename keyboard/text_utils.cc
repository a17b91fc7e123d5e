#include "keyboard/text_utils.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/errors.h"

namespace keyboard {

namespace {

// Lower-case letters of code page 850 and their capitals. The codes are what
// the PC's upper-casing gives; on the code page 437 screen several capitals
// show as line-drawing glyphs.
constexpr std::pair<uint8_t, uint8_t> kCp850Capitals[] = {
    {129, 154}, {130, 144}, {131, 182}, {132, 142}, {133, 183}, {134, 143},
    {135, 128}, {136, 210}, {137, 211}, {138, 212}, {139, 216}, {140, 215},
    {141, 222}, {145, 146}, {147, 226}, {148, 153}, {149, 227}, {150, 234},
    {151, 235}, {152, 89},  {155, 157}, {160, 181}, {161, 214}, {162, 224},
    {163, 233}, {164, 165}, {166, 65},  {167, 79},  {198, 199}, {228, 229},
    {231, 232}, {236, 237},
};

constexpr std::array<uint8_t, 256> kUpper = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(c - 32);
  for (auto [lower, upper] : kCp850Capitals) t[lower] = upper;
  return t;
}();

}  // namespace

uint8_t upper_code(uint8_t code) { return kUpper[code]; }

base::TextValue to_upper(std::string_view text) {
  base::TextValue result = base::make_text(text);
  for (char& c : result) c = static_cast<char>(kUpper[static_cast<uint8_t>(c)]);
  return result;
}

int16_t text_length(std::string_view text) { return static_cast<int16_t>(text.size()); }

int compare_text(std::string_view first, std::string_view second) {
  const size_t common = std::min(first.size(), second.size());
  for (size_t i = 0; i < common; ++i) {
    const int a = static_cast<uint8_t>(first[i]);
    const int b = static_cast<uint8_t>(second[i]);
    if (a != b) return a - b;
  }
  if (first.size() == second.size()) return 0;
  return first.size() < second.size() ? -1 : 1;
}

void assign_text(base::TextValue& variable, std::string_view source) {
  if (source.size() > base::kMaxTextLength) base::raise_error(base::kOutOfStringSpace);
  // `source` may view `variable` itself (or part of it); assign() copes with
  // the overlap, and the whole of it is left alone.
  if (source.data() == variable.data() && source.size() == variable.size()) return;
  variable.assign(source.data(), source.size());
}

void assign_text(base::TextValue& variable, base::TextValue&& source) {
  if (source.size() > base::kMaxTextLength) base::raise_error(base::kOutOfStringSpace);
  if (&source == &variable) return;
  variable = std::move(source);
}

}  // namespace keyboard
