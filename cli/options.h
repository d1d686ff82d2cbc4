// The command line of quillmark-convert: one table of options, from which the
// arguments are parsed, --help is printed and the manual and the completion
// files are checked.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "charset_names.h"
#include "charset_table.h"
#include "extension_list.h"

namespace quillmark::cli {

enum class Command { kConvert, kDetect, kBatch, kList, kHelp, kVersion };

// The commands an option belongs to, as a bit set.
enum CommandSet : unsigned {
  kForConvert = 1u << 0,
  kForDetect = 1u << 1,
  kForBatch = 1u << 2,
  kAsCommand = 1u << 3,  // the option names the command: --detect and --batch come first, the others stand alone
};

enum class OptionId {
  kFrom,
  kTo,
  kOutput,
  kInPlace,
  kStrict,
  kQuiet,
  kExtensions,
  kRecursive,
  kJobs,
  kVerbose,
  kJson,
  kDetect,
  kBatch,
  kList,
  kHelp,
  kVersion,
};

struct OptionRow {
  OptionId id;
  char short_name;         // '\0' when there is none
  const char* long_name;   // without "--"; nullptr when there is none
  const char* value_name;  // the value's name in the help; nullptr: takes no value
  unsigned commands;       // a CommandSet
  const char* help;
};

// Every option, in the order --help lists them. Short options combine ("-qt
// utf-8", "-qtutf-8"); long ones take their value after "=" or as the next
// argument; "--" ends the options.
inline constexpr std::array<OptionRow, 16> kOptionTable = {{
    {OptionId::kFrom, 'f', "from-code", "FROM", kForConvert | kForBatch,
     "input charset: auto (the default: detected per file) or a name (see --list)"},
    {OptionId::kTo, 't', "to-code", "TO", kForConvert | kForBatch, "output charset (see --list)"},
    {OptionId::kOutput, 'o', "output", "FILE", kForConvert,
     "write to FILE (- for standard output); every INPUT is converted into it, one after another"},
    {OptionId::kInPlace, 'i', "in-place", nullptr, kForConvert,
     "convert each FILE onto itself; a file that fails stays as it was and the others go on"},
    {OptionId::kStrict, 's', "strict", nullptr, kForConvert,
     "write nothing for an input holding a character that cannot be converted, and exit 1"},
    {OptionId::kQuiet, 'q', "quiet", nullptr, kForConvert, "print no result lines"},
    {OptionId::kExtensions, 'e', "extensions", "EXTENSIONS", kForBatch,
     "\";\"-separated extensions, default \"txt;xml;c;h\"; *, ? and [a-z] act as wildcards"},
    {OptionId::kRecursive, 'r', "recursive", nullptr, kForBatch, "include subdirectories (hidden ones are left out)"},
    {OptionId::kJobs, 'j', "jobs", "N", kForBatch,
     "convert N files at once (default: one per processor core); the report lists them in the same order"},
    {OptionId::kVerbose, 'v', "verbose", nullptr, kForDetect,
     "also print the rule that decided, each candidate's letter count and plausibility, and whether it is ambiguous"},
    {OptionId::kJson, '\0', "json", nullptr, kForDetect, "print the same as -v as one JSON object per file"},
    {OptionId::kDetect, '\0', "detect", nullptr, kAsCommand, "print the detected charset of each FILE"},
    {OptionId::kBatch, '\0', "batch", nullptr, kAsCommand,
     "convert every file with one of the EXTENSIONS in INPUT_DIR (-r: its whole tree) into the same place below "
     "OUTPUT_DIR, which is created when missing"},
    {OptionId::kList, 'l', "list", nullptr, kAsCommand, "print every charset name with its index and description"},
    {OptionId::kHelp, 'h', "help", nullptr, kAsCommand | kForBatch, "print this help"},
    {OptionId::kVersion, '\0', "version", nullptr, kAsCommand, "print the version"},
}};

struct Options {
  Command command = Command::kHelp;
  CharsetChoice from{kAutodetect, {}};  // -f; kAutodetect for "auto"
  CharsetChoice to{-1, {}};             // -t; -1 until given
  std::optional<std::string> output;    // -o
  bool in_place = false;                // -i
  bool strict = false;                  // -s
  bool quiet = false;                   // -q
  std::string extensions = kDefaultFileExtensions;  // -e (--batch)
  bool include_subdirectories = false;              // -r (--batch)
  int jobs = 0;                                     // -j (--batch); 0: one per processor core
  bool verbose = false;                             // -v (--detect)
  bool json = false;                                // --json (--detect)
  bool help = false;  // --batch --help
  // kConvert: the operands (INPUT [OUTPUT], the INPUTs of -o, the FILEs of
  // -i); kDetect: the files to look at; kBatch: INPUT_DIR and OUTPUT_DIR.
  // "-" stands for standard input or output.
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
