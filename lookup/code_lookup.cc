/*
 * Each lookup opens the data, lets a scan fill two local variables record by record, and closes
 * the data once the scan returns.
 */
#include "lookup/code_lookup.h"

#include "lookup/area_code_search.h"
#include "lookup/lookup_dialogue.h"

namespace lookup {

void find_places(files::FileChannels& files, base::ProcessState& state, float area_code,
                 const std::function<void(const base::TextValue&)>& on_place) {
  float record_code = 0;
  base::TextValue record_place;
  open_area_codes(files, state);
  // The caller is handed a reference to the one variable that the scan fills again for the next
  // record, so a place to be kept must be copied inside the callback.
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
