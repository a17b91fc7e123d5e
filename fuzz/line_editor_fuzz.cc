// Fuzz target: line entry over arbitrary key-pair sequences.
//
// Input: three control bytes, then the keys.
//   byte 0  bits 0-1: 0 for a 40-column screen, otherwise 80 columns;
//           bit 2: read_line() with the answer's item list (02 00 01 03: no
//           question mark, one text item), otherwise LineEntry::run() again
//           and again; bits 3-4: 0 or 1 keys from the terminal, 2 the same
//           with standard output redirected, 3 redirected standard input
//           (the keys are then its bytes); bits 5-7: how many keys arrive
//           at each wait, 0 for all of them at once.
//   byte 1  the length of the prompt (dots), which puts the line anywhere
//           in a row and across the right edge.
//   byte 2  bits 6-7: 25, 25, 43 or 50 rows; bits 0-5: blank lines written
//           first, so that lines start near the bottom and scroll.
//   then    (character, scan code) pairs, or the bytes of standard input.
// The keys running out ends a run: the key buffer's on_empty throws OutOfKeys.
//
// Properties, at every wait for a key and after every line:
// - the line holds at most 255 characters and the cursor index lies within it;
// - the screen cursor stays in the text window (rows 1..H-1) and in columns
//   1..W+1; while a key is awaited it is on a cell (column W+1 is never left
//   showing), and the line's text stands in the cells that end with the cursor
//   where the editor's cursor index says;
// - nothing is thrown but base::BreakRequest (Ctrl+C, Ctrl+Break), after
//   which the cursor is behind the text, error 62 when redirected input ends,
//   and OutOfKeys;
// - the screen model keeps its W x H cells (out-of-range cell accesses abort
//   through the library's bounds checks).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/text_value.h"
#include "convert/field_scan.h"
#include "fuzz/fuzz_support.h"
#include "keyboard/keyboard.h"
#include "keyboard/line_editor.h"
#include "keyboard/line_entry.h"
#include "platform/display.h"
#include "platform/scripted_input_testutil.h"
#include "platform/string_sink_testutil.h"
#include "screen/screen.h"

namespace {

struct OutOfKeys {};

class NullDisplay : public platform::Display {
 public:
  void present(const platform::VideoMemory&) override {}
  void beep() override {}
};

constexpr uint8_t kAnswerItems[] = {0x02, 0x00, keyboard::kNoQuestionMark,
                                    static_cast<uint8_t>(convert::ItemKind::kText)};
constexpr int kHeights[] = {25, 25, 43, 50};

struct Setup {
  int width;
  int height;
  bool use_read_line;
  bool output_redirected;
  bool input_redirected;
  size_t keys_per_wait;  // 0: all at once
  int prompt_length;
  int blank_lines;
};

FUZZ_UNTRACED void check_cursor_on_screen(const screen::Screen& s) {
  FUZZ_CHECK(s.cursor().row >= 1 && s.cursor().row <= s.height() - 1, "cursor row %d of %d",
             s.cursor().row, s.height());
  FUZZ_CHECK(s.cursor().column >= 1 && s.cursor().column <= s.width() + 1, "cursor column %d of %d",
             s.cursor().column, s.width());
}

FUZZ_UNTRACED void check_line(const keyboard::LineEditor& e) {
  FUZZ_CHECK(e.length() <= keyboard::kMaxLineLength, "line of %d characters", e.length());
  FUZZ_CHECK(e.cursor() >= 0 && e.cursor() <= e.length(), "cursor index %d in a line of %d",
             e.cursor(), e.length());
}

// While the editor waits for a key: the cursor is on a cell, and the cells
// from the line's start show the line.
FUZZ_UNTRACED void check_echo(const screen::Screen& s, const keyboard::LineEditor& e) {
  FUZZ_CHECK(s.cursor().column <= s.width(), "waiting at column %d of %d", s.cursor().column,
             s.width());
  const int here = (s.cursor().row - 1) * s.width() + (s.cursor().column - 1);
  const int start = here - e.cursor();
  FUZZ_CHECK(start >= 0, "line starts %d cells before the screen", -start);
  const std::string& text = e.text();
  for (int i = 0; i < e.length(); ++i) {
    const int cell = start + i;
    const int row = cell / s.width() + 1;
    const int column = cell % s.width() + 1;
    FUZZ_CHECK(row <= s.height() - 1, "line runs onto row %d", row);
    FUZZ_CHECK(s.cell(row, column).code == static_cast<uint8_t>(text[i]),
               "character %d of the line is %d, the screen shows %d at %d,%d", i,
               static_cast<uint8_t>(text[i]), s.cell(row, column).code, row, column);
  }
}

void run(const Setup& setup, std::string_view key_bytes) {
  NullDisplay display;
  platform::StringSink out;
  platform::ScriptedKeys keys;
  platform::StringSource input{std::string(key_bytes)};
  screen::Screen s({setup.width, setup.height, setup.output_redirected, &display, &out});
  keyboard::Keyboard keyboard(setup.input_redirected ? nullptr : &keys, &input);
  const size_t cells = s.video().cells.size();

  std::vector<platform::KeyPress> script;
  for (size_t i = 0; i + 1 < key_bytes.size(); i += 2)
    script.push_back({static_cast<uint8_t>(key_bytes[i]), static_cast<uint8_t>(key_bytes[i + 1])});
  size_t fed = 0;

  std::optional<keyboard::LineEntry> entry;
  if (!setup.use_read_line) entry.emplace(s, keyboard);
  keys.on_empty = [&] {
    check_cursor_on_screen(s);
    if (entry) {
      check_line(entry->editor());
      check_echo(s, entry->editor());
    }
    if (fed == script.size()) throw OutOfKeys{};
    const size_t n = setup.keys_per_wait == 0 ? script.size() : setup.keys_per_wait;
    for (size_t i = 0; i < n && fed < script.size(); ++i) keys.add(script[fed++]);
  };

  for (int i = 0; i < setup.blank_lines; ++i) s.new_line();
  const std::string prompt(static_cast<size_t>(setup.prompt_length), '.');
  try {
    for (;;) {
      if (setup.use_read_line) {
        base::TextValue answer = "unset";
        const keyboard::Destination destinations[] = {&answer};
        keyboard::read_line(s, keyboard, prompt, kAnswerItems, destinations);
        FUZZ_CHECK(answer.size() <= keyboard::kMaxLineLength, "answer of %zu characters",
                   answer.size());
      } else {
        s.write_text(prompt);
        const std::string& line = entry->run();
        check_line(entry->editor());
        FUZZ_CHECK(line == entry->editor().text(), "run() gave another text than the line");
        s.new_line();
      }
      check_cursor_on_screen(s);
    }
  } catch (const OutOfKeys&) {
  } catch (const base::BreakRequest&) {
    if (entry)
      FUZZ_CHECK(entry->editor().cursor() == entry->editor().length(),
                 "break with the cursor at %d of %d", entry->editor().cursor(),
                 entry->editor().length());
  } catch (const base::RaisedError& e) {
    FUZZ_CHECK(setup.input_redirected && e.number == base::kInputPastEndOfFile,
               "error %d", e.number);
    if (entry)
      FUZZ_CHECK(entry->editor().cursor() == entry->editor().length(),
                 "end of input with the cursor at %d of %d", entry->editor().cursor(),
                 entry->editor().length());
  }
  check_cursor_on_screen(s);
  if (entry) check_line(entry->editor());
  FUZZ_CHECK(s.video().cells.size() == cells, "cells %zu, were %zu", s.video().cells.size(),
             cells);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t mode = input.byte();
  const uint8_t prompt = input.byte();
  const uint8_t lines = input.byte();
  Setup setup{};
  setup.width = (mode & 3) == 0 ? 40 : 80;
  setup.height = kHeights[lines >> 6];
  setup.use_read_line = (mode & 4) != 0;
  const int source = (mode >> 3) & 3;
  setup.output_redirected = source == 2;
  setup.input_redirected = source == 3;
  setup.keys_per_wait = mode >> 5;
  setup.prompt_length = prompt;
  setup.blank_lines = (lines & 63) % setup.height;
  run(setup, input.rest());
  return 0;
}
