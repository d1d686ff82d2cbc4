#include "commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>

#include "atomic_writer.h"
#include "batch_run.h"
#include "charset_names.h"
#include "charset_table.h"
#include "convert_file.h"
#include "detect_file.h"
#include "detection_text.h"
#include "extension_list.h"
#include "input_file.h"
#include "io_error.h"
#include "quillmark_version.h"
#include "report.h"

namespace quillmark::cli {
namespace {

constexpr const char* kProgram = "quillmark-convert";

bool IsStandardStream(const std::string& path) { return path == "-"; }

// Whether the input named `input` ("-": standard input) is the file `output`.
bool InputIsFile(const std::string& input, const struct stat& output) {
  return SameFile(output, IsStandardStream(input) ? "/dev/stdin" : input);
}

void ReportFailure(const ConversionError& error, std::ostream& err) {
  err << kProgram << ": " << FailureLine(error) << std::endl;
}

// The request for one input, with the charsets of the command line. A
// missing output directory is an error here, whatever the charsets.
ConversionRequest RequestFor(const Options& options, const std::string& input) {
  ConversionRequest request;
  request.input_path = input;
  if (IsStandardStream(input)) request.input_fd = STDIN_FILENO;
  request.from = options.from.charset;
  request.to = options.to.charset;
  request.from_code_page = options.from.code_page;
  request.to_code_page = options.to.code_page;
  request.strict = options.strict;
  request.copy_creates_directories = false;
  return request;
}

// The result lines the "Single file" page shows for a conversion, on
// standard error; `name` (when not empty) before each line tells the inputs apart.
void WriteResultLines(const Options& options, const ConversionOutcome& outcome, const std::string& name,
                      std::ostream& err) {
  if (options.quiet) return;
  std::string text = AutodetectedLine(outcome);
  if (const std::string uncertain = DetectionUncertainLine(outcome); !uncertain.empty()) text += "\n" + uncertain;
  const ConversionReport report = ReportConversion(outcome);
  if (!report.text.empty()) text += (text.empty() ? "" : "\n") + report.text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) err << (name.empty() ? "" : ShownPath(name) + ": ") << line << '\n';
  err.flush();
}

// One input into the output file or standard output.
int ConvertOne(const Options& options, std::ostream& err) {
  ConversionRequest request = RequestFor(options, options.files.front());
  request.output_path = *options.output;
  if (IsStandardStream(request.output_path)) request.output_fd = STDOUT_FILENO;
  const ConversionOutcome outcome = ConvertFile(request);
  WriteResultLines(options, outcome, {}, err);
  if (!outcome.failed()) return kExitOk;
  ReportFailure(outcome.error, err);
  return kExitFileError;
}

// Several inputs one after another into one output, as iconv and cat do. A
// file output is written through one temporary file and put in place only
// when every input converted; standard output gets what converts.
int ConvertSeveral(const Options& options, std::ostream& err) {
  const std::string& output = *options.output;
  const bool to_file = !IsStandardStream(output);
  AtomicFileWriter writer;
  // One of the inputs named as the output too: replaced as an input is (synced first).
  OutputOptions output_options;
  struct stat output_info {};
  if (to_file && ::stat(output.c_str(), &output_info) == 0)
    for (const std::string& input : options.files)
      if (InputIsFile(input, output_info)) {
        output_options.input = &output_info;
        output_options.target_is_input = true;  // replaced only while it is still that file, as read
        break;
      }
  // Standard output appended to one of the inputs (`-o - a.txt b.txt >>
  // b.txt`) is refused before anything is written: found at b.txt's turn,
  // a.txt's text would already be in it.
  struct stat standard_output {};
  if (!to_file && ::fstat(STDOUT_FILENO, &standard_output) == 0 && S_ISREG(standard_output.st_mode))
    for (const std::string& input : options.files)
      if (InputIsFile(input, standard_output)) {
        ReportFailure({ConversionError::kOutputUnwritable, input, kOutputIsInput}, err);
        return kExitFileError;
      }
  if (to_file && !writer.Open(output, output_options)) {
    ReportFailure({ConversionError::kOutputUnwritable, output, writer.error()}, err);
    return kExitFileError;
  }
  bool input_failed = false;
  bool started = false;  // a conversion went through, so a byte order mark is written
  for (const std::string& input : options.files) {
    ConversionRequest request = RequestFor(options, input);
    request.output_path = output;
    request.output_fd = to_file ? writer.fd() : STDOUT_FILENO;
    // The input the output replaces: refused when it is no text, as a
    // conversion onto itself is (it would be replaced by its remains).
    request.text_only = output_options.input != nullptr && InputIsFile(input, output_info);
    // One byte order mark, at the start: the later inputs go on as UTF-8.
    const bool bom_written = started && request.to == kUtf8Bom;
    if (bom_written) request.to = kUtf8;
    ConversionOutcome outcome = ConvertFile(request);
    if (bom_written) outcome.output_charset = kUtf8Bom;
    WriteResultLines(options, outcome, input, err);
    if (!outcome.failed()) {
      started = true;
      continue;
    }
    // Of several inputs, the one that holds the characters is the one to name.
    ConversionError error = outcome.error;
    if (error.kind == ConversionError::kNotConverted) error.path = input;
    ReportFailure(error, err);
    // Nothing more can be written once the output has failed.
    if (outcome.error.kind == ConversionError::kOutputUnwritable) return kExitFileError;
    input_failed = true;
  }
  if (!to_file) return input_failed ? kExitFileError : kExitOk;
  if (input_failed) {
    err << kProgram << ": " << ShownPath(output) << ": not written, as an input failed" << std::endl;
    return kExitFileError;
  }
  if (!writer.Commit(nullptr)) {
    ReportFailure({ConversionError::kOutputUnwritable, output, writer.error()}, err);
    return kExitFileError;
  }
  return kExitOk;
}

// Each file converted onto itself through the atomic writer. A name that
// leads to a file this run has already made or tried (the same name twice, a
// link to it) is not converted again: a second conversion of a converted
// file would garble it. A hard link to a file converted earlier still holds
// the old text, as the new file replaced only the name converted, so it is
// converted in turn.
int ConvertInPlace(const Options& options, std::ostream& err) {
  const bool several = options.files.size() > 1;
  struct Done {
    dev_t device;
    ino_t inode;
    std::size_t index;
    bool converted;
  };
  std::vector<Done> done;
  auto find = [&](const struct stat& info) {
    return std::find_if(done.begin(), done.end(),
                        [&](const Done& d) { return d.device == info.st_dev && d.inode == info.st_ino; });
  };
  bool failed = false;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& file = options.files[i];
    struct stat before {};
    const bool exists = ::stat(file.c_str(), &before) == 0;
    if (const auto earlier = exists ? find(before) : done.end(); earlier != done.end()) {
      if (!options.quiet)
        err << ShownPath(file) << ": the same file as " << ShownPath(options.files[earlier->index])
            << (earlier->converted ? ", converted once" : ", not tried again") << std::endl;
      continue;
    }
    ConversionRequest request = RequestFor(options, file);
    request.output_path = file;
    const ConversionOutcome outcome = ConvertFile(request);
    WriteResultLines(options, outcome, several ? file : std::string(), err);
    // What the name leads to now: the new file, or the old one where nothing was written.
    struct stat after {};
    if (::stat(file.c_str(), &after) == 0) done.push_back({after.st_dev, after.st_ino, i, !outcome.failed()});
    if (!outcome.failed()) continue;
    ReportFailure(outcome.error, err);
    failed = true;
  }
  return failed ? kExitFileError : kExitOk;
}

// Why no directory could be made at `path` (the run only knows that it
// failed): a level on the way that is no directory, or the deepest existing
// one that cannot be written; 0 when neither.
int WhyNoDirectory(const std::string& path) {
  for (std::filesystem::path level = path; !level.empty(); level = level.parent_path()) {
    struct stat info {};
    if (::stat(level.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return ENOTDIR;
      return ::access(level.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    if (level == level.parent_path() || !level.has_parent_path()) break;
  }
  return ::access(".", W_OK | X_OK) == 0 ? 0 : errno;
}

// A batch run's problem as one line in the form of the other messages.
std::string ProblemLine(const BatchProblem& problem) {
  const std::string prefix = std::string(kProgram) + ": ";
  switch (problem.kind) {
    case BatchProblem::kNoInputDirectory:
      return prefix + "no input directory given";
    case BatchProblem::kInputDirectoryMissing: {
      struct stat info {};
      const int error = ::stat(problem.path.c_str(), &info) != 0 ? errno : ENOTDIR;
      return prefix + ShownPath(problem.path) + ": " + IoErrorText(error);
    }
    case BatchProblem::kNoOutputDirectory:
      return prefix + "no output directory given";
    case BatchProblem::kOutputDirectoryNotCreated: {
      const int error = WhyNoDirectory(problem.path);
      return prefix + ShownPath(problem.path) + ": cannot create directory" + (error ? ": " + IoErrorText(error) : "");
    }
    case BatchProblem::kInvalidMask: {
      // Every bad entry, one line each: the run did not start.
      std::string lines;
      for (const BatchProblem::InvalidEntry& invalid : problem.invalid_entries)
        lines += (lines.empty() ? "" : "\n") + prefix + "invalid extension '" + ShownPath(invalid.entry) + "': " + invalid.reason;
      return lines;
    }
    case BatchProblem::kOutputIsInput:
      return prefix + ShownPath(problem.path) + ": the output directory is the input directory";
    case BatchProblem::kOutOfMemory:
      return prefix + "the batch conversion stopped: " + IoErrorText(ENOMEM);
    case BatchProblem::kUnexpected:
      return prefix + "the batch conversion stopped after an unexpected error: " + problem.reason;
  }
  return prefix + problem.reason;
}

// The batch run on a console: messages and notes on standard error, the
// report (with the files not converted) on standard output, a progress line
// on a terminal.
class ConsoleObserver final : public BatchObserver {
 public:
  ConsoleObserver(const Options& options, std::ostream& err, bool progress)
      : options_(options), err_(err), progress_(progress) {}

  void OnProblem(const BatchProblem& problem) override { Message(ProblemLine(problem)); }
  void OnCreatingOutputDirectory(const std::string& output_directory) override {
    Message(std::string(kProgram) + ": creating directory " + ShownPath(output_directory));
  }
  void OnConversionsStarting() override {}
  // A file not converted is listed with the report, as the window does.
  void OnFileDone(const ConversionRequest&, const ConversionOutcome&, int progress,
                  const std::string& entry) override {
    if (!progress_) return;
    err_ << '\r' << ProgressCaption(progress, entry) << "\x1B[K" << std::flush;
    progress_shown_ = true;
  }
  void OnDirectorySkipped(const SkippedDirectory&) override {}  // listed with the report

  bool ShouldStop() override { return false; }
  bool IncludeSubdirectories() override { return options_.include_subdirectories; }
  void Charsets(int& from, int& to) override {
    from = options_.from.charset;
    to = options_.to.charset;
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

int RunConvert(const Options& options, std::ostream& err) {
  if (options.in_place) return ConvertInPlace(options, err);
  if (options.files.size() == 1) return ConvertOne(options, err);
  return ConvertSeveral(options, err);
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
      // The plain line needs only the answer; -v and --json show the whole file's counts.
      if (read == ReadStatus::kOk) report = DetectFile(file, form == DetectOutput::kLine);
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
  return status;  // flushed by the caller, which tells a failure
}

int RunBatch(const Options& options, std::ostream& out, std::ostream& err, bool progress) {
  BatchRequest request;
  request.input_directory = options.files.at(0);
  request.output_directory = options.files.at(1);
  request.extensions = options.extensions;
  request.jobs = options.jobs;
  ConsoleObserver observer(options, err, progress);
  const BatchSummary summary = RunBatch(request, observer);
  if (summary.end != BatchEnd::kEndedEarly) {
    for (const SkippedDirectory& skipped : summary.skipped) observer.Message(SkippedDirectoryNote(skipped));
    observer.EndProgressLine();
    out << BatchReport(summary) << '\n';  // flushed by the caller, which tells a failure
  }
  // A directory reached again through a link is no failure; one that could not be read is.
  bool unreadable = false;
  for (const SkippedDirectory& skipped : summary.skipped) unreadable |= skipped.reason == SkippedDirectory::kUnreadable;
  // No file at all: most often an extension written as ".txt" or "*.txt";
  // not where the input directory itself could not be read, which says why.
  const std::string root = RootOpenPath(request.input_directory);
  const bool root_unreadable = std::any_of(summary.skipped.begin(), summary.skipped.end(), [&](const SkippedDirectory& s) {
    return s.reason == SkippedDirectory::kUnreadable && s.path == root;
  });
  if (FoundNoFile(summary) && !root_unreadable) {
    err << kProgram << ": " << ShownPath(request.input_directory) << ": no file"
        << (options.include_subdirectories ? " in its tree" : "") << " ends in one of the extensions \""
        << ShownPath(options.extensions) << "\""
        << (ExtensionsLookMistyped(options.extensions) ? " (extensions are written without their dot and separated by \";\", as in -e \"txt;md\")" : "")
        << std::endl;
  }
  const bool ok = summary.end == BatchEnd::kCompleted && summary.failed_files == 0 && summary.errors == 0 && !unreadable;
  return ok ? kExitOk : kExitFileError;
}

void WriteVersion(std::ostream& out) { out << kProgram << ' ' << QUILLMARK_VERSION << '\n'; }

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress) {
  const ParseResult parsed = ParseArguments(args);
  const bool batch = !args.empty() && args[0] == "--batch";
  if (!parsed.ok()) {
    // The error quotes what was typed: shown escaped, as file names are.
    err << kProgram << ": " << ShownPath(parsed.error) << "; try '" << kProgram << (batch ? " --batch" : "") << " --help'"
        << std::endl;
    return kExitUsage;
  }
  const Options& options = parsed.options;
  int status = kExitOk;
  switch (options.command) {
    case Command::kConvert:
      return RunConvert(options, err);
    case Command::kDetect:
      status = RunDetect(options.files, out, err,
                         options.json ? DetectOutput::kJson : options.verbose ? DetectOutput::kVerbose : DetectOutput::kLine);
      break;
    case Command::kBatch:
      if (!options.help) {
        status = RunBatch(options, out, err, progress);
        break;
      }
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
  // What standard output refused (a full disk, a closed pipe) is said and
  // fails the command: the answers of --detect were lost without a word.
  errno = 0;
  out.flush();
  if (out) return status;
  const int error = errno;
  err << kProgram << ": -: " << (error != 0 ? IoErrorText(error) : std::string("unable to write standard output"))
      << std::endl;
  return status == kExitOk ? kExitFileError : status;
}

}  // namespace quillmark::cli
