// The command line: the options, the GNU way, and area codes given as
// arguments, looked up without the screen; and the lines on standard error
// that tell a script or a user what went wrong with the data file.
//
//   dialzon                the dialogue (run_program(), runctl/process.h)
//   dialzon CODE...        each CODE's places on standard output, one a line
//   dialzon --help         the usage on standard output
//   dialzon --version      the version and the origin of the shipped data
//
// Options may stand anywhere before "--", which ends them; a long option may
// be abbreviated to any prefix that names it alone (--he, --vers). An
// unknown or malformed option is a usage error: its message and a hint to
// try --help on standard error, exit status 2, and nothing looked up.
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
constexpr int kDataError = 255;

// What the command line asks for.
struct CommandLine {
  enum class Action { kDialogue, kHelp, kVersion, kLookups, kUsageError };
  Action action = Action::kDialogue;
  std::vector<std::string> codes;  // kLookups: the operands, in order
  std::string error;               // kUsageError: the message, without "dialzon: "
};

// Reads `arguments` (argv without the program's name). The first of --help
// and --version wins over operands; a usage error wins over both. No
// operand (and nothing but "--") is the dialogue.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The text of --help, ending in a line feed. `installed_data` is the path of
// the AC.DAT installed with the program (empty when it is not known).
std::string usage_text(std::string_view installed_data);
// The text of --version, ending in a line feed.
std::string version_text();

// The lookup logic the command line needs from the dialogue's layer, handed
// over by main(): the prompt's rule for an answer, and the search for the
// places of a code (lookup/code_lookup.h).
struct CodeLookups {
  std::optional<float> (*accepted_area_code)(std::string_view answer);
  void (*find_places)(files::FileChannels& files, base::ProcessState& state, float area_code,
                      const std::function<void(const base::TextValue&)>& on_place);
};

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
