// The batch run: every file of a directory (tree) whose name ends in one of
// the extension entries, converted into the same place below an output
// directory. It knows no window and no console: it reports to an observer,
// and the front end turns the reports into its own messages and lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert_file.h"
#include "find_files.h"

namespace quillmark {

// Why a run could not go on as asked, before or between its conversions.
struct BatchProblem {
  enum Kind {
    kNoInputDirectory,         // the input directory text is empty; the run ends
    kInputDirectoryMissing,    // no such directory; the run reports 0 files
    kNoOutputDirectory,        // the output directory text is empty; the run ends
    kOutputDirectoryNotCreated,  // it could not be created; the run ends
    kInvalidMask,              // extension entries that are no valid mask: the run ends before it starts
    kOutputIsInput,            // the output directory is the input directory; the run ends
    kOutOfMemory,              // the run ends and reports what it converted
    kUnexpected,               // another failure; the run ends and reports
  };
  Kind kind = kUnexpected;
  std::string path;    // the directory concerned
  std::string reason;  // kUnexpected: in words
  struct InvalidEntry {
    std::string entry;
    std::string reason;  // in words
  };
  std::vector<InvalidEntry> invalid_entries;  // kInvalidMask: every one, in list order
};

struct BatchRequest {
  std::string input_directory;   // exactly as typed; with or without a trailing "/"
  std::string output_directory;  // exactly as typed; created with its parents when missing
  std::string extensions;        // the ";"-separated extension list
  // How many files are converted at once, each on a worker thread: 0 for one
  // per processor core; 1 converts them one after another on the caller's thread.
  int jobs = 0;
};

// What the run tells its front end, and what it asks of it, in the order of
// the run. Every call happens on the caller's thread, inside RunBatch, and in
// the order a run converting one file after another would make them, however
// many files are converted at once.
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;

  virtual void OnProblem(const BatchProblem& problem) = 0;
  // The output directory is missing and is about to be created.
  virtual void OnCreatingOutputDirectory(const std::string& output_directory) = 0;
  // The checks have passed; the conversions begin.
  virtual void OnConversionsStarting() = 0;
  // The conversion of one file of `entry`'s files has ended, well or not
  // (a failure is listed in the summary, not told here as an error);
  // `progress` (0..100) is how far the entry's files have come.
  virtual void OnFileDone(const ConversionRequest& request, const ConversionOutcome& outcome, int progress,
                          const std::string& entry) = 0;
  // The search left a directory out; each directory is told once per run.
  virtual void OnDirectorySkipped(const SkippedDirectory& skipped) = 0;

  // Asked before every entry and every file, and after each WhileWaiting:
  // whether to end the run there. Files already being converted then finish
  // and are told as usual; files not yet begun are left out.
  [[nodiscard]] virtual bool ShouldStop() = 0;
  // Asked once per entry: whether its search descends into subdirectories.
  [[nodiscard]] virtual bool IncludeSubdirectories() = 0;
  // Asked before every file: the charsets to convert it with (from may be
  // kAutodetect).
  virtual void Charsets(int& from, int& to) = 0;
  // While the run waits for a file converted on a worker thread: when it
  // begins to wait, then about every 20 ms until the file is done. A window
  // handles its events here. Never called when one file is converted at a time.
  virtual void WhileWaiting() {}
};

enum class BatchEnd {
  kEndedEarly,  // a check failed before the conversions: no report
  kCompleted,   // the run went through (also after a missing input directory)
  kStopped,     // ShouldStop() ended it, or an error the run could not go on after
};

// A file the run did not convert: a failure, or no text.
struct NotConvertedFile {
  std::string path;  // the input file
  std::string line;  // its path and the reason, as the report lists it
};

// A file the run converted that lost characters its output charset lacks.
struct LossyFile {
  std::string path;  // the input file
  std::int64_t not_converted = 0;
};

struct BatchSummary {
  BatchEnd end = BatchEnd::kCompleted;
  int number_of_converted_files = 0;  // files converted without a failure
  int failed_files = 0;               // files not converted (== not_converted.size())
  int errors = 0;                     // problems the run reported itself
  std::vector<SkippedDirectory> skipped;  // directories left out, each once, in the order met
  std::vector<NotConvertedFile> not_converted;  // in the order of the run
  std::vector<LossyFile> lossy;                 // converted files that lost characters, in the order of the run
};

// The whole run, from its first check to its end. The input tree is walked
// once; each file is converted at most once, under the first entry that
// matches it, in the order entries and listing give; an output directory
// inside the input tree is left out of the walk. A file with a NUL byte in its
// first 64 KiB is not converted but listed as no text file.
// With several jobs, files are handed to worker threads in the run's order and
// their results told in that order; the checks, the walk and every observer
// call stay on the caller's thread. Up to kBatchFilesAheadPerWorker files per
// worker are handed out ahead; at a stop, those no worker has begun are taken
// back and the begun ones finish and are told.
[[nodiscard]] BatchSummary RunBatch(const BatchRequest& request, BatchObserver& observer);
inline constexpr int kBatchFilesAheadPerWorker = 8;

// Converts one file of a run; called on the worker threads.
using FileConverter = std::function<ConversionOutcome(const ConversionRequest&)>;
// The same run with `convert` in place of ConvertFile (for tests that need
// to hold a conversion while they look at the run).
[[nodiscard]] BatchSummary RunBatch(const BatchRequest& request, BatchObserver& observer,
                                    const FileConverter& convert);

// The number of jobs a request of 0 means: the processor cores this process may use.
[[nodiscard]] int DefaultBatchJobs();

// Texts of the run, as the window shows them.
inline constexpr const char* kSelectInputDirectoryMessage = "Please select input directory.";
inline constexpr const char* kSelectOutputDirectoryMessage = "Please select output directory.";
inline constexpr const char* kBatchOutOfMemoryMessage = "Error: Not enough memory to go on with the batch conversion.";
inline constexpr const char* kBatchUnexpectedErrorPrefix =
    "Error: The batch conversion stopped after an unexpected error:\n";
inline constexpr const char* kUnreadableDirectoryNote = "Skipped unreadable directory: ";  // + path + " (" + reason + ")"
inline constexpr const char* kAlreadySearchedDirectoryNote = "Skipped directory already searched: ";  // + path
inline constexpr const char* kOutputDirectoryNote = "Skipped output directory of this run: ";  // + path

// The message for a problem, e.g. "Error: input directory\n" + text + "\n" + "does not exist".
[[nodiscard]] std::string ProblemMessage(const BatchProblem& problem);
// "Output directory\n" + dir + "\n" + "does not exist." + "\n" + "The directory will be created."
[[nodiscard]] std::string OutputDirectoryAnnouncement(const std::string& output_directory);
// The note for a skipped directory.
[[nodiscard]] std::string SkippedDirectoryNote(const SkippedDirectory& skipped);
// "Conversion completed.\nNumber of converted files: " + count.
[[nodiscard]] std::string BatchReport(int number_of_converted_files);
// The report of a run that reached its end: "Conversion completed." or, after
// a stop, "Conversion stopped.", then "Number of converted files: N"; when
// files were not converted, "Files not converted: N" and one line for each;
// when converted files lost characters their output charset lacks, "Files
// with characters not converted: N" and one line for each
// ("/in/a.txt: characters not converted: 9"). Lines are joined by "\n".
[[nodiscard]] std::string BatchReport(const BatchSummary& summary);
// Whether a run went through without finding a single file to convert.
[[nodiscard]] inline bool FoundNoFile(const BatchSummary& summary) {
  return summary.end == BatchEnd::kCompleted && summary.number_of_converted_files == 0 &&
         summary.not_converted.empty() && summary.errors == 0;
}
// The line of a file the run did not convert: its path and the reason, e.g.
// "/in/a.txt: skipped (not a text file)" or "/in/b.txt: unable to write /out/b.txt: Permission denied".
[[nodiscard]] std::string NotConvertedLine(const ConversionRequest& request, const ConversionOutcome& outcome);
// "Conversion progress: " + position + " % of \"" + entry + "\" extension files".
[[nodiscard]] std::string ProgressCaption(int position, const std::string& entry);
// The bar position after file `index` (from 0) of `count`: floor((index + 1) * 100 / count)
// in single precision.
[[nodiscard]] int ProgressPosition(int index, int count);

}  // namespace quillmark
