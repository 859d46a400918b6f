// The whole flow in process: keys in, the screen model and the files out.
#include "run/run_flow.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/scripted_front_end.hpp"
#include "support/temporary_folder.hpp"
#include "support/text_files.hpp"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedFrontEnd;

using varnok::testing::slurp;

// Every test starts with in.txt holding three records of 10, 5 and 13 bytes, each ended by CR LF.
// The files stay between two run() calls in one test, while the keys, bells and screen start
// afresh each time.
class RunFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream("in.txt", std::ios::binary) << "abcdefghij\r\n12345\r\nxyz0123456789\r\n";
  }
  // Types all the keys ahead, "\r" standing for Enter, and then runs the program to its end, so a
  // script that is too short ends the run with status 1 instead of waiting. The console is a
  // member and outlives the flow, which lets a test read the final screen afterwards.
  int run(std::string_view keys, bool monochrome = false, int breakAtPoll = 0) {
    frontEnd_ = std::make_unique<ScriptedFrontEnd>(monochrome);
    frontEnd_->breakAtPoll = breakAtPoll;
    frontEnd_->type(keys);
    console_ = std::make_unique<TextConsole>(*frontEnd_);
    RunFlow flow(*console_, OwnStreams{});
    return flow.runProgram();
  }
  std::string row(int r) const { return console_->screen().rowText(r); }

  varnok::testing::WorkingFolder folder_{"flow"};
  std::unique_ptr<ScriptedFrontEnd> frontEnd_;
  std::unique_ptr<TextConsole> console_;
};

TEST_F(RunFlowTest, PlainRunCutsAndSummarises) {
  // Columns count from 1 and both ends are omitted: 3 to 5 takes "cde" out of the first record,
  // and leaves "12" of "12345", which ends inside the range.
  EXPECT_EQ(run("in.txt\rout.txt\r3\r5\rn\r\r"), 0);
  EXPECT_EQ(slurp("out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");
  EXPECT_EQ(row(1), "VARNOK  Ver. " VARNOK_VERSION);
  EXPECT_EQ(console_->screen().cell(1, 1).colours, (Colours{15, 0}));
  EXPECT_EQ(console_->screen().cell(3, 1).colours, (Colours{7, 0}));
  EXPECT_EQ(row(3), "Removes range of columns: separate output file.");
  // The 3 at the right is the count of records read, drawn on the same row as the name; row 6 has
  // the count written.
  EXPECT_EQ(row(5), "INPUT FILE NAME             : in.txt                 3");
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : out.txt                3");
  EXPECT_EQ(row(8), "BEGINNING COLUMN TO OMIT    : 3");
  EXPECT_EQ(row(9), "ENDING    COLUMN TO OMIT    : 5");
  EXPECT_EQ(row(10), "WISH TO VIEW PROCESS? (Y/N) : n");
  EXPECT_EQ(row(11), "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ?");
  EXPECT_EQ(row(18), " RECORDS IN       :  3");
  EXPECT_EQ(row(19), " RECORDS OUT      :  3");
  EXPECT_EQ(row(20), " RECORDS DROPPED  :  0");
  EXPECT_EQ(console_->screen().cursorRow(), 21);
}

TEST_F(RunFlowTest, DialogueMessagesLandOnTheirRows) {
  // The end column 4 lies below the beginning 5, so both columns are asked again and the following
  // 5 and 9 are the answers that hold. "go" is no answer to the go-ahead question, which comes
  // again one row lower.
  EXPECT_EQ(run("in.txt\rin.txt\rout.txt\r0\r300\r5\r4\r5\r9\ry\rgo\rq\r"), 0);
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : out.txt");
  EXPECT_EQ(row(7), " Must be different names!");
  EXPECT_EQ(row(8), "BEGINNING COLUMN TO OMIT    : 5");
  EXPECT_EQ(row(9), "ENDING    COLUMN TO OMIT    : 9");
  // The answer is only "y": "lumn !" is the tail of an earlier column message on this row that the
  // shorter question and answer do not cover.
  EXPECT_EQ(row(10), "WISH TO VIEW PROCESS? (Y/N) : ylumn !");
  EXPECT_EQ(row(11), "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ? go");
  EXPECT_EQ(row(12), "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ? q");
  EXPECT_FALSE(fs::exists("out.txt"));  // made by the dialogue, removed by the quit
  // One for the repeated file name, three for the columns 0, 300 and 4.
  EXPECT_EQ(frontEnd_->bells, 1 + 3);
}

// An existing output file keeps what it holds until the go-ahead Enter starts
// the copy, however the program ends before it.
TEST_F(RunFlowTest, AnExistingOutputIsEmptiedOnlyWhenTheCopyStarts) {
  const struct {
    const char* keys;
    int status;
    bool replaced;
  } cases[] = {
      {"in.txt\rout.txt\r1\r1\rn\rq\r", 0, false},  // Q at the go-ahead
      {"in.txt\rout.txt\r1\r1\rn\rr\r", 1, false},  // R, then the keys run out
      {"in.txt\rout.txt\r1\r1\x03", 0, false},      // Ctrl+C at a column
      {"in.txt\rout.txt\r1\r1\ry\r\rq", 0, true},   // Q at the viewer
      {"in.txt\rout.txt\r1\r1\rn\r\r", 0, true},    // the whole run
  };
  for (const auto& c : cases) {
    // Written anew for each case, since a case that starts the copy replaces it.
    std::ofstream("out.txt", std::ios::binary) << "the user's own data\r\n";
    EXPECT_EQ(run(c.keys), c.status) << c.keys;
    const std::string after = slurp("out.txt");
    if (c.replaced) {
      // The cases that start the copy leave different results, nothing at the viewer's Q and three
      // records after the whole run, so only the loss of the old text is checked.
      EXPECT_EQ(after.find("the user's own data"), std::string::npos) << c.keys;
    } else {
      EXPECT_EQ(after, "the user's own data\r\n") << c.keys;
    }
  }
}

// An output file the run made is removed again when the run ends before the
// copy, also by a restart that then names another; once the copy has begun
// it stays, even with nothing in it.
TEST_F(RunFlowTest, ANewOutputIsRemovedWhenTheRunEndsBeforeTheCopy) {
  std::ofstream("empty.txt", std::ios::binary) << "";
  const struct {
    const char* keys;
    int status;
    bool kept;
  } cases[] = {
      {"in.txt\rout.txt\r1\r1\rn\rq\r", 0, false},  // Q at the go-ahead
      {"in.txt\rout.txt\r1\r1\rn\x03", 0, false},   // Ctrl+C at the go-ahead
      {"in.txt\rout.txt\r1\x03", 0, false},         // Ctrl+C at a column
      {"in.txt\rout.txt\r1\r1\rn\rr\r", 1, false},  // R, then the keys run out
      {"in.txt\rout.txt\r1\r1\rn\rr\rin.txt\rnext.txt\r1\r1\rn\r\r", 0, false},
      {"in.txt\rout.txt\r1\r1\rn\rr\rin.txt\rout.txt\r1\r1\rn\r\r", 0, true},
      {"in.txt\rout.txt\r1\r1\ry\r\rq", 0, true},    // Q at the viewer
      {"empty.txt\rout.txt\r1\r1\rn\r\r", 0, true},  // a copy of nothing
  };
  for (const auto& c : cases) {
    // The file must be missing at the start, or the run would not be the one that made it and
    // would leave it in place.
    fs::remove("out.txt");
    EXPECT_EQ(run(c.keys), c.status) << c.keys;
    EXPECT_EQ(fs::exists("out.txt"), c.kept) << c.keys;
  }
  // Left by the one case that names next.txt after its restart: column 1 is gone from each record.
  EXPECT_EQ(slurp("next.txt"), "bcdefghij\r\n2345\r\nyz0123456789\r\n");
}

// Answers that end exactly in column 80: the messages and the next question
// land where they do for a shorter answer.
TEST_F(RunFlowTest, AnswersEndingInColumn80KeepTheMessagesOnTheirRows) {
  // The question takes 30 columns, so 50 characters of answer end exactly in column 80. The file
  // has to exist for the input question to accept it.
  const std::string name(50, 'n');
  std::ofstream(name, std::ios::binary) << "abc\r\n";
  // The 49 blanks and the "0" fill the same 50 columns at the beginning-column question. The keys
  // run out after its message, hence status 1.
  EXPECT_EQ(run(name + "\r" + name + "\rout.txt\r" + std::string(49, ' ') + "0\r"), 1);
  EXPECT_EQ(row(7), " Must be different names!");
  // (The row is erased up to column 79, as it always is.)
  EXPECT_EQ(row(6).rfind("OUTPUT FILE NAME            : out.txt   ", 0), 0u);
  EXPECT_EQ(row(9), " Must be 1 - 255 !");
  // The go-ahead question takes 49 columns with its last blank, so 31 characters reach column 80.
  // The next question must still stand on row 12, not 13.
  EXPECT_EQ(run("in.txt\rout.txt\r1\r1\rn\r" + std::string(31, 'x') + "\rq\r"), 0);
  EXPECT_EQ(row(12), "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ? q");
}

TEST_F(RunFlowTest, MissingInputBringsThePromptAgainWithOnlyATone) {
  // The Enter after the two columns answers the view question with nothing typed; the q then quits
  // at the go-ahead.
  EXPECT_EQ(run("nothere\rnot/there\rin.txt\rout.txt\r1\r1\r\rq\r"), 0);
  EXPECT_EQ(frontEnd_->bells, 2);
  EXPECT_EQ(row(5), "INPUT FILE NAME             : in.txt");
  // Rows 22 to 24 are where the trap reports an error, so blanks here show that a failed open did
  // not end up there.
  EXPECT_EQ(row(23), "");
  EXPECT_EQ(row(24), "");
}

TEST_F(RunFlowTest, OutputThatIsTheInputByAnotherSpellingGoesBackToItsPrompt) {
  // IN.TXT finds in.txt whatever the case of its letters, so the check has to compare the files
  // and not just the typed names.
  EXPECT_EQ(run("in.txt\rIN.TXT\rout.txt\r1\r1\r\rq\r"), 0);
  EXPECT_EQ(frontEnd_->bells, 1);
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : out.txt");
  // The refused attempt must not have emptied the input.
  EXPECT_EQ(slurp("in.txt"), "abcdefghij\r\n12345\r\nxyz0123456789\r\n");
}

TEST_F(RunFlowTest, RestartBeginsAFreshRun) {
  // The first run answers y to viewing and then r at the go-ahead; the second answers n, so a
  // ruler on row 16 could only come from a setting carried over.
  EXPECT_EQ(run("in.txt\rout.txt\r1\r2\ry\rr\rin.txt\rout2.txt\r1\r2\rn\r\r"), 0);
  EXPECT_EQ(slurp("out2.txt"), "cdefghij\r\n345\r\nz0123456789\r\n");
  EXPECT_EQ(row(5), "INPUT FILE NAME             : in.txt                 3");
  EXPECT_EQ(row(16), "");  // viewing was off in the second run: no ruler
}

TEST_F(RunFlowTest, FailureOutsideTheOpensIsReportedAndEnds) {
  // The short record goes through before the 40,000-byte one fails, so its "k" must still reach
  // the file when the trap ends the program.
  std::ofstream("long.txt", std::ios::binary) << "ok\r\n" << std::string(40000, 'x') << "\r\n";
  EXPECT_EQ(run("long.txt\rout.txt\r1\r1\rn\r\r"), 1);
  EXPECT_EQ(row(22), "Error  5  occurred at line  2000");
  EXPECT_EQ(row(23), "Sorry about that.");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(slurp("out.txt"), "k\r\n");
}

TEST_F(RunFlowTest, EndOfKeysEndsLikeCtrlCWithStatus1) {
  EXPECT_EQ(run("in.txt\rou"), 1);
  // "*Break*" follows the half-typed answer directly, with no new line.
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : ou*Break*");
}

TEST_F(RunFlowTest, MonochromeDisplayTurnsToNormalColoursAtTheFirstClearBlock) {
  // The missing name makes the input question come twice. Rows 1 and 3 then have the same colours
  // as in the plain run on a colour display.
  EXPECT_EQ(run("nothere\rin.txt\rout.txt\r1\r1\r\rq\r", true), 0);
  EXPECT_EQ(console_->screen().cell(1, 1).colours, (Colours{15, 0}));
  EXPECT_EQ(console_->screen().cell(3, 1).colours, (Colours{7, 0}));
  EXPECT_EQ(console_->screen().cell(6, 1).colours, (Colours{10, 0}));
}

// Rows 22 to 24 after the trap's report: the error line, "Sorry about that.", blank.
void expectReport(const TextConsole& console, const std::string& line) {
  EXPECT_EQ(console.screen().rowText(22), line);
  EXPECT_EQ(console.screen().rowText(23), "Sorry about that.");
  EXPECT_EQ(console.screen().rowText(24), "");
}

// Each record takes length + 2 bytes in the file because of its CR LF.
std::string records(int count, int length) {
  std::string bytes;
  for (int i = 0; i < count; ++i)
    bytes += std::string(static_cast<std::size_t>(length), 'r') + "\r\n";
  return bytes;
}

TEST_F(RunFlowTest, FullDiskWhileWritingIsReportedAt3800) {
  // About 1.2 MB comes out, enough that writes reach the device during the loop. /dev/full opens
  // normally and refuses each write as a full disk would.
  std::ofstream("big.txt", std::ios::binary) << records(20000, 60);
  EXPECT_EQ(run("big.txt\r/dev/full\r1\r1\rn\r\r"), 1);
  expectReport(*console_, "Error  61  occurred at line  3800");
}

TEST_F(RunFlowTest, FullDiskAtTheCloseIsReportedAt450WithoutSummary) {
  // These three short records wait in the buffer until the output is closed, so the same full disk
  // shows up only there, at another line number and before the summary.
  EXPECT_EQ(run("in.txt\r/dev/full\r1\r1\rn\r\r"), 1);
  expectReport(*console_, "Error  61  occurred at line  450");
  EXPECT_EQ(row(18), "");
}

TEST_F(RunFlowTest, OpenFailuresGoBackToTheirPromptsAsOftenAsTheyHappen) {
  fs::create_directory("folder");
  std::ofstream("locked.txt") << "x";
  EXPECT_EQ(
      run("folder\rmissing\r\ra*b\rin.txt\rno/such/dir/out\rfolder\rIN.TXT\rout.txt\r1\r1\r\rq\r"),
      0);
  // Four at the input question (a folder, a missing file, an empty name, "a*b") and three at the
  // output question (a path with no folder, a folder, the input itself).
  EXPECT_EQ(frontEnd_->bells, 7);
  EXPECT_EQ(row(5), "INPUT FILE NAME             : in.txt");
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : out.txt");
  EXPECT_EQ(row(23), "");
}

TEST_F(RunFlowTest, QuitAtTheViewerKeepsTheRecordsBeforeTheOneOnView) {
  // The y accepts the first record and brings up the second, where q quits. The second is counted
  // as read but not as written, so the counters differ: 2 in, 1 out.
  EXPECT_EQ(run("in.txt\rout.txt\r2\r3\ry\r\ry\rq"), 0);
  EXPECT_EQ(slurp("out.txt"), "adefghij\r\n");
  EXPECT_EQ(row(5), "INPUT FILE NAME             : in.txt                 2");
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : out.txt                1");
  EXPECT_EQ(row(17), "12345");
  EXPECT_EQ(row(18), "145");
  EXPECT_EQ(row(19), " View next record too?  (Y/N)");
}

TEST_F(RunFlowTest, ViewerShowsRulerAndEnterAsksAgain) {
  // The first Enter after the y ends that answer, the second is the go-ahead, and the last two
  // meet the viewer, which asks again each time until the keys run out.
  EXPECT_EQ(run("in.txt\rout.txt\r3\r5\ry\r\r\r\r"), 1);
  EXPECT_EQ(row(16), "    5   10    5   20    5   30    5   40    5   50    5   60    5   70    5");
  EXPECT_EQ(console_->screen().cell(16, 2).colours, (Colours{7, 0}));
  // Swapped colours mark the omitted columns 3 to 5; columns 2 and 6 check both edges.
  EXPECT_EQ(console_->screen().cell(16, 3).colours, (Colours{0, 7}));
  EXPECT_EQ(console_->screen().cell(16, 5).colours, (Colours{0, 7}));
  EXPECT_EQ(console_->screen().cell(16, 6).colours, (Colours{7, 0}));
  EXPECT_EQ(row(17), "abcdefghij");
  EXPECT_EQ(row(18), "abfghij");
  EXPECT_EQ(row(19), " View next record too?  (Y/N)");
  // The question is asked again in its place on row 19, not on a new row.
  EXPECT_EQ(row(20), "");
}

TEST_F(RunFlowTest, AnyOtherKeyStopsViewingAndErasesTheRuler) {
  // The n ends only the viewing: the remaining records are still copied, and all three are
  // counted.
  EXPECT_EQ(run("in.txt\rout.txt\r3\r5\ry\r\rn"), 0);
  EXPECT_EQ(row(16), "");
  EXPECT_EQ(row(18), " RECORDS IN       :  3");
  EXPECT_EQ(slurp("out.txt"), "abfghij\r\n12\r\nxy23456789\r\n");
}

TEST_F(RunFlowTest, RestartAtTheViewerClosesAndStartsAgain) {
  // The first record of the first run was accepted with y before the r. The second run names the
  // same output, which must end up with only the second run's records.
  EXPECT_EQ(run("in.txt\rout.txt\r3\r5\ry\r\ryr"
                "in.txt\rout.txt\r1\r1\rn\r\r"),
            0);
  EXPECT_EQ(row(18), " RECORDS IN       :  3");
  EXPECT_EQ(slurp("out.txt"), "bcdefghij\r\n2345\r\nyz0123456789\r\n");
}

TEST_F(RunFlowTest, LongRecordInTheViewerScrollsTheWholeScreen) {
  std::ofstream("wide.txt", std::ios::binary) << std::string(700, 'w') << "\r\n";
  EXPECT_EQ(run("wide.txt\rout.txt\r1\r100\ry\r\rn"), 0);
  // 700 bytes from row 17 need 9 rows: the screen moved up one row.
  EXPECT_EQ(slurp("out.txt"), std::string(600, 'w') + "\r\n");
}

// Past the ruler's 75 columns the highlight goes on as blanks, so that it
// stands over every omitted column.
TEST_F(RunFlowTest, EndColumnsBeyondTheRulerHighlightEveryOmittedColumn) {
  // The ranges cross the ruler's end at 75 or lie wholly beyond it, up to column 79.
  for (const auto& [begin, end] : {std::pair{70, 76}, {70, 79}, {77, 79}}) {
    run("in.txt\rout.txt\r" + std::to_string(begin) + "\r" + std::to_string(end) + "\ry\r\r");
    EXPECT_EQ(row(16),
              "    5   10    5   20    5   30    5   40    5   50    5   60    5   70    5");
    for (int column = 60; column <= 80; ++column) {
      const bool highlighted = column >= begin && column <= end;
      EXPECT_EQ(console_->screen().cell(16, column).colours,
                highlighted ? (Colours{0, 7}) : (Colours{7, 0}))
          << begin << "-" << end << " column " << column;
    }
    // No record is longer than 13 bytes, so none reaches these columns, and the run gets to its
    // summary without a key for the viewer.
    EXPECT_EQ(row(18), " RECORDS IN       :  3");  // the run went on after it
  }
  // With the end column at 80 row 16 is expected blank, where 79 still has the ruler.
  run("in.txt\rout.txt\r1\r80\ry\r\r");
  EXPECT_EQ(row(16), "");
}

TEST_F(RunFlowTest, FailureWhileEndingAfterAQuitGivesTheLastResortReport) {
  std::ofstream("some.txt", std::ios::binary) << records(10, 20);
  // Two records are accepted and still buffered when q quits, so the full disk is met only while
  // the program is ending.
  EXPECT_EQ(run("some.txt\r/dev/full\r1\r1\ry\r\ryyq"), 1);
  EXPECT_EQ(row(19), " View next record too?  (Y/N)");
  EXPECT_EQ(row(20), "");
  // The address repeats the line number in hexadecimal: 1B58 is 7000, as EA60 is 60000 in the next
  // test.
  EXPECT_EQ(row(21), "Disk full in line 7000 of module VARNOK   at address 1B58:003D");
}

TEST_F(RunFlowTest, FailureWhileTheTrapEndsTheProgramGivesTheLastResortReport) {
  // Ten good records are waiting to be written when the 40,000-byte one fails. The trap reports
  // that error first, and its own ending then meets the full disk.
  std::ofstream("mixed.txt", std::ios::binary) << records(10, 20) << std::string(40000, 'x');
  EXPECT_EQ(run("mixed.txt\r/dev/full\r1\r1\rn\r\r"), 1);
  // The trap's report stands two rows above its usual 22 and 23, because the last-resort lines
  // scrolled the screen.
  EXPECT_EQ(row(20), "Error  5  occurred at line  2000");
  EXPECT_EQ(row(21), "Sorry about that.");
  EXPECT_EQ(row(23), "Disk full in line 60000 of module VARNOK   at address EA60:003D");
}

TEST_F(RunFlowTest, RestartFailingToCloseIsReportedUnderTheQuestion) {
  std::ofstream("some.txt", std::ios::binary) << records(10, 20);
  // A restart closes the output while the program is still running, so the same failure that gives
  // a last-resort report after q is here an ordinary error for the trap.
  EXPECT_EQ(run("some.txt\r/dev/full\r1\r1\ry\r\ryyr"), 1);
  expectReport(*console_, "Error  61  occurred at line  3300");
}

TEST_F(RunFlowTest, EmptyInputShowsNoCountersAndZeroSummary) {
  // The byte 0x1A ends the input where it stands, so the file holds no records although bytes
  // follow.
  std::ofstream("empty.txt", std::ios::binary) << "\x1a"
                                                  "ignored\r\n";
  EXPECT_EQ(run("empty.txt\rout.txt\r1\r1\ry\r\r"), 0);
  EXPECT_EQ(row(5), "INPUT FILE NAME             : empty.txt");
  EXPECT_EQ(row(18), " RECORDS IN       :  0");
  EXPECT_EQ(row(20), " RECORDS DROPPED  :  0");
  // The ruler is drawn before any record is read, so it is there even for an empty input.
  EXPECT_EQ(row(16), "    5   10    5   20    5   30    5   40    5   50    5   60    5   70    5");
  EXPECT_EQ(slurp("out.txt"), "");
}

TEST_F(RunFlowTest, GoAheadPromptScrollsOnceItReachesRow24) {
  std::string keys = "in.txt\rout.txt\r1\r1\rn\r";
  // Seventeen questions starting at row 11 would end on row 27. The screen scrolls four rows,
  // which puts the last one on row 23 and the input name, from row 5, on row 1.
  for (int i = 0; i < 16; ++i) keys += "x\r";
  keys += "q\r";
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(row(1), "INPUT FILE NAME             : in.txt");
  EXPECT_EQ(row(23), "Enter  (Q)uit,  (R)estart,  <CR> to proceed  : ? q");
}

TEST_F(RunFlowTest, KeyboardAndScreenDevices) {
  // The keys after the go-ahead are the input itself: "ab" ended by Enter, and "c" ended by
  // Ctrl+Z, which also ends the input.
  EXPECT_EQ(run("kybd:\rSCRN:\r2\r2\rn\r\rab\rc\x1a"), 0);
  EXPECT_EQ(row(18), " RECORDS IN       :  2");
  EXPECT_EQ(run("in.txt\rSCRN:\r1\r9\rn\r\r"), 0);
  EXPECT_EQ(row(18), " RECORDS IN       :  3");
}

TEST_F(RunFlowTest, CountersCoverTheTailOfLongNames) {
  std::ofstream(std::string(40, 'n') + ".txt", std::ios::binary) << "a\r\nb\r\n";
  EXPECT_EQ(run(std::string(40, 'n') + ".txt\r" + std::string(40, 'o') + "\r1\r1\rn\r\r"), 0);
  // The counter is a field of seven places in columns 48 to 54, padded with blanks on the left. It
  // hides characters 18 to 24 of the 44-character name, and the last 20 show again behind it.
  EXPECT_EQ(row(5), "INPUT FILE NAME             : " + std::string(17, 'n') + "      2" +
                        std::string(16, 'n') + ".txt");
  EXPECT_EQ(row(6), "OUTPUT FILE NAME            : " + std::string(17, 'o') + "      2" +
                        std::string(16, 'o'));
}

TEST_F(RunFlowTest, CtrlCTypedAheadDuringTheLoopIsABreakWithTheOutputClosed) {
  // Large enough for several batches, so that the loop polls more than once.
  std::ofstream("many.txt", std::ios::binary) << records(50000, 30);
  // A break during the copy gives 130, the shell's status for an interrupt, whereas Ctrl+C at a
  // question gives 0.
  EXPECT_EQ(run("many.txt\rout.txt\r1\r10\rn\r\r", false, 2), 130);
  const std::string written = slurp("out.txt");
  const std::string record = std::string(20, 'r') + "\r\n";
  ASSERT_FALSE(written.empty());
  // Less than the full output proves that the break came before the end of the copy.
  EXPECT_LT(written.size(), 50000 * record.size());
  EXPECT_EQ(written.size() % record.size(), 0u) << "whole records only";
  // No summary but the break where it would stand, and the counters at what
  // went through.
  EXPECT_EQ(row(18), " *Break*");
  EXPECT_EQ(row(19), "");
  std::string count = std::to_string(written.size() / record.size());
  // Puts commas between groups of three digits from the right, as the counters show them: "12345"
  // gets one at position 2 and becomes "12,345".
  for (std::size_t end = count.size(); end > 3; end -= 3) count.insert(end - 3, ",");
  EXPECT_THAT(row(5), ::testing::EndsWith(" " + count));
  EXPECT_THAT(row(6), ::testing::EndsWith(" " + count));
}

}  // namespace
}  // namespace varnok
