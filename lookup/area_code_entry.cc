/*
 * Asks for an area code until the rule accepts the typed text, leaving that text and its value in
 * the dialogue's variables.
 */
#include <optional>

#include "keyboard/line_entry.h"
#include "lookup/area_code_rule.h"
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
    std::optional<float> code;
    {
      const base::CallScope call(services, kCallAnswerValue);
      code = accepted_item_code(v.entry_text);
    }
    // A refused answer, say 99 or 1000, brings the prompt back; area_code keeps its earlier value
    // until an answer is accepted.
    if (!code) continue;
    v.area_code = *code;
    return;
  }
}

}  // namespace lookup
