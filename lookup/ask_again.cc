/*
 * Draws the closing rule, asks whether to find another code and polls the keyboard until the key
 * is Y or N in either case. The answer is echoed as a full word before the program restarts or
 * ends; other keys are passed over silently.
 */
#include "base/errors.h"
#include "keyboard/poll_key.h"
#include "keyboard/text_utils.h"
#include "lookup/call_sites.h"
#include "lookup/lookup_dialogue.h"
#include "screen/screen.h"

namespace lookup {

namespace {

constexpr int kQuestionColour = 7;
constexpr int kAnswerColour = 15;
constexpr float kClosingRuleGlyphs = 79;

}  // namespace

void ask_again(base::Services& services, DialogueVariables& v) {
  screen::Screen& screen = services.screen;
  screen.set_colour(kRuleColour);
  draw_rule(services, v, kClosingRuleGlyphs);
  screen.set_colour(kQuestionColour);
  screen.print_text("Find another? (y/n): ", false);
  screen.set_colour(kAnswerColour);
  for (;;) {
    // Emptied on each round, because the polling loop runs only while the text is empty; a refused
    // key left here would be judged again forever.
    keyboard::assign_text(v.key_text, "");
    {
      const base::CallScope call(services, kCallPollKey);
      while (keyboard::text_length(v.key_text) == 0)
        keyboard::assign_text(v.key_text, keyboard::poll_key(screen, services.keyboard));
    }
    keyboard::assign_text(v.answer, keyboard::to_upper(v.key_text));
    // The whole text must match, so an extended key such as 0 and 89 is not taken for "Y".
    if (keyboard::compare_text(v.answer, "Y") == 0) {
      screen.print_text("Yes", true);
      base::restart_program();
    } else if (keyboard::compare_text(v.answer, "N") == 0) {
      screen.print_text("No", true);
      base::end_program();
    }
  }
}

}  // namespace lookup
