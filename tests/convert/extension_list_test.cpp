/*
 * Runs a table of extension texts through SplitExtensionEntries and compares the entries it
 * returns, with their order, duplicates and empty strings. A new rule or edge case needs only a
 * new row, whose reason is printed when the row fails.
 */
#include "extension_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// `text` is a C string, so a NUL byte cannot be part of a case. A hex escape takes in as many hex
// digits as follow it, which is why the row with \x01 breaks its literal before the "c": unbroken,
// \x01c would be read as one escape.
struct SplitCase {
  const char* text;
  std::vector<std::string> entries;
  const char* why;
};

// The extension text is a lenient ";"-list: every byte below 33 ends an entry
// too and is skipped around entries, one ";" is eaten after each entry, and
// every further ";" (or a final one) makes an empty entry.
const SplitCase kSplitCases[] = {
    {"", {}, "empty text: no entries"},
    {"   \t", {}, "blanks alone: no entries, not one empty entry"},
    {"txt;xml;c;h", {"txt", "xml", "c", "h"}, "the default list"},
    {"txt; c", {"txt", "c"}, "blank after the delimiter skipped"},
    {"txt c", {"txt", "c"}, "a blank ends an entry like ;"},
    {"txt ;c", {"txt", "c"}, "blank before the delimiter: still one delimiter"},
    {"txt c;d", {"txt", "c", "d"}, "a blank-ended entry is followed by an ordinary ;"},
    {"txt  ;  ;c", {"txt", "", "c"}, "blanks between two delimiters: one empty entry"},
    {"txt;;c", {"txt", "", "c"}, "second delimiter gives an empty entry"},
    {";txt", {"", "txt"}, "leading delimiter gives an empty first entry"},
    {"txt;c;", {"txt", "c", ""}, "trailing delimiter gives an empty last entry"},
    {"txt;c; \n", {"txt", "c", ""}, "blanks after the trailing delimiter do not matter"},
    {";", {"", ""}, "a lone delimiter: empty before and after"},
    {" ; ", {"", ""}, "a lone delimiter between blanks"},
    {"txt;;", {"txt", "", ""}, "two trailing delimiters"},
    {"\ttxt\r\n;\x01" "c\x1F", {"txt", "c"}, "control characters count as blanks"},
    {"\"a b;c\";d", {"a b;c", "d"}, "a quoted entry keeps blanks and ;"},
    {"\"say \"\"hi\"\"\"", {"say \"hi\""}, "doubled quotes stand for one"},
    {"\"\";txt", {"", "txt"}, "an empty quoted entry"},
    {"\"open", {"open"}, "an unclosed quote runs to the end"},
    {"\"a\"b;c", {"a", "b", "c"}, "text after a closing quote starts a new entry"},
    {"a\"b", {"a\"b"}, "a quote inside an unquoted entry is kept"},
    {"TXT;.txt;txt;txt", {"TXT", ".txt", "txt", "txt"}, "kept as typed: case, dot, duplicates"},
    {"\xC5\xBE\xC4\x85;txt", {"\xC5\xBE\xC4\x85", "txt"}, "UTF-8 bytes are no blanks"},
};

TEST(ExtensionEntries, SplitAsLenientDelimitedList) {
  for (const SplitCase& c : kSplitCases) {
    // Whole vectors are compared, so no entries at all, {}, differs from one empty entry, {""}.
    // For "txt;;c" the first ";" is eaten after "txt", the second ends an entry that has no bytes
    // yet, and "c" follows, which gives three entries.
    EXPECT_EQ(SplitExtensionEntries(c.text), c.entries) << "text: [" << c.text << "] - " << c.why;
  }
}

}  // namespace
}  // namespace quillmark
