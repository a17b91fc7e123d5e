// The command line's questions, run whole: whole numbers, the time there,
// the codes of a place, lists from standard input (all at once and a line at
// a time), the check of a data file, and a failed write that does not hide
// the data file's error.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/redirected_run.h"
#include "tests/test_paths.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Three places hold the word Toronto, one of them in quotes because of its comma, which gives the
// searches something to tell apart. No record has the code 555, so the tests use it for a
// well-formed code that is not located.
const std::string kData =
    "416,\"Toronto, Ontario\"\r\n905,Toronto's suburbs and Hamilton-Niagara\r\n"
    "212,New York City\r\n208,Idaho\r\n800,Toll-free\r\n415,San Francisco\r\n"
    "613,Ottawa (not Toronto)\r\n";
// The codes must ascend, or the whole table is refused. 208 has two zones, 800 has a row with no
// zone, and 905 has no row: three cases that the time test expects to be answered differently.
const std::string kZones =
    "# code, zones, note\n208\tAmerica/Boise America/Los_Angeles\tthe panhandle keeps Pacific time\n"
    "212\tAmerica/New_York\t\n415\tAmerica/Los_Angeles\t\n416\tAmerica/Toronto\t\n800\t\t\n";

// Runs the program with `folder` as its current folder, where it finds the AC.DAT a test has
// written. `arguments` is taken by value because the program's path is put in front as argv[0].
// The timeout is an EXPECT, since gtest's ASSERT macros cannot be used in a function that returns
// a value.
RunResult run_in(const std::string& folder, std::vector<std::string> arguments,
                 std::string_view input = "", const EnvChanges& env = {},
                 StdinKind kind = StdinKind::kFile) {
  arguments.insert(arguments.begin(), dialzon_path());
  RunResult r = run_redirected(arguments, input, env, folder, 10000, kind);
  EXPECT_FALSE(r.timed_out);
  return r;
}

TEST(WholeNumbersTest, TheAreaCodeOfEachFormIsAnswered) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  // Four operands are answered and one is refused. 1-800-FLOWERS counts as 11 digits, its seven
  // letters standing for digits, while 555-01 has only 5. The answers go to standard output under
  // each operand as typed, yet the one refusal makes the status 2.
  const RunResult r = run_in(folder.path(), {"(415) 555-0100", "+1-212-736-5000",
                                             "1-800-FLOWERS", "555-01", "4155550100"});
  EXPECT_EQ(r.out,
            "(415) 555-0100\tSan Francisco\n+1-212-736-5000\tNew York City\n"
            "1-800-FLOWERS\tToll-free\n4155550100\tSan Francisco\n");
  EXPECT_EQ(r.err,
            "dialzon: 555-01: not a whole number: 5 digits, where a North American number has "
            "10 (or 11 beginning with 1)\n");
  EXPECT_EQ(r.status, ExitStatus::exited_with(2));
  // One operand: unlabelled, as a code is.
  EXPECT_EQ(run_in(folder.path(), {"+14155550100"}).out, "San Francisco\n");
  // A whole number whose area code is not in the data is a miss, status 1, not a malformed
  // operand, status 2.
  const RunResult miss = run_in(folder.path(), {"(555) 555-0100"});
  EXPECT_EQ(miss.err, "dialzon: (555) 555-0100: not located\n");
  EXPECT_EQ(miss.status, ExitStatus::exited_with(1));
}

// A time line: the zone, weekday, HH:MM, abbreviation, offset.
std::string time_line(const std::string& label, const std::string& zone, const std::string& abbr) {
  // Gives a regular expression, not plain text. `label` and `zone` go in unescaped, so they must
  // hold no special characters; `abbr` is itself a pattern, as P[SD]T, which matches PST and PDT
  // and so holds in summer and winter. One line that matches is "America/Boise: Mon 09:05 MST
  // UTC-07:00".
  return label + zone + ": (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [0-2][0-9]:[0-5][0-9] " + abbr +
         " UTC[-+][01][0-9]:[0-5][0-9]\n";
}

TEST(TimeTest, ZonesAndTheTimeThereWhateverTheUsersTz) {
  if (!fs::exists("/usr/share/zoneinfo/America/Boise")) GTEST_SKIP() << "no tzdata";
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  folder.write("zones.tsv", kZones);
  // The zones come from the table, so one pattern must hold under a distant TZ, under UTC and
  // under a name that is no zone.
  for (const char* tz : {"Asia/Tokyo", "UTC0", "no such zone"}) {
    SCOPED_TRACE(tz);
    const RunResult r =
        run_in(folder.path(), {"-t", "415", "208", "800", "905"}, "", {{"TZ", std::string(tz)}});
    // 208 gives one line for each of its zones, in the table's order. 800 and 905 both lack a time
    // but say why in different words: an empty row against no row.
    const std::string pattern = "415\tSan Francisco\n" +
                                time_line("415\t", "America/Los_Angeles", "P[SD]T") +
                                "208\tIdaho\n" + time_line("208\t", "America/Boise", "M[SD]T") +
                                time_line("208\t", "America/Los_Angeles", "P[SD]T") +
                                "800\tToll-free\n800\tNo time zone: not a geographic code\n"
                                "905\tToronto's suburbs and Hamilton-Niagara\n"
                                "905\tNo time zone: 905 is not in zones.tsv\n";
    // regex_match() must match the whole output, so an extra or missing line fails too.
    EXPECT_TRUE(std::regex_match(r.out, std::regex(pattern))) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, ExitStatus::exited_with(0));
  }
  // One operand: no label.
  const RunResult one = run_in(folder.path(), {"--time", "212"});
  EXPECT_TRUE(std::regex_match(
      one.out, std::regex("New York City\n" + time_line("", "America/New_York", "E[SD]T"))))
      << one.out;
}

TEST(TimeTest, AMissingOrMalformedTableStillGivesTheAnswer) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  const RunResult missing = run_in(folder.path(), {"-t", "415", "212"});
  EXPECT_EQ(missing.out, "415\tSan Francisco\n212\tNew York City\n");
  EXPECT_EQ(missing.err, "dialzon: zones.tsv: File not found; the answers come without time zones\n");
  EXPECT_EQ(missing.status, ExitStatus::exited_with(0));
  folder.write("zones.tsv", "415\tAmerica/Los_Angeles\t\n212\tAmerica/New_York\t\n");
  const RunResult bad = run_in(folder.path(), {"-t", "415"});
  EXPECT_EQ(bad.out, "San Francisco\n");
  EXPECT_EQ(bad.err,
            "dialzon: zones.tsv: line 2: the codes are not in ascending order; the answers come "
            "without time zones\n");
  // An unknown zone is named on its line.
  folder.write("zones.tsv", "415\tAmerica/Nowhere\t\n");
  EXPECT_EQ(run_in(folder.path(), {"-t", "415"}).out,
            "San Francisco\nAmerica/Nowhere: not in the system's time-zone database\n");
}

// Builds an installed tree, with the program in usr/bin and its data in usr/share/dialzon. The
// program is copied there, so that the data is found from where the copy lies.
TEST(TimeTest, TheTableIsLookedForWhereAcDatWasFound) {
  if (!fs::exists("/usr/share/zoneinfo/America/Los_Angeles")) GTEST_SKIP() << "no tzdata";
  ScratchFolder root;
  const std::string prefix = root.path() + "/usr";
  fs::create_directories(prefix + "/bin");
  fs::create_directories(prefix + "/share/dialzon");
  fs::copy_file(dialzon_path(), prefix + "/bin/dialzon");
  fs::permissions(prefix + "/bin/dialzon", fs::perms::owner_all);
  std::ofstream(prefix + "/share/dialzon/AC.DAT", std::ios::binary) << kData;
  std::ofstream(prefix + "/share/dialzon/zones.tsv", std::ios::binary) << kZones;
  // Empty at first, so both files can come only from the installed tree.
  ScratchFolder elsewhere;
  const RunResult r = run_redirected({prefix + "/bin/dialzon", "-t", "415"}, "", {}, elsewhere.path());
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("San Francisco\n" + time_line("", "America/Los_Angeles", "P[SD]T"))))
      << r.out << r.err;
  // An AC.DAT of the current folder takes its zones.tsv from there too.
  elsewhere.write("AC.DAT", kData);
  const RunResult own = run_redirected({prefix + "/bin/dialzon", "-t", "415"}, "", {}, elsewhere.path());
  EXPECT_EQ(own.out, "San Francisco\n");
  // The installed zones.tsv is still there and has a row for 415, but it is not used: the table is
  // not looked for apart from the AC.DAT that was found.
  EXPECT_EQ(own.err, "dialzon: zones.tsv: File not found; the answers come without time zones\n");
}

TEST(FindTest, EveryRecordWhosePlaceHoldsEachWord) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  const RunResult r = run_in(folder.path(), {"--find", "toronto"});
  EXPECT_EQ(r.out,
            "416\tToronto, Ontario\n905\tToronto's suburbs and Hamilton-Niagara\n"
            "613\tOttawa (not Toronto)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, ExitStatus::exited_with(0));
  // Case is ignored, each word must be found, and a word matches only from the start of a word in
  // the place. "ont" begins Ontario in 416; 905 and 613 hold it only inside "Toronto", so they are
  // left out. "ronto" below finds nothing for the same reason.
  EXPECT_EQ(run_in(folder.path(), {"-f", "TORONTO ont"}).out, "416\tToronto, Ontario\n");
  EXPECT_EQ(run_in(folder.path(), {"--find=new york"}).out, "212\tNew York City\n");
  const RunResult none = run_in(folder.path(), {"-f", "ronto"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "dialzon: ronto: no place holds it\n");
  EXPECT_EQ(none.status, ExitStatus::exited_with(1));
  const RunResult usage = run_in(folder.path(), {"-f"});
  EXPECT_EQ(usage.err, "dialzon: option requires an argument -- 'f'\n"
                       "Try 'dialzon --help' for more information.\n");
  EXPECT_EQ(usage.status, ExitStatus::exited_with(2));
  // A data file that breaks: the matches before the break, then the report.
  folder.write("AC.DAT", "416,Toronto\r\n1E39,X\r\n");
  const RunResult broken = run_in(folder.path(), {"-f", "toronto"});
  EXPECT_EQ(broken.out, "416\tToronto\n");
  EXPECT_EQ(broken.err, "dialzon: Overflow (AC.DAT)\n");
  EXPECT_EQ(broken.status, ExitStatus::exited_with(255));
}

TEST(StandardInputTest, EveryLineIsAnsweredInOrderAndLabelled) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  for (const StdinKind kind : {StdinKind::kFile, StdinKind::kPipe}) {
    // The input mixes a line ended by CR LF, an empty line, a line of spaces and a last line with
    // no line feed. The blank ones give neither an answer nor an error.
    const RunResult r = run_in(folder.path(), {"-"}, "415\n212\r\n\n  \n555\nx\n(208) 555-0100", {}, kind);
    EXPECT_EQ(r.out, "415\tSan Francisco\n212\tNew York City\n(208) 555-0100\tIdaho\n");
    EXPECT_EQ(r.err, "dialzon: 555: not located\ndialzon: x: not a three-digit area code\n");
    // 555 alone would give 1 and x gives 2; the higher status stands.
    EXPECT_EQ(r.status, ExitStatus::exited_with(2));
  }
  // Operands around "-", in their order.
  const RunResult mixed = run_in(folder.path(), {"416", "-", "800"}, "212\n");
  EXPECT_EQ(mixed.out, "416\tToronto, Ontario\n212\tNew York City\n800\tToll-free\n");
  // Empty input is no error: nothing is written and the status is 0.
  EXPECT_EQ(run_in(folder.path(), {"-"}, "").out, "");
  EXPECT_EQ(run_in(folder.path(), {"-"}, "").status, ExitStatus::exited_with(0));
}

TEST(StandardInputTest, ManyLinesInOnePassEachAnswered) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  std::string input, expected;
  const char* codes[] = {"415", "212", "416", "800"};
  const char* places[] = {"San Francisco", "New York City", "Toronto, Ontario", "Toll-free"};
  // Both arrays are stepped by i % 4, so code and place stay paired. The input comes to 40,000
  // bytes and the expected answers to 177,500; comparing them whole shows a line lost, doubled or
  // out of order.
  for (int i = 0; i < 10000; ++i) {
    input += std::string(codes[i % 4]) + "\n";
    expected += std::string(codes[i % 4]) + "\t" + places[i % 4] + "\n";
  }
  const RunResult r = run_in(folder.path(), {"-"}, input, {}, StdinKind::kPipe);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, ExitStatus::exited_with(0));
}

// Reads `fd` until what has come holds `text` or it ends; gives what came.
std::string read_until(int fd, std::string& got, const std::string& text) {
  // `got` is the caller's and grows from call to call, so a later call gives the earlier answers
  // as well. If it already holds `text`, nothing is read. On a timeout or the end, what came is
  // returned, and the caller's comparison fails instead of hanging.
  while (got.find(text) == std::string::npos) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;  // a deadline against a hang, not a pace
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(StandardInputTest, ALineThatComesAloneIsAnsweredAtOnce) {
  ScratchFolder folder;
  folder.write("AC.DAT", kData);
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ChildSetup child;
  child.argv = {dialzon_path(), "-"};
  child.cwd = folder.path();
  child.stdin_fd = in[0];
  child.stdout_fd = out[1];
  // Both streams share one pipe, so the order of answers and errors can be checked: the answer for
  // 212 must be out before the error for 555.
  child.stderr_fd = out[1];
  const pid_t pid = start_child(child);
  close(in[0]);
  // While this process kept its own copy of the write end open, read_until() would not see the end
  // of the output if the child exited early.
  close(out[1]);
  std::string got;
  // Each answer comes while the writer still holds the pipe open.
  write_all(in[1], "415\n");
  EXPECT_EQ(read_until(out[0], got, "\n"), "415\tSan Francisco\n");
  write_all(in[1], "2");
  write_all(in[1], "12\n555\n");
  EXPECT_EQ(read_until(out[0], got, "not located\n"),
            "415\tSan Francisco\n212\tNew York City\ndialzon: 555: not located\n");
  // Ends the child's input, so that it can finish; the miss on 555 makes its status 1.
  close(in[1]);
  EXPECT_EQ(poll_child(pid, 10000), ExitStatus::exited_with(1));
  close(out[0]);
}

TEST(CheckTest, EachProblemOnALineThenTheCount) {
  ScratchFolder folder;
  // Both lines end in a bare line feed, so each is reported under its own number. The records are
  // still counted, but the status is 1.
  folder.write("AC.DAT", "415,Place one\n212,Place two\n");
  const RunResult lf = run_in(folder.path(), {"--check"});
  EXPECT_EQ(lf.out,
            "AC.DAT:1: a line feed without a carriage return: a lookup does not end the line "
            "there: it reads the next line into this place\n"
            "AC.DAT:2: a line feed without a carriage return: a lookup does not end the line "
            "there: it reads the next line into this place\n"
            "AC.DAT: 2 records read\n");
  EXPECT_EQ(lf.status, ExitStatus::exited_with(1));
  folder.write("other.dat", "205,A\r\n\r\n");
  const RunResult blank = run_in(folder.path(), {"--check", "other.dat"});
  EXPECT_EQ(blank.out,
            "other.dat:2: a blank line after the last record: a lookup reads it as the start of "
            "a record, meets the end of the file and stops with 'Input past end of file'\n"
            "other.dat: a lookup stops with 'Input past end of file' after 1 record\n"
            "other.dat: 1 record read\n");
  EXPECT_EQ(blank.status, ExitStatus::exited_with(1));
  // A code that occurs twice and a quoted place with a comma are not problems.
  folder.write("AC.DAT", "205,A\r\n205,B\r\n206,\"C, D\"\r\n");
  const RunResult good = run_in(folder.path(), {"--check"});
  EXPECT_EQ(good.out, "AC.DAT: 3 records read\n");
  EXPECT_EQ(good.status, ExitStatus::exited_with(0));
  // A file that cannot be read; a named file never falls back.
  const RunResult missing = run_in(folder.path(), {"--check", "nothing.dat"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "dialzon: File not found (nothing.dat)\n");
  EXPECT_EQ(missing.status, ExitStatus::exited_with(255));
  // A folder does exist, so its error differs from that of a missing file.
  fs::create_directory(folder.path() + "/dir");
  EXPECT_EQ(run_in(folder.path(), {"--check", "dir"}).err,
            "dialzon: Path/File access error (dir)\n");
}

TEST(CheckTest, TheShippedDataPasses) {
  const RunResult r = run_in(source_path() + "/data", {"--check"});
  EXPECT_EQ(r.status, ExitStatus::exited_with(0)) << r.out;
  // The count is left open, so records can be added to the data without changing this test.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("AC\\.DAT: [0-9]+ records read\n"))) << r.out;
}

// A write that fails while the data file's error is pending: both are told,
// and the data error's status stands.
TEST(ErrorsTogetherTest, AFailedWriteDoesNotHideTheDataError) {
  ScratchFolder folder;
  std::string data;
  // Even without labels these 300 places come to 4,990 bytes, more than the output limit set
  // below. The broken record comes last, so it is met only after all of them have been read.
  for (int i = 0; i < 300; ++i) data += "415,Place number " + std::to_string(i) + "\r\n";
  data += "1E39,broken\r\n";
  folder.write("AC.DAT", data);
  struct Case {
    const char* codes;
    std::string before;  // what standard error is told first
  };
  // A single code, several codes, a bad operand before a good one, and a search must all report
  // the two errors in the same order.
  for (const Case& c : {Case{"415", ""}, Case{"415 212", ""},
                        Case{"x 415", "dialzon: x: not a three-digit area code\n"},
                        Case{"--find place", ""}}) {
    const char* codes = c.codes;
    SCOPED_TRACE(codes);
    // An ignored signal stays ignored across exec, so going over the limit makes the write fail
    // with "File too large" where SIGXFSZ would have ended the program. $0 is the program's path,
    // given after the script; `codes` is part of the script's text, so the shell splits "415 212"
    // into two operands. exec makes the status the program's own.
    const RunResult r = run_redirected(
        {"/bin/sh", "-c", std::string("trap '' XFSZ; ulimit -f 1; exec \"$0\" ") + codes + " > o",
         dialzon_path()},
        "", {}, folder.path());
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.err,
              c.before + "dialzon: write error: File too large\ndialzon: Overflow (AC.DAT)\n");
    // 255 also stands over the 2 that the operand x would give.
    EXPECT_EQ(r.status, ExitStatus::exited_with(255));
  }
}

}  // namespace
}  // namespace testing_support
