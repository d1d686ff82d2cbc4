/*
 * Runs a batch conversion from command line arguments. Parse fills a BatchOptions, which a console
 * view then hands to BatchConversion as if it were the content of the window's fields. The same
 * object also plays the converter window, so charsets and messages come from one place. The exit
 * status is drawn from the summary of the run and from the state of the output stream.
 */
#include "batch_command.h"

#include <optional>

#include "batch_run.h"
#include "charset_names.h"
#include "charset_table.h"
#include "commands.h"
#include "extension_list.h"

namespace quillmark::cli {
namespace {

// The -1 in `to` is only a placeholder: Parse refuses arguments without -t, unless help is asked
// for, and then no run starts.
struct BatchOptions {
  int from = kAutodetect;
  int to = -1;
  std::string extensions = kDefaultFileExtensions;
  bool include_subdirectories = false;
  std::string input_directory;
  std::string output_directory;
};

// The default extensions are spelled out in this text, so a change to kDefaultFileExtensions has
// to be repeated here.
constexpr const char* kBatchUsage =
    "Usage: quillmark-convert --batch [-f FROM] -t TO [-e EXTENSIONS] [-r] INPUT_DIR OUTPUT_DIR\n"
    "\n"
    "Converts every file of INPUT_DIR whose name ends in one of the EXTENSIONS into\n"
    "the same relative place below OUTPUT_DIR, which is created when missing.\n"
    "\n"
    "  -f FROM        input charset: auto (the default) or a charset (see --list)\n"
    "  -t TO          output charset\n"
    "  -e EXTENSIONS  \";\"-separated extensions, default \"txt;xml;c;h\"; * takes\n"
    "                 every name with a dot; *, ? and [a-z] act as wildcards\n"
    "  -r             include subdirectories (hidden ones are left out)\n"
    "\n"
    "Exit status: 0 success, 1 a file or directory failed, 2 wrong usage.\n";

// Parses the arguments after "--batch"; an error text when they are wrong.
std::string Parse(const std::vector<std::string>& args, BatchOptions& options, bool& help) {
  // Directories are collected wherever they stand, between options too, and counted at the end.
  std::vector<std::string> directories;
  bool options_ended = false;
  bool to_given = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as directories, and so does everything after "--",
    // which allows names that begin with a dash.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      directories.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-r") {
      options.include_subdirectories = true;
    } else if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg[1] == 'f' || arg[1] == 't' || arg[1] == 'e') {
      // "-t NAME" and "-tNAME" alike.
      std::string value;
      if (arg.size() > 2) {
        value = arg.substr(2);
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like, so "-e -r" sets the extensions to "-r"
        // and does not turn on subdirectories.
        value = args[++i];
      } else {
        return "option " + arg + (arg[1] == 'e' ? " needs an extension list" : " needs a charset");
      }
      if (arg[1] == 'e') {
        options.extensions = value;
        continue;
      }
      // The two options look names up differently: "auto" makes sense only for the input.
      const std::optional<int> charset = arg[1] == 'f' ? InputCharsetFromName(value) : CharsetFromName(value);
      if (!charset) return "unknown charset '" + value + "' (see --list)";
      if (arg[1] == 'f') {
        options.from = *charset;
      } else {
        options.to = *charset;
        to_given = true;
      }
    } else {
      return "unknown option '" + arg + "' after --batch";
    }
  }
  // Help comes before the checks for completeness, so "--batch -h" alone works. A wrong option
  // anywhere has already returned its error by now, even beside -h.
  if (help) return {};
  if (!to_given) return "the output charset is missing (-t TO)";
  if (directories.size() != 2)
    return "--batch expects INPUT_DIR and OUTPUT_DIR, got " + std::to_string(directories.size()) + " argument" +
           (directories.size() == 1 ? "" : "s");
  options.input_directory = directories[0];
  options.output_directory = directories[1];
  return {};
}

// The batch tab as the command line shows it: no buttons, no cursor, messages
// and notes on standard error, the report on standard output.
class ConsoleBatchView final : public BatchView, public ConverterWindow {
 public:
  // Keeps references to the options and both streams, which must outlive the view.
  ConsoleBatchView(const BatchOptions& options, std::ostream& out, std::ostream& err, bool progress)
      : options_(options), out_(out), err_(err), progress_(progress) {}

  std::string InputDirectoryText() const override { return options_.input_directory; }
  std::string OutputDirectoryText() const override { return options_.output_directory; }
  std::string FileExtensionsText() const override { return options_.extensions; }
  bool IncludeSubdirectoriesChecked() const override { return options_.include_subdirectories; }

  void ShowMessage(const std::string& message) override {
    EndProgressLine();
    err_ << message << std::endl;
  }
  void SetBusyCursor() override {}
  void SetDefaultCursor() override {}
  void SetStartButtonEnabled(bool) override {}
  void SetStopButtonEnabled(bool) override {}
  void ClearOutputText() override {}
  void ClearResults() override {}
  void SetProgress(int, const std::string& caption) override {
    if (!progress_) return;
    // The return goes back to the start of the line and the escape sequence erases what a longer
    // earlier caption left behind. No line break follows, hence the flag that EndProgressLine
    // checks.
    err_ << '\r' << caption << "\x1B[K" << std::flush;
    progress_shown_ = true;
  }
  void AppendNote(const std::string& line) override { ShowMessage(line); }
  void AppendReport(const std::string& text) override {
    EndProgressLine();
    out_ << text << std::endl;
  }
  void FocusAfterRun() override {}
  void ProcessEvents() override {}
  ConverterWindow& Converter() override { return *this; }

  // The engine's side: charsets from the options, no page to write into.
  bool SingleFileTabActive() const override { return false; }
  // Input positions are shifted by one against charset numbers, so charset 0 stands at position 1.
  // Output positions are the charset numbers themselves.
  int InputCharsetPosition() const override { return options_.from + 1; }
  int OutputCharsetPosition() const override { return options_.to; }
  std::string InputCharsetEntryText(int position) const override {
    // The upper bound is inclusive because of that shift: the last charset, kCharsetCount - 1,
    // stands at position kCharsetCount.
    return position >= 0 && position <= kCharsetCount ? kCharsetListEntries[static_cast<std::size_t>(position)] : "";
  }
  void AppendResultLine(const std::string&) override {}
  void ShowOutputFile(const std::string&) override {}
  void EnableSingleFileButtons() override {}

 private:
  // Messages start on a line of their own, below the last progress.
  void EndProgressLine() {
    // Without this test, several messages in a row would be separated by empty lines.
    if (!progress_shown_) return;
    err_ << '\n';
    progress_shown_ = false;
  }

  const BatchOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  const bool progress_;
  bool progress_shown_ = false;
};

}  // namespace

int RunBatchCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress) {
  BatchOptions options;
  bool help = false;
  const std::string error = Parse(args, options, help);
  if (!error.empty()) {
    err << "quillmark-convert: " << error << "; try 'quillmark-convert --batch --help'" << std::endl;
    return kExitUsage;
  }
  if (help) {
    out << kBatchUsage;
    out.flush();
    // The stream is tested after the flush, so help text that could not be written gives a failure
    // status.
    return out ? kExitOk : kExitFileError;
  }
  ConsoleBatchView view(options, out, err, progress);
  BatchConversion batch;
  const BatchSummary summary = batch.Start(view);
  // Finishing is not enough for success: a completed run with one failed file, one error or one
  // unreadable directory still exits with 1.
  const bool ok = summary.end == BatchEnd::kCompleted && summary.failed_files == 0 && summary.errors == 0 &&
                  summary.unreadable_directories == 0;
  // A report that could not be written to `out` also counts as a failure, even when every file was
  // converted.
  return ok && out ? kExitOk : kExitFileError;
}

}  // namespace quillmark::cli
