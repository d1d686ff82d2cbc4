// The extension text of the batch tab ("txt;xml;c;h") split into entries.
#pragma once

#include <string>
#include <vector>

namespace quillmark {

// Splits the text as a ";"-delimited list with the straight double quote as the
// quote character, leniently:
// - an entry ends at ";" or at any byte below 33 (blank, tab, line break, ...);
//   such bytes around entries are skipped, so "txt; c" and "txt c" both give
//   txt and c;
// - after an entry one ";" is consumed; another ";" after it gives an empty
//   entry ("txt;;c" gives txt, "", c; ";txt" gives "", txt);
// - a ";" at the end gives a final empty entry ("txt;c;" gives txt, c, "");
// - an entry that begins with a quote runs to the closing quote (or the end of
//   the text); a doubled quote inside stands for one; it may hold ";" and blanks;
// - an empty text, or one of blanks alone, gives no entries.
// Entries are kept as they stand: no lower-casing, no dot removed, duplicates kept.
[[nodiscard]] std::vector<std::string> SplitExtensionEntries(const std::string& text);

inline constexpr const char* kDefaultFileExtensions = "txt;xml;c;h";

// Whether the text looks written as masks or as a list of another kind
// (".txt", "*.txt", "txt,md", nothing at all): a run that found no file then
// says how extensions are written.
[[nodiscard]] bool ExtensionsLookMistyped(const std::string& text);

}  // namespace quillmark
