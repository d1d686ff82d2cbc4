// The names by which the command line accepts a charset, matched as iconv and
// ICU match encoding names.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "charset_table.h"
#include "codepages.h"

namespace quillmark::cli {

// What a name selects: a list entry (charset index), which converts the
// characters its code pages agree on, and for a code page's own name also
// that one code page, all of whose characters convert.
struct CharsetChoice {
  int charset = kAutodetect;
  std::optional<CodePage> code_page;  // empty: the entry as a whole

  friend bool operator==(const CharsetChoice&, const CharsetChoice&) = default;
};

struct CharsetName {
  const char* name;  // as --list, the manual and the completion files spell it
  CharsetChoice choice;
};

// Every accepted name besides the indices and the list entry texts, in index
// order and, within an entry, its own names before its code pages'.
inline constexpr std::array<CharsetName, 25> kCharsetNames = {{
    {"ascii", {kAscii, {}}},
    {"us-ascii", {kAscii, {}}},
    {"cp772", {kLst1284, CodePage::kCp772}},
    {"cp774", {kLst1284, CodePage::kCp774}},
    {"cp775", {kLst1284, CodePage::kCp775}},
    {"cp770", {kIbm770, CodePage::kCp770}},
    {"kbl", {kKbl, {}}},
    {"cp771", {kKbl, CodePage::kCp771}},
    {"cp773", {kKbl, CodePage::kCp773}},
    {"windows-1257", {kWindows1257, CodePage::kWindows1257}},
    {"iso-8859-13", {kWindows1257, CodePage::kIso8859_13}},
    {"latin7", {kWindows1257, CodePage::kIso8859_13}},
    {"l7", {kWindows1257, CodePage::kIso8859_13}},
    {"iso-ir-179", {kWindows1257, CodePage::kIso8859_13}},
    {"iso-8859-4", {kIso8859_4, CodePage::kIso8859_4}},
    {"latin4", {kIso8859_4, CodePage::kIso8859_4}},
    {"l4", {kIso8859_4, CodePage::kIso8859_4}},
    {"iso-ir-110", {kIso8859_4, CodePage::kIso8859_4}},
    {"utf-8-bom", {kUtf8Bom, {}}},
    {"utf-8-sig", {kUtf8Bom, {}}},
    {"utf-8", {kUtf8, {}}},
    {"iso-8859-10", {kIso8859_10, CodePage::kIso8859_10}},
    {"latin6", {kIso8859_10, CodePage::kIso8859_10}},
    {"l6", {kIso8859_10, CodePage::kIso8859_10}},
    {"iso-ir-157", {kIso8859_10, CodePage::kIso8859_10}},
}};

// The name "auto", which -f takes for detection.
inline constexpr const char* kAutoName = "auto";

// The key by which names are compared: lower case, without "-", "_" and
// spaces, and without a leading "ibm", "cp" or "windows" before a digit, so
// that "CP1257", "windows_1257" and "1257" are one name.
[[nodiscard]] std::string NameKey(std::string_view text);

// What `text` names: an index ("0".."8"), a list entry's text or a name of
// kCharsetNames, compared by NameKey; nothing when unknown.
[[nodiscard]] std::optional<CharsetChoice> CharsetFromName(std::string_view text);
// As CharsetFromName, and "auto" gives kAutodetect.
[[nodiscard]] std::optional<CharsetChoice> InputCharsetFromName(std::string_view text);

// The known names nearest to an unknown `text` (by edit distance of their
// keys, at most one more than the nearest's), nearest first, at most
// `count`; "auto" among them when `input`.
[[nodiscard]] std::vector<std::string> ClosestCharsetNames(std::string_view text, bool input, std::size_t count = 3);

// One line per entry and per code page: the charset index, the names and
// what they select.
void WriteCharsetList(std::ostream& out);

}  // namespace quillmark::cli
