// Fuzz target: the command line's parser, its rule for an operand (a code
// by the prompt's rule, or a whole number) and its output conversion, over
// arbitrary bytes.
//
// Input: one control byte, then the arguments, separated by NUL bytes. Bit 0
// of the control byte picks a UTF-8 locale for the conversion. Inputs of up
// to 256 bytes reach every branch (run with -max_len=256).
//
// Properties:
// - the parser gives an action with what it needs: a message exactly for a
//   usage error, operands for lookups, a text with a word for --find, at
//   most one FILE for --check, none for --help and --version;
// - every operand reads as a whole code from 100 to 999, or is refused with
//   a message; a whole number's code is the one its first three digits give
//   by the prompt's rule;
// - a place converted for a UTF-8 locale is valid UTF-8 with no control
//   byte, and the place itself elsewhere;
// - a place holding a word matches its own text.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "fuzz/fuzz_support.h"
#include "lookup/area_code_rule.h"
#include "lookup/code_lookup.h"
#include "runctl/command_line.h"

namespace {

using runctl::CommandLine;
using runctl::OperandReading;

void check_parse(const std::vector<std::string>& arguments) {
  const CommandLine line = runctl::parse_command_line(arguments);
  FUZZ_CHECK((line.action == CommandLine::Action::kUsageError) == !line.error.empty(),
             "action %d with message '%s'", static_cast<int>(line.action), line.error.c_str());
  switch (line.action) {
    case CommandLine::Action::kLookups:
      FUZZ_CHECK(!line.codes.empty(), "lookups without operands");
      break;
    case CommandLine::Action::kFind:
      FUZZ_CHECK(line.codes.empty() && runctl::place_matches(line.find, line.find),
                 "--find with operands or without a word");
      break;
    case CommandLine::Action::kCheck:
      FUZZ_CHECK(line.codes.size() <= 1 && !line.time, "--check with %zu operands",
                 line.codes.size());
      break;
    case CommandLine::Action::kHelp:
    case CommandLine::Action::kVersion:
    case CommandLine::Action::kUsageError:
      FUZZ_CHECK(line.codes.empty(), "operands kept for action %d", static_cast<int>(line.action));
      break;
    case CommandLine::Action::kDialogue:
      FUZZ_CHECK(line.codes.empty() && !line.time, "the dialogue with operands or -t");
      break;
  }
}

void check_operand(std::string_view operand) {
  const OperandReading reading = runctl::read_operand(operand, lookup::accepted_area_code);
  if (reading.kind == OperandReading::Kind::kCode) {
    FUZZ_CHECK(reading.area_code >= 100 && reading.area_code <= 999 &&
                   std::floor(reading.area_code) == reading.area_code,
               "code %g", static_cast<double>(reading.area_code));
  } else {
    FUZZ_CHECK(!reading.refusal.empty(), "refused without a message");
  }
  size_t digits = 0;
  const std::optional<std::string> area = runctl::number_area_code(operand, digits);
  if (area) {
    FUZZ_CHECK(area->size() == 3 && digits == 0, "area code '%s', digits %zu", area->c_str(),
               digits);
    bool accepted = false;
    float code = 0;
    try {
      if (const std::optional<float> value = lookup::accepted_area_code(*area)) {
        accepted = true;
        code = *value;
      }
    } catch (const base::RaisedError&) {
    }
    // A code by the prompt's rule comes first; only else the number's.
    std::optional<float> direct;
    try {
      direct = lookup::accepted_area_code(operand);
    } catch (const base::RaisedError&) {
    }
    if (!direct) {
      FUZZ_CHECK((reading.kind == OperandReading::Kind::kCode) == accepted,
                 "number '%s' read as %d", area->c_str(), static_cast<int>(reading.kind));
      if (accepted) FUZZ_CHECK(reading.area_code == code, "number's code differs");
    }
  }
}

FUZZ_UNTRACED void check_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    FUZZ_CHECK(lead >= 0x20 && lead != 0x7F, "control byte %02X", lead);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    FUZZ_CHECK(lead < 0x80 || lead >= 0xC2, "lead byte %02X", lead);
    FUZZ_CHECK(i + length <= text.size(), "cut sequence");
    for (size_t k = 1; k < length; ++k)
      FUZZ_CHECK((static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80, "continuation");
    if (length == 2) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      FUZZ_CHECK(!(lead == 0xC2 && next <= 0x9F), "C1 control");
    }
    i += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const bool utf8 = input.byte() & 1;
  const std::string_view rest = input.rest();
  std::vector<std::string> arguments;
  for (size_t from = 0;;) {
    const size_t nul = rest.find('\0', from);
    arguments.emplace_back(rest.substr(from, nul - from));
    if (nul == std::string_view::npos) break;
    from = nul + 1;
  }
  check_parse(arguments);
  for (const std::string& argument : arguments) {
    check_operand(argument);
    const std::string place = runctl::place_for_locale(argument, utf8);
    if (utf8)
      check_utf8(place);
    else
      FUZZ_CHECK(place == argument, "the place changed outside UTF-8");
    if (runctl::place_matches(argument, argument)) {
      // Any word of it matches it too.
      const size_t space = argument.find(' ');
      if (space != std::string::npos && runctl::place_matches(argument.substr(0, space),
                                                              argument.substr(0, space)))
        FUZZ_CHECK(runctl::place_matches(argument, argument.substr(0, space)), "first word");
    }
  }
  runctl::ZoneTable table;
  runctl::parse_zone_table(rest, table);
  return 0;
}
