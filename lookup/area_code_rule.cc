/*
 * Judges an answer by its length, then its value; a whole answer is first cut to one text field.
 */
#include "lookup/area_code_rule.h"

#include "convert/field_scan.h"
#include "convert/text_to_number.h"
#include "keyboard/text_utils.h"

namespace lookup {

std::optional<float> accepted_item_code(std::string_view item) {
  if (keyboard::text_length(item) > kLongestAnswer) return std::nullopt;
  const float code = convert::to_single(convert::text_to_number(item));
  if (code < kLowestCode || code > kHighestCode) return std::nullopt;
  return code;
}

std::optional<float> accepted_area_code(std::string_view answer) {
  const convert::ScannedField field = convert::scan_field(answer, 0, convert::ItemKind::kText);
  // Without this test 205,1 would pass as 205, since the field stops at the comma.
  if (field.terminator != convert::kEndOfLine) return std::nullopt;
  return accepted_item_code(field.text);
}

}  // namespace lookup
