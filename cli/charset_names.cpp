#include "charset_names.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quillmark::cli {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<int> CharsetFromName(std::string_view text) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '7') return text[0] - '0';
  for (const CharsetName& entry : kCharsetNames)
    if (EqualsIgnoringCase(text, entry.name)) return entry.charset;
  return std::nullopt;
}

std::optional<int> InputCharsetFromName(std::string_view text) {
  if (EqualsIgnoringCase(text, "auto")) return kAutodetect;
  return CharsetFromName(text);
}

void WriteCharsetList(std::ostream& out) {
  std::array<std::string, kCharsetCount> names;
  for (const CharsetName& entry : kCharsetNames) {
    std::string& list = names[static_cast<std::size_t>(entry.charset)];
    if (!list.empty()) list += ", ";
    list += entry.name;
  }
  std::size_t width = 0;
  for (const std::string& list : names) width = std::max(width, list.size());
  for (int charset = kAscii; charset < kCharsetCount; ++charset) {
    const std::string& list = names[static_cast<std::size_t>(charset)];
    out << charset << "  " << list << std::string(width - list.size() + 2, ' ') << CharsetEntryText(charset)
        << '\n';
  }
}

}  // namespace quillmark::cli
