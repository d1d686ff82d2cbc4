/*
 * Turns the argument list into a ParseResult that holds either settled options or an error text,
 * and prints the help from the same option table. ParseArguments picks the command from the first
 * argument, and ParseCommand walks the rest. Each option found there is looked up, checked against
 * the command and then stored by Apply. The helpers report trouble as a string, where empty means
 * success, and the first error ends the parse. Checks on missing operands and charsets come last,
 * once every argument has been read.
 */
#include "options.h"

#include <optional>

namespace quillmark::cli {
namespace {

// The result is built afresh, so a failed parse carries none of the options read before the error.
ParseResult Fail(std::string error) {
  ParseResult result;
  result.error = std::move(error);
  return result;
}

// The whole name must match, so a shortened long option counts as unknown. Rows without a long
// name are skipped before the comparison, which needs a real string.
const OptionRow* FindLong(std::string_view name) {
  for (const OptionRow& row : kOptionTable)
    if (row.long_name && name == row.long_name) return &row;
  return nullptr;
}

// '\0' marks a row that has no short form.
const OptionRow* FindShort(char name) {
  for (const OptionRow& row : kOptionTable)
    if (row.short_name != '\0' && row.short_name == name) return &row;
  return nullptr;
}

// The row an argument names when it is a command word on its own ("--batch", "-l").
const OptionRow* CommandWord(const std::string& arg) {
  // The length tests leave out a bare "--" and clusters such as "-lq"; those go on to be parsed as
  // part of a conversion.
  const OptionRow* row = arg.size() > 2 && arg.compare(0, 2, "--") == 0 ? FindLong(std::string_view(arg).substr(2))
                           : arg.size() == 2 && arg[0] == '-'            ? FindShort(arg[1])
                                                                         : nullptr;
  // An ordinary option in first place gives nullptr too, which makes the run a conversion.
  return row && (row->commands & kAsCommand) ? row : nullptr;
}

// Maps a command to the bit that Misplaced looks for in a row; 0 matches no row.
unsigned CommandBit(Command command) {
  switch (command) {
    case Command::kConvert:
      return kForConvert;
    case Command::kDetect:
      return kForDetect;
    case Command::kBatch:
      return kForBatch;
    default:
      return 0;
  }
}

// A conversion has no mode word, so its name is empty and callers word their messages differently
// for it.
std::string ModeName(Command command) {
  return command == Command::kDetect ? "--detect" : command == Command::kBatch ? "--batch" : "";
}

// Gives "1 argument" but "3 arguments", and "0 arguments" for none.
std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// The default covers the charset options, so a new option with another kind of value needs its own
// case here.
std::string WhatValue(const OptionRow& row) {
  switch (row.id) {
    case OptionId::kOutput:
      return "a file name";
    case OptionId::kExtensions:
      return "an extension list";
    case OptionId::kJobs:
      return "a number of jobs";
    default:
      return "a charset name";
  }
}

// Applies one option with its value (empty for options without one).
std::string Apply(const OptionRow& row, const std::string& value, Options& options, bool& to_given) {
  // Every case returns empty text on success. An option given twice simply overwrites the earlier
  // setting, so the last value counts.
  switch (row.id) {
    case OptionId::kFrom:
    case OptionId::kTo: {
      const bool from = row.id == OptionId::kFrom;
      // Only the input side accepts "auto", and the suggestions below follow the same distinction.
      const std::optional<CharsetChoice> choice = from ? InputCharsetFromName(value) : CharsetFromName(value);
      if (!choice)
        return "unknown charset '" + value + "'; closest known names: " + Join(ClosestCharsetNames(value, from)) +
               " (see --list)";
      (from ? options.from : options.to) = *choice;
      // Remembered apart from options.to, so that ParseCommand can tell a missing -t without
      // inspecting the charset itself.
      if (!from) to_given = true;
      return {};
    }
    case OptionId::kOutput:
      options.output = value;
      return {};
    case OptionId::kInPlace:
      options.in_place = true;
      return {};
    case OptionId::kStrict:
      options.strict = true;
      return {};
    case OptionId::kQuiet:
      options.quiet = true;
      return {};
    case OptionId::kExtensions:
      options.extensions = value;
      return {};
    case OptionId::kRecursive:
      options.include_subdirectories = true;
      return {};
    case OptionId::kJobs: {
      // A whole number from 1 up; more jobs than files or cores only wait.
      constexpr int kMostJobs = 1024;
      // Starting from 0 makes an empty value fail the range check below.
      int jobs = 0;
      for (const char c : value) {
        // Testing the size before each further digit keeps jobs at 10249 or less, so the
        // multiplication cannot overflow. "20000" reaches 2000 after four digits and is rejected
        // at the fifth, while "2000" leaves the loop and fails the range check.
        if (c < '0' || c > '9' || jobs > kMostJobs) {
          jobs = -1;
          break;
        }
        jobs = jobs * 10 + (c - '0');
      }
      if (jobs < 1 || jobs > kMostJobs)
        return "invalid number of jobs '" + value + "'; give a whole number from 1 to " + std::to_string(kMostJobs);
      options.jobs = jobs;
      return {};
    }
    case OptionId::kVerbose:
      options.verbose = true;
      return {};
    case OptionId::kJson:
      options.json = true;
      return {};
    case OptionId::kHelp:
      options.help = true;
      return {};
    default:
      return {};
  }
}

// Why `row`, spelled `spelled`, cannot be used with `command`; empty when it can.
std::string Misplaced(const OptionRow& row, const std::string& spelled, Command command) {
  // One shared bit is enough, as a row may serve several commands.
  if (row.commands & CommandBit(command)) return {};
  // A command word that turns up later is told apart from an ordinary option, so the message can
  // say where it belongs.
  if (row.commands & kAsCommand) {
    if (row.id == OptionId::kDetect || row.id == OptionId::kBatch) return spelled + " must be the first argument";
    return spelled + " takes no other arguments";
  }
  // Named after the mode that takes it: -v and --json belong to --detect.
  if (command == Command::kConvert)
    return "option '" + spelled + "' works only with " + ((row.commands & kForBatch) != 0 ? "--batch" : "--detect");
  return "option '" + spelled + "' does not work with " + ModeName(command);
}

// The operands of a conversion, as the run takes them: the inputs in
// `files` and the output in `output` ("-": standard input and output).
std::string SettleOperands(Options& options) {
  // A reference, so the changes below reach the options the caller returns.
  std::vector<std::string>& files = options.files;
  if (options.in_place) {
    if (options.output) return "--in-place and --output exclude each other";
    if (files.empty()) return "--in-place needs at least one FILE";
    // Standard input has no name under which a result could be put in place. Only the exact text
    // "-" is refused, so a file of that name can be given as "./-".
    for (const std::string& file : files)
      if (file == "-") return "--in-place cannot convert standard input";
    return {};
  }
  // Without -o the second of two operands is the output: "a.txt b.txt" leaves a.txt in files and
  // b.txt in output. A single operand is the input, and the result goes to standard output.
  if (!options.output) {
    if (files.size() > 2)
      return "expected INPUT and OUTPUT, got " + Plural(files.size(), "file argument") +
             "; several INPUTs need -o FILE or -o -";
    options.output = files.size() == 2 ? files[1] : "-";
    // The name is removed only after it has been copied to output, or it would be converted as an
    // input too.
    if (files.size() == 2) files.pop_back();
  }
  // Applies with -o as well, and guarantees RunConvert at least one input.
  if (files.empty()) files.push_back("-");
  return {};
}

// The arguments after the command word (all of them for a conversion).
ParseResult ParseCommand(Command command, const std::vector<std::string>& args, std::size_t first) {
  ParseResult result;
  Options& options = result.options;
  options.command = command;
  bool options_ended = false;
  bool to_given = false;
  // Applies one spelled option; `attached` is a value given in the same argument.
  auto use = [&](const OptionRow* row, const std::string& spelled, const std::optional<std::string>& attached,
                 std::size_t& i) -> std::string {
    // The checks run from the option's existence to its place and then its value, so a misplaced
    // option is reported as such even when its value is missing too.
    if (!row) return "unknown option '" + spelled + "'" + (command == Command::kConvert ? "" : " after " + ModeName(command));
    if (std::string error = Misplaced(*row, spelled, command); !error.empty()) return error;
    std::string value;
    if (row->value_name) {
      // An optional tells "--from=", which attaches an empty value, from "--from", which takes the
      // next argument.
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size()) {
        // i is the caller's loop index, so advancing it keeps the value from being read again as
        // an operand. The argument is taken even when it begins with "-", which is what lets "-o
        // -" name standard output.
        value = args[++i];
      } else {
        return "option '" + spelled + "' needs " + WhatValue(*row);
      }
    } else if (attached) {
      // Only the long form with "=" gets here, because a cluster attaches text only to options
      // that take a value.
      return "option '" + spelled + "' takes no value";
    }
    return Apply(*row, value, options, to_given);
  };

  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are too short to be options and become operands, as does
    // everything after "--".
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    std::string error;
    if (arg == "--") {
      options_ended = true;
    } else if (arg[1] == '-') {
      // Only the first "=" splits: "--to=utf-8" has it at 4, giving the name "to" and the value
      // "utf-8", while "--output=a=b" keeps "a=b" as its value.
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      std::optional<std::string> attached;
      if (equals != std::string::npos) attached = arg.substr(equals + 1);
      error = use(FindLong(name), "--" + name, attached, i);
    } else {
      // A cluster of short options; one that takes a value takes the rest of
      // the cluster, or the next argument when nothing is left.
      for (std::size_t j = 1; j < arg.size() && error.empty(); ++j) {
        const OptionRow* row = FindShort(arg[j]);
        std::optional<std::string> attached;
        // In "-qtutf-8" the q is applied alone, then t takes "utf-8".
        if (row && row->value_name && j + 1 < arg.size()) attached = arg.substr(j + 1);
        error = use(row, std::string("-") + arg[j], attached, i);
        // The rest of the cluster was the value, so its letters must not be read as options.
        if (row && row->value_name) break;
      }
    }
    if (!error.empty()) return Fail(error);
  }
  // Help needs neither charset nor operands, so it returns before those checks; errors met while
  // reading the arguments still come first.
  if (options.help) return result;
  switch (command) {
    case Command::kDetect:
      if (options.files.empty()) return Fail("--detect needs at least one FILE");
      return result;
    case Command::kBatch:
      if (!to_given) return Fail("the output charset is missing (-t TO)");
      if (options.files.size() != 2)
        return Fail("--batch expects INPUT_DIR and OUTPUT_DIR, got " + Plural(options.files.size(), "argument"));
      return result;
    default:
      if (!to_given) return Fail("the output charset is missing (-t TO)");
      // Must follow the loop, since -o or -i may come after the operands they affect.
      if (std::string error = SettleOperands(options); !error.empty()) return Fail(error);
      return result;
  }
}

// A row with o, output and FILE reads "-o, --output=FILE"; with no long name the value follows a
// space instead.
std::string Spellings(const OptionRow& row) {
  std::string text;
  if (row.short_name) text += std::string("-") + row.short_name;
  if (row.short_name && row.long_name) text += ", ";
  if (row.long_name) text += std::string("--") + row.long_name;
  if (row.value_name) text += std::string(row.long_name ? "=" : " ") + row.value_name;
  return text;
}

void WriteOptions(std::ostream& out, unsigned commands) {
  constexpr std::size_t kColumn = 26;  // where the descriptions start
  constexpr std::size_t kWidth = 80;
  for (const OptionRow& row : kOptionTable) {
    // Any shared bit selects the row, so callers can join several commands in one listing.
    if ((row.commands & commands) == 0) continue;
    // Long-only options line up with the long forms of the others.
    const std::string name = std::string("  ") + (row.short_name ? "" : "    ") + Spellings(row);
    std::string line = name.size() + 2 <= kColumn ? name + std::string(kColumn - name.size(), ' ') : name;
    if (line.size() > kColumn) {
      out << line << '\n';
      line = std::string(kColumn, ' ');
    }
    // The description, wrapped at word boundaries.
    std::size_t at = 0;
    const std::string help = row.help;
    while (at < help.size()) {
      std::size_t end = help.size();
      if (line.size() + (end - at) > kWidth) {
        // After a 26-column indent 54 characters remain. A space exactly 54 characters on is still
        // found, so the line can fill all 80 columns.
        end = help.rfind(' ', at + (kWidth - line.size()));
        // A word too long for the line is not split; it runs past the edge up to the next space.
        if (end == std::string::npos || end <= at) end = help.find(' ', at);
        if (end == std::string::npos) end = help.size();
      }
      out << line << help.substr(at, end - at) << '\n';
      line = std::string(kColumn, ' ');
      // Steps over the space at the break, so the next line does not begin with it.
      at = end < help.size() ? end + 1 : end;
    }
  }
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("no arguments");
  const OptionRow* row = CommandWord(args[0]);
  // Parsing starts at 0 because the first argument already belongs to the conversion; the modes
  // below start at 1, past their own word.
  if (!row) return ParseCommand(Command::kConvert, args, 0);
  switch (row->id) {
    case OptionId::kDetect:
      return ParseCommand(Command::kDetect, args, 1);
    case OptionId::kBatch:
      return ParseCommand(Command::kBatch, args, 1);
    default: {
      if (args.size() > 1) return Fail(args[0] + " takes no other arguments");
      ParseResult result;
      // Version is what remains after the other words, so a new command word needs its own case or
      // it would print the version.
      result.options.command = row->id == OptionId::kList   ? Command::kList
                               : row->id == OptionId::kHelp ? Command::kHelp
                                                             : Command::kVersion;
      return result;
    }
  }
}

void WriteHelp(std::ostream& out) {
  // These usage lines are written by hand while the option list comes from the table, so a change
  // in syntax has to be made in both.
  out << "Usage:\n"
         "  quillmark-convert [-f FROM] -t TO [-s] [-q] [INPUT [OUTPUT]]\n"
         "  quillmark-convert [-f FROM] -t TO [-s] [-q] -o FILE [INPUT...]\n"
         "  quillmark-convert [-f FROM] -t TO [-s] [-q] -i FILE...\n"
         "  quillmark-convert --detect [-v | --json] FILE...\n"
         "  quillmark-convert --batch [-f FROM] -t TO [-e EXTENSIONS] [-r] [-j N] INPUT_DIR OUTPUT_DIR\n"
         "  quillmark-convert --list | --help | --version\n"
         "\n"
         "Converts Lithuanian plain-text files between legacy 8-bit encodings and UTF-8.\n"
         "Without OUTPUT or -o the output is standard output; without INPUT the input\n"
         "is standard input; - names either. Standard output carries only data: the\n"
         "result lines and messages go to standard error.\n"
         "\n";
  // Options that serve only the batch mode are left to WriteBatchHelp.
  WriteOptions(out, kForConvert | kForDetect | kAsCommand);
  out << "\n"
         "A charset is an index 0-8, a name or a list entry's text (see --list), in any\n"
         "case, with -, _ and spaces ignored, and IBM, CP or WINDOWS- before a number\n"
         "optional (IBM775, cp775 and 775 are one name).\n"
         "Exit status: 0 success, 1 a file could not be read or written, 2 wrong usage.\n";
}

void WriteBatchHelp(std::ostream& out) {
  out << "Usage: quillmark-convert --batch [-f FROM] -t TO [-e EXTENSIONS] [-r] [-j N] INPUT_DIR OUTPUT_DIR\n"
         "\n"
         "Converts every file of INPUT_DIR whose name ends in one of the EXTENSIONS into\n"
         "the same relative place below OUTPUT_DIR, which is created when missing.\n"
         "\n";
  // The batch bit alone selects the rows, so options shared with a conversion appear in both help
  // texts.
  WriteOptions(out, kForBatch);
  out << "\n"
         "Exit status: 0 success, 1 a file or directory failed, 2 wrong usage.\n";
}

}  // namespace quillmark::cli
