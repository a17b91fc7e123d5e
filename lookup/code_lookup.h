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

// The value of `answer` when the prompt would take it: cut as line entry
// cuts its one text item (leading blanks dropped, an unquoted answer's
// trailing blanks dropped, the quotes of a quoted one dropped), at most three
// characters, and a value from 100 to 999 by the number syntax of the prompt.
// Nothing (nullopt) when the prompt would ask again, or would answer "Redo
// from start" (an unquoted comma, more after a closing quote).
// Raises 6 "Overflow" or 13 "Type mismatch" where the prompt's number reading
// raises them (&-1, .5&).
std::optional<float> accepted_area_code(std::string_view answer);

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
