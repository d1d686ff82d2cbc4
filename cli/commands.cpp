#include "commands.h"

#include <unistd.h>

#include <optional>

#include "batch_run.h"
#include "charset_names.h"
#include "charset_table.h"
#include "convert_file.h"
#include "detect_file.h"
#include "detection_text.h"
#include "input_file.h"
#include "io_error.h"
#include "quillmark_version.h"
#include "report.h"

namespace quillmark::cli {
namespace {

constexpr const char* kProgram = "quillmark-convert";

bool IsStandardStream(const std::string& path) { return path == "-"; }

void ReportFailure(const ConversionError& error, std::ostream& err) {
  err << kProgram << ": " << FailureLine(error) << std::endl;
}

// The batch run on a console: messages and notes on standard error, the
// report on standard output, a progress line on a terminal.
class ConsoleObserver final : public BatchObserver {
 public:
  ConsoleObserver(const Options& options, std::ostream& err, bool progress)
      : options_(options), err_(err), progress_(progress) {}

  void OnProblem(const BatchProblem& problem) override { Message(ProblemMessage(problem)); }
  void OnCreatingOutputDirectory(const std::string& output_directory) override {
    Message(OutputDirectoryAnnouncement(output_directory));
  }
  void OnConversionsStarting() override {}
  void OnFileDone(const ConversionRequest&, const ConversionOutcome& outcome, int progress,
                  const std::string& entry) override {
    if (outcome.failed()) {
      EndProgressLine();
      ReportFailure(outcome.error, err_);
    }
    if (!progress_) return;
    err_ << '\r' << ProgressCaption(progress, entry) << "\x1B[K" << std::flush;
    progress_shown_ = true;
  }
  void OnDirectorySkipped(const SkippedDirectory&) override {}  // listed with the report

  bool ShouldStop() override { return false; }
  bool IncludeSubdirectories() override { return options_.include_subdirectories; }
  void Charsets(int& from, int& to) override {
    from = options_.from;
    to = options_.to;
  }

  void Message(const std::string& text) {
    EndProgressLine();
    err_ << text << std::endl;
  }

  // Messages start on a line of their own, below the last progress.
  void EndProgressLine() {
    if (!progress_shown_) return;
    err_ << '\n';
    progress_shown_ = false;
  }

  const Options& options_;
  std::ostream& err_;
  const bool progress_;
  bool progress_shown_ = false;
};

}  // namespace

int RunConvert(const Options& options, std::ostream& out, std::ostream& err) {
  ConversionRequest request;
  request.input_path = options.files.at(0);
  request.output_path = options.files.at(1);
  if (IsStandardStream(request.input_path)) request.input_fd = STDIN_FILENO;
  if (IsStandardStream(request.output_path)) request.output_fd = STDOUT_FILENO;
  request.from = options.from;
  request.to = options.to;
  std::ostream* report = options.quiet ? nullptr : request.output_fd >= 0 ? &err : &out;

  const ConversionOutcome outcome = ConvertFile(request);
  // The same lines as the "Single file" page; the report's text may hold two.
  if (report) {
    const std::string detected = AutodetectedLine(outcome);
    if (!detected.empty()) *report << detected << '\n';
  }
  if (outcome.failed()) {
    if (report) report->flush();
    ReportFailure(outcome.error, err);
    return kExitFileError;
  }
  const ConversionReport lines = ReportConversion(outcome);
  if (report && !lines.text.empty()) *report << lines.text << '\n';
  if (report) report->flush();
  return kExitOk;
}

int RunDetect(const std::vector<std::string>& files, std::ostream& out, std::ostream& err, DetectOutput form) {
  int status = kExitOk;
  for (const std::string& path : files) {
    // A file is read in pieces; standard input has to be held whole.
    std::optional<DetectionReport> report;
    ReadStatus read = ReadStatus::kOk;
    int error = 0;
    if (IsStandardStream(path)) {
      InputData data;
      read = ReadWholeStream(STDIN_FILENO, data, &error);
      if (read == ReadStatus::kOk) report = DescribeDetection(data.span());
    } else {
      InputFile file;
      read = file.Open(path);
      if (read == ReadStatus::kOk) report = DetectFile(file);
      if (!report && read == ReadStatus::kOk) read = ReadStatus::kUnreadable;
      error = file.error();
    }
    if (read != ReadStatus::kOk) {
      // Flushed first so the message lands after the lines of the files before it.
      out.flush();
      ReportFailure({read == ReadStatus::kNoMemory ? ConversionError::kNoMemory : ConversionError::kInputUnreadable,
                     path, error},
                    err);
      status = kExitFileError;
      continue;
    }
    out << (form == DetectOutput::kJson      ? DetectionJsonLine(path, *report)
            : form == DetectOutput::kVerbose ? DetectionVerboseText(path, *report)
                                             : DetectionLine(path, report->charset));
  }
  out.flush();
  return status;
}

int RunBatch(const Options& options, std::ostream& out, std::ostream& err, bool progress) {
  BatchRequest request;
  request.input_directory = options.files.at(0);
  request.output_directory = options.files.at(1);
  request.extensions = options.extensions;
  ConsoleObserver observer(options, err, progress);
  const BatchSummary summary = RunBatch(request, observer);
  if (summary.end != BatchEnd::kEndedEarly) {
    for (const SkippedDirectory& skipped : summary.skipped) observer.Message(SkippedDirectoryNote(skipped));
    observer.EndProgressLine();
    out << BatchReport(summary.number_of_converted_files) << std::endl;
  }
  // A directory reached again through a link is no failure; one that could not be read is.
  bool unreadable = false;
  for (const SkippedDirectory& skipped : summary.skipped) unreadable |= skipped.reason == SkippedDirectory::kUnreadable;
  const bool ok = summary.end == BatchEnd::kCompleted && summary.failed_files == 0 && summary.errors == 0 && !unreadable;
  return ok && out ? kExitOk : kExitFileError;
}

void WriteVersion(std::ostream& out) { out << kProgram << ' ' << QUILLMARK_VERSION << '\n'; }

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress) {
  const ParseResult parsed = ParseArguments(args);
  const bool batch = !args.empty() && args[0] == "--batch";
  if (!parsed.ok()) {
    err << kProgram << ": " << parsed.error << "; try '" << kProgram << (batch ? " --batch" : "") << " --help'"
        << std::endl;
    return kExitUsage;
  }
  const Options& options = parsed.options;
  switch (options.command) {
    case Command::kConvert:
      return RunConvert(options, out, err);
    case Command::kDetect:
      return RunDetect(options.files, out, err,
                       options.json ? DetectOutput::kJson : options.verbose ? DetectOutput::kVerbose : DetectOutput::kLine);
    case Command::kBatch:
      if (!options.help) return RunBatch(options, out, err, progress);
      WriteBatchHelp(out);
      break;
    case Command::kList:
      WriteCharsetList(out);
      break;
    case Command::kHelp:
      WriteHelp(out);
      break;
    case Command::kVersion:
      WriteVersion(out);
      break;
  }
  out.flush();
  return out ? kExitOk : kExitFileError;
}

}  // namespace quillmark::cli
