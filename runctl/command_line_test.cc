/*
 * Runs the command line's functions on literal inputs and compares their results with the exact
 * text or values expected. Nearly every test calls functions that work only on their arguments, so
 * the cases do not depend on one another and can be reordered or added freely. The last test is
 * the exception: it tries to open a file, uses the process's current folder, and carries one
 * channels object through its steps in order. Looped cases print their input on failure, since the
 * loop's line number alone would not tell which case broke.
 */
#include "runctl/command_line.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/raised_error_testutil.h"
#include "files/file_channel.h"

namespace runctl {
namespace {

using Action = CommandLine::Action;

TEST(ParseCommandLine, OptionsOperandsAndErrors) {
  // `find` and `time` have no column here, so a kFind case proves only that the action was chosen;
  // the next test looks at the values.
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> codes;
    std::string error;
  };
  // Several cases fix which rule wins. `--help --bogus` is an error although the help comes first,
  // while `--check --help` is the help. `-t` alone is refused rather than starting the dialogue.
  // `--find --` takes the `--` as its TEXT, not as the end of the options, and then finds no word
  // in it. `-x\033` reports only the `x`, because the first bad letter of a bundle ends the
  // reading.
  const Case cases[] = {
      {{}, Action::kDialogue, {}, ""},
      {{"--"}, Action::kDialogue, {}, ""},
      {{"--help"}, Action::kHelp, {}, ""},
      {{"--h"}, Action::kHelp, {}, ""},
      {{"--vers"}, Action::kVersion, {}, ""},
      {{"415", "--version", "--help"}, Action::kVersion, {}, ""},
      {{"415", "212"}, Action::kLookups, {"415", "212"}, ""},
      {{"415", "--", "--help", "-1"}, Action::kLookups, {"415", "--help", "-1"}, ""},
      {{"-"}, Action::kLookups, {"-"}, ""},
      {{""}, Action::kLookups, {""}, ""},
      {{"--bogus"}, Action::kUsageError, {}, "unrecognized option '--bogus'"},
      {{"--helpx"}, Action::kUsageError, {}, "unrecognized option '--helpx'"},
      {{"---"}, Action::kUsageError, {}, "unrecognized option '---'"},
      {{"--help", "--bogus"}, Action::kUsageError, {}, "unrecognized option '--bogus'"},
      {{"-x", "415"}, Action::kUsageError, {}, "invalid option -- 'x'"},
      {{"-99"}, Action::kUsageError, {}, "invalid option -- '9'"},
      {{"--help=yes"}, Action::kUsageError, {}, "option '--help' doesn't allow an argument"},
      {{"--ver=1"}, Action::kUsageError, {}, "option '--version' doesn't allow an argument"},
      // The questions: --time, --find, --check.
      {{"-t", "415"}, Action::kLookups, {"415"}, ""},
      {{"415", "--time", "-"}, Action::kLookups, {"415", "-"}, ""},
      {{"-t"}, Action::kUsageError, {}, "--time needs a CODE"},
      {{"-f", "toronto"}, Action::kFind, {}, ""},
      {{"-ftoronto"}, Action::kFind, {}, ""},
      {{"-tf", "toronto"}, Action::kFind, {}, ""},
      {{"--find=new york"}, Action::kFind, {}, ""},
      {{"--fi", "x"}, Action::kFind, {}, ""},
      {{"-f"}, Action::kUsageError, {}, "option requires an argument -- 'f'"},
      {{"--find"}, Action::kUsageError, {}, "option '--find' requires an argument"},
      {{"--find", "x", "415"}, Action::kUsageError, {}, "extra operand '415'"},
      {{"--find", "--"}, Action::kUsageError, {}, "--find: -- holds no word to look for"},
      {{"-f", " ,."}, Action::kUsageError, {}, "--find:  ,. holds no word to look for"},
      {{"--check"}, Action::kCheck, {}, ""},
      {{"--check", "my.dat"}, Action::kCheck, {"my.dat"}, ""},
      {{"--check", "a", "b"}, Action::kUsageError, {}, "extra operand 'b'"},
      {{"--check=a"}, Action::kUsageError, {}, "option '--check' doesn't allow an argument"},
      {{"--check", "-f", "x"}, Action::kUsageError, {}, "--find and --check go one at a time"},
      {{"--check", "-t"}, Action::kUsageError, {}, "--check takes no --time"},
      {{"--check", "--help"}, Action::kHelp, {}, ""},
      {{"-x\033"}, Action::kUsageError, {}, "invalid option -- 'x'"},
      {{"-\033"}, Action::kUsageError, {}, "invalid option -- '$'\\033''"},
      {{"--\033]2;X\a"}, Action::kUsageError, {}, "unrecognized option '$'--\\033]2;X\\a''"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(c.arguments);
    // Brackets around each argument keep an empty one visible: `{""}` shows as `[]`, while no
    // arguments at all show as nothing.
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.codes, c.codes) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
  }
}

TEST(ParseCommandLine, OptionArgumentsAndTime) {
  // In the bundle `t` takes no argument, so reading goes on to `f`; nothing is left of the word
  // after `f`, so the next word becomes the TEXT.
  EXPECT_EQ(parse_command_line({"-tf", "toronto"}).find, "toronto");
  EXPECT_TRUE(parse_command_line({"-tf", "toronto"}).time);
  EXPECT_EQ(parse_command_line({"-fnew york"}).find, "new york");
  EXPECT_EQ(parse_command_line({"--find", "-t"}).find, "-t");  // the next word, whatever it is
  EXPECT_FALSE(parse_command_line({"--find", "-t"}).time);
  EXPECT_FALSE(parse_command_line({"415"}).time);
}

// The name before the `=` is empty and so begins every long option. The `=` is needed to get here,
// because a bare `--` ends the options instead.
TEST(ParseCommandLine, AnEmptyPrefixIsAmbiguous) {
  EXPECT_EQ(parse_command_line({"--="}).error, "option '--=' is ambiguous");
}

TEST(UsageText, SaysWhereTheDataIsLookedFor) {
  const std::string text = usage_text("/opt/x/share/dialzon/AC.DAT");
  // `rfind` from position 0 can match only at the very start, so this checks what the text begins
  // with, not merely what it contains.
  EXPECT_EQ(text.rfind("Usage: dialzon [-t] [CODE]...\n", 0), 0u);
  EXPECT_NE(text.find("AC.DAT in the current folder"), std::string::npos);
  // The line feeds on both sides require the path to have a line to itself, indented by two
  // spaces.
  EXPECT_NE(text.find("\n  /opt/x/share/dialzon/AC.DAT\n"), std::string::npos);
  EXPECT_NE(text.find("--version"), std::string::npos);
  EXPECT_NE(text.find("Ctrl+C"), std::string::npos);
  // Every option and every exit status.
  for (const char* option : {"-t, --time", "-f, --find=TEXT", "--check", "--help"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
  for (const char* status : {"0 when", "1 when", "2 for", "74 when", "255 when"})
    EXPECT_NE(text.find(status), std::string::npos) << status;
  EXPECT_EQ(text.back(), '\n');
}

TEST(VersionText, NamesTheVersionFirst) {
  EXPECT_EQ(version_text().rfind("dialzon 1.0\n", 0), 0u);
}

// Byte 0x82 becomes a two-byte letter and 0xB3 a three-byte line-drawing glyph. Byte 0x09 becomes
// the circle that the code page draws for it, so it does not reach the output as a tab. When
// editing these literals, note that a hex escape swallows every hex digit after it: `x` may follow
// `\x09` directly, but `a` to `f` could not.
TEST(PlaceForLocale, ConvertsCodePage437OnlyForUtf8) {
  const std::string place = "Caf\x82 \xb3 \x09x";
  EXPECT_EQ(place_for_locale(place, false), place);
  EXPECT_EQ(place_for_locale(place, true), "Caf\xc3\xa9 \xe2\x94\x82 \xe2\x97\x8bx");
}

std::optional<float> three_digits(std::string_view answer) {
  // The prompt's rule for these tests: three digits from 100 to 999.
  if (answer.size() != 3 || answer.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  // The length and digit checks above must come first: with them passed, `std::stoi` cannot throw,
  // and the value is at most 999, which a float holds exactly.
  const float value = static_cast<float>(std::stoi(std::string(answer)));
  // A leading zero gets this far and is refused here: "011" is read as 11. The cases that expect
  // "area code 011 is not from 100 to 999" rest on that.
  return value >= 100 ? std::optional<float>(value) : std::nullopt;
}

TEST(ReadOperand, CodesAndWholeNumbers) {
  struct Case {
    const char* operand;
    // Zero is free to mark a refusal because `three_digits` accepts nothing below 100.
    float code;        // 0: refused
    const char* refusal;
  };
  // `1-800-FLOWERS` reads as 1 800 3569377, 11 digits beginning with 1; without the 1, the first
  // three are 800. `(WXY) 2AB-CDEF` reads as 999 2222333, ten digits, giving 999. `24155550100`
  // also has 11 digits but begins with 2, so the refusal states the count. `12345` is a plain
  // decimal number of fewer than 7 digits and keeps the code's message, whereas the hyphen in
  // `555-01` makes its five digits count as a number cut short.
  const Case cases[] = {
      {"415", 415, ""},
      {"4155550100", 415, ""},
      {"(415) 555-0100", 415, ""},
      {"+1 415 555 0100", 415, ""},
      {"+14155550100", 415, ""},
      {"1-415-555-0100", 415, ""},
      {"415.555.0100", 415, ""},
      {"1-800-FLOWERS", 800, ""},
      {"1-800-flowers", 800, ""},
      {"800-PQRS-TUV", 800, ""},   // P..S are 7, T..V 8
      {"(WXY) 2AB-CDEF", 999, ""},  // W..Z are 9, ABC 2, DEF 3
      {"0115550100", 0, "area code 011 is not from 100 to 999"},
      {"1 011 555 0100", 0, "area code 011 is not from 100 to 999"},
      {"555-01", 0,
       "not a whole number: 5 digits, where a North American number has 10 (or 11 beginning "
       "with 1)"},
      {"24155550100", 0,
       "not a whole number: 11 digits, where a North American number has 10 (or 11 beginning "
       "with 1)"},
      {"415-555-01000", 0,
       "not a whole number: 11 digits, where a North American number has 10 (or 11 beginning "
       "with 1)"},
      // Not number-shaped, or a plain decimal number: the code's message.
      {"1000", 0, "not a three-digit area code"},
      {"2.05E2", 0, "not a three-digit area code"},
      {"12345", 0, "not a three-digit area code"},
      {"abc", 0, "not a three-digit area code"},
      {"2 5", 0, "not a three-digit area code"},
      {"415+555+0100", 0, "not a three-digit area code"},  // '+' only leading
      {"415/555/0100", 0, "not a three-digit area code"},
      {"", 0, "not a three-digit area code"},
      {"--help", 0, "not a three-digit area code"},
      {"CALL-FLOWERS", 0, "not a three-digit area code"},  // no digit: no number
  };
  for (const Case& c : cases) {
    const OperandReading reading = read_operand(c.operand, three_digits);
    if (c.code != 0) {
      EXPECT_EQ(reading.kind, OperandReading::Kind::kCode) << c.operand;
      EXPECT_EQ(reading.area_code, c.code) << c.operand;
    } else {
      EXPECT_EQ(reading.kind, OperandReading::Kind::kRefused) << c.operand;
      EXPECT_EQ(reading.refusal, c.refusal) << c.operand;
    }
  }
}

TEST(PlaceMatches, EachWordAtTheStartOfAWordIgnoringCase) {
  struct Case {
    const char* place;
    const char* text;
    bool matches;
  };
  // Each element names `Case` because a bare braced list in a range `for` needs a common type to
  // be deduced from. `ont tor` shows that the order of the words does not matter, and `On` against
  // `ontario` that the place's word must hold the whole searched word, not the reverse.
  for (const Case& c : {
           Case{"Toronto, Ontario", "toronto", true},
           Case{"Toronto's suburbs", "TORONTO", true},
           Case{"Toronto, Ontario", "ont tor", true},
           Case{"Toronto, Ontario", "ronto", false},
           Case{"New York City (Manhattan), New York", "york manhattan", true},
           Case{"New York City", "new jersey", false},
           Case{"St. John's", "st. john", true},
           Case{"Ontario", "", false},
           Case{"Ontario", "  ", false},
           Case{"On", "ontario", false},
       }) {
    EXPECT_EQ(place_matches(c.place, c.text), c.matches) << c.place << " / " << c.text;
  }
}

TEST(ParseZoneTable, ReadsTheTableAndNamesTheFaultyLine) {
  ZoneTable table;
  EXPECT_EQ(parse_zone_table("# comment\n208\tAmerica/Boise America/Los_Angeles\tnorth Idaho\n"
                             "800\t\ttoll-free\n907\tAmerica/Anchorage\t\n",
                             table),
            "");
  EXPECT_EQ(table.zones[208 - 100],
            (std::vector<std::string>{"America/Boise", "America/Los_Angeles"}));
  // A listed code without zones gives an empty vector, which must stay distinct from the nullopt
  // of an unlisted code such as 415 below.
  EXPECT_EQ(table.zones[800 - 100], std::vector<std::string>{});
  EXPECT_EQ(table.zones[907 - 100], std::vector<std::string>{"America/Anchorage"});
  EXPECT_EQ(table.zones[415 - 100], std::nullopt);
  struct Case {
    const char* text;
    const char* fault;
  };
  for (const Case& c : {
           Case{"415 America/Los_Angeles\n", "line 1: not CODE, ZONES and NOTE between tabs"},
           Case{"415\tAmerica/Los_Angeles\n", "line 1: not CODE, ZONES and NOTE between tabs"},
           Case{"099\t\t\n", "line 1: no code from 100 to 999"},
           Case{"41\t\t\n", "line 1: no code from 100 to 999"},
           Case{"#\n415\t\t\n212\t\t\n", "line 3: the codes are not in ascending order"},
           Case{"415\t\t\n415\t\t\n", "line 2: the codes are not in ascending order"},
           Case{"415\tA  B\t\n", "line 1: zones not separated by single spaces"},
           Case{"415\tA \t\n", "line 1: zones not separated by single spaces"},
           Case{"415\t\t\n\n", "line 2: not CODE, ZONES and NOTE between tabs"},
       }) {
    // A fresh table for each case keeps codes stored by an earlier one out of the next.
    ZoneTable other;
    EXPECT_EQ(parse_zone_table(c.text, other), c.fault) << c.text;
  }
}

TEST(FatalErrorLines, CopyTheReportAndNameWhatWasTried) {
  // The same object serves the whole test: it has no file in use for the first three checks, and
  // the failed open below then changes what the later ones report.
  files::FileChannels files;
  // No file in use: the message alone, or the standard input for 62.
  EXPECT_EQ(fatal_error_lines(base::kOverflow, files, true),
            std::vector<std::string>{"dialzon: Overflow"});
  EXPECT_EQ(fatal_error_lines(base::kInputPastEndOfFile, files, true),
            std::vector<std::string>{"dialzon: Input past end of file (standard input)"});
  EXPECT_TRUE(fatal_error_lines(base::kOverflow, files, false).empty());
  // Missing in the current folder and in the fallback folder.
  files.set_fallback_folder("/nonexistent-dialzon/share/dialzon");
  // The failed open leaves the name and the tried paths in `files`, so it must come before the
  // calls that print them. The suffix on the name keeps a real AC.DAT in the current folder from
  // being opened.
  const int error = base::raised_error([&] { files.open_input("AC.DAT-missing", 1); });
  // An assertion that ends the test, since the lines expected below make sense only after this
  // very error.
  ASSERT_EQ(error, base::kFileNotFound);
  const std::string tried = "dialzon: no AC.DAT-missing: tried " +
                            std::filesystem::current_path().string() +
                            "/AC.DAT-missing and /nonexistent-dialzon/share/dialzon/AC.DAT-missing";
  EXPECT_EQ(fatal_error_lines(base::kFileNotFound, files, true),
            (std::vector<std::string>{"dialzon: File not found (AC.DAT-missing)", tried}));
  // Without the copied report the line naming both paths remains, unlike the overflow above, which
  // then gives no line.
  EXPECT_EQ(fatal_error_lines(base::kFileNotFound, files, false),
            std::vector<std::string>{tried});
}

}  // namespace
}  // namespace runctl
