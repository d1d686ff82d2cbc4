/*
 * Cuts a typed extension list into entries in one forward pass, and judges from those entries
 * whether it looks mistyped.
 */
#include "extension_list.h"

#include <cstddef>

namespace quillmark {
namespace {

constexpr char kDelimiter = ';';
constexpr char kQuote = '"';

// The cast keeps bytes from 0x80 up, as in UTF-8 letters, from counting as blanks where char is
// signed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::vector<std::string> SplitExtensionEntries(const std::string& text) {
  std::vector<std::string> entries;
  const std::size_t n = text.size();
  std::size_t i = 0;
  bool first = true;
  auto skip_blanks = [&] {
    while (i < n && IsBlank(text[i])) ++i;
  };
  while (i < n) {
    // The delimiter that ended the previous entry.
    if (!first && text[i] == kDelimiter) ++i;
    skip_blanks();
    if (i < n) {
      if (text[i] == kQuote) {
        std::string entry;
        std::size_t j = i + 1;
        while (j < n) {
          if (text[j] == kQuote) {
            if (j + 1 < n && text[j + 1] == kQuote) {
              entry += kQuote;
              j += 2;
              continue;
            }
            break;  // the closing quote
          }
          entry += text[j++];
        }
        entries.push_back(std::move(entry));
        // Without a closing quote j is n, so i becomes n + 1; the loops therefore test i < n, not
        // i != n.
        i = j + 1;  // past the closing quote (or the end)
      } else {
        std::size_t j = i;
        while (j < n && !IsBlank(text[j]) && text[j] != kDelimiter) ++j;
        // On a ";" j equals i and nothing is consumed; the next pass, with first false, steps over
        // it.
        entries.push_back(text.substr(i, j - i));  // empty when a ";" stands here
        i = j;
      }
    } else if (!first) {
      // For "txt;" the second pass steps over the ";" and lands here; blanks alone do not, as
      // first is still true.
      entries.emplace_back();  // the text ended right after a ";"
    }
    skip_blanks();
    first = false;
  }
  return entries;
}

bool ExtensionsLookMistyped(const std::string& text) {
  const std::vector<std::string> entries = SplitExtensionEntries(text);
  if (entries.empty()) return true;
  for (const std::string& entry : entries)
    if (entry.empty() || entry.front() == '.' || entry.find("*.") != std::string::npos ||
        entry.find(',') != std::string::npos)
      return true;
  return false;
}

}  // namespace quillmark
