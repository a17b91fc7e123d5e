/*
 * Turns the program's arguments into one action and carries it out: the dialogue, a text on
 * standard output, or lookups without the screen. run_command() parses everything before acting,
 * so a bad option anywhere stops the run before a code is looked up. The lookups share one set of
 * file channels and one process state, and their output is flushed before a line goes to standard
 * error, which keeps the two streams in order. The functions that word the error lines are also
 * called by the dialogue's ending in runctl/process.cc.
 */
#include "runctl/command_line.h"

#include <string.h>

#include <algorithm>

#include "base/errors.h"
#include "files/file_channel.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/cp437.h"
#include "platform/program_place.h"

#ifndef DIALZON_VERSION
#define DIALZON_VERSION "unknown"
#endif
#ifndef DIALZON_DATA_SOURCE
// Must be a string literal when the build sets it, because version_text() joins it to its
// neighbours by literal concatenation.
#define DIALZON_DATA_SOURCE "unknown"
#endif

namespace runctl {

namespace {

constexpr char kProgram[] = "dialzon";
constexpr char kDataName[] = "AC.DAT";

struct LongOption {
  std::string_view name;
  CommandLine::Action action;
};
// Names stand without their dashes. The two differ in their first letter, so one letter is enough
// to pick either; a further option starting with h or v would make --h or --v ambiguous.
constexpr LongOption kLongOptions[] = {
    {"help", CommandLine::Action::kHelp},
    {"version", CommandLine::Action::kVersion},
};

std::string with_program(std::string_view line) {
  std::string text(kProgram);
  text += ": ";
  text += line;
  return text;
}

// Builds a fresh CommandLine, so operands the parser has already collected are dropped along with
// it.
CommandLine usage_error(std::string message) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = std::move(message);
  return line;
}

// The lookups of `codes`, each answered on standard output or standard
// error; gives the exit status.
int run_lookups(const std::vector<std::string>& codes, const CodeLookups& lookups) {
  platform::StandardOutput output;
  files::FileChannels files;
  files.set_fallback_folder(platform::installed_data_folder(platform::executable_path()));
  // A data file that is a FIFO may keep its open waiting: what is found so
  // far is out first.
  files.set_wait_hook([&output](int fd) {
    output.flush();
    platform::wait_readable(fd);
  });
  base::ProcessState state;
  const bool utf8 = platform::locale_uses_utf8();
  // Only ever raised, through std::max: with one code not located (1) and a later one refused (2)
  // the run ends with 2, in whichever order they come. A data error bypasses this and returns 255
  // at once.
  int status = kAllFound;
  for (const std::string& code : codes) {
    std::optional<float> area_code;
    std::string refusal = "not a three-digit area code";
    // An error raised while the answer is checked counts against this code alone: its message is
    // added in parentheses, as in "not a three-digit area code (Overflow)", and the loop goes on
    // to the next code.
    try {
      area_code = lookups.accepted_area_code(code);
    } catch (const base::RaisedError& error) {
      refusal += " (";
      refusal += base::message_text(error.number);
      refusal += ")";
    }
    if (!area_code) {
      output.flush();
      platform::write_error_line(with_program(code + ": " + refusal));
      status = std::max(status, kUsageError);
      continue;
    }
    // find_places() returns nothing, so a call of the callback is the only sign that the code has
    // a place.
    bool found = false;
    try {
      lookups.find_places(files, state, *area_code, [&](const base::TextValue& place) {
        output.write(place_for_locale(place, utf8));
        output.write("\n");
        found = true;
      });
    } catch (const base::RaisedError& error) {
      // The lines are built as strings first, since closing the channels may change what they
      // report. Places already found are flushed before the error lines, and the remaining codes
      // are not tried.
      const std::vector<std::string> lines = fatal_error_lines(error.number, files, true);
      files.close_all();
      output.flush();
      for (const std::string& line : lines) platform::write_error_line(line);
      return kDataError;
    }
    // Puts this code's places out before its own "not located" line or any message about the next
    // code.
    output.flush();
    if (!found) {
      platform::write_error_line(with_program(code + ": not located"));
      status = std::max(status, kSomeNotFound);
    }
  }
  return status;
}

}  // namespace

// Walks the arguments once, sorting each into operand, end mark or option. An error returns at
// once, while --help and --version are only remembered, so that "--help --bogus" is still a usage
// error.
CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::optional<CommandLine::Action> asked;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    // The emptiness test has to come before argument[0] is read. A lone "-" and an empty argument
    // count as codes, and after "--" so does everything, even "--help" or a second "--".
    if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
      line.codes.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // argument[1] exists here, because a lone "-" was taken as an operand above. A negative number
    // such as "-99" therefore ends as invalid option '9' unless it follows "--".
    if (argument[1] != '-') {
      // Single-letter options: there are none.
      return usage_error(std::string("invalid option -- '") + argument[1] + "'");
    }
    const std::string_view text = std::string_view(argument).substr(2);
    const size_t equals = text.find('=');
    // Without an equals sign the position is npos, and substr() then gives the whole text.
    const std::string_view name = text.substr(0, equals);
    const LongOption* match = nullptr;
    int matches = 0;
    for (const LongOption& option : kLongOptions) {
      // An exact name settles the matter whatever prefixes were counted before it, so an option
      // whose name begins another's would stay reachable.
      if (option.name == name) {
        match = &option;
        matches = 1;
        break;
      }
      // An empty name is a prefix of every option, which is how "--=" comes to be ambiguous.
      if (option.name.starts_with(name)) {
        match = &option;
        ++matches;
      }
    }
    if (matches == 0) return usage_error("unrecognized option '" + argument + "'");
    if (matches > 1) return usage_error("option '" + argument + "' is ambiguous");
    // Checked after the match so the message can give the full name: "--ver=1" is reported as
    // '--version'.
    if (equals != std::string_view::npos)
      return usage_error("option '--" + std::string(match->name) + "' doesn't allow an argument");
    if (!asked) asked = match->action;
  }
  if (asked) {
    // Codes given beside --help or --version are discarded, so "415 --version" leaves no operands.
    line.action = *asked;
    line.codes.clear();
  } else if (!line.codes.empty()) {
    line.action = CommandLine::Action::kLookups;
  }
  return line;
}

std::string usage_text(std::string_view installed_data) {
  std::string text =
      "Usage: dialzon [CODE]...\n"
      "   or: dialzon --help | --version\n"
      "Tell which place a three-digit North American telephone area code belongs to.\n"
      "\n"
      "With no CODE, draw the lookup screen on the terminal: it asks for a code,\n"
      "shows every place that has it, and asks whether to look up another. With\n"
      "standard input and output redirected, the answers are read from standard\n"
      "input and the dialogue's text is written to standard output.\n"
      "With CODEs, print the places of each CODE, one a line, without the screen.\n"
      "A CODE is taken as the prompt takes an answer: at most three characters,\n"
      "a value from 100 to 999.\n"
      "\n"
      "      --help     show this help and exit\n"
      "      --version  show the version and the origin of the data and exit\n"
      "\n"
      "The area codes are read from AC.DAT in the current folder; when there is\n"
      "none, from the one installed with the program";
  // The text so far stops in mid-sentence: either a full stop ends it, or a colon leads to the
  // path on a line of its own.
  if (installed_data.empty()) {
    text += ".\n";
  } else {
    text += ":\n  ";
    text += installed_data;
    text += "\n";
  }
  text +=
      "\n"
      "Keys at the prompt: Enter ends the code. Left, Right, Home, End, Ctrl+Left\n"
      "and Ctrl+Right move; Backspace and Del delete; Ins switches insert mode on\n"
      "and off; Esc erases the line and Ctrl+E the rest of it; Tab types blanks;\n"
      "Ctrl+T shows the function-key line; Ctrl+C stops the program.\n"
      "At \"Find another? (y/n):\" the key Y starts over and N ends.\n"
      "\n"
      "Exit status: 0 when every CODE was found (and after N), 1 when a CODE was\n"
      "not, 2 for a CODE that is no three-digit area code or a wrong option, 255\n"
      "when AC.DAT is missing, unreadable or malformed.\n"
      "\n"
      "Full documentation: man dialzon\n";
  return text;
}

std::string version_text() {
  return std::string("dialzon ") + DIALZON_VERSION +
         "\n"
         "Shipped AC.DAT: made from the data of " DIALZON_DATA_SOURCE
         "\n";
}

// Both parts are independent: the result may hold the report, the line of tried paths, both or
// neither.
std::vector<std::string> fatal_error_lines(base::ErrorNumber number,
                                           const files::FileChannels& files, bool copy_report) {
  std::vector<std::string> lines;
  if (copy_report) {
    std::string line = with_program(base::message_text(number));
    // A file in use is named first, so an end-of-file error inside a data file is not blamed on
    // standard input.
    if (!files.file_in_use().empty())
      line += " (" + files.file_in_use() + ")";
    else if (number == base::kInputPastEndOfFile)
      line += " (standard input)";  // the one input that is not a file
    lines.push_back(std::move(line));
  }
  const std::vector<std::string>& missing = files.missing_paths();
  // Two entries mean that both places failed: the first is the name as asked for, shown with the
  // current folder's path, the second the path in the fallback folder.
  if (missing.size() == 2) {
    lines.push_back(with_program("no " + missing[0] + ": tried " +
                                 platform::current_folder_path(missing[0]) + " and " +
                                 missing[1]));
  }
  return lines;
}

std::string write_failure_line(int system_error) {
  return with_program(std::string("write error: ") + strerror(system_error));
}

std::string place_for_locale(std::string_view place, bool utf8) {
  if (!utf8) return std::string(place);
  std::string text;
  // The cast keeps bytes from 0x80 up positive where char is signed; 0x82 must arrive as 130, not
  // -126.
  for (char c : place) text += platform::cp437_utf8(static_cast<uint8_t>(c));
  return text;
}

int run_command(int argc, const char* const* argv, DialogueEntry dialogue,
                const CodeLookups& lookups) {
  // Before the data file is opened: it must not take a closed standard
  // descriptor's number.
  platform::hold_standard_descriptors();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const CommandLine line = parse_command_line(arguments);
  // Kept outside the try block because run_program() handles a failed write itself and has a
  // terminal to give back first.
  if (line.action == CommandLine::Action::kDialogue) return run_program(dialogue);
  try {
    switch (line.action) {
      case CommandLine::Action::kHelp: {
        platform::StandardOutput output;
        const std::string folder = platform::installed_data_folder(platform::executable_path());
        // An unknown folder is passed on as an empty string, so the help leaves out the path
        // instead of showing "/AC.DAT".
        output.write(usage_text(folder.empty() ? folder : folder + "/" + kDataName));
        // Flushed inside the try block, so that a write failure at this point still reaches the
        // handler below.
        output.flush();
        return 0;
      }
      case CommandLine::Action::kVersion: {
        platform::StandardOutput output;
        output.write(version_text());
        output.flush();
        return 0;
      }
      case CommandLine::Action::kLookups:
        return run_lookups(line.codes, lookups);
      case CommandLine::Action::kDialogue:
      case CommandLine::Action::kUsageError:
        break;
    }
  } catch (const base::OutputFailure& failure) {
    // As in the dialogue: a write that fails ends the program, and says so.
    platform::write_error_line(write_failure_line(failure.system_error));
    return base::kWriteErrorExitCode;
  }
  // Only a usage error gets this far: the dialogue returned before the switch, and the other
  // actions return inside it.
  platform::write_error_line(with_program(line.error));
  platform::write_error_line("Try 'dialzon --help' for more information.");
  return kUsageError;
}

}  // namespace runctl
