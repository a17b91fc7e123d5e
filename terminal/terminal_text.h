// Text for a descriptor that may be a terminal: the one filter that every
// line the command line writes passes through, so that nothing from a data
// file or an argument drives the terminal (a title, a colour, a cursor
// move). On a terminal, control bytes are shown as `?`, as GNU ls does;
// to a pipe or a file the text goes out as it is, for scripts.
//
// A diagnostic names an argument as GNU tools do: as it is when it holds no
// such byte, else in the shell's $'...' form (`$'\033]2;X\a'`), which shows
// every byte and can be pasted back into a shell.
#pragma once

#include <string>
#include <string_view>

namespace terminal {

// How text bound for one descriptor is to be written.
struct TextTarget {
  bool terminal = false;  // the descriptor is a terminal
  bool utf8 = false;      // the locale's character set is UTF-8
};

// Whether the locale's character set is UTF-8 (platform::locale_uses_utf8(),
// found once per process).
bool utf8_locale();

// The target of descriptor `fd`: whether it is a terminal, and utf8_locale().
TextTarget text_target(int fd);

// The target of standard output: text_target() of its descriptor.
TextTarget standard_output_target();

// Whether `byte` at `text[i]` starts something a terminal may act on: a C0
// control (00h-1Fh), DEL (7Fh); outside UTF-8 a byte 80h-9Fh (a C1 control
// in the ISO 8859 sets); in UTF-8 the two bytes of U+0080-U+009F (C2h 80h-9Fh).
// Gives the count of bytes it covers, 0 when it is safe.
size_t unsafe_run(std::string_view text, size_t i, bool utf8);

// `text` as a terminal may be given it: every unsafe run (above) becomes
// one `?`, except line feeds when `keep_line_feeds`. Bytes 80h-FFh outside
// the C1 range pass as they are.
std::string terminal_safe(std::string_view text, bool utf8, bool keep_line_feeds = false);

// `text` for `target`: terminal_safe() on a terminal, else as it is.
std::string text_for(const TextTarget& target, std::string_view text,
                     bool keep_line_feeds = false);

// `argument` for a diagnostic: as it is when unsafe_run() finds nothing in
// it, else $'...' with \a \b \t \n \v \f \r \\ \' and \ooo (three octal
// digits) for the other unsafe bytes.
std::string quoted_argument(std::string_view argument, bool utf8);

// Writes `line` and a line feed to standard error (platform::write_fully()), made safe
// for a terminal when standard error is one (above); a failure
// is ignored (there is nowhere left to report it).
void write_error_line(std::string_view line);

}  // namespace terminal
