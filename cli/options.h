// The command line of quillmark-convert, parsed without side effects.
#pragma once

#include <string>
#include <vector>

#include "charset_table.h"

namespace quillmark::cli {

enum class Command { kConvert, kDetect, kList, kHelp, kVersion };

struct Options {
  Command command = Command::kHelp;
  int from = kAutodetect;  // -f; kAutodetect for "auto"
  int to = -1;             // -t
  bool quiet = false;      // -q
  // kConvert: INPUT and OUTPUT; kDetect: the files to look at. "-" stands for
  // standard input or output.
  std::vector<std::string> files;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the arguments were understood
  [[nodiscard]] bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name.
[[nodiscard]] ParseResult ParseArguments(const std::vector<std::string>& args);

}  // namespace quillmark::cli
