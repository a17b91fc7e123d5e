// The two ways search_area_codes() can read the data file, and the search's
// steps, internal to the lookup folder (the search, the command line's
// lookups and their tests): the program passes records that cannot match
// over in bulk, and the tests hold that against reading every record field
// by field by the general rules. Both ways print the same bytes, raise the same errors at
// the same calls, leave the same variables and make the same reads.
#pragma once

#include <functional>

#include "base/services.h"
#include "base/text_value.h"
#include "files/file_channel.h"
#include "lookup/lookup_dialogue.h"

namespace lookup {

enum class SearchScan {
  kBulk,            // records that cannot match passed over in bulk
  kRecordByRecord,  // every record read field by field by the general rules
};

void search_area_codes(base::Services& services, DialogueVariables& v, SearchScan scan);

// The search's steps, shared with the lookups of the command line
// (lookup/code_lookup.h). open_area_codes() opens AC.DAT as the data channel
// (raising the open's errors); scan_area_codes() reads its records from the
// first to the last into `record_code` and `record_place` by `scan` and
// calls `on_match` after each one whose code equals `area_code` (raising the
// reading's errors: 62, 6, 13, 57, 70, 75); close_area_codes() closes it.
// Each is made inside the CallScope of its call site in the dialogue.
void open_area_codes(files::FileChannels& files, base::ProcessState& state);
void scan_area_codes(files::FileChannels& files, base::ProcessState& state, float area_code,
                     float& record_code, base::TextValue& record_place, SearchScan scan,
                     const std::function<void()>& on_match);
void close_area_codes(files::FileChannels& files, base::ProcessState& state);
// Reads every record from the first to the last, field by field, into
// `record_code` and `record_place` and calls `on_record` after each (for a
// pass that answers many codes at once); raises as scan_area_codes().
void scan_all_records(files::FileChannels& files, base::ProcessState& state, float& record_code,
                      base::TextValue& record_place, const std::function<void()>& on_record);

}  // namespace lookup
