/*
 * Runs BatchConversion on real temporary directories against a fake window, and checks what it
 * writes to disk, shows and returns. The fake is both the batch tab and the engine's window, so
 * whatever either side reports is recorded in one object. A test sets up files and window fields,
 * calls Start, and compares the recorded lists whole, so an extra message or caption fails as well
 * as a missing one. User actions during a run are played through a hook that the fake calls from
 * ProcessEvents.
 */
#include "batch_run.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_tree.h"

namespace quillmark {
namespace {

using testing::TempTree;

// Windows-1257 "ąž" and the same letters in UTF-8.
const std::string k1257 = "\xE0\xFE";
// Two bytes become four, so a file merely copied cannot pass for a converted one.
const std::string kUtf8 = "\xC4\x85\xC5\xBE";

// The batch tab and the engine's window in one, recording what the run does.
class FakeWindow final : public BatchView, public ConverterWindow {
 public:
  std::string input_text;
  std::string output_text;
  std::string extensions = "txt";
  bool include_subdirectories = true;
  int input_position = 5;   // Windows-1257
  int output_position = 7;  // UTF-8

  std::vector<std::string> messages;
  // Results and output memo start out filled: a test that compares them after a run also proves
  // that the run cleared them.
  std::vector<std::string> results{"left from before"};
  std::vector<std::string> output_memo{"left from before"};
  std::vector<std::string> captions;
  std::vector<int> positions;
  bool busy = false;
  bool start_enabled = true;
  // Starts enabled, unlike after a run, so ExpectRestored passes only if the run really switched
  // it off.
  bool stop_enabled = true;
  bool focused = false;
  int events = 0;
  // Counted by the BatchView methods that change or show something; the getters, Converter and the
  // ConverterWindow methods below leave it alone.
  int calls = 0;  // every call into the view
  // Stands for the user acting in mid-run, such as pressing Stop or ticking a box. Empty means
  // nobody does.
  std::function<void()> on_events;

  // BatchView
  std::string InputDirectoryText() const override { return input_text; }
  std::string OutputDirectoryText() const override { return output_text; }
  std::string FileExtensionsText() const override { return extensions; }
  bool IncludeSubdirectoriesChecked() const override { return include_subdirectories; }
  void ShowMessage(const std::string& message) override { ++calls, messages.push_back(message); }
  void SetBusyCursor() override { ++calls, busy = true; }
  void SetDefaultCursor() override { ++calls, busy = false; }
  void SetStartButtonEnabled(bool enabled) override { ++calls, start_enabled = enabled; }
  void SetStopButtonEnabled(bool enabled) override { ++calls, stop_enabled = enabled; }
  void ClearOutputText() override { ++calls, output_memo.clear(); }
  void ClearResults() override { ++calls, results.clear(); }
  void SetProgress(int position, const std::string& caption) override {
    ++calls, positions.push_back(position), captions.push_back(caption);
  }
  void AppendNote(const std::string& line) override { ++calls, results.push_back(line); }
  void AppendReport(const std::string& text) override { ++calls, results.push_back(text); }
  void FocusAfterRun() override { ++calls, focused = true; }
  void ProcessEvents() override {
    // Counted before the hook runs, so the hook sees 1 during the first call.
    ++calls, ++events;
    EXPECT_TRUE(busy) << "busy cursor lost during the run";
    if (on_events) on_events();
  }
  ConverterWindow& Converter() override { return *this; }

  // ConverterWindow: the "Batch convert" tab is active.
  bool SingleFileTabActive() const override { return false; }
  int InputCharsetPosition() const override { return input_position; }
  int OutputCharsetPosition() const override { return output_position; }
  std::string InputCharsetEntryText(int) const override { return "entry"; }
  // Goes to the same list as the batch tab's notes and reports, so a stray line from the engine
  // breaks the comparison of results.
  void AppendResultLine(const std::string& line) override { results.push_back(line); }
  void ShowOutputFile(const std::string& path) override { output_memo.push_back(path); }
  void EnableSingleFileButtons() override {}

  void ExpectRestored() const {
    EXPECT_FALSE(busy);
    EXPECT_TRUE(start_enabled);
    EXPECT_FALSE(stop_enabled);
  }
};

std::string Report(int count) { return "Conversion completed.\nNumber of converted files: " + std::to_string(count); }

class BatchRun : public ::testing::Test {
 protected:
  // Input and output are separate trees, so no output can be found as input. The output directory
  // is made beforehand, as a missing one would add a message to each test.
  void SetUp() override {
    window_.input_text = in_.root() + "/";
    window_.output_text = out_.Path("result");
    out_.Dir("result");
  }
  std::string Out(const std::string& relative) const { return out_.Path("result/" + relative); }

  TempTree in_;
  TempTree out_;
  FakeWindow window_;
  BatchConversion batch_;
};

// The checks before any conversion, in their order: the first that applies decides.
TEST_F(BatchRun, ChecksDirectoriesInOrderWithTheirMessages) {
  in_.File("a.txt", k1257);
  // A regular file where a parent directory is needed: nothing can be created below it, which
  // makes bad_out fail.
  out_.File("plain-file");
  const std::string in = in_.root() + "/";
  const std::string missing_in = in_.Path("no-such-dir");
  const std::string new_out = out_.Path("new/deeper/out");
  const std::string bad_out = out_.Path("plain-file/out");
  // The order of the rows matters. The first names new_out but ends early, and the fourth still
  // expects it to be missing, so the first must not have created it. In the second both
  // directories are wrong, and only the input's message may appear; that run counts as completed,
  // with 0 files.
  const struct {
    const char* name;
    std::string input, output;
    std::vector<std::string> messages;
    BatchEnd end;
    std::vector<std::string> results;
  } rows[] = {
      {"input empty", "", new_out, {"Please select input directory."}, BatchEnd::kEndedEarly, {}},
      {"input missing (checked before the output)", missing_in, "",
       {"Error: input directory\n" + missing_in + "\ndoes not exist"}, BatchEnd::kCompleted, {Report(0)}},
      {"output empty", in, "", {"Please select output directory."}, BatchEnd::kEndedEarly, {}},
      {"output missing: announced and created", in, new_out,
       {"Output directory\n" + new_out + "\ndoes not exist.\nThe directory will be created."}, BatchEnd::kCompleted,
       {Report(1)}},
      {"output cannot be created", in, bad_out,
       {"Output directory\n" + bad_out + "\ndoes not exist.\nThe directory will be created.",
        "Error: failed to create\n" + bad_out + "\ndirectory."},
       BatchEnd::kEndedEarly, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The window is new for each row but batch_ is shared, so a run that did not end properly
    // would have the next row refused.
    FakeWindow window;
    window.input_text = row.input;
    window.output_text = row.output;
    const BatchSummary summary = batch_.Start(window);
    EXPECT_EQ(summary.end, row.end);
    EXPECT_EQ(window.messages, row.messages);
    EXPECT_EQ(window.results, row.results);  // cleared at the start
    EXPECT_TRUE(window.output_memo.empty());
    window.ExpectRestored();
    if (row.end == BatchEnd::kEndedEarly) {
      EXPECT_TRUE(window.captions.empty());
    }
  }
  // Written by the fourth row, which had to create three levels of directories first.
  EXPECT_EQ(TempTree::Read(new_out + "/a.txt"), kUtf8);
}

// The usual run from start to end: several extensions, nested directories, and a name that must
// reach the output byte for byte.
TEST_F(BatchRun, ConvertsMirrorsAndReportsWithProgressPerEntry) {
  window_.extensions = "txt;c;h";
  window_.input_text = in_.root();  // without "/", the output with it
  window_.output_text = out_.Path("result/");
  in_.File("a.txt", k1257);
  in_.File("x/y/b.txt", k1257);
  in_.File("sub/caf\xE9.txt", k1257);  // not UTF-8
  in_.File("m.c", k1257);
  in_.Dir("empty");
  const BatchSummary summary = batch_.Start(window_);

  EXPECT_EQ(summary.end, BatchEnd::kCompleted);
  EXPECT_TRUE(window_.messages.empty());
  for (const char* name : {"a.txt", "x/y/b.txt", "sub/caf\xE9.txt", "m.c"}) EXPECT_EQ(TempTree::Read(Out(name)), kUtf8) << name;
  // Directories appear in the output only for files converted into them.
  EXPECT_FALSE(TempTree::Exists(Out("empty")));
  // Three txt files (floored thirds), one c file, no h file.
  EXPECT_EQ(window_.captions, (std::vector<std::string>{"0 %", "Conversion progress: 33 % of \"txt\" extension files",
                                                        "Conversion progress: 66 % of \"txt\" extension files",
                                                        "Conversion progress: 100 % of \"txt\" extension files",
                                                        "Conversion progress: 100 % of \"c\" extension files"}));
  // The percentage starts afresh for each extension: for txt 1/3, 2/3 and 3/3 give 33, 66 and 100,
  // then the single c file gives 100 at once. The h entry finds nothing and shows nothing.
  EXPECT_EQ(window_.positions, (std::vector<int>{0, 33, 66, 100, 100}));
  // One for each file; the opening "0 %" comes without one, hence five positions but four events.
  EXPECT_EQ(window_.events, 4);
  EXPECT_EQ(window_.results, std::vector<std::string>{Report(4)});
  EXPECT_TRUE(window_.output_memo.empty());
  EXPECT_TRUE(window_.focused);
  window_.ExpectRestored();
}

TEST_F(BatchRun, StopDuringTheThirdOfTenFilesReportsThree) {
  window_.extensions = "txt;c";
  for (int i = 0; i < 10; ++i) in_.File("f" + std::to_string(i) + ".txt", k1257);
  in_.File("m.c", k1257);
  window_.on_events = [&] {
    // Asks for the stop from inside the run, as a click handled by ProcessEvents would.
    if (window_.events == 3) batch_.Stop(window_);
  };
  const BatchSummary summary = batch_.Start(window_);

  EXPECT_EQ(summary.end, BatchEnd::kStopped);
  EXPECT_EQ(window_.results, std::vector<std::string>{Report(3)});
  EXPECT_EQ(window_.events, 3);
  int outputs = 0;
  // Counts the outputs instead of naming them, since the order in which a directory lists its
  // files is not fixed.
  for (int i = 0; i < 10; ++i) outputs += TempTree::Exists(Out("f" + std::to_string(i) + ".txt"));
  EXPECT_EQ(outputs, 3);
  // Stop ends the whole run, not just the current extension: the c entry is never converted.
  EXPECT_FALSE(TempTree::Exists(Out("m.c")));
  EXPECT_EQ(window_.captions.back(), "Conversion progress: 30 % of \"txt\" extension files");
  window_.ExpectRestored();
}

TEST_F(BatchRun, SecondStartDuringARunIsRefused) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) in_.File(name, k1257);
  window_.on_events = [&] {
    if (window_.events != 1) return;
    batch_.Stop(window_);  // Stop enables Start at once...
    // Taken after Stop, whose own change to the buttons is counted too.
    const int calls = window_.calls;
    EXPECT_EQ(batch_.Start(window_).end, BatchEnd::kRefused);  // ...but a second run does not begin
    EXPECT_EQ(window_.calls, calls) << "the refused start touched the window";
    // The refused call must not clear the running state of the outer run, which is still on the
    // stack here.
    EXPECT_TRUE(batch_.running());
  };
  EXPECT_EQ(batch_.Start(window_).end, BatchEnd::kStopped);
  EXPECT_EQ(window_.results, std::vector<std::string>{Report(1)});
  EXPECT_FALSE(batch_.running());

  // The next run starts normally and clears the old stop request.
  window_.on_events = nullptr;
  // All 3 are converted again, including the one whose output the stopped run already wrote.
  EXPECT_EQ(batch_.Start(window_).number_of_converted_files, 3);
}

TEST_F(BatchRun, FailedFilesAreNotCountedAndTheCursorStaysBusy) {
  in_.File("a.txt", k1257);
  in_.File("b.txt", k1257);
  // The link's target does not exist, so the search lists the name but opening it fails.
  in_.Link("gone", "dangling.txt");  // found, but the engine cannot read it
  const BatchSummary summary = batch_.Start(window_);

  EXPECT_EQ(summary.number_of_converted_files, 2);
  EXPECT_EQ(summary.failed_files, 1);
  EXPECT_EQ(window_.messages, std::vector<std::string>{"Error: Unable to open input file:\n" + in_.Path("dangling.txt")});
  // A failed file gets its event too: 2 converted and 1 failed make 3.
  EXPECT_EQ(window_.events, 3);  // ProcessEvents checks the cursor each time
  EXPECT_EQ(window_.results, std::vector<std::string>{Report(2)});
  window_.ExpectRestored();
}

TEST_F(BatchRun, InvalidMaskIsReportedAndTheOtherEntriesRun) {
  // The bad mask stands between two good ones, so a count of 2 shows that neither the entry before
  // it nor the one after it was lost.
  window_.extensions = "txt;[abc;c";
  in_.File("a.txt", k1257);
  in_.File("m.c", k1257);
  const BatchSummary summary = batch_.Start(window_);

  EXPECT_EQ(window_.messages, std::vector<std::string>{"Error: invalid file extension mask:\n[abc\n"
                                                       "A character set opened by \"[\" is not closed by \"]\"."});
  EXPECT_EQ(summary.errors, 1);
  EXPECT_EQ(window_.results, std::vector<std::string>{Report(2)});
  window_.ExpectRestored();
}

TEST_F(BatchRun, LinkLoopEndsAndIsNotedOnceBeforeTheReport) {
  // The same file is found by both entries, so case does not matter in matching an extension.
  window_.extensions = "txt;TXT";  // two entries search the tree twice
  in_.File("sub/a.txt", k1257);
  // Points back to the input root; followed blindly, the search would go through sub/up/sub/up
  // without end.
  in_.Link("..", "sub/up");
  const BatchSummary summary = batch_.Start(window_);

  EXPECT_EQ(summary.number_of_converted_files, 2);  // once per entry
  // Both searches meet the link, yet it is counted and noted once for the run.
  EXPECT_EQ(summary.repeated_directories, 1);
  EXPECT_EQ(window_.results, (std::vector<std::string>{
                                 "Skipped directory already searched: " + in_.Path("sub/up"), Report(2)}));
}

TEST_F(BatchRun, SubdirectoryOptionIsReadForEveryEntry) {
  window_.extensions = "txt;c";
  window_.include_subdirectories = false;
  in_.File("a.txt", k1257);
  in_.File("sub/b.txt", k1257);
  in_.File("sub/m.c", k1257);
  // Fires first for a.txt, when the search for txt has already been made without subdirectories.
  // So sub/b.txt stays out while sub/m.c, searched for afterwards, is found: 2 files with a.txt.
  window_.on_events = [&] { window_.include_subdirectories = true; };  // ticked during the txt entry
  batch_.Start(window_);

  EXPECT_FALSE(TempTree::Exists(Out("sub/b.txt")));
  EXPECT_TRUE(TempTree::Exists(Out("sub/m.c")));
  EXPECT_EQ(window_.results, std::vector<std::string>{Report(2)});
}

// The index counts from 0, so the file just done is included: index 20 of 42 is 21/42, or 50.
// Index 0 of 200 is half a percent and floors to 0.
TEST(BatchProgress, FloorsInSinglePrecision) {
  const struct {
    int index, count, position;
  } cases[] = {
      {0, 3, 33}, {1, 3, 66}, {2, 3, 100}, {20, 42, 50}, {0, 200, 0}, {1, 200, 1},
      // Past 2^24 single precision rounds both numbers to 2^24: 100, not 99.
      {16777215, 16777217, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressPosition(c.index, c.count), c.position) << c.index << "/" << c.count;
}

}  // namespace
}  // namespace quillmark
