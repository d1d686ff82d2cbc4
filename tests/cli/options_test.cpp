// The command line in process: charset names against glibc iconv's own
// aliases, the option parser (every spelling, every error and its exit
// status), --list, and the manual against the option table and --help.
#include <iconv.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset_names.h"
#include "charset_table.h"
#include "commands.h"
#include "options.h"

namespace quillmark::cli {
namespace {

// A choice without a code page stands for a list entry as a whole. It is not equal to a choice of
// the same charset that also names a page, which is how "4" and "1257" differ in the tables below.
CharsetChoice Entry(int charset) { return {charset, std::nullopt}; }
CharsetChoice Page(int charset, CodePage page) { return {charset, page}; }

// Turns a choice into text so that a failed EXPECT_EQ prints something readable. The three shapes
// cannot be confused: "unknown" for no choice, the charset number alone for an entry, and the
// number followed by "/page " and the page number for a code page. Comparing the strings therefore
// compares both fields.
std::string Show(const std::optional<CharsetChoice>& choice) {
  if (!choice) return "unknown";
  return std::to_string(choice->charset) +
         (choice->code_page ? "/page " + std::to_string(static_cast<int>(*choice->code_page)) : "");
}

// ---- charset names ---------------------------------------------------------

struct NameCase {
  // Passed unchanged to the lookups, so case, spaces and punctuation are part of the case.
  const char* text;
  // An empty optional means both lookups must refuse the text.
  std::optional<CharsetChoice> expected;  // the same as input and as output charset
};

// Code pages that several rows share. kIso13 and kWin carry the same charset and differ only in
// their page, so a lookup that mixed up Latin-7 and Windows-1257 would be caught by the page
// alone. They stand before the tables because those copy them during initialization, which runs in
// order of definition within one file.
const CharsetChoice kIso4 = Page(kIso8859_4, CodePage::kIso8859_4);
const CharsetChoice kIso10 = Page(kIso8859_10, CodePage::kIso8859_10);
const CharsetChoice kIso13 = Page(kWindows1257, CodePage::kIso8859_13);
const CharsetChoice kWin = Page(kWindows1257, CodePage::kWindows1257);

// Two tests read this table. The spelling test checks each row against the lookups; the iconv test
// takes the rows that have a code page and, where iconv knows the spelling, compares all its high
// bytes. A new row with a page must therefore agree with iconv too, while rows made with Entry are
// checked by the lookups alone.
const NameCase kNameCases[] = {
    // Indices select list entries.
    {"0", Entry(kAscii)},
    {"1", Entry(kLst1284)},
    {"4", Entry(kWindows1257)},
    {"7", Entry(kUtf8)},
    // Spellings iconv and ICU take: case, "-", "_" and spaces do not matter.
    {"ASCII", Entry(kAscii)},
    {"US-ASCII", Entry(kAscii)},
    {"UTF8", Entry(kUtf8)},
    {"utf-8", Entry(kUtf8)},
    {"Utf_8", Entry(kUtf8)},
    {"utf 8", Entry(kUtf8)},
    {"UTF-8-BOM", Entry(kUtf8Bom)},
    {"UTF-8-SIG", Entry(kUtf8Bom)},
    {"utf8bom", Entry(kUtf8Bom)},
    {"LATIN4", kIso4},
    {"L4", kIso4},
    {"Latin-4", kIso4},
    {"ISO8859-4", kIso4},
    {"ISO_8859-4", kIso4},
    {"iso88594", kIso4},
    {"ISO-IR-110", kIso4},
    {"LATIN6", kIso10},
    {"l6", kIso10},
    {"ISO8859-10", kIso10},
    {"ISO-8859-10", kIso10},
    {"LATIN7", kIso13},
    {"L7", kIso13},
    {"latin-7", kIso13},
    {"ISO8859-13", kIso13},
    {"ISO_8859-13", kIso13},
    {"iso-ir-179", kIso13},
    // A leading IBM, CP or WINDOWS- before a number is optional.
    {"CP1257", kWin},
    {"WINDOWS-1257", kWin},
    {"windows_1257", kWin},
    {"Windows 1257", kWin},
    {"1257", kWin},
    {"IBM770", Page(kIbm770, CodePage::kCp770)},
    {"CP770", Page(kIbm770, CodePage::kCp770)},
    {"770", Page(kIbm770, CodePage::kCp770)},
    {"IBM771", Page(kKbl, CodePage::kCp771)},
    {"cp-771", Page(kKbl, CodePage::kCp771)},
    {"IBM772", Page(kLst1284, CodePage::kCp772)},
    {"772", Page(kLst1284, CodePage::kCp772)},
    {"IBM773", Page(kKbl, CodePage::kCp773)},
    {"CP774", Page(kLst1284, CodePage::kCp774)},
    {"IBM775", Page(kLst1284, CodePage::kCp775)},
    {"cp775", Page(kLst1284, CodePage::kCp775)},
    {"Windows-775", Page(kLst1284, CodePage::kCp775)},
    {"KBL", Entry(kKbl)},
    // The list entries' own texts, spaced and cased freely.
    {"Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13", Entry(kWindows1257)},
    {"windows-1257/ibm baltic rim;latin-7/iso-8859-13", Entry(kWindows1257)},
    {"UTF-8 BOM (byte order mark)", Entry(kUtf8Bom)},
    {"770 / IBM Baltic / Lithuanian Standard RST 1095-89", Entry(kIbm770)},
    // Near misses stay unknown rather than guessed.
    {"", std::nullopt},
    {" - ", std::nullopt},
    {"9", std::nullopt},  // no entry 9
    {"-1", std::nullopt},
    {"07", std::nullopt},
    {"cp5", std::nullopt},  // an index behind a code-page prefix
    {"cp", std::nullopt},
    {"ibm", std::nullopt},
    {"windows-", std::nullopt},
    {"776", std::nullopt},
    {"cp1252", std::nullopt},
    {"latin1", std::nullopt},
    {"iso-8859-1", std::nullopt},
    {"iso-8859-14", std::nullopt},
    {"utf-16", std::nullopt},
    {"kbl2", std::nullopt},
    {"windows-1257x", std::nullopt},
    {"ASCII (no diacritics)", std::nullopt},
};

// Runs each row through the output and the input lookup, which must agree on everything except
// "auto".
TEST(CharsetNames, EachSpellingNamesItsCharset) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(std::string("name '") + c.text + "'");
    EXPECT_EQ(Show(CharsetFromName(c.text)), Show(c.expected));
    EXPECT_EQ(Show(InputCharsetFromName(c.text)), Show(c.expected));
  }
  // "auto" is an input charset only.
  for (const char* text : {"auto", "AUTO", "Auto"}) {
    SCOPED_TRACE(text);
    // The same text must fail here and succeed on the next line: autodetection can describe what
    // is read, but gives no charset to write.
    EXPECT_EQ(Show(CharsetFromName(text)), "unknown");
    EXPECT_EQ(Show(InputCharsetFromName(text)), Show(Entry(kAutodetect)));
  }
}

// Code point glibc iconv decodes a single byte to in `charset`, -1 for none;
// empty when iconv does not know the name.
std::optional<std::vector<long>> IconvHighHalf(const char* charset) {
  // iconv_open takes the target first and the source second. Naming the byte order makes iconv
  // write no byte order mark, so one decoded character is exactly four bytes, highest first, as
  // the shifts below expect.
  iconv_t cd = iconv_open("UTF-32BE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::vector<long> chars;
  // Bytes are visited in order, so element i of the result belongs to byte 0x80 + i, and there are
  // always 128 elements. The lower half is left out of the comparison.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* in_ptr = &in;
    char* out_ptr = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    // A call without input puts the descriptor back in its initial state, so a byte that failed to
    // decode cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // On success the return value counts irreversible conversions and need not be zero, so only
    // the value -1 is treated as failure.
    const std::size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    // Rebuilds the code point from its four bytes. For 0xC0 in Windows-1257, which is U+0104, they
    // are 00 00 01 04, giving 1 << 8 | 4 = 260. An undefined byte is recorded as -1 rather than
    // skipped, which keeps the positions aligned and makes gaps part of the comparison.
    chars.push_back(rc == static_cast<std::size_t>(-1) ? -1L
                                                       : static_cast<long>(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3]);
  }
  iconv_close(cd);
  return chars;
}

// Gives the one name per code page that serves as the reference in the iconv test. The switch has
// no default label, so compilers can warn when an enumerator is added without a case.
const char* IconvName(CodePage page) {
  switch (page) {
    case CodePage::kCp772:
      return "CP772";
    case CodePage::kCp774:
      return "CP774";
    case CodePage::kCp775:
      return "CP775";
    case CodePage::kCp770:
      return "CP770";
    case CodePage::kCp771:
      return "CP771";
    case CodePage::kCp773:
      return "CP773";
    case CodePage::kWindows1257:
      return "WINDOWS-1257";
    case CodePage::kIso8859_13:
      return "ISO-8859-13";
    case CodePage::kIso8859_4:
      return "ISO-8859-4";
    case CodePage::kIso8859_10:
      return "ISO-8859-10";
  }
  return "";
}

// Every code-page name of the table, and every spelling above that iconv
// knows, must be iconv's alias of the same code page: iconv decodes all 128
// high bytes under it exactly as under the code page's own name.
TEST(CharsetNames, CodePageNamesAreIconvAliasesOfTheirCodePage) {
  // Holds the names to check, each with the page it should mean. The tool's own names come first
  // and the spellings from kNameCases follow; the loop below relies on that order.
  std::vector<std::pair<std::string, CodePage>> names;
  for (const CharsetName& name : kCharsetNames)
    if (name.choice.code_page) names.emplace_back(name.name, *name.choice.code_page);
  // Must be taken before the second loop appends. From here on, an index below this value means a
  // name from the tool's table, which iconv is required to know, and a higher one a spelling that
  // it may lack.
  const std::size_t table_names = names.size();
  for (const NameCase& c : kNameCases)
    if (c.expected && c.expected->code_page) names.emplace_back(c.text, *c.expected->code_page);
  std::size_t known = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& [name, page] = names[i];
    SCOPED_TRACE(name + " as " + IconvName(page));
    // The reference is decoded by iconv itself, not taken from the tool's tables, so the test
    // checks naming only and needs no second copy of the mappings.
    const std::optional<std::vector<long>> reference = IconvHighHalf(IconvName(page));
    ASSERT_TRUE(reference) << "iconv lacks " << IconvName(page);
    const std::optional<std::vector<long>> decoded = IconvHighHalf(name.c_str());
    if (i < table_names) {
      ASSERT_TRUE(decoded) << "a name of the table that iconv does not know";
    }
    if (!decoded) continue;  // a spelling only ICU-style matching takes ("1257", "Windows 1257")
    ++known;
    // Compares all 128 positions, including the -1 entries, so two code pages that differ only in
    // which bytes are undefined still count as different.
    EXPECT_EQ(*decoded, *reference);
  }
  // Guards against a test that passes by skipping. Every table name has been counted by now,
  // because an unknown one ends the test, so the margin means that at least 20 rows of kNameCases
  // were really compared.
  EXPECT_GE(known, table_names + 20) << "the spellings above are mostly iconv's own";
}

struct ClosestCase {
  const char* text;
  // True asks for names valid for input, where "auto" may be offered; false asks for output names.
  bool input;
  // Compared as a vector, so the order matters as well as the names: for "latin5" the answer must
  // begin with "latin7".
  std::vector<std::string> expected;
};

TEST(CharsetNames, AnUnknownNameGetsTheClosestKnownOnes) {
  const ClosestCase cases[] = {
      {"utf9", false, {"utf-8"}},
      {"UTF-88", false, {"utf-8"}},
      {"windows-1275", false, {"windows-1257", "cp775"}},
      {"kbll", false, {"kbl"}},
      {"aut", true, {"auto"}},
      {"latin5", false, {"latin7", "latin4", "latin6"}},
  };
  for (const ClosestCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ClosestCharsetNames(c.text, c.input), c.expected);
  }
  // The same text with input set offers "auto" in the table above. Suggesting it for output would
  // send the user to a name that is then refused.
  for (const std::string& name : ClosestCharsetNames("aut", false)) EXPECT_NE(name, "auto") << "no output charset";
  // The third argument limits how many names come back. Even a text that resembles no charset must
  // fill that limit, here with two names.
  EXPECT_EQ(ClosestCharsetNames("zzzzzzzzzz", true, 2).size(), 2u) << "something is always offered";
}

// Cuts the text at every separator and keeps empty parts: "a||b" cut at "|" gives "a", "" and "b".
// The result has one part more than there are separators, so an empty text gives one empty part,
// and callers that want none must test for that first. The separator must not be empty, or the
// start would never advance.
std::vector<std::string> SplitOn(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Removes spaces from both ends and no other whitespace. For "  ab " the first kept position is 2
// and the last is 3, so the length is 3 - 2 + 1 = 2. A text of spaces alone must return early,
// since it has no such positions.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// --list is what users copy names from: "INDEX  NAMES  DESCRIPTION", one
// line per entry (its text) and per code page. Every name printed must give
// that line's choice, and every name must be printed once.
TEST(CharsetNames, ListPrintsEveryNameWithWhatItSelects) {
  std::ostringstream out;
  WriteCharsetList(out);
  const std::vector<std::string> lines = SplitOn(out.str(), "\n");
  // Splitting yields at least one part, so more than one proves that a line was ended. It also
  // comes before lines[0] is used.
  ASSERT_GT(lines.size(), 1u);
  // The column is measured on the first line, which has to be the ASCII entry, and then applied to
  // all lines. Searching from the right finds the description even if the names column held the
  // same text. If the text were missing, the result would be npos and the size check on the first
  // non-empty line would fail.
  const std::size_t description_column = lines[0].rfind(CharsetEntryText(kAscii));
  std::multiset<std::string> printed;
  int entries = 0;
  for (const std::string& line : lines) {
    // The output ends with a newline, which leaves an empty last part.
    if (line.empty()) continue;
    SCOPED_TRACE(line);
    ASSERT_GT(line.size(), description_column);
    const int index = std::stoi(line.substr(0, line.find(' ')));
    const std::string names = Trim(line.substr(line.find(' '), description_column - line.find(' ')));
    const std::string description = line.substr(description_column);
    // A line counts as an entry line when its description is the text of the entry with that
    // index. Any other line is taken as a code page listed under the index, and the checks below
    // differ between the two kinds.
    const bool entry_line = description == CharsetEntryText(index);
    entries += entry_line;
    std::optional<CharsetChoice> first;
    // Splitting an empty names column would give one empty name, which the lookup refuses, so an
    // empty list is used instead. An entry line may have no names; a code-page line may not, as
    // checked after the loop.
    for (const std::string& name : names.empty() ? std::vector<std::string>{} : SplitOn(names, ", ")) {
      printed.insert(name);
      const std::optional<CharsetChoice> choice = CharsetFromName(name);
      ASSERT_TRUE(choice) << name;
      EXPECT_EQ(choice->charset, index) << name;
      // Names on an entry line must select the entry without a page, and names on a code-page line
      // must select a page.
      EXPECT_EQ(choice->code_page.has_value(), !entry_line) << name;
      if (first) {
        EXPECT_EQ(Show(choice), Show(first)) << "one line, one choice: " << name;
      }
      // Updated for each name, so each is compared with the one before it. Since equality carries
      // along the chain, all names of the line must agree.
      first = choice;
    }
    if (!entry_line) {
      EXPECT_FALSE(names.empty()) << "a code-page line without a name";
    }
  }
  EXPECT_EQ(entries, kCharsetCount);
  std::multiset<std::string> expected;
  for (const CharsetName& name : kCharsetNames) expected.insert(name.name);
  // Multisets keep duplicates, so a name printed on two lines fails just as a missing or an extra
  // one does.
  EXPECT_EQ(printed, expected);
}

// ---- argument parsing ------------------------------------------------------

struct Parsed {
  // The defaults describe a plain conversion to UTF-8, and each row names only what differs from
  // that. Designated initializers must follow the order of declaration, so moving a field here
  // breaks rows that set it.
  Command command = Command::kConvert;
  CharsetChoice from = Entry(kAutodetect);
  // Rows whose arguments contain no -t expect Entry(-1) instead, the value that the parser leaves
  // when no output charset was given.
  CharsetChoice to = Entry(kUtf8);
  // No value and "-" are different results: in-place runs, batch runs and the other commands have
  // no output at all, while "-" is standard output.
  std::optional<std::string> output = std::nullopt;
  bool in_place = false;
  bool quiet = false;
  std::vector<std::string> files = {};
  std::string extensions = kDefaultFileExtensions;
  bool recursive = false;
  // Zero means that -j was not given. It cannot be confused with a request, because the parser
  // refuses an explicit 0.
  int jobs = 0;
  // Set for "--batch --help", which stays a batch command. Plain "--help" is a command of its own
  // and leaves this false.
  bool help = false;
};

struct ParseCase {
  const char* label;
  std::vector<std::string> args;
  Parsed expected;
};

// With neither -o nor -i, a second operand is the output: after "--", the operands "-q" and "-f"
// become input and output. With -o, -i or --detect every operand is an input. In a cluster, the
// first letter that takes a value ends it: "-qifcp1257" is -q, -i and -f with the value "cp1257".
// Where an option is repeated, the last one counts.
const ParseCase kParseCases[] = {
    // Operands: INPUT OUTPUT; INPUT alone to standard output; none: standard input too.
    {"input and output", {"-t", "utf-8", "in", "out"}, {.output = "out", .files = {"in"}}},
    {"input alone", {"-t", "utf-8", "in"}, {.output = "-", .files = {"in"}}},
    {"no operand", {"-t", "utf-8"}, {.output = "-", .files = {"-"}}},
    {"dashes are standard streams", {"-t", "7", "-", "-"}, {.output = "-", .files = {"-"}}},
    {"-o with several inputs", {"-t", "7", "-o", "all", "a", "b", "c"}, {.output = "all", .files = {"a", "b", "c"}}},
    {"-o and no input", {"-t", "7", "-o", "out"}, {.output = "out", .files = {"-"}}},
    {"-o - is standard output", {"-t", "7", "a", "b", "-o", "-"}, {.output = "-", .files = {"a", "b"}}},
    {"later -o wins", {"-t", "7", "-o", "x", "-o", "y", "a"}, {.output = "y", .files = {"a"}}},
    {"in place", {"-t", "7", "-i", "a", "b", "c"}, {.in_place = true, .files = {"a", "b", "c"}}},
    {"in place, long", {"--in-place", "--to-code", "7", "a"}, {.in_place = true, .files = {"a"}}},
    // Every spelling of a value: separate, attached, after "=".
    {"short options", {"-f", "770", "-t", "1257", "-q", "in", "out"},
     {.from = Page(kIbm770, CodePage::kCp770), .to = Page(kWindows1257, CodePage::kWindows1257), .output = "out",
      .quiet = true, .files = {"in"}}},
    {"attached values", {"-fkbl", "-t6", "in"}, {.from = Entry(kKbl), .to = Entry(kUtf8Bom), .output = "-", .files = {"in"}}},
    {"long options with =", {"--from-code=latin7", "--to-code=UTF8", "--output=o", "--quiet", "in"},
     {.from = kIso13, .output = "o", .quiet = true, .files = {"in"}}},
    {"long options with a space", {"--from-code", "latin7", "--to-code", "UTF8", "--output", "o", "in"},
     {.from = kIso13, .output = "o", .files = {"in"}}},
    {"combined flags and a value", {"-qt", "utf-8", "in"}, {.output = "-", .quiet = true, .files = {"in"}}},
    {"combined flags and an attached value", {"-qifcp1257", "-t7", "a"},
     {.from = kWin, .in_place = true, .quiet = true, .files = {"a"}}},
    {"a value taken whole, dashes and all", {"-o", "-q", "-t", "7", "in"}, {.output = "-q", .files = {"in"}}},
    {"an empty output name is left to the run", {"-t", "7", "--output=", "in"}, {.output = "", .files = {"in"}}},
    {"options after operands", {"in", "out", "-q", "-t", "ascii", "-f", "auto"},
     {.to = Entry(kAscii), .output = "out", .quiet = true, .files = {"in"}}},
    {"later option wins", {"-t", "1", "-t", "2", "in"}, {.to = Entry(kIbm770), .output = "-", .files = {"in"}}},
    {"double dash ends options", {"-t", "7", "--", "-q", "-f"}, {.output = "-f", .files = {"-q"}}},
    {"entry text as a charset", {"-t", "UTF-8 BOM (byte order mark)", "in"}, {.to = Entry(kUtf8Bom), .output = "-", .files = {"in"}}},
    // The other commands.
    {"detect", {"--detect", "a", "-", "b"}, {.command = Command::kDetect, .to = Entry(-1), .files = {"a", "-", "b"}}},
    {"detect after double dash", {"--detect", "--", "-x"},
     {.command = Command::kDetect, .to = Entry(-1), .files = {"-x"}}},
    {"batch", {"--batch", "-f", "1257", "-t", "utf-8", "-r", "-e", "md", "in", "out"},
     {.command = Command::kBatch, .from = kWin, .files = {"in", "out"}, .extensions = "md", .recursive = true}},
    {"batch, long and combined", {"--batch", "--extensions=txt;md", "--recursive", "-rt7", "in", "out"},
     {.command = Command::kBatch, .files = {"in", "out"}, .extensions = "txt;md", .recursive = true}},
    {"batch jobs", {"--batch", "-t7", "-j", "3", "in", "out"}, {.command = Command::kBatch, .files = {"in", "out"}, .jobs = 3}},
    {"batch jobs, long and attached", {"--batch", "--jobs=1024", "-j1", "-t7", "in", "out"},
     {.command = Command::kBatch, .files = {"in", "out"}, .jobs = 1}},
    {"batch help", {"--batch", "-h"}, {.command = Command::kBatch, .to = Entry(-1), .help = true}},
    {"batch long help", {"--batch", "--help"}, {.command = Command::kBatch, .to = Entry(-1), .help = true}},
    {"list", {"--list"}, {.command = Command::kList, .to = Entry(-1)}},
    {"short list", {"-l"}, {.command = Command::kList, .to = Entry(-1)}},
    {"help", {"--help"}, {.command = Command::kHelp, .to = Entry(-1)}},
    {"short help", {"-h"}, {.command = Command::kHelp, .to = Entry(-1)}},
    {"version", {"--version"}, {.command = Command::kVersion, .to = Entry(-1)}},
};

TEST(ParseArguments, EverySpelling) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.label);
    const ParseResult result = ParseArguments(c.args);
    // Stops at the first row that is refused, since its options would say nothing about the
    // spelling.
    ASSERT_TRUE(result.ok()) << result.error;
    const Options& o = result.options;
    const Parsed& e = c.expected;
    EXPECT_EQ(o.command, e.command);
    EXPECT_EQ(Show(o.from), Show(e.from));
    EXPECT_EQ(Show(o.to), Show(e.to));
    // Compares optionals, so an absent output, an empty name and "-" are three different results.
    EXPECT_EQ(o.output, e.output);
    EXPECT_EQ(o.in_place, e.in_place);
    EXPECT_EQ(o.quiet, e.quiet);
    EXPECT_EQ(o.files, e.files);
    EXPECT_EQ(o.extensions, e.extensions);
    EXPECT_EQ(o.include_subdirectories, e.recursive);
    EXPECT_EQ(o.jobs, e.jobs);
    EXPECT_EQ(o.help, e.help);
  }
}

struct ErrorCase {
  const char* label;
  std::vector<std::string> args;
  // Holds the parser's part only; the program name in front and the hint behind are added in the
  // test.
  std::string error;  // the whole message
};

// The messages quote what the user can recognize. A bad letter in the cluster "-qx" is reported as
// '-x', and "--to=7" as '--to' without its value, which also shows that "--to" is not accepted as
// short for "--to-code". The jobs rows cover both sides of the range, trailing letters and a
// number too large for 64 bits, all with the same message.
const ErrorCase kErrorCases[] = {
    {"nothing", {}, "no arguments"},
    {"no output charset", {"in", "out"}, "the output charset is missing (-t TO)"},
    {"-t without value", {"in", "-t"}, "option '-t' needs a charset name"},
    {"--to-code without value", {"in", "--to-code"}, "option '--to-code' needs a charset name"},
    {"-o without value", {"-t", "7", "in", "-o"}, "option '-o' needs a file name"},
    {"-e without value", {"--batch", "-t", "7", "a", "b", "-e"}, "option '-e' needs an extension list"},
    {"unknown output charset", {"-t", "utf9", "in"}, "unknown charset 'utf9'; closest known names: utf-8 (see --list)"},
    {"auto is no output charset", {"--to-code=auto", "in"},
     "unknown charset 'auto'; closest known names: utf-8, ascii, cp772 (see --list)"},
    {"unknown input charset", {"-f", "9", "-t", "7", "in"},
     "unknown charset '9'; closest known names: l7, l4, l6 (see --list)"},
    {"empty charset", {"-t", "", "in"}, "unknown charset ''; closest known names: l7, l4, l6 (see --list)"},
    {"three operands", {"-t", "7", "a", "b", "c"},
     "expected INPUT and OUTPUT, got 3 file arguments; several INPUTs need -o FILE or -o -"},
    {"unknown short option", {"-t", "7", "-x", "in"}, "unknown option '-x'"},
    {"unknown option in a cluster", {"-qx", "-t", "7", "in"}, "unknown option '-x'"},
    {"unknown long option", {"-t", "7", "--to=7", "in"}, "unknown option '--to'"},
    {"a value to a flag", {"-t", "7", "--quiet=yes", "in"}, "option '--quiet' takes no value"},
    {"batch option without --batch", {"-t", "7", "-r", "in"}, "option '-r' works only with --batch"},
    {"no jobs", {"--batch", "-t", "7", "-j", "0", "a", "b"},
     "invalid number of jobs '0'; give a whole number from 1 to 1024"},
    {"too many jobs", {"--batch", "-t", "7", "--jobs=1025", "a", "b"},
     "invalid number of jobs '1025'; give a whole number from 1 to 1024"},
    {"jobs not a number", {"--batch", "-t", "7", "-j", "2x", "a", "b"},
     "invalid number of jobs '2x'; give a whole number from 1 to 1024"},
    {"jobs overflowing", {"--batch", "-t", "7", "-j", "99999999999999999999", "a", "b"},
     "invalid number of jobs '99999999999999999999'; give a whole number from 1 to 1024"},
    {"jobs without value", {"--batch", "-t", "7", "a", "b", "-j"}, "option '-j' needs a number of jobs"},
    {"jobs without --batch", {"-t", "7", "-j", "2", "in"}, "option '-j' works only with --batch"},
    {"verbose without --detect", {"-v", "-t", "7", "in", "out"}, "option '-v' works only with --detect"},
    {"json without --detect", {"-t", "7", "--json", "in", "out"}, "option '--json' works only with --detect"},
    {"batch option without --batch, long", {"-t", "7", "--extensions=md", "in"},
     "option '--extensions' works only with --batch"},
    {"mode not first", {"-t", "7", "--detect", "in"}, "--detect must be the first argument"},
    {"list among options", {"-t", "7", "-l"}, "-l takes no other arguments"},
    {"in place and output", {"-t", "7", "-i", "-o", "x", "a"}, "--in-place and --output exclude each other"},
    {"in place without files", {"-t", "7", "-i"}, "--in-place needs at least one FILE"},
    {"in place on standard input", {"-t", "7", "-i", "a", "-"}, "--in-place cannot convert standard input"},
    {"detect without files", {"--detect"}, "--detect needs at least one FILE"},
    {"detect with a conversion option", {"--detect", "-q", "a"}, "option '-q' does not work with --detect"},
    {"detect with an unknown option", {"--detect", "-x", "a"}, "unknown option '-x' after --detect"},
    {"batch with a conversion option", {"--batch", "-t", "7", "-o", "x", "a", "b"},
     "option '-o' does not work with --batch"},
    {"batch without output charset", {"--batch", "a", "b"}, "the output charset is missing (-t TO)"},
    {"batch with one directory", {"--batch", "-t", "7", "a"}, "--batch expects INPUT_DIR and OUTPUT_DIR, got 1 argument"},
    {"batch not first", {"-t", "7", "--batch", "a", "b"}, "--batch must be the first argument"},
    {"list with more", {"--list", "x"}, "--list takes no other arguments"},
    {"short list with more", {"-l", "-q"}, "-l takes no other arguments"},
    {"version with more", {"--version", "--help"}, "--version takes no other arguments"},
};

// Every error is one line on standard error, with the way to the help, and
// exit status 2; nothing reaches standard output.
TEST(ParseArguments, EveryErrorExitsTwoWithItsMessage) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.label);
    const ParseResult result = ParseArguments(c.args);
    EXPECT_EQ(result.error, c.error);
    std::ostringstream out, err;
    // Runs the same arguments through the whole command line, so the text from the parser and the
    // text that the user sees are checked against one string.
    EXPECT_EQ(RunCommandLine(c.args, out, err), kExitUsage);
    EXPECT_EQ(out.str(), "");
    // The first row has no arguments, so emptiness is tested before the first one is read. The
    // hint names the batch help only when --batch leads; a misplaced --batch gets the general
    // hint.
    const bool batch = !c.args.empty() && c.args[0] == "--batch";
    EXPECT_EQ(err.str(), "quillmark-convert: " + c.error + "; try 'quillmark-convert" + (batch ? " --batch" : "") +
                             " --help'\n");
  }
}

}  // namespace
}  // namespace quillmark::cli

namespace quillmark::cli {
namespace {

// ---- the manual page against the option table and --help --------------------

std::string ReadManualPage() {
  std::ifstream file(QUILLMARK_MAN_PAGE);
  // A fatal assertion cannot be used in a function that returns a value. If the file cannot be
  // opened the text is empty, and the comparisons in the callers fail as well.
  EXPECT_TRUE(file) << QUILLMARK_MAN_PAGE;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The text with roff's "\-" read as "-".
std::string Unescape(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Steps over the backslash so that the next line copies the hyphen: "\-\-from\-code" becomes
    // "--from-code". Other roff escapes, such as font changes, stay as they are. Near the end
    // compare uses only what is left, so a final single backslash is copied unchanged.
    if (text.compare(i, 2, "\\-") == 0) ++i;
    plain += text[i];
  }
  return plain;
}

// The lines of one section (".SH NAME" up to the next ".SH").
std::vector<std::string> Section(const std::string& page, const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) {
      // Assigned at every heading, so the next one closes the section. The whole line must match,
      // and heading lines are not part of the result. An unknown section gives an empty list.
      inside = line == ".SH " + name;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Option spellings ("-f", "--from-code") in a text.
std::set<std::string> Spellings(const std::string& text) {
  // The first group demands a start, a space, a comma, a quote, "[" or "|" before the hyphen, so
  // "-code" inside "--from-code" is not taken for an option. The second group is the spelling and
  // stops at "=", which leaves out the value's name. It is static so that the expression is built
  // once.
  static const std::regex option(R"((^|[\s,"\[|])(--?[a-z][a-z-]*))");
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) found.insert((*it)[2]);
  return found;
}

// The spellings the manual's OPTIONS section documents: those of the line
// after each ".TP" (".BR \-f ", " \-\-from\-code =\fIFROM\fR").
std::set<std::string> DocumentedOptions(const std::string& page) {
  std::set<std::string> options;
  bool after_tp = false;
  for (const std::string& line : Section(page, "OPTIONS")) {
    if (after_tp)
      for (const std::string& spelling : Spellings(Unescape(line))) options.insert(spelling);
    // Set after the line has been used, so during the next turn it tells whether the previous line
    // was ".TP". Moved above the test, it would make the ".TP" lines themselves be read.
    after_tp = line == ".TP";
  }
  return options;
}

std::set<std::string> TableSpellings() {
  std::set<std::string> spellings;
  for (const OptionRow& row : kOptionTable) {
    // A row may lack a short or a long name, and the checks leave out the missing one.
    if (row.short_name) spellings.insert(std::string("-") + row.short_name);
    if (row.long_name) spellings.insert(std::string("--") + row.long_name);
  }
  return spellings;
}

// The spellings --help (and --batch --help) list, from their option lines.
std::set<std::string> HelpSpellings() {
  // Both help texts go into one stream, and the set merges options that appear in both.
  std::ostringstream help;
  WriteHelp(help);
  WriteBatchHelp(help);
  std::set<std::string> spellings;
  std::istringstream lines(help.str());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  -", 0) == 0 || line.rfind("      --", 0) == 0) {
      // "  -f, --from-code=FROM    input charset...": the spellings end at the gap.
      const std::string names = line.substr(0, line.find("  ", line.find('-')));
      // The cut searches for the gap from the first hyphen on; from the start of the line it would
      // find the indentation and leave nothing. For the line shown above, the gap is at position
      // 22, right after "=FROM". Without the cut, an option mentioned in a description would count
      // as listed.
      const std::set<std::string> found = Spellings(names);
      spellings.insert(found.begin(), found.end());
    }
  return spellings;
}

TEST(ManualPage, DocumentsEveryOptionThatHelpLists) {
  const std::string page = ReadManualPage();
  // Two comparisons tie three sources together: help must equal the option table, and the manual
  // must equal help. Neither stops the test, so both differences show in one run.
  EXPECT_EQ(HelpSpellings(), TableSpellings()) << "--help leaves out an option";
  EXPECT_EQ(DocumentedOptions(page), HelpSpellings());
}

// The CHARSETS table ("INDEX|NAMES|DESCRIPTION") lists every name under the
// index it selects, and no name the tool does not take.
TEST(ManualPage, ListsEveryCharsetName) {
  const std::vector<std::string> lines = Section(ReadManualPage(), "CHARSETS");
  std::multiset<std::string> listed;
  bool in_table = false;
  // A tbl table starts with format lines, the last of which ends in a period; the rows come after
  // it. This is reset at each ".TS", so a section with several tables is read correctly.
  bool format_seen = false;
  for (const std::string& line : lines) {
    if (line == ".TS") {
      in_table = true;
      format_seen = false;
    } else if (line == ".TE") {
      in_table = false;
    } else if (in_table && !format_seen) {
      format_seen = !line.empty() && line.back() == '.';
    } else if (in_table) {
      SCOPED_TRACE(line);
      const std::vector<std::string> cells = SplitOn(Unescape(line), "|");
      // The cells are read by position below, so a row with another number of columns must end the
      // test first.
      ASSERT_EQ(cells.size(), 3u);
      // An entry without names is allowed, but splitting its empty cell would produce one empty
      // name.
      if (cells[1].empty()) continue;
      for (const std::string& name : SplitOn(cells[1], ", ")) {
        listed.insert(name);
        const std::optional<CharsetChoice> choice = CharsetFromName(name);
        ASSERT_TRUE(choice) << name;
        // Compared as text, so the index cell must hold the bare number without padding.
        EXPECT_EQ(std::to_string(choice->charset), cells[0]) << name;
      }
    }
  }
  std::multiset<std::string> expected;
  for (const CharsetName& name : kCharsetNames) expected.insert(name.name);
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace quillmark::cli
