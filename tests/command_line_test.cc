// The whole program given options and area codes on its command line, and
// the data found where it is installed: redirected runs, every byte of
// standard output and standard error compared.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/dialogue_texts.h"
#include "tests/support/redirected_run.h"
#include "tests/test_paths.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

const std::string kHint = "Try 'dialzon --help' for more information.\n";
// A data file of this test's own: two records for one code, a quoted place,
// a place in code page 437 (0x82 is e acute), the codes 100 and 900, and a
// record with a type suffix (205%) that the search reads as 205.
const std::string kData =
    "205,North\r\n205%,South\r\n206,\"Seattle, Washington\"\r\n100,Hundred\r\n"
    "207,Caf\x82\r\n900,Nine hundred\r\n";

RunResult run_in(const std::string& folder, std::vector<std::string> arguments,
                 const EnvChanges& env = {}, std::string_view input = "") {
  arguments.insert(arguments.begin(), dialzon_path());
  RunResult r = run_redirected(arguments, input, env, folder);
  EXPECT_FALSE(r.timed_out);
  return r;
}

// The folder in which the program under test looks for its installed data.
std::string installed_folder_of(const std::string& program) {
  return fs::canonical(program).parent_path().parent_path().string() + "/share/dialzon";
}

TEST(CommandLineTest, HelpAndVersionStartNoDialogue) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  const RunResult help = run_in(folder.path(), {"--help"}, {}, "205\r\nn");
  EXPECT_EQ(help.status, ExitStatus::exited_with(0));
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: dialzon [-t] [CODE]...\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("\n  " + installed_folder_of(dialzon_path()) + "/AC.DAT\n"),
            std::string::npos)
      << help.out;
  EXPECT_EQ(help.out.find("Dialzon v1.0 by Quevix"), std::string::npos);
  EXPECT_EQ(run_in(folder.path(), {"--he"}).out, help.out);
  EXPECT_EQ(run_in(folder.path(), {"415", "--help"}).out, help.out);

  // The version, and the source version the shipped data was made from.
  std::string source;
  std::ifstream codes(source_path() + "/data/tables/valid-codes.txt");
  for (std::string line; std::getline(codes, line);)
    if (line.rfind("version\t", 0) == 0) source = line.substr(8);
  ASSERT_FALSE(source.empty());
  const RunResult version = run_in(folder.path(), {"--version"});
  EXPECT_EQ(version.status, ExitStatus::exited_with(0));
  EXPECT_EQ(version.out,
            "dialzon 1.0\nShipped AC.DAT: made from the data of " +
                source + "\n");
  EXPECT_EQ(version.err, "");
}

TEST(CommandLineTest, UsageErrorsExitWith2AndLookUpNothing) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--bogus"}, "dialzon: unrecognized option '--bogus'\n"},
      {{"205", "--x"}, "dialzon: unrecognized option '--x'\n"},
      {{"-x"}, "dialzon: invalid option -- 'x'\n"},
      {{"--help=1"}, "dialzon: option '--help' doesn't allow an argument\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const RunResult r = run_in(folder.path(), c.arguments, {}, "205\r\nn");
    EXPECT_EQ(r.status, ExitStatus::exited_with(2));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + kHint);
  }
  // "--" ends the options; with nothing after it, the dialogue runs.
  const RunResult dialogue = run_in(folder.path(), {"--"}, {}, "206\r\nn");
  EXPECT_EQ(dialogue.out, found("206", "Seattle, Washington") + "No\r\n");
  const RunResult code = run_in(folder.path(), {"--", "--help"});
  EXPECT_EQ(code.status, ExitStatus::exited_with(2));
  EXPECT_EQ(code.err, "dialzon: --help: not a three-digit area code\n");
}

TEST(CommandLineTest, CodesArePrintedOnePlaceALine) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  struct Case {
    std::vector<std::string> codes;
    std::string out, err;
    int status;
  };
  const Case cases[] = {
      {{"205"}, "North\nSouth\n", "", 0},
      // More than one operand: each line labelled with its operand.
      {{"206", "205"}, "206\tSeattle, Washington\n205\tNorth\n205\tSouth\n", "", 0},
      {{"555"}, "", "dialzon: 555: not located\n", 1},
      {{"205", "555", "206"}, "205\tNorth\n205\tSouth\n206\tSeattle, Washington\n",
       "dialzon: 555: not located\n", 1},
      // The prompt's rules: blanks and quotes cut, E and D exponents.
      {{"  205 ", "\"206\"", "1E2", "9d2"},
       "  205 \tNorth\n  205 \tSouth\n\"206\"\tSeattle, Washington\n1E2\tHundred\n"
       "9d2\tNine hundred\n",
       "", 0},
      // One code asked twice is answered twice.
      {{"205", "205"}, "205\tNorth\n205\tSouth\n205\tNorth\n205\tSouth\n", "", 0},
      {{"2.05E2"}, "", "dialzon: 2.05E2: not a three-digit area code\n", 2},
      {{"1000", "099", "", "2 5", "1,2"}, "",
       "dialzon: 1000: not a three-digit area code\ndialzon: 099: not a three-digit area code\n"
       "dialzon: : not a three-digit area code\ndialzon: 2 5: not a three-digit area code\n"
       "dialzon: 1,2: not a three-digit area code\n",
       2},
      {{"&-1", ".5&"}, "",
       "dialzon: &-1: not a three-digit area code (Overflow)\n"
       "dialzon: .5&: not a three-digit area code (Type mismatch)\n",
       2},
      // A refused code outweighs one not found; the others are still answered.
      {{"555", "x", "206"}, "206\tSeattle, Washington\n",
       "dialzon: 555: not located\ndialzon: x: not a three-digit area code\n", 2},
      // ... whichever comes first: a later miss does not lower the status.
      {{"x", "555"}, "", "dialzon: x: not a three-digit area code\ndialzon: 555: not located\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes[0]);
    const RunResult r = run_in(folder.path(), c.codes, {{"LC_ALL", std::string("C")}});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, ExitStatus::exited_with(c.status));
  }
}

TEST(CommandLineTest, PlacesFollowTheLocalesCharacterSet) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  EXPECT_EQ(run_in(folder.path(), {"207"}, {{"LC_ALL", std::string("C.UTF-8")}}).out,
            "Caf\xc3\xa9\n");
  EXPECT_EQ(run_in(folder.path(), {"207"}, {{"LC_ALL", std::string("C")}}).out, "Caf\x82\n");
  EXPECT_EQ(run_in(folder.path(), {"207"},
                   {{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt},
                    {"LANG", std::string("C.UTF-8")}})
                .out,
            "Caf\xc3\xa9\n");
}

// To a pipe or a file, scripts get the data as it is.
TEST(CommandLineTest, ControlBytesPassToAPipe) {
  ScratchFolder folder;
  folder.write("AC.DAT", "415,\"\033]2;PWNED\007\"\r\n");
  const RunResult r = run_in(folder.path(), {"415", "\033x"}, {{"LC_ALL", std::string("C")}});
  EXPECT_EQ(r.out, "415\t\033]2;PWNED\007\n");
  // A diagnostic quotes the argument wherever it goes.
  EXPECT_EQ(r.err, "dialzon: $'\\033x': not a three-digit area code\n");
}

TEST(CommandLineTest, DataErrorsExitWith255AndAreToldOnStandardError) {
  ScratchFolder folder;
  struct Case {
    const char* label;
    std::string data;  // empty: a folder named AC.DAT
    std::string out, err;
  };
  const Case cases[] = {
      {"a folder named AC.DAT", "", "", "dialzon: Path/File access error (AC.DAT)\n"},
      {"a blank line at the end", "205,A\r\n\r\n", "205\tA\n",
       "dialzon: Input past end of file (AC.DAT)\n"},
      {"a code too large", "1E39,A\r\n", "", "dialzon: Overflow (AC.DAT)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder.path() + "/AC.DAT");
    if (c.data.empty())
      fs::create_directory(folder.path() + "/AC.DAT");
    else
      folder.write("AC.DAT", c.data);
    const RunResult r = run_in(folder.path(), {"205", "206"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, ExitStatus::exited_with(255));
  }
  ScratchFolder empty;
  const RunResult r = run_in(empty.path(), {"205"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "dialzon: File not found (AC.DAT)\ndialzon: no AC.DAT: tried " + empty.path() +
                       "/AC.DAT and " + installed_folder_of(dialzon_path()) + "/AC.DAT\n");
  EXPECT_EQ(r.status, ExitStatus::exited_with(255));
}

TEST(CommandLineTest, RedirectedFatalErrorsAreAlsoToldOnStandardError) {
  ScratchFolder empty;
  const std::string tried = "dialzon: no AC.DAT: tried " + empty.path() + "/AC.DAT and " +
                            installed_folder_of(dialzon_path()) + "/AC.DAT\n";
  // The report on standard output is today's, byte for byte.
  const RunResult missing = run_in(empty.path(), {}, {}, "205\r\nn");
  EXPECT_EQ(missing.out, kOpening + kPrompt + "205\r\n" + report("File not found", "0001:00A4"));
  EXPECT_EQ(missing.err, "dialzon: File not found (AC.DAT)\n" + tried);
  EXPECT_EQ(missing.status, ExitStatus::exited_with(255));
  // Answers that run out before a code is whole.
  const RunResult ran_out = run_in(empty.path(), {}, {}, "");
  EXPECT_EQ(ran_out.out, kOpening + kPrompt + report("Input past end of file", "0001:0062"));
  EXPECT_EQ(ran_out.err, "dialzon: Input past end of file (standard input)\n");
  // The ends that are no error say nothing there.
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  EXPECT_EQ(run_in(folder.path(), {}, {}, "205\r\nn").err, "");
  EXPECT_EQ(run_in(folder.path(), {}, {}, "20\x03").err, "");
}

// Without the screen too, a write that fails ends the program with 74 and
// the reason on standard error.
TEST(CommandLineTest, AWriteThatFailsIsTold) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  for (const char* arguments : {"--help", "--version", "205"}) {
    SCOPED_TRACE(arguments);
    const RunResult r = run_redirected(
        {"/bin/sh", "-c", std::string("exec \"$0\" ") + arguments + " >/dev/full", dialzon_path()},
        "", {}, folder.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, ExitStatus::exited_with(74));
    EXPECT_EQ(r.err, "dialzon: write error: No space left on device\n");
  }
}

// A copy of the program installed under a scratch folder: bin/dialzon and
// share/dialzon/AC.DAT below `prefix`.
class InstalledCopy {
 public:
  explicit InstalledCopy(const std::string& prefix, const std::string& data) {
    fs::create_directories(prefix + "/bin");
    fs::create_directories(prefix + "/share/dialzon");
    program_ = prefix + "/bin/dialzon";
    fs::copy_file(dialzon_path(), program_);
    fs::permissions(program_, fs::perms::owner_all);
    std::ofstream(prefix + "/share/dialzon/AC.DAT", std::ios::binary) << data;
  }
  const std::string& program() const { return program_; }

 private:
  std::string program_;
};

TEST(InstalledDataTest, AMissingAcDatIsReadWhereTheProgramIsInstalled) {
  ScratchFolder root;
  const InstalledCopy copy(root.path() + "/usr/local", kData);
  ScratchFolder elsewhere;
  // The dialogue, byte for byte as with the data in the current folder.
  const RunResult r =
      run_redirected({copy.program()}, "206\r\nn", {}, elsewhere.path());
  EXPECT_EQ(r.out, found("206", "Seattle, Washington") + "No\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, ExitStatus::exited_with(0));
  // The command line too; and through a symbolic link to the program, which
  // names the installed program, not the link's folder.
  EXPECT_EQ(run_redirected({copy.program(), "205"}, "", {}, elsewhere.path()).out,
            "North\nSouth\n");
  fs::create_directory(elsewhere.path() + "/bin");
  fs::create_symlink(copy.program(), elsewhere.path() + "/bin/dz");
  EXPECT_EQ(run_redirected({elsewhere.path() + "/bin/dz", "205"}, "", {}, elsewhere.path()).out,
            "North\nSouth\n");
}

TEST(InstalledDataTest, TheCurrentFoldersFileComesFirstAndItsFailuresNeverFallBack) {
  ScratchFolder root;
  const InstalledCopy copy(root.path() + "/usr", kData);
  ScratchFolder work;
  work.write("AC.DAT", "205,Own\r\n");
  EXPECT_EQ(run_redirected({copy.program(), "205"}, "", {}, work.path()).out, "Own\n");
  // A malformed file of the current folder is reported, not passed over.
  work.write("AC.DAT", "205,Own\r\n\r\n");
  const RunResult bad = run_redirected({copy.program()}, "205\r\nn", {}, work.path());
  EXPECT_EQ(bad.out, kOpening + kPrompt + "205\r\nAC Found:\r\nOwn\r\n" +
                         report("Input past end of file", "0001:00C9"));
  EXPECT_EQ(bad.err, "dialzon: Input past end of file (AC.DAT)\n");
  // A folder named AC.DAT.
  fs::remove(work.path() + "/AC.DAT");
  fs::create_directory(work.path() + "/AC.DAT");
  const RunResult folder = run_redirected({copy.program()}, "205\r\nn", {}, work.path());
  EXPECT_EQ(folder.out,
            kOpening + kPrompt + "205\r\n" + report("Path/File access error", "0001:00A4"));
  EXPECT_EQ(folder.err, "dialzon: Path/File access error (AC.DAT)\n");
  EXPECT_EQ(folder.status, ExitStatus::exited_with(255));
  // A symbolic link that leads nowhere is there too: its open fails.
  fs::remove(work.path() + "/AC.DAT");
  fs::create_symlink(work.path() + "/gone", work.path() + "/AC.DAT");
  const RunResult dangling = run_redirected({copy.program(), "205"}, "", {}, work.path());
  EXPECT_EQ(dangling.out, "");
  EXPECT_EQ(dangling.err, "dialzon: File not found (AC.DAT)\n");
  EXPECT_EQ(dangling.status, ExitStatus::exited_with(255));
}

TEST(InstalledDataTest, AnUnreadableAcDatInTheCurrentFolderDoesNotFallBack) {
  if (geteuid() == 0)
    GTEST_SKIP() << "running as root, which reads any file: the file cannot be made unreadable";
  ScratchFolder root;
  const InstalledCopy copy(root.path() + "/usr", kData);
  ScratchFolder work;
  work.write("AC.DAT", "205,Own\r\n");
  chmod((work.path() + "/AC.DAT").c_str(), 0);
  const RunResult r = run_redirected({copy.program(), "205"}, "", {}, work.path());
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "dialzon: Path/File access error (AC.DAT)\n");
  EXPECT_EQ(r.status, ExitStatus::exited_with(255));
}

TEST(InstalledDataTest, TheInstalledFilesFailuresNameIt) {
  ScratchFolder root;
  const InstalledCopy copy(root.path() + "/usr", "205,A\r\n206");
  ScratchFolder work;
  const RunResult r = run_redirected({copy.program()}, "205\r\nn", {}, work.path());
  EXPECT_EQ(r.out, kOpening + kPrompt + "205\r\nAC Found:\r\nA\r\n" +
                       report("Input past end of file", "0001:00C9"));
  EXPECT_EQ(r.err, "dialzon: Input past end of file (" + root.path() +
                       "/usr/share/dialzon/AC.DAT)\n");
  EXPECT_EQ(r.status, ExitStatus::exited_with(255));
}

}  // namespace
}  // namespace testing_support
