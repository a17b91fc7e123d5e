// A dialogue in a pseudo-terminal: the program started in a fresh folder that
// holds the given AC.DAT, with helpers that wait for its well-known moments.
#pragma once

#include <memory>
#include <string>

#include "tests/support/terminal_session.h"
#include "tests/test_paths.h"

namespace testing_support {

constexpr int kWait = 5000;
const std::string kRule = "\u2500";

struct Dialogue {
  // `truecolour` sets COLORTERM=truecolor; without `with_data` the folder
  // holds no AC.DAT.
  explicit Dialogue(const std::string& ac_dat, int rows = 25, int cols = 80,
                    bool truecolour = true, bool with_data = true) {
    if (with_data) folder.write("AC.DAT", ac_dat);
    SessionOptions options;
    options.argv = {dialzon_path()};
    options.cwd = folder.path();
    options.rows = rows;
    options.cols = cols;
    if (truecolour) options.env = {{"COLORTERM", std::string("truecolor")}};
    session = std::make_unique<TerminalSession>(options);
  }
  // The area-code prompt stands on `row`, waiting with its cursor shown.
  bool at_prompt(int row) {
    return session->wait_for(
        [row](const TerminalSession& s) {
          return s.row_text(row, true) == "Please Enter a 3 digit AC:" && s.cursor().visible;
        },
        kWait);
  }
  // Stops the program (SIGSTOP) once the first glyph of a rule of `glyphs`
  // glyphs on `row` shows; true when it was caught before the last one.
  bool stop_in_rule(int row, int glyphs) {
    if (!session->wait_for([row](const TerminalSession& s) { return s.cell(row, 1).glyph == kRule; },
                           kWait))
      return false;
    session->stop();
    return session->cell(row, glyphs).glyph != kRule;
  }
  ScratchFolder folder;
  std::unique_ptr<TerminalSession> session;
};

// A dialogue on `ac_dat`, stopped while the rule of `glyphs` glyphs on `row`
// is drawn, after `prepare` (if given) has led it there: part of the rule is
// on the screen, and the program stays stopped until the test resumes it. A
// test starved of the processor for the rule's whole length misses it; then
// a fresh dialogue is tried, three times in all. Null when all were missed.
inline std::unique_ptr<Dialogue> stopped_in_rule(const std::string& ac_dat, int row, int glyphs,
                                                 void (*prepare)(Dialogue&) = nullptr) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto dialogue = std::make_unique<Dialogue>(ac_dat);
    if (prepare) prepare(*dialogue);
    if (dialogue->stop_in_rule(row, glyphs)) return dialogue;
  }
  return nullptr;
}

}  // namespace testing_support
