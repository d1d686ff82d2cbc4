/*
 * Turns what a user types for a charset into a list index, sometimes narrowed to one code page,
 * and prints or suggests the accepted names. Lookup and suggestions both reduce names with NameKey
 * before comparing, so a change to that key affects each of them. The names come from
 * kCharsetNames, whose order decides which suggestion wins a tie and how the printed list is
 * arranged. Nothing here keeps state between calls.
 */
#include "charset_names.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace quillmark::cli {
namespace {

// WriteCharsetList also groups names by this text, so two code pages given the same wording would
// share one line.
std::string_view CodePageDescription(CodePage page) {
  switch (page) {
    case CodePage::kCp772:
      return "code page 772 exactly (LST 1284:1993)";
    case CodePage::kCp774:
      return "code page 774 exactly (LST 1283:1993)";
    case CodePage::kCp775:
      return "code page 775 exactly (Microsoft)";
    case CodePage::kCp770:
      return "code page 770 exactly (IBM Baltic)";
    case CodePage::kCp771:
      return "code page 771 exactly (KBL)";
    case CodePage::kCp773:
      return "code page 773 exactly";
    case CodePage::kWindows1257:
      return "Windows-1257 exactly";
    case CodePage::kIso8859_13:
      return "ISO-8859-13 exactly (Latin-7)";
    case CodePage::kIso8859_4:
      return "ISO-8859-4 exactly (Latin-4)";
    case CodePage::kIso8859_10:
      return "ISO-8859-10 exactly (Latin-6)";
  }
  return {};
}

// Charset indices that have a list entry, ASCII upwards.
int EntryCount() { return static_cast<int>(kCharsetListEntries.size()) - 1; }

// Edit distance with adjacent transpositions counted as one edit ("1275" is
// one step from "1257").
std::size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // For "1275" and "1257" the last two characters cross over, so d[4][4] becomes d[2][2] + 1 =
      // 1 instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string NameKey(std::string_view text) {
  std::string key;
  for (const char c : text)
    if (c != '-' && c != '_' && c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The digit test keeps names such as "cp" whole, while "windows-1257" has become "windows1257"
  // by now and ends as "1257".
  for (const std::string_view prefix : {"ibm", "cp", "windows"})
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
        std::isdigit(static_cast<unsigned char>(key[prefix.size()]))) {
      key.erase(0, prefix.size());
      break;
    }
  return key;
}

std::optional<CharsetChoice> CharsetFromName(std::string_view text) {
  // A single digit is taken as an index before any name is tried.
  if (text.size() == 1 && text[0] >= '0' && text[0] - '0' < EntryCount()) return CharsetChoice{text[0] - '0', {}};
  const std::string key = NameKey(text);
  // Text made only of separators, such as "-_", leaves no key to compare.
  if (key.empty()) return std::nullopt;
  for (const CharsetName& entry : kCharsetNames)
    if (key == NameKey(entry.name)) return entry.choice;
  // An entry's own text selects the whole entry, without a code page.
  for (int charset = kAscii; charset < EntryCount(); ++charset)
    if (key == NameKey(CharsetEntryText(charset))) return CharsetChoice{charset, {}};
  return std::nullopt;
}

std::optional<CharsetChoice> InputCharsetFromName(std::string_view text) {
  // kAutoName is compared as it stands, so it must already be in key form.
  if (NameKey(text) == kAutoName) return CharsetChoice{kAutodetect, {}};
  return CharsetFromName(text);
}

std::vector<std::string> ClosestCharsetNames(std::string_view text, bool input, std::size_t count) {
  std::vector<std::string> names;
  if (input) names.emplace_back(kAutoName);
  for (const CharsetName& entry : kCharsetNames) names.emplace_back(entry.name);
  const std::string key = NameKey(text);
  std::vector<std::size_t> distance(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) distance[i] = Distance(key, NameKey(names[i]));
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting indices keeps names and distances paired; stability leaves ties in table order, with
  // "auto" first.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return distance[a] < distance[b]; });
  // The nearest, and those barely farther, so a typo is not buried among unrelated names.
  std::vector<std::string> closest;
  // With distances 1, 2 and 3 the first two names are kept, even if count is 3.
  for (std::size_t i = 0; i < order.size() && closest.size() < count; ++i)
    if (distance[order[i]] <= distance[order.front()] + 1) closest.push_back(names[order[i]]);
  return closest;
}

void WriteCharsetList(std::ostream& out) {
  struct Line {
    int charset;
    std::string names;
    std::string_view description;
  };
  std::vector<Line> lines;
  for (int charset = kAscii; charset < EntryCount(); ++charset) {
    // The entry itself, then each of its code pages.
    Line entry{charset, {}, CharsetEntryText(charset)};
    std::vector<Line> pages;
    for (const CharsetName& name : kCharsetNames) {
      if (name.choice.charset != charset) continue;
      Line* line = &entry;
      if (name.choice.code_page) {
        // "iso-8859-13", "latin7", "l7" and "iso-ir-179" meet here on one line.
        auto same = std::find_if(pages.begin(), pages.end(), [&](const Line& l) {
          return l.description == CodePageDescription(*name.choice.code_page);
        });
        // The insertion may move the lines, so the pointer is taken only afterwards.
        if (same == pages.end()) same = pages.insert(pages.end(), {charset, {}, CodePageDescription(*name.choice.code_page)});
        line = &*same;
      }
      if (!line->names.empty()) line->names += ", ";
      line->names += name.name;
    }
    lines.push_back(entry);
    lines.insert(lines.end(), pages.begin(), pages.end());
  }
  // The widest name list must be known before the first line can be padded.
  std::size_t width = 0;
  for (const Line& line : lines) width = std::max(width, line.names.size());
  for (const Line& line : lines)
    out << line.charset << "  " << line.names << std::string(width - line.names.size() + 2, ' ') << line.description
        << '\n';
}

}  // namespace quillmark::cli
