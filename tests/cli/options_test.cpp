#include <iconv.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset_names.h"
#include "charset_table.h"
#include "options.h"

namespace quillmark::cli {
namespace {

// ---- charset names ---------------------------------------------------------

struct NameCase {
  const char* text;
  std::optional<int> output;  // CharsetFromName
  std::optional<int> input;   // InputCharsetFromName
};

const NameCase kNameCases[] = {
    {"0", kAscii, kAscii},
    {"7", kUtf8, kUtf8},
    {"ascii", kAscii, kAscii},
    {"ASCII", kAscii, kAscii},
    {"772", kLst1284, kLst1284},
    {"774", kLst1284, kLst1284},
    {"775", kLst1284, kLst1284},
    {"Cp775", kLst1284, kLst1284},
    {"770", kIbm770, kIbm770},
    {"CP770", kIbm770, kIbm770},
    {"771", kKbl, kKbl},
    {"773", kKbl, kKbl},
    {"KBL", kKbl, kKbl},
    {"1257", kWindows1257, kWindows1257},
    {"Windows-1257", kWindows1257, kWindows1257},
    {"cp1257", kWindows1257, kWindows1257},
    {"ISO-8859-13", kWindows1257, kWindows1257},
    {"latin-7", kWindows1257, kWindows1257},
    {"iso-8859-4", kIso8859_4, kIso8859_4},
    {"Latin-4", kIso8859_4, kIso8859_4},
    {"iso-8859-10", kIso8859_4, kIso8859_4},
    {"LATIN-6", kIso8859_4, kIso8859_4},
    {"utf-8-bom", kUtf8Bom, kUtf8Bom},
    {"UTF-8", kUtf8, kUtf8},
    // "auto" is an input charset only.
    {"auto", std::nullopt, kAutodetect},
    {"AUTO", std::nullopt, kAutodetect},
    // Near misses stay unknown rather than guessing.
    {"", std::nullopt, std::nullopt},
    {"8", std::nullopt, std::nullopt},
    {"-1", std::nullopt, std::nullopt},
    {"07", std::nullopt, std::nullopt},
    {"utf8", std::nullopt, std::nullopt},
    {"utf-8 ", std::nullopt, std::nullopt},
    {"windows1257", std::nullopt, std::nullopt},
    {"cp1257x", std::nullopt, std::nullopt},
    {"latin-1", std::nullopt, std::nullopt},
    {"776", std::nullopt, std::nullopt},
};

TEST(CharsetNames, EachTextNamesItsCharset) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(std::string("name '") + c.text + "'");
    EXPECT_EQ(CharsetFromName(c.text), c.output);
    EXPECT_EQ(InputCharsetFromName(c.text), c.input);
  }
}

// Letters of `charset_name` in letter-position order, as glibc iconv encodes them.
std::string IconvLetters(const char* charset_name) {
  static const std::string letters = "ĄČĘĖĮŠŲŪŽąčęėįšųūž";
  iconv_t cd = iconv_open(charset_name, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = letters;
  std::string out(64, '\0');
  char* in_ptr = in.data();
  char* out_ptr = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const std::size_t converted = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (converted == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - out_left);
  return out;
}

// A name that stands for a real code page must select the row holding that
// code page's letters; glibc iconv is the independent reference. (ISO-8859-10
// shares a row with ISO-8859-4 on purpose and differs in six letters.)
TEST(CharsetNames, NamesOfCodePagesAgreeWithIconv) {
  const std::pair<const char*, const char*> pairs[] = {
      {"770", "CP770"},           {"cp770", "CP770"},       {"771", "CP771"},
      {"773", "CP773"},           {"kbl", "CP771"},         {"772", "CP772"},
      {"774", "CP774"},           {"775", "CP775"},         {"cp775", "CP775"},
      {"1257", "CP1257"},         {"windows-1257", "CP1257"}, {"cp1257", "CP1257"},
      {"iso-8859-13", "ISO-8859-13"}, {"latin-7", "ISO-8859-13"}, {"iso-8859-4", "ISO-8859-4"},
      {"latin-4", "ISO-8859-4"},
  };
  for (const auto& [name, iconv_name] : pairs) {
    SCOPED_TRACE(std::string(name) + " vs " + iconv_name);
    const std::string reference = IconvLetters(iconv_name);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kLetterCount)) << "iconv lacks " << iconv_name;
    const std::optional<int> charset = CharsetFromName(name);
    ASSERT_TRUE(charset.has_value());
    for (int k = 0; k < kLetterCount; ++k)
      EXPECT_EQ(LetterCode(*charset, k), static_cast<unsigned char>(reference[static_cast<std::size_t>(k)]))
          << "letter position " << k;
  }
}

std::vector<std::string> SplitOn(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// --list is what users copy names from: every name it prints must be
// accepted for its own index, and every accepted name must be printed.
TEST(CharsetNames, ListPrintsEveryNameUnderItsIndex) {
  std::ostringstream out;
  WriteCharsetList(out);
  std::istringstream lines(out.str());
  std::string line;
  int expected_index = 0;
  std::size_t names_seen = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    ASSERT_LT(expected_index, kCharsetCount);
    // "INDEX  NAME, NAME  ENTRY TEXT"
    const std::vector<std::string> fields = SplitOn(line, "  ");
    ASSERT_GE(fields.size(), 3u);
    EXPECT_EQ(fields[0], std::to_string(expected_index));
    for (const std::string& name : SplitOn(fields[1], ", ")) {
      EXPECT_EQ(CharsetFromName(name), expected_index) << name;
      ++names_seen;
    }
    EXPECT_EQ(line.substr(line.size() - std::string(CharsetEntryText(expected_index)).size()),
              CharsetEntryText(expected_index));
    ++expected_index;
  }
  EXPECT_EQ(expected_index, kCharsetCount);
  EXPECT_EQ(names_seen, kCharsetNames.size());
}

// ---- argument parsing ------------------------------------------------------

struct ParseCase {
  const char* label;
  std::vector<std::string> args;
  // Expected when the arguments are valid; `error` names a fragment of the
  // message otherwise.
  Command command;
  int from;
  int to;
  bool quiet;
  std::vector<std::string> files;
  const char* error;
};

const ParseCase kParseCases[] = {
    {"minimal", {"-t", "utf-8", "in", "out"}, Command::kConvert, kAutodetect, kUtf8, false, {"in", "out"}, nullptr},
    {"from and quiet", {"-f", "770", "-t", "1257", "-q", "in", "out"}, Command::kConvert, kIbm770, kWindows1257, true,
     {"in", "out"}, nullptr},
    {"options after files", {"in", "out", "-q", "-t", "ascii", "-f", "auto"}, Command::kConvert, kAutodetect, kAscii,
     true, {"in", "out"}, nullptr},
    {"attached values", {"-fkbl", "-t6", "in", "out"}, Command::kConvert, kKbl, kUtf8Bom, false, {"in", "out"},
     nullptr},
    {"later option wins", {"-t", "1", "-t", "2", "in", "out"}, Command::kConvert, kAutodetect, kIbm770, false,
     {"in", "out"}, nullptr},
    {"dashes are standard streams", {"-t", "7", "-", "-"}, Command::kConvert, kAutodetect, kUtf8, false, {"-", "-"},
     nullptr},
    {"double dash ends options", {"-t", "7", "--", "-q", "-f"}, Command::kConvert, kAutodetect, kUtf8, false,
     {"-q", "-f"}, nullptr},
    {"detect", {"--detect", "a", "-", "b"}, Command::kDetect, kAutodetect, -1, false, {"a", "-", "b"}, nullptr},
    {"detect after double dash", {"--detect", "--", "-x"}, Command::kDetect, kAutodetect, -1, false, {"-x"}, nullptr},
    {"list", {"--list"}, Command::kList, kAutodetect, -1, false, {}, nullptr},
    {"help", {"--help"}, Command::kHelp, kAutodetect, -1, false, {}, nullptr},
    {"short help", {"-h"}, Command::kHelp, kAutodetect, -1, false, {}, nullptr},
    {"batch help", {"--batch", "-h"}, Command::kBatch, kAutodetect, -1, false, {}, nullptr},
    {"version", {"--version"}, Command::kVersion, kAutodetect, -1, false, {}, nullptr},

    {"nothing", {}, Command::kHelp, 0, 0, false, {}, "no arguments"},
    {"no output charset", {"in", "out"}, Command::kConvert, 0, 0, false, {}, "-t"},
    {"-t without value", {"in", "out", "-t"}, Command::kConvert, 0, 0, false, {}, "needs a charset"},
    {"unknown output charset", {"-t", "utf8", "in", "out"}, Command::kConvert, 0, 0, false, {}, "'utf8'"},
    {"auto is no output charset", {"-t", "auto", "in", "out"}, Command::kConvert, 0, 0, false, {}, "'auto'"},
    {"unknown input charset", {"-f", "8", "-t", "7", "in", "out"}, Command::kConvert, 0, 0, false, {}, "'8'"},
    {"one file", {"-t", "7", "in"}, Command::kConvert, 0, 0, false, {}, "got 1 file argument"},
    {"three files", {"-t", "7", "a", "b", "c"}, Command::kConvert, 0, 0, false, {}, "got 3 file arguments"},
    {"unknown option", {"-t", "7", "-x", "in", "out"}, Command::kConvert, 0, 0, false, {}, "'-x'"},
    {"mode not first", {"-t", "7", "--detect", "in"}, Command::kConvert, 0, 0, false, {}, "first"},
    {"detect without files", {"--detect"}, Command::kDetect, 0, 0, false, {}, "FILE"},
    {"detect with option", {"--detect", "-q", "a"}, Command::kDetect, 0, 0, false, {}, "'-q'"},
    {"list with more", {"--list", "x"}, Command::kList, 0, 0, false, {}, "no other arguments"},
    {"version with more", {"--version", "--help"}, Command::kVersion, 0, 0, false, {}, "no other arguments"},
};

TEST(ParseArguments, Table) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.label);
    const ParseResult result = ParseArguments(c.args);
    if (c.error) {
      EXPECT_FALSE(result.ok());
      EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
      EXPECT_EQ(result.error.find('\n'), std::string::npos) << "the hint must be one line";
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.options.command, c.command);
    EXPECT_EQ(result.options.from, c.from);
    if (c.command == Command::kConvert) {
      EXPECT_EQ(result.options.to, c.to);
    }
    EXPECT_EQ(result.options.quiet, c.quiet);
    EXPECT_EQ(result.options.files, c.files);
  }
}

}  // namespace
}  // namespace quillmark::cli

namespace quillmark::cli {
namespace {

// ---- the manual page ---------------------------------------------------------

// The options the manual's OPTIONS section documents, as their entries begin
// (".B \-q", ".BI \-f " FROM"", ".B \-\-list"): "-q", "-f", "--list".
std::set<std::string> DocumentedOptions(const std::string& page) {
  std::set<std::string> options;
  std::istringstream lines(page);
  std::string line;
  bool in_options = false;
  bool after_tp = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (after_tp && (line.rfind(".B ", 0) == 0 || line.rfind(".BI ", 0) == 0)) {
      std::string word = line.substr(line.find(' ') + 1);
      word = word.substr(0, word.find(' '));
      std::string option;
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (word.compare(i, 2, "\\-") == 0) {
          option += '-';
          ++i;
        } else {
          option += word[i];
        }
      }
      if (option.rfind('-', 0) == 0) options.insert(option);
    }
    after_tp = line == ".TP";
  }
  return options;
}

// Every option of the table has its entry in the manual, and the manual
// documents no option the tool does not take.
TEST(ManualPage, DocumentsExactlyTheOptionTable) {
  std::ifstream file(QUILLMARK_MAN_PAGE);
  ASSERT_TRUE(file) << QUILLMARK_MAN_PAGE;
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::set<std::string> table;
  for (const OptionSpec& spec : kOptionTable)
    table.insert(spec.long_name ? std::string("--") + spec.long_name : std::string("-") + spec.short_name);
  EXPECT_EQ(DocumentedOptions(page), table);
}

}  // namespace
}  // namespace quillmark::cli
