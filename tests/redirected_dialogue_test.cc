// The whole program with standard input and output redirected: the exact
// bytes of standard output and the exit code.
#include <gtest/gtest.h>

#include <string>

#include "tests/dialogue_texts.h"
#include "tests/support/redirected_run.h"
#include "tests/test_paths.h"

namespace testing_support {
namespace {



// Feeds scripted answers to the program and compares what it prints, echoed answers included, with
// text assembled from shared pieces. The two table tests hand their rows to run_case, which
// prepares a new folder for each row and runs the program there, so no row sees another's data.
// The remaining tests call run_redirected themselves, since they need an environment variable, the
// shipped data or a closer look at one run. A DataFile value decides what the program meets under
// the name AC.DAT: a file with the row's bytes, nothing, or a folder.
enum class DataFile { kFile, kMissing, kFolder };

// One table row. `ac_dat` is used only with kFile, so rows of the other two kinds leave it empty.
// `input` is the exact byte stream, with any line end spelled out, because a missing one is itself
// a case: "20" alone ends inside line entry and expects 255.
struct Case {
  const char* name;
  DataFile data;
  std::string ac_dat;
  std::string input;
  std::string output;
  int exit_code;
};

// The fatal assertion on the timeout leaves only this function, so the caller's loop still goes on
// to the next row. The trace adds the row's name to a failure, which would otherwise point to the
// same line for every row.
void run_case(const Case& c) {
  SCOPED_TRACE(c.name);
  ScratchFolder folder;
  if (c.data == DataFile::kFile) folder.write("AC.DAT", c.ac_dat);
  if (c.data == DataFile::kFolder) mkdir((folder.path() + "/AC.DAT").c_str(), 0755);
  // The scratch folder is the working directory, which is where the program looks for AC.DAT.
  const RunResult r = run_redirected({dialzon_path()}, c.input, {}, folder.path());
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, c.output);
  EXPECT_EQ(r.status, ExitStatus::exited_with(c.exit_code)) << r.status.describe() << r.err;
}

TEST(RedirectedDialogueTest, Lookups) {
  // In "refused answers", 1234, 99, 1E3 (1000) and the quoted " 205" with its inner blank each
  // bring a new prompt. The answer 1,2 instead brings "Redo from start", and 99 is then read with
  // no prompt before it. End of input matters by place: at the question the run ends with 0, in
  // line entry with an error and 255.
  const Case cases[] = {
      {"one match", DataFile::kFile, kTwoStates, "205\r\nn",
       kOpening + kPrompt + "205\r\nAC Found:\r\nAlabama\r\n" + kQuestion + "No\r\n", 0},
      {"Linux line ends read as Enter", DataFile::kFile, kTwoStates, "205\nn\n",
       kOpening + kPrompt + "205\r\nAC Found:\r\nAlabama\r\n" + kQuestion + "No\r\n", 0},
      {"two matches in file order", DataFile::kFile, "205,North\r\n205,South\r\n", "205\r\nN",
       kOpening + kPrompt + "205\r\nAC Found:\r\nNorth\r\nAC Found:\r\nSouth\r\n" + kQuestion +
           "No\r\n",
       0},
      {"no match", DataFile::kFile, kTwoStates, "999\r\nn",
       kOpening + kPrompt + "999\r\nSorry, 999 was not located in our extensive AC database!\r\n" +
           kQuestion + "No\r\n",
       0},
      {"empty data file", DataFile::kFile, "", "555\r\nn",
       kOpening + kPrompt + "555\r\nSorry, 555 was not located in our extensive AC database!\r\n" +
           kQuestion + "No\r\n",
       0},
      {"exponent answers", DataFile::kFile, "100,Hundred\r\n900,Nine\r\n", "1E2\r\ny9d2\r\nn",
       kOpening + kPrompt + "1E2\r\nAC Found:\r\nHundred\r\n" + kQuestion + "Yes\r\n" + kOpening +
           kPrompt + "9d2\r\nAC Found:\r\nNine\r\n" + kQuestion + "No\r\n",
       0},
      {"quoted and blank-padded answers", DataFile::kFile, kTwoStates,
       "\"205\"\r\ny  205   \r\nn",
       kOpening + kPrompt + "\"205\"\r\nAC Found:\r\nAlabama\r\n" + kQuestion + "Yes\r\n" +
           kOpening + kPrompt + "  205   \r\nAC Found:\r\nAlabama\r\n" + kQuestion + "No\r\n",
       0},
      {"refused answers", DataFile::kFile, kTwoStates,
       "1234\r\n1,2\r\n99\r\n1E3\r\n\" 205\"\r\n205\r\nn",
       kOpening + kPrompt + "1234\r\n" + kPrompt + "1,2\r\n\r\nRedo from start\r\n99\r\n" +
           kPrompt + "1E3\r\n" + kPrompt + "\" 205\"\r\n" + kPrompt +
           "205\r\nAC Found:\r\nAlabama\r\n" + kQuestion + "No\r\n",
       0},
      {"ignored keys before the answer", DataFile::kFile, kTwoStates, "205\r\n\r\nxq n",
       kOpening + kPrompt + "205\r\nAC Found:\r\nAlabama\r\n" + kQuestion + "No\r\n", 0},
      {"input ends in the key poll", DataFile::kFile, kTwoStates, "205\r\n",
       kOpening + kPrompt + "205\r\nAC Found:\r\nAlabama\r\n" + kQuestion, 0},
      {"input ends in line entry", DataFile::kFile, kTwoStates, "20",
       kOpening + kPrompt + report("Input past end of file", "0001:0062"), 255},
      {"octal with a minus sign", DataFile::kFile, kTwoStates, "&-1\r\n",
       kOpening + kPrompt + "&-1\r\n" + report("Overflow", "0001:0079"), 255},
      {"a suffix the number does not fit", DataFile::kFile, kTwoStates, ".5&\r\n",
       kOpening + kPrompt + ".5&\r\n" + report("Type mismatch", "0001:0079"), 255},
      {"missing AC.DAT", DataFile::kMissing, "", "205\r\n",
       kOpening + kPrompt + "205\r\n" + report("File not found", "0001:00A4"), 255},
      {"a folder named AC.DAT", DataFile::kFolder, "", "205\r\n",
       kOpening + kPrompt + "205\r\n" + report("Path/File access error", "0001:00A4"), 255},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(RedirectedDialogueTest, MalformedDataFiles) {
  // Every row answers 205, so the expected texts share this start and differ only in what reading
  // the file brings.
  const std::string head = kOpening + kPrompt + "205\r\n";
  const std::string match = "AC Found:\r\nAlabama\r\n";
  // Fields are read in pairs across line ends. "205,Springfield, North" followed by "206,X" gives
  // the pairs 205/Springfield and North/206, then X with no partner, hence the match and then the
  // error. Likewise one trailing blank line is half a record, while two make a whole one. The
  // Ctrl-Z literal is split in two because "b" and "a" are hex digits and would otherwise extend
  // the \x1a escape.
  const Case cases[] = {
      {"a trailing blank line", DataFile::kFile, "205,Alabama\r\n\r\n", "205\r\nn",
       head + match + report("Input past end of file", "0001:00C9"), 255},
      {"two trailing blank lines form a record", DataFile::kFile, "205,Alabama\r\n\r\n\r\n",
       "205\r\nn", head + match + kQuestion + "No\r\n", 0},
      {"trailing spaces", DataFile::kFile, "205,Alabama\r\n  ", "205\r\nn",
       head + match + report("Input past end of file", "0001:00C9"), 255},
      {"a record cut short", DataFile::kFile, "205,Alabama\r\n206,", "205\r\nn",
       head + match + report("Input past end of file", "0001:00C9"), 255},
      {"a code without a place", DataFile::kFile, "205\r\n", "205\r\nn",
       head + report("Input past end of file", "0001:00C9"), 255},
      {"a comma splits the place", DataFile::kFile, "205,Springfield, North\r\n206,X\r\n",
       "205\r\nn", head + "AC Found:\r\nSpringfield\r\n" + report("Input past end of file", "0001:00C9"),
       255},
      {"a code beyond a single", DataFile::kFile, "1E39,A\r\n", "205\r\nn",
       head + report("Overflow", "0001:00C9"), 255},
      {"Ctrl-Z ends the data", DataFile::kFile, "205,Ala\x1a" "bama\r\n999,X\r\n", "205\r\nn",
       head + "AC Found:\r\nAla\r\n" + kQuestion + "No\r\n", 0},
      {"a quoted place keeps its comma", DataFile::kFile, "205,\"Springfield, North\"\r\n",
       "205\r\nn", head + "AC Found:\r\nSpringfield, North\r\n" + kQuestion + "No\r\n", 0},
  };
  for (const Case& c : cases) run_case(c);
}

// The first lookup matches and the second does not, so the "Sorry" line also shows that the
// earlier match is forgotten. The y takes no Enter: 999 follows it directly as the next answer.
TEST(RedirectedDialogueTest, RestartReadsTheFileAgain) {
  // The second lookup behaves exactly as the first: nothing carries over.
  ScratchFolder folder;
  folder.write("AC.DAT", kTwoStates);
  const RunResult r = run_redirected({dialzon_path()}, "206\r\ny999\r\nn", {}, folder.path());
  EXPECT_EQ(r.out, kOpening + kPrompt + "206\r\nAC Found:\r\nWashington\r\n" + kQuestion +
                       "Yes\r\n" + kOpening + kPrompt +
                       "999\r\nSorry, 999 was not located in our extensive AC database!\r\n" +
                       kQuestion + "No\r\n");
  EXPECT_EQ(r.status, ExitStatus::exited_with(0));
}

TEST(RedirectedDialogueTest, No87TextComesFirst) {
  ScratchFolder folder;
  folder.write("AC.DAT", kTwoStates);
  // The leading blank is dropped from the output: "hello" and its CR LF make the 7 bytes checked
  // below, and the usual opening starts right after them.
  const RunResult r =
      run_redirected({dialzon_path()}, "205\r\nn", {{"NO87", std::string(" hello")}}, folder.path());
  EXPECT_EQ(r.out.substr(0, 7), "hello\r\n");
  EXPECT_EQ(r.out.substr(7, kOpening.size()), kOpening);
  // A value of blanks alone prints nothing, not even an empty line, so the opening comes first.
  const RunResult empty =
      run_redirected({dialzon_path()}, "205\r\nn", {{"NO87", std::string("  ")}}, folder.path());
  EXPECT_EQ(empty.out.substr(0, kOpening.size()), kOpening);
}

TEST(RedirectedDialogueTest, ShippedDataFile) {
  struct Expectation {
    const char* code;
    const char* place;
  };
  // Quoted places (205, 212, 416) come through without their quotes.
  const Expectation expectations[] = {
      {"205", "Birmingham, Alabama"}, {"212", "New York City (Manhattan), New York"},
      {"416", "Toronto, Ontario"},    {"876", "Jamaica"},
      {"800", "Toll-free"},           {"500", "Personal numbers not tied to a place"},
  };
  for (const Expectation& e : expectations) {
    // Runs in the source tree's own data folder instead of a scratch copy, so changing one of
    // these six records there means changing the table above.
    const RunResult r = run_redirected({dialzon_path()}, std::string(e.code) + "\r\nn", {},
                                       source_path() + "/data");
    // found() covers the dialogue up to and including the question; only the echo of the final n
    // is added. The code is printed on failure because this loop sets no trace.
    EXPECT_EQ(r.out, found(e.code, e.place) + "No\r\n") << e.code;
    EXPECT_EQ(r.status, ExitStatus::exited_with(0));
  }
}

}  // namespace
}  // namespace testing_support
