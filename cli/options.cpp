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

ParseResult ParseDetect(const std::vector<std::string>& args) {
  ParseResult result;
  result.options.command = Command::kDetect;
  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && LooksLikeOption(arg)) {
      return Fail("unknown option '" + arg + "' after --detect");
    } else {
      result.options.files.push_back(arg);
    }
  }
  if (result.options.files.empty()) return Fail("--detect needs at least one FILE");
  return result;
}

ParseResult ParseConvert(const std::vector<std::string>& args) {
  ParseResult result;
  Options& options = result.options;
  options.command = Command::kConvert;
  bool options_ended = false;
  bool to_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !LooksLikeOption(arg)) {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (arg == "-q") {
      options.quiet = true;
    } else if (arg.compare(0, 2, "-f") == 0 || arg.compare(0, 2, "-t") == 0) {
      // Both "-t NAME" and "-tNAME", as getopt takes them.
      const bool from = arg[1] == 'f';
      std::string value;
      if (arg.size() > 2) {
        value = arg.substr(2);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return Fail(std::string("option ") + arg + " needs a charset");
      }
      const std::optional<int> charset = from ? InputCharsetFromName(value) : CharsetFromName(value);
      if (!charset) return Fail("unknown charset '" + value + "' (see --list)");
      if (from) {
        options.from = *charset;
      } else {
        options.to = *charset;
        to_given = true;
      }
    } else if (arg == "--detect" || arg == "--list" || arg == "--help" || arg == "--version") {
      return Fail(arg + " must be the first argument");
    } else {
      return Fail("unknown option '" + arg + "'");
    }
  }
  if (!to_given) return Fail("the output charset is missing (-t TO)");
  if (options.files.size() != 2)
    return Fail("expected INPUT and OUTPUT, got " + std::to_string(options.files.size()) + " file argument" +
                (options.files.size() == 1 ? "" : "s"));
  return result;
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("no arguments");
  const std::string& first = args[0];
  if (first == "--detect") return ParseDetect(args);
  if (first == "--list" || first == "--help" || first == "--version") {
    if (args.size() > 1) return Fail(first + " takes no other arguments");
    ParseResult result;
    result.options.command = first == "--list" ? Command::kList
                             : first == "--help" ? Command::kHelp
                                                 : Command::kVersion;
    return result;
  }
  return ParseConvert(args);
}

}  // namespace quillmark::cli
