#include "commands.h"

#include <unistd.h>

#include "charset_names.h"
#include "charset_table.h"
#include "cli_window.h"
#include "conversion_report.h"
#include "detection.h"
#include "file_io.h"
#include "quillmark_version.h"

namespace quillmark::cli {
namespace {

constexpr const char* kProgram = "quillmark-convert";

bool IsStandardStream(const std::string& path) { return path == "-"; }

}  // namespace

int RunConvert(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string& input = options.files.at(0);
  const std::string& output = options.files.at(1);
  ConversionStreams streams;
  if (IsStandardStream(input)) streams.input_fd = STDIN_FILENO;
  if (IsStandardStream(output)) streams.output_fd = STDOUT_FILENO;
  std::ostream* report = options.quiet ? nullptr : IsStandardStream(output) ? &err : &out;

  CliWindow window(options.from, options.to, report, err);
  const ConversionResult result = ConvertLithuanianFile(window, input, output, streams);
  // The same lines as the "Single file" page; the text may hold two.
  const ConversionReport lines = ReportConversion(result);
  if (!lines.text.empty()) window.AppendResultLine(lines.text);
  if (report) report->flush();
  return result.failed ? kExitFileError : kExitOk;
}

int RunDetect(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  int status = kExitOk;
  for (const std::string& path : files) {
    // A file is read in pieces; standard input has to be held whole.
    int charset = -1;
    ReadStatus read = ReadStatus::kOk;
    if (IsStandardStream(path)) {
      InputData data;
      read = ReadWholeStream(STDIN_FILENO, data);
      if (read == ReadStatus::kOk) charset = DetectCharset(data.bytes.get(), data.size);
    } else {
      InputFile file;
      read = file.Open(path);
      if (read == ReadStatus::kOk) charset = DetectFileCharset(file);
      if (charset < 0) read = ReadStatus::kUnreadable;
    }
    if (read != ReadStatus::kOk) {
      // Flushed first so the message lands after the lines of the files before it.
      out.flush();
      err << (read == ReadStatus::kNoMemory ? kNoMemoryMessage : kUnableToOpenInputMessage) << path << std::endl;
      status = kExitFileError;
      continue;
    }
    out << path << ": " << charset << ' ' << CharsetEntryText(charset) << '\n';
  }
  out.flush();
  return status;
}

void WriteHelp(std::ostream& out) {
  out << "Usage:\n"
         "  quillmark-convert [-f FROM] -t TO [-q] INPUT OUTPUT\n"
         "  quillmark-convert --detect FILE...\n"
         "  quillmark-convert --batch [-f FROM] -t TO [-e EXTENSIONS] [-r] INPUT_DIR OUTPUT_DIR\n"
         "  quillmark-convert --list | --help | --version\n"
         "\n"
         "Converts Lithuanian plain-text files between legacy 8-bit encodings and UTF-8.\n"
         "\n"
         "  -f FROM     input charset: auto (the default) or a charset\n"
         "  -t TO       output charset\n"
         "  -q          print no result lines\n"
         "  INPUT, OUTPUT\n"
         "              file paths; - reads standard input or writes standard output\n"
         "              (the result lines then go to standard error)\n"
         "  --detect    print the detected charset of each FILE\n"
         "  --batch     convert every file with one of the EXTENSIONS (default txt;xml;c;h)\n"
         "              in INPUT_DIR (-r: its whole tree) into the same place below OUTPUT_DIR\n"
         "              (see --batch --help)\n"
         "  --list      print every charset with its index, names and description\n"
         "  --help      print this help\n"
         "  --version   print the version\n"
         "\n"
         "A charset is its index 0-7 or one of its names, in any case (see --list).\n"
         "Exit status: 0 success, 1 a file could not be read or written, 2 wrong usage.\n";
}

void WriteVersion(std::ostream& out) { out << kProgram << ' ' << QUILLMARK_VERSION << '\n'; }

int ReportUsageError(const std::string& error, std::ostream& err) {
  err << kProgram << ": " << error << "; try '" << kProgram << " --help'" << std::endl;
  return kExitUsage;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ParseResult parsed = ParseArguments(args);
  if (!parsed.ok()) return ReportUsageError(parsed.error, err);
  const Options& options = parsed.options;
  switch (options.command) {
    case Command::kConvert:
      return RunConvert(options, out, err);
    case Command::kDetect:
      return RunDetect(options.files, out, err);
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
