#include "batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "extension_list.h"
#include "file_mask.h"
#include "find_files.h"
#include "report.h"
#include "temp_tree.h"

namespace quillmark {
namespace {

using testing::TempTree;

// Windows-1257 "ąž" and the same letters in UTF-8.
const std::string k1257 = "\xE0\xFE";
const std::string kUtf8 = "\xC4\x85\xC5\xBE";

// "f3.txt" (appended: GCC 12 warns wrongly about "f" + a number string).
std::string Numbered(int i) { return std::string("f").append(std::to_string(i)).append(".txt"); }

// Records what the run reports and answers its questions, as a front end would.
class FakeObserver final : public BatchObserver {
 public:
  bool include_subdirectories = true;
  int from = kWindows1257;
  int to = Charset::kUtf8;
  bool stop = false;

  std::vector<std::string> messages;  // problems and announcements, as the window words them
  std::vector<std::string> captions;
  std::vector<int> positions;
  std::vector<std::string> failed;  // FailureMessage of each failed file
  std::vector<std::string> skipped;
  int files_done = 0;
  int charsets_asked = 0;
  int waits = 0;
  std::vector<std::string> told;  // the input of each OnFileDone, in order
  std::function<void()> on_file_done;
  std::function<void()> on_waiting;
  // Every call must come on the thread that started the run.
  std::thread::id caller = std::this_thread::get_id();
  int calls_elsewhere = 0;
  void Here() { calls_elsewhere += std::this_thread::get_id() != caller; }

  void OnProblem(const BatchProblem& problem) override {
    Here();
    messages.push_back(ProblemMessage(problem));
  }
  void OnCreatingOutputDirectory(const std::string& dir) override {
    Here();
    messages.push_back(OutputDirectoryAnnouncement(dir));
  }
  void OnConversionsStarting() override {
    Here();
    captions.push_back("0 %");
    positions.push_back(0);
  }
  void OnFileDone(const ConversionRequest& request, const ConversionOutcome& outcome, int progress,
                  const std::string& entry) override {
    Here();
    ++files_done;
    told.push_back(request.input_path);
    if (outcome.failed()) failed.push_back(FailureMessage(outcome.error));
    positions.push_back(progress);
    captions.push_back(ProgressCaption(progress, entry));
    if (on_file_done) on_file_done();
  }
  void OnDirectorySkipped(const SkippedDirectory& s) override {
    Here();
    skipped.push_back(SkippedDirectoryNote(s));
  }
  bool ShouldStop() override {
    Here();
    return stop;
  }
  bool IncludeSubdirectories() override {
    Here();
    return include_subdirectories;
  }
  void Charsets(int& f, int& t) override {
    Here();
    ++charsets_asked;
    f = from;
    t = to;
  }
  void WhileWaiting() override {
    Here();
    ++waits;
    if (on_waiting) on_waiting();
  }
};

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    request_.input_directory = in_.root() + "/";
    request_.output_directory = out_.Path("result");
    request_.extensions = "txt";
    out_.Dir("result");
  }
  std::string Out(const std::string& relative) const { return out_.Path("result/" + relative); }
  BatchSummary Run() { return RunBatch(request_, observer_); }

  TempTree in_;
  TempTree out_;
  BatchRequest request_;
  FakeObserver observer_;
};

// The checks before any conversion, in their order: the first that applies decides.
TEST_F(BatchRun, ChecksDirectoriesInOrderWithTheirMessages) {
  in_.File("a.txt", k1257);
  out_.File("plain-file");
  const std::string in = in_.root() + "/";
  const std::string missing_in = in_.Path("no-such-dir");
  const std::string new_out = out_.Path("new/deeper/out");
  const std::string bad_out = out_.Path("plain-file/out");
  const struct {
    const char* name;
    std::string input, output;
    std::vector<std::string> messages;
    BatchEnd end;
    int converted;
  } rows[] = {
      {"input empty", "", new_out, {"Please select input directory."}, BatchEnd::kEndedEarly, 0},
      {"input missing (checked before the output)", missing_in, "",
       {"Error: input directory\n" + missing_in + "\ndoes not exist"}, BatchEnd::kCompleted, 0},
      {"output empty", in, "", {"Please select output directory."}, BatchEnd::kEndedEarly, 0},
      {"output missing: announced and created", in, new_out,
       {"Output directory\n" + new_out + "\ndoes not exist.\nThe directory will be created."}, BatchEnd::kCompleted,
       1},
      {"output cannot be created", in, bad_out,
       {"Output directory\n" + bad_out + "\ndoes not exist.\nThe directory will be created.",
        "Error: failed to create\n" + bad_out + "\ndirectory."},
       BatchEnd::kEndedEarly, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeObserver observer;
    request_.input_directory = row.input;
    request_.output_directory = row.output;
    const BatchSummary summary = RunBatch(request_, observer);
    EXPECT_EQ(summary.end, row.end);
    EXPECT_EQ(summary.number_of_converted_files, row.converted);
    EXPECT_EQ(observer.messages, row.messages);
    if (row.end == BatchEnd::kEndedEarly || row.converted == 0) {
      EXPECT_TRUE(observer.captions.empty());
    }
  }
  EXPECT_EQ(TempTree::Read(new_out + "/a.txt"), kUtf8);
}

TEST_F(BatchRun, ConvertsMirrorsAndReportsWithProgressPerEntry) {
  request_.extensions = "txt;c;h";
  request_.input_directory = in_.root();  // without "/", the output with it
  request_.output_directory = out_.Path("result/");
  in_.File("a.txt", k1257);
  in_.File("x/y/b.txt", k1257);
  in_.File("sub/caf\xE9.txt", k1257);  // not UTF-8
  in_.File("m.c", k1257);
  in_.Dir("empty");
  const BatchSummary summary = Run();

  EXPECT_EQ(summary.end, BatchEnd::kCompleted);
  EXPECT_EQ(summary.number_of_converted_files, 4);
  EXPECT_TRUE(observer_.messages.empty());
  for (const char* name : {"a.txt", "x/y/b.txt", "sub/caf\xE9.txt", "m.c"}) EXPECT_EQ(TempTree::Read(Out(name)), kUtf8) << name;
  EXPECT_FALSE(TempTree::Exists(Out("empty")));
  // Three txt files (floored thirds), one c file, no h file.
  EXPECT_EQ(observer_.captions, (std::vector<std::string>{"0 %", "Conversion progress: 33 % of \"txt\" extension files",
                                                        "Conversion progress: 66 % of \"txt\" extension files",
                                                        "Conversion progress: 100 % of \"txt\" extension files",
                                                        "Conversion progress: 100 % of \"c\" extension files"}));
  EXPECT_EQ(observer_.positions, (std::vector<int>{0, 33, 66, 100, 100}));
  EXPECT_EQ(observer_.files_done, 4);
}

// One file at a time, a stop before the fourth file converts three; with
// workers, the files already begun are converted and told as well, the others
// left out, and whatever was told is exactly what was written.
TEST_F(BatchRun, StopEndsAfterTheFilesInFlight) {
  request_.extensions = "txt;c";
  for (int i = 0; i < 10; ++i) in_.File(Numbered(i), k1257);
  in_.File("m.c", k1257);
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    FakeObserver observer;
    request_.jobs = jobs;
    request_.output_directory = out_.Path("result" + std::to_string(jobs));
    observer.on_file_done = [&] {
      if (observer.files_done == 3) observer.stop = true;
    };
    const BatchSummary summary = RunBatch(request_, observer);

    EXPECT_EQ(summary.end, BatchEnd::kStopped);
    const int told = observer.files_done;
    if (jobs == 1) {
      EXPECT_EQ(told, 3);
    } else {
      EXPECT_GE(told, 3);
      EXPECT_LE(told, 3 + kBatchFilesAheadPerWorker * jobs - 1);  // at most the files handed out ahead
    }
    EXPECT_EQ(summary.number_of_converted_files, told);
    std::vector<std::string> written;
    for (int i = 0; i < 10; ++i) {
      const std::string name = Numbered(i);
      if (TempTree::Exists(request_.output_directory + "/" + name)) written.push_back(in_.Path(name));
    }
    std::vector<std::string> told_files = observer.told;
    std::sort(told_files.begin(), told_files.end());
    EXPECT_EQ(written, told_files);
    EXPECT_FALSE(TempTree::Exists(request_.output_directory + "/m.c"));
    EXPECT_EQ(observer.captions.back(), ProgressCaption(told * 10, "txt"));
    EXPECT_EQ(observer.calls_elsewhere, 0);
  }
}

// An error the run cannot go on after (here a conversion that throws) ends it
// as stopped, with its message, not as completed: the files after it were
// never tried.
TEST_F(BatchRun, AnErrorThatEndsTheRunReportsItStopped) {
  for (int i = 0; i < 4; ++i) in_.File(Numbered(i), k1257);
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    FakeObserver observer;
    request_.jobs = jobs;
    std::atomic<int> calls = 0;
    const BatchSummary summary = RunBatch(request_, observer, [&](const ConversionRequest& request) {
      if (++calls == 2) throw std::runtime_error("worn-out disk");
      return ConvertFile(request);
    });
    EXPECT_EQ(summary.end, BatchEnd::kStopped);
    EXPECT_EQ(summary.errors, 1);
    EXPECT_EQ(observer.messages, std::vector<std::string>{std::string(kBatchUnexpectedErrorPrefix) + "worn-out disk"});
    EXPECT_EQ(BatchReport(summary).rfind("Conversion stopped.\nNumber of converted files: ", 0), 0u) << BatchReport(summary);
  }
}

// Holds each conversion until `release` says so, then converts it for real;
// counts and sees where they run.
class HeldConverter {
 public:
  std::function<bool(int entered)> release = [](int) { return true; };

  FileConverter Converter() {
    return [this](const ConversionRequest& request) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        const int me = ++entered_;
        ++active_;
        max_active_ = std::max(max_active_, active_);
        threads_.insert(std::this_thread::get_id());
        changed_.notify_all();
        // Bounded, so that a broken run fails the test instead of hanging it.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return release(me); });
      }
      const ConversionOutcome outcome = ConvertFile(request);
      const std::lock_guard<std::mutex> lock(mutex_);
      --active_;
      changed_.notify_all();
      return outcome;
    };
  }
  // Waits (bounded) until `n` conversions have begun.
  bool AwaitEntered(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ >= n; });
  }
  void Notify() {
    const std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
  int entered() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }
  int max_active() const { return max_active_; }
  const std::set<std::thread::id>& threads() const { return threads_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int active_ = 0;
  int max_active_ = 0;
  std::set<std::thread::id> threads_;
};

// With two jobs two files are converted at once on worker threads, while the
// caller's thread keeps waiting (a window keeps handling its events) and tells
// every file in the order of the walk, with the progress a run one file at a
// time shows.
TEST_F(BatchRun, WorkersConvertAtOnceWhileTheCallerTellsInOrder) {
  // Two directories of four files.
  auto name = [](int i) { return std::string(i % 2 ? "d1" : "d0").append("/f").append(std::to_string(i)).append(".txt"); };
  for (int i = 0; i < 8; ++i) in_.File(name(i), k1257);
  request_.jobs = 2;
  HeldConverter held;
  // The first file waits until a second conversion runs beside it and the
  // caller has been told it waits.
  std::atomic<bool> waited{false};
  held.release = [&](int entered) { return entered > 1 || (held.max_active() >= 2 && waited); };
  observer_.on_waiting = [&] {
    waited = true;
    held.Notify();
  };
  const BatchSummary summary = RunBatch(request_, observer_, held.Converter());

  EXPECT_EQ(summary.end, BatchEnd::kCompleted);
  EXPECT_EQ(summary.number_of_converted_files, 8);
  EXPECT_EQ(held.max_active(), 2);
  EXPECT_EQ(held.threads().size(), 2u);
  EXPECT_EQ(held.threads().count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(observer_.calls_elsewhere, 0);
  EXPECT_GE(observer_.waits, 1);
  EXPECT_EQ(observer_.charsets_asked, 8);
  const std::optional<FileMask> mask = FileMask::Compile(MaskForEntry("txt"));
  EXPECT_EQ(observer_.told, FindAllFiles(request_.input_directory, *mask, true));
  EXPECT_EQ(observer_.positions, (std::vector<int>{0, 12, 25, 37, 50, 62, 75, 87, 100}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(TempTree::Read(Out(name(i))), kUtf8);
}

// A stop seen while the run waits leaves out every file no worker has begun;
// the two being converted finish and are told.
TEST_F(BatchRun, StopWhileWaitingLeavesOutTheFilesNotBegun) {
  for (int i = 0; i < 10; ++i) in_.File(Numbered(i), k1257);
  request_.jobs = 2;
  HeldConverter held;
  std::atomic<bool> stopped{false};
  held.release = [&](int) { return stopped.load(); };
  observer_.on_waiting = [&] {
    if (!observer_.stop) {
      ASSERT_TRUE(held.AwaitEntered(2));  // both workers busy, the next files still queued
      observer_.stop = true;
      return;
    }
    // Called again after the run has seen the stop: the held files may end.
    stopped = true;
    held.Notify();
  };
  const BatchSummary summary = RunBatch(request_, observer_, held.Converter());

  EXPECT_EQ(summary.end, BatchEnd::kStopped);
  EXPECT_EQ(held.entered(), 2);
  EXPECT_EQ(summary.number_of_converted_files, 2);
  EXPECT_EQ(observer_.files_done, 2);
  int outputs = 0;
  for (int i = 0; i < 10; ++i) outputs += TempTree::Exists(Out(Numbered(i)));
  EXPECT_EQ(outputs, 2);
  EXPECT_EQ(observer_.calls_elsewhere, 0);
}

// A stop seen at the very first wait, often before any worker has taken the
// first file: the run ends at once whichever file the workers had begun (or
// completes, when the first wait came after every file was handed out), and
// tells exactly the files it wrote. Repeated, since the race is the point.
TEST_F(BatchRun, StopAtTheFirstWaitEndsWhateverTheWorkersHadBegun) {
  for (int i = 0; i < 6; ++i) in_.File(Numbered(i), k1257);
  request_.jobs = 2;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FakeObserver observer;
    observer.on_waiting = [&observer] { observer.stop = true; };
    request_.output_directory = out_.Path(std::to_string(round));
    const BatchSummary summary = RunBatch(request_, observer);

    // A stop seen once every file has been handed out leaves nothing out:
    // such a run completes, as one converting a file at a time would.
    if (summary.end == BatchEnd::kStopped)
      EXPECT_GT(observer.waits, 0);
    else
      EXPECT_EQ(observer.files_done, 6);
    EXPECT_EQ(summary.number_of_converted_files, observer.files_done);
    int outputs = 0;
    for (int i = 0; i < 6; ++i) outputs += TempTree::Exists(request_.output_directory + "/" + Numbered(i));
    EXPECT_EQ(outputs, observer.files_done);
    if (::testing::Test::HasFailure()) break;
  }
}

// Files not converted are not counted; the report lists each with its path and reason.
TEST_F(BatchRun, FilesNotConvertedAreListedWithTheirReasons) {
  in_.File("a.txt", k1257);
  in_.File("b.txt", k1257);
  in_.Link("gone", "dangling.txt");                      // found, but it cannot be read
  in_.File("image.txt", std::string("GIF89a\0\x01\xC0", 9));  // a NUL byte: no text
  in_.File("late-nul.txt", std::string(64 * 1024, 'a') + '\0');  // past the first 64 KiB: text
  out_.File("result/locked.txt/keep");                   // an output name taken by a directory
  in_.File("locked.txt", k1257);
  const BatchSummary summary = Run();

  EXPECT_EQ(summary.number_of_converted_files, 3);
  EXPECT_EQ(summary.failed_files, 3);
  EXPECT_EQ(observer_.files_done, 6);
  std::vector<std::string> lines;
  for (const NotConvertedFile& file : summary.not_converted) lines.push_back(file.line);
  std::sort(lines.begin(), lines.end());  // in listing order
  EXPECT_EQ(lines, (std::vector<std::string>{
                       in_.Path("dangling.txt") + ": No such file or directory",
                       in_.Path("image.txt") + ": skipped (not a text file)",
                       in_.Path("locked.txt") + ": unable to write " + Out("locked.txt") + ": Is a directory",
                   }));
  EXPECT_FALSE(TempTree::Exists(Out("image.txt")));
  EXPECT_EQ(TempTree::Read(Out("late-nul.txt")), std::string(64 * 1024, 'a'));  // NUL dropped in UTF-8
  const std::string report = BatchReport(summary);
  EXPECT_EQ(report.substr(0, report.find("\nFiles")), "Conversion completed.\nNumber of converted files: 3");
  EXPECT_NE(report.find("\nFiles not converted: 3\n"), std::string::npos) << report;
}

// The tree is walked once for the whole run: a file that appears after the
// first entry's search is not found by a later entry.
TEST_F(BatchRun, TheTreeIsWalkedOncePerRun) {
  request_.extensions = "txt;c";
  in_.File("a.txt", k1257);
  in_.File("sub/b.txt", k1257);
  observer_.on_file_done = [&] {
    if (observer_.files_done == 1) in_.File("sub/late.c", k1257);
  };
  const BatchSummary summary = Run();
  EXPECT_EQ(summary.number_of_converted_files, 2);
  EXPECT_FALSE(TempTree::Exists(Out("sub/late.c")));
}

// A file converted with characters its output charset lacks is converted,
// and the report names it with the count: a success line alone would hide the loss.
TEST_F(BatchRun, FilesThatLostCharactersAreReported) {
  observer_.from = Charset::kUtf8;
  observer_.to = kWindows1257;
  in_.File("a.txt", "\xC5\xBE\xC4\x85sys");                          // "žąsys": whole in Windows-1257
  in_.File("b.txt", "\xE2\x98\x83 \xD0\x96 \xC5\xBE");             // "☃ Ж ž": two lost
  in_.File("sub/c.txt", "\xE2\x86\x92");                              // "→": one lost
  const BatchSummary summary = Run();
  EXPECT_EQ(summary.number_of_converted_files, 3);
  EXPECT_TRUE(summary.not_converted.empty());
  std::vector<std::pair<std::string, std::int64_t>> lossy;
  for (const LossyFile& file : summary.lossy) lossy.emplace_back(file.path, file.not_converted);
  std::sort(lossy.begin(), lossy.end());  // in listing order
  EXPECT_EQ(lossy, (std::vector<std::pair<std::string, std::int64_t>>{{in_.Path("b.txt"), 2}, {in_.Path("sub/c.txt"), 1}}));
  EXPECT_EQ(TempTree::Read(Out("b.txt")), "  \xFE");
  const std::string report = BatchReport(summary);
  EXPECT_NE(report.find("\nFiles with characters not converted: 2\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n" + in_.Path("b.txt") + ": characters not converted: 2"), std::string::npos) << report;
}

TEST(BatchReportText, StoppedOrCompletedWithTheFilesNotConverted) {
  BatchSummary summary;
  summary.number_of_converted_files = 2;
  EXPECT_EQ(BatchReport(summary), "Conversion completed.\nNumber of converted files: 2");
  summary.end = BatchEnd::kStopped;
  summary.not_converted = {{"/in/a.txt", "/in/a.txt: Permission denied"}, {"/in/b.txt", "/in/b.txt: skipped (not a text file)"}};
  EXPECT_EQ(BatchReport(summary),
            "Conversion stopped.\nNumber of converted files: 2\nFiles not converted: 2\n"
            "/in/a.txt: Permission denied\n/in/b.txt: skipped (not a text file)");
  summary.lossy = {{"/in/c.txt", 9}};
  EXPECT_EQ(BatchReport(summary),
            "Conversion stopped.\nNumber of converted files: 2\nFiles not converted: 2\n"
            "/in/a.txt: Permission denied\n/in/b.txt: skipped (not a text file)\n"
            "Files with characters not converted: 1\n/in/c.txt: characters not converted: 9");
  summary.not_converted.clear();
  EXPECT_EQ(BatchReport(summary), "Conversion stopped.\nNumber of converted files: 2\n"
                                  "Files with characters not converted: 1\n/in/c.txt: characters not converted: 9");
}

// The output directory itself, under any spelling, is refused; one inside the
// input tree is left out of the walk, also where a link leads into it, and
// named, as the files in it are not converted.
TEST_F(BatchRun, OutputDirectoryIsNeverInput) {
  in_.File("a.txt", k1257);
  in_.File("sub/b.txt", k1257);
  request_.extensions = "txt;TXT;t?t;*";
  for (const std::string& same : {in_.root(), in_.root() + "/", in_.Path("sub/..")}) {
    FakeObserver observer;
    request_.output_directory = same;
    const BatchSummary summary = RunBatch(request_, observer);
    EXPECT_EQ(summary.end, BatchEnd::kEndedEarly) << same;
    EXPECT_EQ(observer.messages, std::vector<std::string>{"Error: output directory\n" + same + "\nis the input directory."});
  }
  EXPECT_EQ(TempTree::Read(in_.Path("a.txt")), k1257);

  in_.Link(in_.Path("out/sub"), "into-out");  // reaches below the output directory
  request_.output_directory = in_.Path("out");
  in_.File("out/sub/old.txt", k1257);         // an output of an earlier run
  for (int run = 0; run < 2; ++run) {
    FakeObserver observer;
    const BatchSummary summary = RunBatch(request_, observer);
    EXPECT_EQ(summary.number_of_converted_files, 2) << "run " << run;
    EXPECT_EQ(observer.files_done, 2);
    EXPECT_EQ(observer.skipped, (std::vector<std::string>{"Skipped output directory of this run: " + in_.Path("out"),
                                                           "Skipped output directory of this run: " + in_.Path("into-out")}));
  }
  EXPECT_EQ(TempTree::Read(in_.Path("out/a.txt")), kUtf8);
  EXPECT_EQ(TempTree::Read(in_.Path("out/sub/b.txt")), kUtf8);
  EXPECT_FALSE(TempTree::Exists(in_.Path("out/out")));
  EXPECT_FALSE(TempTree::Exists(in_.Path("out/into-out")));
}

// The input directory inside the output one: out/old/old/a.txt would go to
// out/old/a.txt, an input of the run. Nothing is written into a directory the
// run reads from, with one worker or several; the rest converts.
TEST_F(BatchRun, NothingIsWrittenIntoTheInputTree) {
  for (const int jobs : {1, 3}) {
    TempTree out;
    out.File("old/a.txt", "1\xE0");
    out.File("old/old/a.txt", "2\xE0");
    out.File("old/old/deeper/c.txt", "3\xE0");
    out.File("old/sub/b.txt", "4\xE0");
    request_.input_directory = out.Path("old");
    request_.output_directory = out.root();
    request_.jobs = jobs;
    FakeObserver observer;
    const BatchSummary summary = RunBatch(request_, observer);
    EXPECT_EQ(summary.number_of_converted_files, 2) << jobs;
    std::vector<std::string> lines;
    for (const NotConvertedFile& file : summary.not_converted) lines.push_back(file.line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         out.Path("old/old/a.txt") + ": unable to write " + out.Path("old/a.txt") +
                             ": In an input directory of this run",
                         out.Path("old/old/deeper/c.txt") + ": unable to write " + out.Path("old/deeper/c.txt") +
                             ": In an input directory of this run",
                     }));
    EXPECT_EQ(TempTree::Read(out.Path("old/a.txt")), "1\xE0");  // the input, untouched
    EXPECT_EQ(TempTree::Read(out.Path("old/old/a.txt")), "2\xE0");
    EXPECT_FALSE(TempTree::Exists(out.Path("old/deeper")));
    EXPECT_EQ(TempTree::Read(out.Path("a.txt")), "1\xC4\x85");
    EXPECT_EQ(TempTree::Read(out.Path("sub/b.txt")), "4\xC4\x85");
  }
}

// An output that is a link into the input tree (left from some other tool)
// is refused, whether it names its own input, another input or a file that
// would be made there: the inputs stay as they were. A link to a file
// elsewhere is written through as always.
TEST_F(BatchRun, AnOutputLinkedIntoTheInputTreeIsRefused) {
  in_.File("a.txt", "a\xE0");
  in_.File("b.txt", "b\xE0");
  in_.File("c.txt", "c\xE0");
  in_.File("d.txt", "d\xE0");
  out_.File("elsewhere.txt", "old");
  out_.Link(in_.Path("a.txt"), "result/a.txt");     // its own input
  out_.Link("../../" + std::filesystem::path(in_.root()).filename().string() + "/a.txt", "result/b.txt");
  out_.Link(in_.Path("new.txt"), "result/c.txt");   // dangling, into the input directory
  out_.Link(out_.Path("elsewhere.txt"), "result/d.txt");
  ASSERT_EQ(std::filesystem::path(in_.root()).parent_path(), std::filesystem::path(out_.root()).parent_path());
  for (const int jobs : {1, 2}) {
    request_.jobs = jobs;
    FakeObserver observer;
    const BatchSummary summary = RunBatch(request_, observer);
    EXPECT_EQ(summary.number_of_converted_files, 1);
    std::vector<std::string> lines;
    for (const NotConvertedFile& file : summary.not_converted) lines.push_back(file.line);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      expected.push_back(in_.Path(name) + ": unable to write " + Out(name) + ": In an input directory of this run");
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(TempTree::Read(in_.Path("a.txt")), "a\xE0");
    EXPECT_EQ(TempTree::Read(in_.Path("b.txt")), "b\xE0");
    EXPECT_FALSE(TempTree::Exists(in_.Path("new.txt")));
    EXPECT_EQ(TempTree::Read(out_.Path("elsewhere.txt")), "d\xC4\x85");
  }
}

// Several entries matching one file convert it once, under the first; a 772
// file converted twice would turn Ę into Ų.
TEST_F(BatchRun, EachFileOnceInTheOrderOfEntriesAndListing) {
  request_.extensions = "c;txt;TXT;t?t;*";
  for (const char* name : {"a.txt", "b.TXT", "m.c", "sub/d.txt", "sub/n.c", "x.tmp"}) in_.File(name, k1257);
  std::vector<std::string> order;
  class Recorder final : public BatchObserver {
   public:
    explicit Recorder(FakeObserver& inner, std::vector<std::string>& order) : inner_(inner), order_(order) {}
    void OnProblem(const BatchProblem& p) override { inner_.OnProblem(p); }
    void OnCreatingOutputDirectory(const std::string& d) override { inner_.OnCreatingOutputDirectory(d); }
    void OnConversionsStarting() override {}
    void OnFileDone(const ConversionRequest& r, const ConversionOutcome& o, int progress, const std::string& e) override {
      order_.push_back(e + " " + r.input_path);
      inner_.OnFileDone(r, o, progress, e);
    }
    void OnDirectorySkipped(const SkippedDirectory&) override {}
    bool ShouldStop() override { return false; }
    bool IncludeSubdirectories() override { return true; }
    void Charsets(int& f, int& t) override { inner_.Charsets(f, t); }

   private:
    FakeObserver& inner_;
    std::vector<std::string>& order_;
  } recorder(observer_, order);
  const BatchSummary summary = RunBatch(request_, recorder);

  EXPECT_EQ(summary.number_of_converted_files, 6);
  // Per entry: the files of a directory before its subdirectories; within a
  // directory the listing decides, so compare each entry's set.
  std::map<std::string, std::set<std::string>> by_entry;
  std::vector<std::string> entries_in_order;
  for (const std::string& line : order) {
    const std::string entry = line.substr(0, line.find(' '));
    if (entries_in_order.empty() || entries_in_order.back() != entry) entries_in_order.push_back(entry);
    by_entry[entry].insert(line.substr(line.find(' ') + 1));
  }
  EXPECT_EQ(entries_in_order, (std::vector<std::string>{"c", "txt", "*"}));
  EXPECT_EQ(by_entry["c"], (std::set<std::string>{in_.Path("m.c"), in_.Path("sub/n.c")}));
  EXPECT_EQ(by_entry["txt"], (std::set<std::string>{in_.Path("a.txt"), in_.Path("b.TXT"), in_.Path("sub/d.txt")}));
  EXPECT_EQ(by_entry["*"], (std::set<std::string>{in_.Path("x.tmp")}));
  EXPECT_EQ(TempTree::Read(Out("b.TXT")), kUtf8);
  // Progress counts only the files an entry converts: the txt entry's three.
  EXPECT_EQ(observer_.positions, (std::vector<int>{50, 100, 33, 66, 100, 100}));
}

TEST_F(BatchRun, CharsetsAreAskedForEveryFile) {
  in_.File("a.txt", k1257);
  in_.File("b.txt", k1257);
  request_.jobs = 1;  // with workers the next file is asked for before this one is told
  observer_.on_file_done = [&] { observer_.to = kAscii; };  // changed during the run
  EXPECT_EQ(Run().number_of_converted_files, 2);
  const std::string a = TempTree::Read(Out("a.txt")), b = TempTree::Read(Out("b.txt"));
  EXPECT_TRUE((a == kUtf8 && b == "az") || (a == "az" && b == kUtf8)) << a << " / " << b;
}

// Every entry is checked first: bad ones stop the run before anything is
// made or converted, all named in one message.
TEST_F(BatchRun, InvalidMasksEndTheRunBeforeItStarts) {
  request_.extensions = "txt;[abc;c;[z-a]";
  request_.output_directory = out_.Path("not-yet");
  in_.File("a.txt", k1257);
  in_.File("m.c", k1257);
  const BatchSummary summary = Run();

  EXPECT_EQ(observer_.messages, std::vector<std::string>{"Error: invalid file extension masks:\n"
                                                         "[abc\nA character set opened by \"[\" is not closed by \"]\".\n"
                                                         "[z-a]\nA range in a character set is written backwards."});
  EXPECT_EQ(summary.end, BatchEnd::kEndedEarly);
  EXPECT_EQ(summary.number_of_converted_files, 0);
  EXPECT_EQ(observer_.files_done, 0);
  EXPECT_TRUE(observer_.captions.empty());
  EXPECT_FALSE(TempTree::Exists(out_.Path("not-yet"))) << "nothing is created before the checks pass";
}

TEST_F(BatchRun, LinkLoopEndsAndIsNotedOnceBeforeTheReport) {
  request_.extensions = "txt;TXT";  // both entries match the same file
  in_.File("sub/a.txt", k1257);
  in_.Link("..", "sub/up");
  const BatchSummary summary = Run();

  EXPECT_EQ(summary.number_of_converted_files, 1);
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_EQ(summary.skipped[0].reason, SkippedDirectory::kAlreadySearched);
  EXPECT_EQ(observer_.skipped, std::vector<std::string>{"Skipped directory already searched: " + in_.Path("sub/up")});
}

TEST_F(BatchRun, SubdirectoryOptionIsReadForEveryEntry) {
  request_.extensions = "txt;c";
  observer_.include_subdirectories = false;
  in_.File("a.txt", k1257);
  in_.File("sub/b.txt", k1257);
  in_.File("sub/m.c", k1257);
  observer_.on_file_done = [&] { observer_.include_subdirectories = true; };  // ticked during the txt entry
  EXPECT_EQ(Run().number_of_converted_files, 2);

  EXPECT_FALSE(TempTree::Exists(Out("sub/b.txt")));
  EXPECT_TRUE(TempTree::Exists(Out("sub/m.c")));
}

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
