// The lookups of the command line: an area code given as an argument, with
// no screen and no keyboard. The argument is held to the rules of the
// prompt, as if it had been typed there in one go and ended with Enter, and
// AC.DAT is searched as the dialogue's search does, record by record, every
// match in file order.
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

}  // namespace lookup
