// The command line: the options, the GNU way, and area codes or whole
// telephone numbers given as arguments or read from standard input, looked
// up without the screen; the search of the places by name; the check of a
// data file; and the lines on standard error that tell a script or a user
// what went wrong with the data file.
//
//   dialzon                the dialogue (run_program(), runctl/process.h)
//   dialzon [-t] CODE...   each CODE's places on standard output, one a line
//                          (labelled with the CODE and a tab when there are
//                          several, or with "-": CODEs read from standard
//                          input, one a line); -t adds the time zones
//   dialzon -f TEXT        the records whose place holds each word of TEXT
//   dialzon --check [FILE] the problems of a data file, one a line
//   dialzon --help         the usage on standard output
//   dialzon --version      the version and the origin of the shipped data
//
// Options may stand anywhere before "--", which ends them; a long option may
// be abbreviated to any prefix that names it alone (--he, --vers), short
// ones may be bundled (-tf TEXT), and an option's argument is the rest of
// its word (--find=TEXT, -fTEXT) or the next word. An unknown or malformed
// option is a usage error: its message and a hint to try --help on standard
// error, exit status 2, and nothing looked up.
//
// Everything written to a descriptor that is a terminal passes the one
// filter of terminal/terminal_text.h; arguments in diagnostics are quoted
// as $'...' when they hold control bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/services.h"
#include "base/text_value.h"
#include "runctl/process.h"

namespace files {
class FileChannels;
}

namespace runctl {

// Exit statuses of the command line's lookups.
constexpr int kAllFound = 0;
constexpr int kSomeNotFound = 1;
constexpr int kUsageError = 2;  // also a CODE the prompt would refuse
constexpr int kDataError = 255;  // also --check on a file that cannot be read

// What the command line asks for.
struct CommandLine {
  enum class Action { kDialogue, kHelp, kVersion, kLookups, kFind, kCheck, kUsageError };
  Action action = Action::kDialogue;
  std::vector<std::string> codes;  // kLookups: the operands, in order; kCheck: the FILE, if any
  bool time = false;               // -t: the time zones and the time there
  std::string find;                // kFind: the TEXT
  std::string error;               // kUsageError: the message, without "dialzon: "
};

// What an operand is read as: a code by the prompt's rule, else a whole
// North American number (10 digits, or 11 beginning with 1, letters read as
// the keypad's digits) whose first three digits are the area code.
struct OperandReading {
  enum class Kind {
    kCode,         // `area_code` holds its value
    kRefused,      // `refusal` says why, as it follows "CODE: "
  };
  Kind kind = Kind::kRefused;
  float area_code = 0;
  std::string refusal;
};

// Reads `arguments` (argv without the program's name). The first of --help
// and --version wins over operands; a usage error wins over both. No
// operand (and nothing but "--") is the dialogue.
CommandLine parse_command_line(std::vector<std::string> arguments);

// The text of --help, ending in a line feed. `installed_data` is the path of
// the AC.DAT installed with the program (empty when it is not known).
std::string usage_text(std::string_view installed_data);
// The text of --version, ending in a line feed.
std::string version_text();

// The lookup logic the command line needs from the dialogue's layer, handed
// over by main(): the prompt's rule for an answer, the search for the
// places of one code, the pass over every record (lookup/code_lookup.h), and
// the check of a data file (lookup/data_check.h).
struct CodeLookups {
  std::optional<float> (*accepted_area_code)(std::string_view answer);
  void (*find_places)(files::FileChannels& files, base::ProcessState& state, float area_code,
                      const std::function<void(const base::TextValue&)>& on_place);
  void (*read_records)(files::FileChannels& files, base::ProcessState& state,
                       const std::function<void(float, const base::TextValue&)>& on_record);
  // --check: the report's lines for the data file `file` (empty: the AC.DAT a
  // lookup would read); sets `status` to 0 when it found nothing, else 1.
  // Raises the open's and the reads' errors.
  std::vector<std::string> (*check_data_file)(files::FileChannels& files, std::string_view file,
                                              int& status);
};

// The three-digit code of a whole number: `operand` made only of digits,
// letters (ABC=2 ... WXYZ=9), spaces, '-', '.', '(', ')' and a leading '+',
// with at least one digit among them, holding 10 digits or 11 beginning
// with 1, gives the first three of the ten. Nothing (nullopt) for any other operand; `digits` is then set to the
// count of digits when the operand is number-shaped (those characters only,
// at least 4 digits, and either not a plain decimal number or at least 7
// digits long: 1000, 12345 and 2.05E2 keep the code's own message), else
// to 0.
std::optional<std::string> number_area_code(std::string_view operand, size_t& digits);

// The reading of `operand` by `accepted_area_code`, the prompt's rule:
// first as a code, then as a whole number whose area code is held to the
// same rule.
OperandReading read_operand(std::string_view operand,
                            std::optional<float> (*accepted_area_code)(std::string_view));

// Whether `place` holds each word of `text` (its runs of letters and
// digits) at the start of one of its words, ignoring the case of ASCII
// letters. A text without a word matches nothing.
bool place_matches(std::string_view place, std::string_view text);

// The time-zone table, zones.tsv: for each code, its IANA zones (the zone of
// most of its exchanges first; none for a non-geographic code). Lines
// `CODE<TAB>ZONES<TAB>NOTE`, ascending by code, `#` comments.
struct ZoneTable {
  // Indexed by code - 100; nullopt: the code is not listed.
  std::vector<std::optional<std::vector<std::string>>> zones =
      std::vector<std::optional<std::vector<std::string>>>(900);
};
// Reads `text` into `table`; gives the empty string, or the fault as
// "line N: WHAT" when the text is malformed.
std::string parse_zone_table(std::string_view text, ZoneTable& table);

// Runs what `argv` asks for and gives the exit status: the dialogue through
// run_program(dialogue), or the help, the version, a usage error, or the
// lookups of the codes.
int run_command(int argc, const char* const* argv, DialogueEntry dialogue,
                const CodeLookups& lookups);

// "dialzon: write error: REASON", the line for standard error after a write
// to standard output failed with errno `system_error`.
std::string write_failure_line(int system_error);

// The lines for standard error about fatal error `number`, given what
// `files` was busy with when it arose (read before its channels are closed):
// with `copy_report`, "dialzon: MESSAGE (FILE)" (" (FILE)" only when a file
// was in use, " (standard input)" for 62 with none in use: the answers ran
// out); and when the data file was missing both in the current folder
// and where it is installed, one line naming the two paths tried.
std::vector<std::string> fatal_error_lines(base::ErrorNumber number,
                                           const files::FileChannels& files, bool copy_report);

// The place `place` (code page 437) for standard output: each byte as the
// UTF-8 of its glyph when `utf8`, else the bytes as they are.
std::string place_for_locale(std::string_view place, bool utf8);

}  // namespace runctl
