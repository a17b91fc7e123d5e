// The lookups of the command line: area codes given as arguments or read
// from standard input, with no screen and no keyboard. An argument is held
// to the rules of the prompt, as if it had been typed there in one go and
// ended with Enter. One code is searched for as the dialogue's search does,
// with the records that cannot match passed over in bulk; many codes at
// once are answered by one pass that reads every record and hands each to
// the caller, which keeps the table of the codes wanted. Either way every
// match comes in file order.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/services.h"
#include "base/text_value.h"

namespace lookup {

// The argument's rule is the prompt's: accepted_area_code() in
// area_code_rule.h.

// Opens AC.DAT, calls `on_place` with the place of every record whose code
// equals `area_code`, in file order, and closes it. Raises the search's
// errors (53 and the other open failures, 62, 6, 13, the read failures),
// reported at the search's call sites in `state`; places found before a
// failure have been handed over.
void find_places(files::FileChannels& files, base::ProcessState& state, float area_code,
                 const std::function<void(const base::TextValue&)>& on_place);

// Opens AC.DAT, calls `on_record` with the code and the place of every
// record, in file order, and closes it. Raises as find_places(); records
// read before a failure have been handed over.
void read_records(files::FileChannels& files, base::ProcessState& state,
                  const std::function<void(float, const base::TextValue&)>& on_record);

}  // namespace lookup
