/*
 * Asks for an area code until an answer is short enough and its value lies in range, then leaves
 * the text in `entry_text` and the number in `area_code`. A refused answer gets no message; the
 * prompt is just printed again.
 */
#include "convert/text_to_number.h"
#include "keyboard/line_entry.h"
#include "keyboard/text_utils.h"
#include "lookup/call_sites.h"
#include "lookup/lookup_dialogue.h"
#include "screen/screen.h"

namespace lookup {

namespace {

constexpr char kPrompt[] = "Please Enter a 3 digit AC: ";
constexpr int kPromptColour = 13;
constexpr int kAnswerColour = 5;

}  // namespace

void read_area_code(base::Services& services, DialogueVariables& v) {
  screen::Screen& screen = services.screen;
  for (;;) {
    screen.set_colour(kPromptColour);
    screen.print_text(kPrompt, false);
    screen.set_colour(kAnswerColour);
    {
      const base::CallScope call(services, kCallReadLine);
      v.entry_text = keyboard::read_text_line(screen, services.keyboard);
    }
    // Tested before the conversion, so an overlong answer leaves `area_code` as it was.
    if (keyboard::text_length(v.entry_text) > kLongestAnswer) continue;
    {
      const base::CallScope call(services, kCallAnswerValue);
      v.area_code = convert::to_single(convert::text_to_number(v.entry_text));
    }
    // Both limits are themselves accepted.
    if (v.area_code < kLowestCode) continue;
    if (v.area_code > kHighestCode) continue;
    return;
  }
}

}  // namespace lookup
