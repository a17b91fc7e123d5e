#include "lookup/code_lookup.h"

#include "convert/field_scan.h"
#include "convert/text_to_number.h"
#include "keyboard/text_utils.h"
#include "lookup/area_code_search.h"
#include "lookup/lookup_dialogue.h"

namespace lookup {

std::optional<float> accepted_area_code(std::string_view answer) {
  const convert::ScannedField field = convert::scan_field(answer, 0, convert::ItemKind::kText);
  if (field.terminator != convert::kEndOfLine) return std::nullopt;
  if (keyboard::text_length(field.text) > kLongestAnswer) return std::nullopt;
  const float code = convert::to_single(convert::text_to_number(field.text));
  if (code < kLowestCode || code > kHighestCode) return std::nullopt;
  return code;
}

void find_places(files::FileChannels& files, base::ProcessState& state, float area_code,
                 const std::function<void(const base::TextValue&)>& on_place) {
  float record_code = 0;
  base::TextValue record_place;
  open_area_codes(files, state);
  scan_area_codes(files, state, area_code, record_code, record_place, SearchScan::kBulk,
                  [&] { on_place(record_place); });
  close_area_codes(files, state);
}

void read_records(files::FileChannels& files, base::ProcessState& state,
                  const std::function<void(float, const base::TextValue&)>& on_record) {
  float record_code = 0;
  base::TextValue record_place;
  open_area_codes(files, state);
  scan_all_records(files, state, record_code, record_place,
                   [&] { on_record(record_code, record_place); });
  close_area_codes(files, state);
}

}  // namespace lookup
