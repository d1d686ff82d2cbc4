// The commands of quillmark-convert. Each takes its parsed options and the two
// console streams and returns the exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine.h"
#include "options.h"

namespace quillmark::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;  // a file could not be read or written
inline constexpr int kExitUsage = 2;

// INPUT and OUTPUT may be "-" for standard input and output. When the output
// is standard output the result lines go to `err`, so they never mix with the
// converted text.
int RunConvert(const Options& options, std::ostream& out, std::ostream& err);
int RunDetect(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);
void WriteHelp(std::ostream& out);
void WriteVersion(std::ostream& out);
// The one-line hint for wrong usage; returns kExitUsage.
int ReportUsageError(const std::string& error, std::ostream& err);

// Parses `args` (without the program name) and runs the command they name.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quillmark::cli
