// Fuzz target: the filter for text bound for a terminal and the quoting of
// arguments in diagnostics (terminal/terminal_text.h) over arbitrary bytes.
//
// Input: one control byte, then the text. Bit 0 of the control byte picks a
// UTF-8 locale, bit 1 keeps line feeds. Inputs of up to 256 bytes reach
// every branch (run with -max_len=256).
//
// Properties:
// - the safe text holds no byte a terminal acts on: no C0 control (but a
//   kept line feed), no DEL; outside UTF-8 no byte 80h-9Fh, in UTF-8 no
//   C2h 80h-9Fh pair;
// - it is the text with each unsafe run, and only those, made one '?';
// - text for a pipe or a file is the text as it is;
// - an argument with nothing unsafe is quoted as it is; any other is $'...'
//   holding nothing unsafe, and reading it back as the shell does gives the
//   argument.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "terminal/terminal_text.h"

namespace {

FUZZ_UNTRACED bool has_unsafe(std::string_view text, bool utf8) {
  for (size_t i = 0; i < text.size(); ++i)
    if (terminal::unsafe_run(text, i, utf8) != 0) return true;
  return false;
}

// What the shell makes of the $'...' form.
FUZZ_UNTRACED std::string unquoted(std::string_view quoted) {
  std::string text;
  for (size_t i = 2; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      text += quoted[i];
      continue;
    }
    const char c = quoted[++i];
    switch (c) {
      case 'a': text += '\a'; break;
      case 'b': text += '\b'; break;
      case 't': text += '\t'; break;
      case 'n': text += '\n'; break;
      case 'v': text += '\v'; break;
      case 'f': text += '\f'; break;
      case 'r': text += '\r'; break;
      case '\\': text += '\\'; break;
      case '\'': text += '\''; break;
      default: {
        FUZZ_CHECK(c >= '0' && c <= '3' && i + 2 < quoted.size(), "escape \\%c", c);
        int value = 0;
        for (int k = 0; k < 3; ++k, ++i) {
          FUZZ_CHECK(quoted[i] >= '0' && quoted[i] <= '7', "octal digit %c", quoted[i]);
          value = value * 8 + (quoted[i] - '0');
        }
        --i;
        text += static_cast<char>(value);
      }
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t control = input.byte();
  const bool utf8 = control & 1;
  const bool keep = control & 2;
  const std::string_view text = input.rest();

  const std::string safe = terminal::terminal_safe(text, utf8, keep);
  for (size_t i = 0; i < safe.size(); ++i) {
    if (keep && safe[i] == '\n') continue;
    FUZZ_CHECK(terminal::unsafe_run(safe, i, utf8) == 0, "unsafe byte %02X at %zu",
               static_cast<unsigned char>(safe[i]), i);
  }
  // The same text, rebuilt run by run.
  std::string expected;
  bool any_unsafe = false;
  for (size_t i = 0; i < text.size();) {
    const size_t run = terminal::unsafe_run(text, i, utf8);
    any_unsafe |= run != 0;
    FUZZ_CHECK(run <= 2 && i + run <= text.size(), "run of %zu at %zu", run, i);
    if (run == 0 || (keep && text[i] == '\n')) {
      expected += text[i++];
    } else {
      expected += '?';
      i += run;
    }
  }
  FUZZ_CHECK(safe == expected, "safe text differs from the runs");
  FUZZ_CHECK(terminal::text_for({false, utf8}, text, keep) == text, "a pipe's text changed");
  FUZZ_CHECK(terminal::text_for({true, utf8}, text, keep) == safe, "a terminal's text differs");

  const std::string quoted = terminal::quoted_argument(text, utf8);
  if (!any_unsafe) {
    FUZZ_CHECK(quoted == text, "a safe argument was quoted");
  } else {
    FUZZ_CHECK(quoted.size() >= 3 && quoted.compare(0, 2, "$'") == 0 && quoted.back() == '\'',
               "not in the $'...' form");
    FUZZ_CHECK(!has_unsafe(quoted, utf8), "the quoted form holds an unsafe byte");
    FUZZ_CHECK(unquoted(quoted) == text, "the quoted form reads back as another text");
  }
  return 0;
}
