// Layer lookup/, above keyboard/: the dialogue, the program's own logic.
//
// The area-code lookup: the program's own logic. One run draws the opening
// screen, asks for a three-digit area code, scans AC.DAT for it and asks
// whether to look up another; Y restarts the program, N ends it. The run
// never returns: it ends in restart_program() or end_program(), or in a
// fatal error raised by a service.
#pragma once

#include <cstdint>
#include <functional>

#include "base/services.h"
#include "base/text_value.h"

namespace lookup {

// The dialogue's variables: 0 or empty at the start of every run.
struct DialogueVariables {
  base::TextValue entry_text;   // the line typed at the area-code prompt
  float area_code = 0;            // its value; 100 to 999 once the entry ends
  float found = 0;                // 1 once a record has matched
  float record_code = 0;          // first field of the record read last
  base::TextValue record_place; // second field of the record read last
  base::TextValue key_text;     // the text the key poll returned
  base::TextValue answer;       // key_text in upper case
  float rule_counter = 0;         // glyph of the rule being drawn, from 1
  float delay_counter = 0;        // step of the pause before a glyph, from 1
};

// One run of the dialogue with fresh variables. Does not return.
[[noreturn]] void lookup_dialogue(base::Services& services);

// The phases, in their order.
void opening_screen(base::Services& services, DialogueVariables& v);
void read_area_code(base::Services& services, DialogueVariables& v);
void search_area_codes(base::Services& services, DialogueVariables& v);
[[noreturn]] void ask_again(base::Services& services, DialogueVariables& v);

// The colour both callers set before drawing a rule: dark grey.
constexpr int kRuleColour = 8;

// `count` glyphs 196 at the cursor in the colour in force, each after a pause
// of 100 counted steps; no end of line. Leaves rule_counter at count + 1 and
// delay_counter at 101.
void draw_rule(base::Services& services, DialogueVariables& v, float count);

}  // namespace lookup
