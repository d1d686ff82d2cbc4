// The commands of quillmark-convert. Each takes its parsed options and the two
// console streams and returns the exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "options.h"

namespace quillmark::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;  // a file could not be read or written
inline constexpr int kExitUsage = 2;

// Converts options.files into *options.output (several inputs one after
// another), or each file onto itself with --in-place. "-" stands for standard
// input and output, which carries nothing but the converted text: the result
// lines go to `err` (each prefixed by its input's name when there are
// several), and so does every failure, as one line "quillmark-convert: PATH:
// reason". A failing input does not stop the others; exit 1 when any failed.
int RunConvert(const Options& options, std::ostream& err);
// One line per file; `form` asks for the longer forms of -v and --json.
enum class DetectOutput { kLine, kVerbose, kJson };
int RunDetect(const std::vector<std::string>& files, std::ostream& out, std::ostream& err,
              DetectOutput form = DetectOutput::kLine);
// The batch run: messages and notes on `err`, the report on `out`; with
// `progress` a progress line is kept up to date on `err` (meant for a terminal).
int RunBatch(const Options& options, std::ostream& out, std::ostream& err, bool progress);
void WriteVersion(std::ostream& out);

// Parses `args` (without the program name) and runs the command they name.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress = false);

}  // namespace quillmark::cli
