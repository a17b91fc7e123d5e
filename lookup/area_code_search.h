// The two ways search_area_codes() can read the data file, internal to the
// search and its tests: the program passes records that cannot match over in
// bulk, and the tests hold that against reading every record field by field by
// the general rules. Both ways print the same bytes, raise the same errors at
// the same calls, leave the same variables and make the same reads.
#pragma once

#include "base/services.h"
#include "lookup/lookup_dialogue.h"

namespace lookup {

enum class SearchScan {
  kBulk,            // records that cannot match passed over in bulk
  kRecordByRecord,  // every record read field by field by the general rules
};

void search_area_codes(base::Services& services, DialogueVariables& v, SearchScan scan);

}  // namespace lookup
