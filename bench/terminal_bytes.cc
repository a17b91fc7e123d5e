// The cost of one interactive session on the wire: runs the program in an
// 80x25 pseudo-terminal through the test harness's terminal emulator, makes
// one lookup of 205, answers the question with "n", and prints what was sent
// to the terminal against what is left to see:
//   output_bytes visible_utf8_bytes visible_cells
// where the visible text is the non-blank cells of the final screen (their
// glyphs' UTF-8 bytes, and their number).
#include <stdio.h>

#include <string>

#include "tests/support/terminal_session.h"

using testing_support::ExitStatus;
using testing_support::SessionOptions;
using testing_support::TerminalSession;

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DIALZON DATA_FOLDER [truecolor] [NAME=VALUE...]\n", argv[0]);
    return 2;
  }
  SessionOptions options;
  options.argv = {argv[1]};
  options.cwd = argv[2];
  // After the folder: COLORTERM's value, or NAME=VALUE settings (a TERM, a
  // TMUX of a multiplexer's kind).
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    if (equals == std::string::npos)
      options.env.push_back({"COLORTERM", arg});
    else
      options.env.push_back({arg.substr(0, equals), arg.substr(equals + 1)});
  }
  TerminalSession session(options);
  constexpr int kWait = 10000;
  const auto at_prompt = [](const TerminalSession& s) {
    return s.row_text(2, true) == "Please Enter a 3 digit AC:" && s.cursor().visible;
  };
  if (!session.wait_for(at_prompt, kWait)) {
    fprintf(stderr, "no prompt:\n%s\n", session.screen_text().c_str());
    return 1;
  }
  session.send("205\r");
  if (!session.wait_for_screen_text("Find another? (y/n):", kWait)) {
    fprintf(stderr, "no question:\n%s\n", session.screen_text().c_str());
    return 1;
  }
  session.send("n");
  if (session.wait_exit(kWait) != ExitStatus::exited_with(0)) {
    fprintf(stderr, "the program did not end with exit code 0\n");
    return 1;
  }
  size_t visible_bytes = 0, visible_cells = 0;
  for (int row = 1; row <= session.rows(); ++row) {
    for (int col = 1; col <= session.cols(); ++col) {
      const std::string glyph = session.cell(row, col).glyph;
      if (glyph.find_first_not_of(' ') == std::string::npos) continue;
      visible_bytes += glyph.size();
      ++visible_cells;
    }
  }
  printf("%zu %zu %zu\n", session.output_bytes().size(), visible_bytes, visible_cells);
  return 0;
}
