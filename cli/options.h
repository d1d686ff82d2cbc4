// The command line of quillmark-convert: one table of options, from which the
// arguments are parsed and --help is printed.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "charset_table.h"
#include "extension_list.h"

namespace quillmark::cli {

enum class Command { kConvert, kDetect, kBatch, kList, kHelp, kVersion };

// The commands an option belongs to, as a bit set.
enum CommandSet : unsigned {
  kForConvert = 1u << 0,
  kForDetect = 1u << 1,
  kForBatch = 1u << 2,
  kAsCommand = 1u << 3,  // the option names the command; it must come first
};

enum class OptionId {
  kFrom,
  kTo,
  kQuiet,
  kExtensions,
  kRecursive,
  kVerbose,
  kJson,
  kDetect,
  kBatch,
  kList,
  kHelp,
  kVersion
};

struct OptionSpec {
  OptionId id;
  char short_name;         // '\0' when there is none
  const char* long_name;   // without "--"; nullptr when there is none
  const char* value_name;  // the value's name in the help; nullptr: takes no value
  unsigned commands;       // a CommandSet
  const char* help;
};

// Every option, in the order --help lists them.
inline constexpr std::array<OptionSpec, 12> kOptionTable = {{
    {OptionId::kFrom, 'f', nullptr, "FROM", kForConvert | kForBatch,
     "input charset: auto (the default) or a charset (see --list)"},
    {OptionId::kTo, 't', nullptr, "TO", kForConvert | kForBatch, "output charset"},
    {OptionId::kQuiet, 'q', nullptr, nullptr, kForConvert, "print no result lines"},
    {OptionId::kExtensions, 'e', nullptr, "EXTENSIONS", kForBatch,
     "\";\"-separated extensions, default \"txt;xml;c;h\"; *, ? and [a-z] act as wildcards"},
    {OptionId::kRecursive, 'r', nullptr, nullptr, kForBatch, "include subdirectories (hidden ones are left out)"},
    {OptionId::kVerbose, 'v', nullptr, nullptr, kForDetect,
     "also print the rule that decided, each candidate's letter count and plausibility, and whether it is ambiguous"},
    {OptionId::kJson, '\0', "json", nullptr, kForDetect, "print the same as -v as one JSON object per file"},
    {OptionId::kDetect, '\0', "detect", nullptr, kAsCommand, "print the detected charset of each FILE"},
    {OptionId::kBatch, '\0', "batch", nullptr, kAsCommand,
     "convert every file with one of the EXTENSIONS in INPUT_DIR (-r: its whole tree) into the same place below "
     "OUTPUT_DIR, which is created when missing"},
    {OptionId::kList, '\0', "list", nullptr, kAsCommand, "print every charset with its index, names and description"},
    {OptionId::kHelp, 'h', "help", nullptr, kAsCommand | kForBatch, "print this help"},
    {OptionId::kVersion, '\0', "version", nullptr, kAsCommand, "print the version"},
}};

struct Options {
  Command command = Command::kHelp;
  int from = kAutodetect;  // -f; kAutodetect for "auto"
  int to = -1;             // -t
  bool quiet = false;      // -q
  std::string extensions = kDefaultFileExtensions;  // -e (--batch)
  bool include_subdirectories = false;              // -r (--batch)
  bool verbose = false;                             // -v (--detect)
  bool json = false;                                // --json (--detect)
  bool help = false;  // --batch --help
  // kConvert: INPUT and OUTPUT; kDetect: the files to look at; kBatch:
  // INPUT_DIR and OUTPUT_DIR. "-" stands for standard input or output.
  std::vector<std::string> files;
};

struct ParseResult {
  Options options;
  std::string error;  // one line; empty when the arguments were understood
  [[nodiscard]] bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name, without side effects.
[[nodiscard]] ParseResult ParseArguments(const std::vector<std::string>& args);

// The help of the whole tool, or of --batch, printed from the table.
void WriteHelp(std::ostream& out);
void WriteBatchHelp(std::ostream& out);

}  // namespace quillmark::cli
