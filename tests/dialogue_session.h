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
  // The closing rule of a lookup with one match (row 5) has begun but is not
  // yet whole.
  bool in_closing_rule() {
    return session->wait_for(
        [](const TerminalSession& s) {
          return s.cell(5, 1).glyph == kRule && s.cell(5, 79).glyph != kRule;
        },
        kWait);
  }
  ScratchFolder folder;
  std::unique_ptr<TerminalSession> session;
};

}  // namespace testing_support
