/*
 * Runs one lookup as four phases in a fixed order, all handed the same DialogueVariables. Control
 * leaves only through the last phase, which does not return. The opening phase sets a colour
 * before each piece it prints, because draw_rule and the prints after it use the colour in force.
 */
#include "lookup/lookup_dialogue.h"

#include "platform/pause.h"
#include "screen/screen.h"

namespace lookup {

namespace {

constexpr int kBannerColour = 15;
constexpr uint8_t kRuleGlyph = 196;
constexpr float kOpeningRuleGlyphs = 50;
constexpr float kPauseSteps = 100;

}  // namespace

void lookup_dialogue(base::Services& services) {
  DialogueVariables v;
  opening_screen(services, v);
  read_area_code(services, v);
  search_area_codes(services, v);
  ask_again(services, v);
}

void opening_screen(base::Services& services, DialogueVariables& v) {
  screen::Screen& screen = services.screen;
  screen.clear_screen();
  screen.set_colour(kRuleColour);
  draw_rule(services, v, kOpeningRuleGlyphs);
  screen.print_text(">", false);
  screen.set_colour(kBannerColour);
  screen.print_text(" Dialzon v1.0 by Quevix!", true);
}

void draw_rule(base::Services& services, DialogueVariables& v, float count) {
  screen::Screen& screen = services.screen;
  // The rule visibly grows only on a screen that shows it.
  const bool animate = screen.visible() && !screen.output_redirected();
  const base::TextValue glyph = screen::Screen::char_text(kRuleGlyph);
  v.rule_counter = 1;
  // A count of 50 takes 50 waits and 5000 steps; a count below 1 draws nothing and leaves
  // delay_counter untouched.
  while (v.rule_counter <= count) {
    v.delay_counter = 1;
    while (v.delay_counter <= kPauseSteps) {
      services.pause.step();
      v.delay_counter = v.delay_counter + 1;
    }
    services.pause.wait();
    screen.print_text(glyph, false);
    if (animate) screen.flush();
    v.rule_counter = v.rule_counter + 1;
  }
}

}  // namespace lookup
