#include "file_mask.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

struct MatchCase {
  const char* entry;  // the mask is "*." + entry
  const char* name;
  bool matches;
};

const MatchCase kMatchCases[] = {
    {"txt", "a.txt", true},
    {"txt", "A.TXT", true},
    {"TXT", "b.txt", true},
    {"txt", "a.txt.bak", false},
    {"txt", "atxt", false},
    {"txt", ".txt", true},  // hidden file: empty run before the dot
    {"txt", "README", false},
    // An entry with its dot needs two dots in the name.
    {".txt", "a.txt", false},
    {".txt", "a..txt", true},
    // "*" gives "*.*": any name with a dot, never one without.
    {"*", "a.b", true},
    {"*", ".profile", true},
    {"*", "README", false},
    // The empty entry gives "*.": names that end in a dot.
    {"", "a.", true},
    {"", "a.txt", false},
    // The last star has to give back characters.
    {"c", "a.b.c", true},
    {"b", "a.b.c", false},
    {"t*t", "x.tt", true},
    {"t*t", "x.t", false},
    {"t?t", "a.txt", true},
    {"t?t", "a.tt", false},
    // Sets and ranges; no negation, wildcards stand for themselves inside.
    {"[ch]", "x.c", true},
    {"[ch]", "x.h", true},
    {"[ch]", "x.x", false},
    {"[a-c]", "x.b", true},
    {"[a-c]", "x.d", false},
    {"[A-C]", "x.b", true},
    {"[-x]", "x.-", true},
    {"[x-]", "x.-", true},
    {"[!x]", "x.!", true},
    {"[!x]", "x.y", false},
    {"[*]", "x.*", true},
    {"[*]", "x.a", false},
    {"a]", "x.a]", true},
    // UTF-8: one letter is one character, Lithuanian capitals fold.
    {"\xC5\xBE", "a.\xC5\xBD", true},                                // ž vs Ž
    {"\xC4\x85\xC4\x8D\xC4\x99", "A.\xC4\x84\xC4\x8C\xC4\x98", true},  // ąčę vs ĄČĘ
    {"\xC4\x97\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB", "a.\xC4\x96\xC4\xAE\xC5\xA0\xC5\xB2\xC5\xAA", true},  // ėįšųū
    {"txt", "\xC4\x85\xC5\xBEuolas.TXT", true},
    {"?", "a.\xC4\x85", true},
    {"??", "a.\xC4\x85", false},
    {"[\xC4\x85-\xC4\x8D]", "a.\xC4\x8C", true},  // range ą-č takes Č
    {"\xD0\xB4", "a.\xD0\x94", true},             // Cyrillic д vs Д
    // Not UTF-8: the name still matches by its bytes, one byte a character.
    {"txt", "caf\xE9.txt", true},
    {"\xE9", "x.\xE9", true},
    {"?", "x.\xE9", true},
    {"??", "x.\xE9", false},
    {"\xE9", "x.\xC3\xA9", false},  // a lone byte is not the UTF-8 letter
};

TEST(FileMask, MatchesCaseInsensitively) {
  for (const MatchCase& c : kMatchCases) {
    std::string error;
    const auto mask = FileMask::Compile(MaskForEntry(c.entry), &error);
    ASSERT_TRUE(mask) << c.entry << ": " << error;
    EXPECT_EQ(mask->Matches(c.name), c.matches) << "entry [" << c.entry << "] name [" << c.name << "]";
  }
}

TEST(FileMask, RejectsMasksThatAreNoMasks) {
  const struct {
    const char* entry;
    const char* error;
  } cases[] = {
      {"[abc", "A character set opened by \"[\" is not closed by \"]\"."},
      {"t[", "A character set opened by \"[\" is not closed by \"]\"."},
      {"[]", "The character set \"[]\" is empty."},
      {"[z-a]", "A range in a character set is written backwards."},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(FileMask::Compile(MaskForEntry(c.entry), &error)) << c.entry;
    EXPECT_EQ(error, c.error) << c.entry;
  }
}

}  // namespace
}  // namespace quillmark
