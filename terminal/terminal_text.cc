/*
 * Shows text on a terminal without letting its control bytes act there. unsafe_run() alone decides
 * which bytes are unsafe; terminal_safe() and quoted_argument() walk the text with it and step
 * over the whole run it reports, so a two-byte control becomes one `?` in the first and two octal
 * escapes in the second. text_for() applies the filter or leaves the text alone, according to the
 * TextTarget that text_target() builds, and write_error_line() does both for standard error.
 */
#include "terminal/terminal_text.h"

#include <unistd.h>

#include "platform/descriptor_io.h"
#include "platform/program_place.h"
#include "terminal/console.h"

namespace terminal {

bool utf8_locale() {
  // The locale is read once: setting LC_CTYPE again costs a lookup each time.
  static const bool utf8 = platform::locale_uses_utf8();
  return utf8;
}

TextTarget text_target(int fd) { return TextTarget{is_terminal(fd), utf8_locale()}; }

TextTarget standard_output_target() { return text_target(STDOUT_FILENO); }

size_t unsafe_run(std::string_view text, size_t i, bool utf8) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (!utf8) return byte >= 0x80 && byte <= 0x9F ? 1 : 0;
  // The size is tested before the next byte is read, so a C2h that ends the text gives 0.
  if (byte == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

std::string terminal_safe(std::string_view text, bool utf8, bool keep_line_feeds) {
  std::string safe;
  safe.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t run = unsafe_run(text, i, utf8);
    // unsafe_run() gives 1 for a line feed, so keeping it needs its own test.
    if (run == 0 || (keep_line_feeds && text[i] == '\n')) {
      safe += text[i];
      ++i;
    } else {
      safe += '?';
      i += run;
    }
  }
  return safe;
}

std::string text_for(const TextTarget& target, std::string_view text, bool keep_line_feeds) {
  if (!target.terminal) return std::string(text);
  return terminal_safe(text, target.utf8, keep_line_feeds);
}

std::string quoted_argument(std::string_view argument, bool utf8) {
  bool unsafe = false;
  for (size_t i = 0; i < argument.size() && !unsafe; ++i) unsafe = unsafe_run(argument, i, utf8) != 0;
  if (!unsafe) return std::string(argument);
  std::string quoted = "$'";
  for (size_t i = 0; i < argument.size();) {
    const size_t run = unsafe_run(argument, i, utf8);
    const char c = argument[i];
    if (run == 0) {
      // Inside $'...' these two would end the string or begin an escape.
      if (c == '\\' || c == '\'') quoted += '\\';
      quoted += c;
      ++i;
      continue;
    }
    for (size_t k = 0; k < run; ++k, ++i) {
      const auto byte = static_cast<unsigned char>(argument[i]);
      switch (byte) {
        case '\a': quoted += "\\a"; break;
        case '\b': quoted += "\\b"; break;
        case '\t': quoted += "\\t"; break;
        case '\n': quoted += "\\n"; break;
        case '\v': quoted += "\\v"; break;
        case '\f': quoted += "\\f"; break;
        case '\r': quoted += "\\r"; break;
        default:
          quoted += '\\';
          // 9Bh is 155: 155 >> 6 = 2, (155 >> 3) & 7 = 3, 155 & 7 = 3, giving \233. The fixed
          // three digits keep a digit that follows out of the escape.
          quoted += static_cast<char>('0' + (byte >> 6));
          quoted += static_cast<char>('0' + ((byte >> 3) & 7));
          quoted += static_cast<char>('0' + (byte & 7));
      }
    }
  }
  quoted += '\'';
  return quoted;
}

void write_error_line(std::string_view line) {
  // On a terminal, nothing in the line (an argument, a file's name) may act.
  std::string bytes = text_for(text_target(STDERR_FILENO), line);
  // Added after the filter, which would turn it into `?`.
  bytes += '\n';
  platform::write_fully(STDERR_FILENO, bytes.data(), bytes.size());  // nowhere left to report a failure
}

}  // namespace terminal
