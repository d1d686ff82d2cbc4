/*
 * Checks an INI model that keeps a file's text, answers lookups from it and writes it back with
 * single keys changed. Text goes through IniText::Parse, which gives an empty optional for input
 * it refuses; after that, Get reads from the model, Set edits it in place and Text returns the
 * whole file. The tests go from refused input to lookups, then edits, and end with a round trip
 * without edits.
 */
#include "ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillmark {
namespace {

TEST(IniText, MalformedTextHasNoModel) {
  const struct {
    const char* label;
    // The explicit length of 16 keeps the NUL as the last byte (12 for the header line, 3 for
    // "k=1", 1 for the NUL). Built from the bare literal, the string would stop before the NUL and
    // be well-formed.
    std::string text;
  } cases[] = {
      {"NUL byte", std::string("[Quillmark]\nk=1\0\n", 16)},
      {"unclosed section", "[Quillmark\nk=1\n"},
      {"unclosed section after blanks", "k=1\n  \t[other\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(IniText::Parse(c.text).has_value()) << c.label;
}

TEST(IniText, GetFindsValuesAsTheFileHoldsThem) {
  const std::string text =
      "; a comment=1\n"
      "top=outside\n"
      "[Other]\n"
      "key=other section\n"
      "  [ QUILLMARK ]  \r\n"
      "  Key  =  spaced value  \r\n"
      "# hash=comment\n"
      "no equals sign\n"
      "quoted=\"a b\"\n"
      "twice=first\n"
      "empty=\n"
      "[quillmark]\n"
      "twice=second\n";
  const std::optional<IniText> ini = IniText::Parse(text);
  ASSERT_TRUE(ini);
  const struct {
    const char* key;
    // nullopt means no such key in the section, which differs from a key whose value is empty.
    std::optional<std::string> value;
  } cases[] = {
      {"key", "spaced value"},  // names without regard to case, blanks trimmed
      {"KEY", "spaced value"},
      {"quoted", "\"a b\""},     // quotes are part of the value
      {"twice", "second"},       // the last line wins, also across repeated sections
      {"empty", ""},
      {"top", std::nullopt},     // outside the section
      {"a comment", std::nullopt},
      {"hash", std::nullopt},
      {"no equals sign", std::nullopt},
      {"missing", std::nullopt},
  };
  // The text spells the section "QUILLMARK" and "quillmark", so each value found also shows that
  // section names match without regard to case.
  for (const auto& c : cases) EXPECT_EQ(ini->Get("Quillmark", c.key), c.value) << c.key;
  EXPECT_EQ(ini->Get("other", "key"), "other section");
}

// Every byte the user wrote survives; only the set keys change.
TEST(IniText, SetKeepsEverythingElseByteForByte) {
  // A key already there has its line rewritten without blanks, so "  K = 0 " becomes "K=1". A new
  // key follows the section's last key, ahead of trailing blank lines and comments. A last line
  // without its end gets one first, or the added text would run on from it.
  const struct {
    const char* label;
    std::string before;
    std::string key, value;
    std::string after;
  } cases[] = {
      {"empty file gets the section", "", "k", "1", "[Quillmark]\nk=1\n"},
      {"value replaced in place, key spelling kept", "[quillmark]\n  K = 0 \n# note\n", "k", "1",
       "[quillmark]\nK=1\n# note\n"},
      {"every copy of a key replaced", "[Quillmark]\nk=0\n[Quillmark]\nk=2\n", "k", "1",
       "[Quillmark]\nk=1\n[Quillmark]\nk=1\n"},
      {"new key after the section's last key", "[Quillmark]\na=1\n\n; end\n[Other]\nb=2\n", "k", "7",
       "[Quillmark]\na=1\nk=7\n\n; end\n[Other]\nb=2\n"},
      {"new key after a header without keys", "[Quillmark]\n[Other]\n", "k", "7", "[Quillmark]\nk=7\n[Other]\n"},
      {"CRLF file gets CRLF lines", "; c\r\n[Other]\r\nb=2\r\n", "k", "1", "; c\r\n[Other]\r\nb=2\r\n[Quillmark]\r\nk=1\r\n"},
      {"last line without its end", "[Quillmark]\na=1", "k", "2", "[Quillmark]\na=1\nk=2\n"},
      {"missing section after text without end", "x", "k", "2", "x\n[Quillmark]\nk=2\n"},
      {"key in another section untouched", "[Other]\nk=0\n", "k", "1", "[Other]\nk=0\n[Quillmark]\nk=1\n"},
      // Saved as "UTF-8 with BOM" by an editor: the header is still the section's.
      {"byte order mark before the header", "\xEF\xBB\xBF[Quillmark]\nk=0\n", "k", "1",
       "\xEF\xBB\xBF[Quillmark]\nk=1\n"},
  };
  for (const auto& c : cases) {
    std::optional<IniText> ini = IniText::Parse(c.before);
    ASSERT_TRUE(ini) << c.label;
    ini->Set("Quillmark", c.key, c.value);
    EXPECT_EQ(ini->Text(), c.after) << c.label;
    // What was written reads back.
    EXPECT_EQ(IniText::Parse(ini->Text())->Get("Quillmark", c.key), c.value) << c.label;
  }
}

TEST(IniText, SeveralNewKeysKeepTheirOrder) {
  std::optional<IniText> ini = IniText::Parse("[Quillmark]\na=1\n[Other]\n");
  ASSERT_TRUE(ini);
  ini->Set("Quillmark", "b", "2");
  // "b" is now the section's last key, so "c" lands after it.
  ini->Set("Quillmark", "c", "3");
  EXPECT_EQ(ini->Text(), "[Quillmark]\na=1\nb=2\nc=3\n[Other]\n");
  std::optional<IniText> empty = IniText::Parse("");
  empty->Set("Quillmark", "b", "2");
  // The first Set created the section; this one must find it and not append a second header.
  empty->Set("Quillmark", "c", "3");
  EXPECT_EQ(empty->Text(), "[Quillmark]\nb=2\nc=3\n");
}

TEST(IniText, UntouchedTextComesBackWhole) {
  // Mixed line ends, a byte that is not valid UTF-8, blanks around "=" and trailing empty lines
  // would each show any normalising.
  const std::string text = "\xEF\xBB\xBF; bom and odd bytes \xFF\r\n[Quillmark]\nk = v \n\n\n";
  EXPECT_EQ(IniText::Parse(text)->Text(), text);
}

}  // namespace
}  // namespace quillmark
