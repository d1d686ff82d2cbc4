#include "options.h"

#include <optional>

#include "charset_names.h"

namespace quillmark::cli {
namespace {

ParseResult Fail(std::string error) {
  ParseResult result;
  result.error = std::move(error);
  return result;
}

bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

const OptionSpec* FindLong(const std::string& name) {
  for (const OptionSpec& spec : kOptionTable)
    if (spec.long_name && name == spec.long_name) return &spec;
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& spec : kOptionTable)
    if (spec.short_name != '\0' && spec.short_name == name) return &spec;
  return nullptr;
}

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

std::string ModeName(Command command) {
  return command == Command::kDetect ? "--detect" : command == Command::kBatch ? "--batch" : "";
}

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Applies one option with its value (empty for options without one).
std::string Apply(const OptionSpec& spec, const std::string& value, Options& options, bool& to_given) {
  switch (spec.id) {
    case OptionId::kFrom:
    case OptionId::kTo: {
      const bool from = spec.id == OptionId::kFrom;
      const std::optional<int> charset = from ? InputCharsetFromName(value) : CharsetFromName(value);
      if (!charset) return "unknown charset '" + value + "' (see --list)";
      (from ? options.from : options.to) = *charset;
      if (!from) to_given = true;
      return {};
    }
    case OptionId::kQuiet:
      options.quiet = true;
      return {};
    case OptionId::kExtensions:
      options.extensions = value;
      return {};
    case OptionId::kRecursive:
      options.include_subdirectories = true;
      return {};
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

// The arguments after the command word (all of them for a conversion).
ParseResult ParseCommand(Command command, const std::vector<std::string>& args, std::size_t first) {
  ParseResult result;
  Options& options = result.options;
  options.command = command;
  const std::string after = command == Command::kConvert ? "" : " after " + ModeName(command);
  bool options_ended = false;
  bool to_given = false;
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !LooksLikeOption(arg)) {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const OptionSpec* spec = arg[1] == '-' ? FindLong(arg.substr(2)) : FindShort(arg[1]);
    // Short options may carry their value attached ("-tNAME"), as getopt takes them.
    if (spec && arg[1] != '-' && arg.size() > 2 && !spec->value_name) spec = nullptr;
    if (spec && (spec->commands & CommandBit(command)) == 0) {
      if (command == Command::kConvert && (spec->commands & kAsCommand)) return Fail(arg + " must be the first argument");
      spec = nullptr;
    }
    if (!spec) return Fail("unknown option '" + arg + "'" + after);
    std::string value;
    if (spec->value_name) {
      if (arg[1] != '-' && arg.size() > 2) {
        value = arg.substr(2);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return Fail("option " + arg + (spec->id == OptionId::kExtensions ? " needs an extension list" : " needs a charset"));
      }
    }
    if (std::string error = Apply(*spec, value, options, to_given); !error.empty()) return Fail(error);
  }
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
      if (options.files.size() != 2)
        return Fail("expected INPUT and OUTPUT, got " + Plural(options.files.size(), "file argument"));
      return result;
  }
}

void WriteOptions(std::ostream& out, unsigned commands) {
  for (const OptionSpec& spec : kOptionTable) {
    if ((spec.commands & commands) == 0) continue;
    std::string name = spec.long_name ? std::string("--") + spec.long_name : std::string("-") + spec.short_name;
    if (spec.value_name) name += std::string(" ") + spec.value_name;
    out << "  " << name;
    out << (name.size() < 16 ? std::string(16 - name.size(), ' ') : "\n" + std::string(18, ' '));
    out << spec.help << '\n';
  }
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("no arguments");
  const std::string& first = args[0];
  const OptionSpec* spec = first.size() > 2 && first.compare(0, 2, "--") == 0 ? FindLong(first.substr(2)) : nullptr;
  if (!spec || (spec->commands & kAsCommand) == 0) return ParseCommand(Command::kConvert, args, 0);
  switch (spec->id) {
    case OptionId::kDetect:
      return ParseCommand(Command::kDetect, args, 1);
    case OptionId::kBatch:
      return ParseCommand(Command::kBatch, args, 1);
    default: {
      if (args.size() > 1) return Fail(first + " takes no other arguments");
      ParseResult result;
      result.options.command = spec->id == OptionId::kList   ? Command::kList
                               : spec->id == OptionId::kHelp ? Command::kHelp
                                                             : Command::kVersion;
      return result;
    }
  }
}

void WriteHelp(std::ostream& out) {
  out << "Usage:\n"
         "  quillmark-convert [-f FROM] -t TO [-q] INPUT OUTPUT\n"
         "  quillmark-convert --detect [-v | --json] FILE...\n"
         "  quillmark-convert --batch [-f FROM] -t TO [-e EXTENSIONS] [-r] INPUT_DIR OUTPUT_DIR\n"
         "  quillmark-convert --list | --help | --version\n"
         "\n"
         "Converts Lithuanian plain-text files between legacy 8-bit encodings and UTF-8.\n"
         "INPUT and OUTPUT are file paths; - reads standard input or writes standard\n"
         "output (the result lines then go to standard error).\n"
         "\n";
  WriteOptions(out, kForConvert | kForDetect | kAsCommand);
  out << "\n"
         "A charset is its index 0-7 or one of its names, in any case (see --list).\n"
         "Exit status: 0 success, 1 a file could not be read or written, 2 wrong usage.\n";
}

void WriteBatchHelp(std::ostream& out) {
  out << "Usage: quillmark-convert --batch [-f FROM] -t TO [-e EXTENSIONS] [-r] INPUT_DIR OUTPUT_DIR\n"
         "\n"
         "Converts every file of INPUT_DIR whose name ends in one of the EXTENSIONS into\n"
         "the same relative place below OUTPUT_DIR, which is created when missing.\n"
         "\n";
  WriteOptions(out, kForBatch);
  out << "\n"
         "Exit status: 0 success, 1 a file or directory failed, 2 wrong usage.\n";
}

}  // namespace quillmark::cli
