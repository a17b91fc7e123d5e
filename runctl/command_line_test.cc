/*
 * Checks the parts of the command line that need neither a terminal nor a real data file: the
 * parser, the help and version texts, the conversion of places and the wording of fatal errors.
 * Most expectations are whole strings, so a change of wording in runctl/command_line.cc has to be
 * made here too. run_command() and the lookup loop are not run.
 */
#include "runctl/command_line.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/raised_error_testutil.h"
#include "files/file_channel.h"

namespace runctl {
namespace {

using Action = CommandLine::Action;

// Each row gives the arguments and the whole expected result. The rows with several arguments fix
// the precedence: the first of --version and --help wins over the other and over codes, and a bad
// option wins over both.
TEST(ParseCommandLine, OptionsOperandsAndErrors) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> codes;
    std::string error;
  };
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
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(c.arguments);
    // Shows the arguments in brackets, so that a failure names its row and an empty argument is
    // still visible as [].
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.codes, c.codes) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
  }
}

// With nothing before the equals sign the name is empty and fits both options; ambiguity is
// reported ahead of the argument that is not allowed.
TEST(ParseCommandLine, AnEmptyPrefixIsAmbiguous) {
  EXPECT_EQ(parse_command_line({"--="}).error, "option '--=' is ambiguous");
}

TEST(UsageText, SaysWhereTheDataIsLookedFor) {
  const std::string text = usage_text("/opt/x/share/dialzon/AC.DAT");
  // rfind() with position 0 can match only at the start, so this tests how the text begins.
  EXPECT_EQ(text.rfind("Usage: dialzon [CODE]...\n", 0), 0u);
  EXPECT_NE(text.find("AC.DAT in the current folder"), std::string::npos);
  EXPECT_NE(text.find("\n  /opt/x/share/dialzon/AC.DAT\n"), std::string::npos);
  EXPECT_NE(text.find("--version"), std::string::npos);
  EXPECT_NE(text.find("Ctrl+C"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

// Holds only when the build defines DIALZON_VERSION as "1.0"; with the fallback "unknown" it
// fails.
TEST(VersionText, NamesTheVersionFirst) {
  EXPECT_EQ(version_text().rfind("dialzon 1.0\n", 0), 0u);
}

TEST(PlaceForLocale, ConvertsCodePage437OnlyForUtf8) {
  // Bytes 0x82, 0xb3 and 0x09 stand for é, │ and ○ in code page 437. The tab code is included
  // because it must come out as a glyph, not as a control character.
  const std::string place = "Caf\x82 \xb3 \x09x";
  EXPECT_EQ(place_for_locale(place, false), place);
  EXPECT_EQ(place_for_locale(place, true), "Caf\xc3\xa9 \xe2\x94\x82 \xe2\x97\x8bx");
}

TEST(FatalErrorLines, CopyTheReportAndNameWhatWasTried) {
  // One object serves the whole test, and the order matters: the first checks need channels that
  // have not yet tried a file.
  files::FileChannels files;
  // No file in use: the message alone, or the standard input for 62.
  EXPECT_EQ(fatal_error_lines(base::kOverflow, files, true),
            std::vector<std::string>{"dialzon: Overflow"});
  EXPECT_EQ(fatal_error_lines(base::kInputPastEndOfFile, files, true),
            std::vector<std::string>{"dialzon: Input past end of file (standard input)"});
  EXPECT_TRUE(fatal_error_lines(base::kOverflow, files, false).empty());
  // Missing in the current folder and in the fallback folder.
  files.set_fallback_folder("/nonexistent-dialzon/share/dialzon");
  // The failed open leaves behind the name in use and the two paths tried, which the checks below
  // read. Neither folder may hold a file of this name.
  const int error = base::raised_error([&] { files.open_input("AC.DAT-missing", 1); });
  ASSERT_EQ(error, base::kFileNotFound);
  // Built from the current folder at run time, so the test does not depend on where it is started.
  const std::string tried = "dialzon: no AC.DAT-missing: tried " +
                            std::filesystem::current_path().string() +
                            "/AC.DAT-missing and /nonexistent-dialzon/share/dialzon/AC.DAT-missing";
  EXPECT_EQ(fatal_error_lines(base::kFileNotFound, files, true),
            (std::vector<std::string>{"dialzon: File not found (AC.DAT-missing)", tried}));
  // Without the copied report the line of tried paths must still appear, as the dialogue needs
  // when its report is already on the terminal.
  EXPECT_EQ(fatal_error_lines(base::kFileNotFound, files, false),
            std::vector<std::string>{tried});
}

}  // namespace
}  // namespace runctl
