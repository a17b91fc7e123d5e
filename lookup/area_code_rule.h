// Layer lookup/, above keyboard/: the rule of the area-code prompt, the one
// rule for an answer typed at the dialogue's prompt and for a code given on
// the command line.
//
// The prompt takes an answer of at most kLongestAnswer characters whose
// value, by the number syntax of line entry's numbers, lies from kLowestCode
// to kHighestCode; it asks again for any other. The length is judged first:
// a longer answer is asked again for without being read as a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lookup {

constexpr int16_t kLongestAnswer = 3;
constexpr float kLowestCode = 100;
constexpr float kHighestCode = 999;

// The value of the text item that line entry gave for the answer (blanks
// and quotes already cut) when the prompt takes it; nothing when the prompt
// asks again.
// Raises 6 "Overflow" or 13 "Type mismatch" where the number reading raises
// them (&-1, .5&).
std::optional<float> accepted_item_code(std::string_view item);

// The value of `answer` when the prompt would take it: cut as line entry
// cuts its one text item (leading blanks dropped, an unquoted answer's
// trailing blanks dropped, the quotes of a quoted one dropped), at most three
// characters, and a value from 100 to 999 by the number syntax of the prompt.
// Nothing (nullopt) when the prompt would ask again, or would answer "Redo
// from start" (an unquoted comma, more after a closing quote).
// Raises 6 "Overflow" or 13 "Type mismatch" where the prompt's number reading
// raises them (&-1, .5&).
std::optional<float> accepted_area_code(std::string_view answer);

}  // namespace lookup
