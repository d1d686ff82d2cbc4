// The code-page lookups against glibc iconv, decoded afresh here: a wrong or
// stale generated table, or a wrong derivation of the entries, fails.
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "charset_table.h"
#include "codepages.h"

using quillmark::CodePage;

namespace {

struct PageCase {
  CodePage page;
  const char* iconv;
};

constexpr PageCase kPages[] = {
    {CodePage::kCp772, "CP772"},
    {CodePage::kCp774, "CP774"},
    {CodePage::kCp775, "CP775"},
    {CodePage::kCp770, "CP770"},
    {CodePage::kCp771, "CP771"},
    {CodePage::kCp773, "CP773"},
    {CodePage::kWindows1257, "WINDOWS-1257"},
    {CodePage::kIso8859_13, "ISO-8859-13"},
    {CodePage::kIso8859_4, "ISO-8859-4"},
    {CodePage::kIso8859_10, "ISO-8859-10"},
};

const char* IconvName(CodePage page) {
  for (const auto& p : kPages)
    if (p.page == page) return p.iconv;
  return "";
}

struct EntryCase {
  int charset;
  std::vector<CodePage> pages;  // first-named first
  int unambiguous;              // bytes 0x80..0xFF with an unambiguous character
};

// The counts were measured independently; ISO-8859-4 and ISO-8859-10 have
// C1 controls, so no character, at 0x80..0x9F.
const EntryCase kEntries[] = {
    {1, {CodePage::kCp772, CodePage::kCp774, CodePage::kCp775}, 55},
    {2, {CodePage::kCp770}, 128},
    {3, {CodePage::kCp771, CodePage::kCp773}, 64},
    {4, {CodePage::kWindows1257, CodePage::kIso8859_13}, 116},
    {5, {CodePage::kIso8859_4}, 96},
    {8, {CodePage::kIso8859_10}, 96},
};

constexpr char32_t kNone = 0;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// Code point iconv decodes a single byte to, -1 when the byte has none.
long IconvDecode(const char* charset, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-32BE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv lacks " << charset;
    return -1;
  }
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[16] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  size_t inleft = 1, outleft = sizeof out;
  const size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || sizeof out - outleft != 4) return -1;
  return static_cast<long>(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3];
}

// Byte iconv encodes one code point to, -1 when it has none.
int IconvEncode(const char* charset, char32_t c) {
  iconv_t cd = iconv_open(charset, "UTF-32BE");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv lacks " << charset;
    return -1;
  }
  unsigned char in[4] = {static_cast<unsigned char>(c >> 24), static_cast<unsigned char>(c >> 16),
                         static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)};
  char out[8] = {};
  char* inp = reinterpret_cast<char*>(in);
  char* outp = out;
  size_t inleft = sizeof in, outleft = sizeof out;
  const size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || outp - out != 1) return -1;
  return static_cast<unsigned char>(out[0]);
}

bool IsControl(long c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// What a byte 0x80..0xFF reads as in the code page by iconv, controls as none.
using HighHalf = std::array<char32_t, 128>;

HighHalf IconvHighHalf(CodePage page) {
  HighHalf half{};
  for (int i = 0; i < 128; ++i) {
    const long c = IconvDecode(IconvName(page), static_cast<unsigned char>(0x80 + i));
    half[static_cast<size_t>(i)] = c < 0 || IsControl(c) ? kNone : static_cast<char32_t>(c);
  }
  return half;
}

// The entry's rule written plainly: the one character its code pages give
// the byte, none when they give none or more than one.
HighHalf IconvUnambiguous(const EntryCase& entry) {
  std::vector<HighHalf> halves;
  for (CodePage page : entry.pages) halves.push_back(IconvHighHalf(page));
  HighHalf result{};
  for (size_t i = 0; i < 128; ++i) {
    std::set<char32_t> seen;
    for (const auto& half : halves)
      if (half[i] != kNone) seen.insert(half[i]);
    result[i] = seen.size() == 1 ? *seen.begin() : kNone;
  }
  return result;
}

// Compares a reverse lookup with the expected bytes over every code point
// from U+0080 up; reports the first few differences only.
template <typename Lookup>
void ExpectReverse(const std::map<char32_t, int>& expected, Lookup lookup, const std::string& what) {
  int failures = 0;
  for (char32_t c = 0x80; c <= kLastCodePoint && failures < 5; ++c) {
    const auto it = expected.find(c);
    const int want = it == expected.end() ? -1 : it->second;
    const int got = lookup(c);
    if (got != want) {
      ADD_FAILURE() << what << " U+" << std::hex << static_cast<unsigned long>(c) << ": byte " << std::dec
                    << got << ", expected " << want;
      ++failures;
    }
  }
}

TEST(CodePages, EveryByteReadsAsIconvDecodesIt) {
  for (const auto& p : kPages) {
    for (int b = 0; b < 0x80; ++b) {
      EXPECT_EQ(IconvDecode(p.iconv, static_cast<unsigned char>(b)), b) << p.iconv << " is not ASCII there";
      EXPECT_EQ(quillmark::CharOf(p.page, static_cast<unsigned char>(b)), static_cast<char32_t>(b)) << p.iconv;
    }
    const HighHalf half = IconvHighHalf(p.page);
    for (int i = 0; i < 128; ++i)
      EXPECT_EQ(quillmark::CharOf(p.page, static_cast<unsigned char>(0x80 + i)), half[static_cast<size_t>(i)])
          << p.iconv << " byte 0x" << std::hex << 0x80 + i;
  }
}

TEST(CodePages, ByteOfIsTheByteIconvEncodesTo) {
  for (const auto& p : kPages) {
    const HighHalf half = IconvHighHalf(p.page);
    std::map<char32_t, int> expected;
    for (int i = 0; i < 128; ++i) {
      const char32_t c = half[static_cast<size_t>(i)];
      if (c == kNone) continue;
      expected.emplace(c, 0x80 + i);
      EXPECT_EQ(IconvEncode(p.iconv, c), expected[c]) << p.iconv << " U+" << std::hex << static_cast<unsigned long>(c);
    }
    ExpectReverse(expected, [&](char32_t c) { return quillmark::ByteOf(p.page, c); }, p.iconv);
    for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(quillmark::ByteOf(p.page, c), static_cast<int>(c)) << p.iconv;
  }
}

TEST(Entries, UnambiguousCharFollowsTheCodePagesOfTheEntry) {
  for (const auto& e : kEntries) {
    const HighHalf expected = IconvUnambiguous(e);
    int count = 0;
    for (int i = 0; i < 128; ++i) {
      const char32_t got = quillmark::UnambiguousChar(e.charset, static_cast<unsigned char>(0x80 + i));
      EXPECT_EQ(got, expected[static_cast<size_t>(i)]) << "charset " << e.charset << " byte 0x" << std::hex << 0x80 + i;
      count += got != kNone;
    }
    EXPECT_EQ(count, e.unambiguous) << "charset " << e.charset;
    for (int b = 0; b < 0x80; ++b)
      EXPECT_EQ(quillmark::UnambiguousChar(e.charset, static_cast<unsigned char>(b)), static_cast<char32_t>(b));
  }
}

// The reverse rule: only bytes whose unambiguous character is c qualify, and
// of those the first-named code page's byte wins.
TEST(Entries, ByteForCharPrefersTheFirstNamedCodePage) {
  for (const auto& e : kEntries) {
    const HighHalf unambiguous = IconvUnambiguous(e);
    std::map<char32_t, int> expected;
    for (CodePage page : e.pages) {
      const HighHalf half = IconvHighHalf(page);
      for (int i = 0; i < 128; ++i) {
        const char32_t c = half[static_cast<size_t>(i)];
        if (c != kNone && unambiguous[static_cast<size_t>(i)] == c) expected.emplace(c, 0x80 + i);
      }
    }
    const std::string what = "charset " + std::to_string(e.charset);
    ExpectReverse(expected, [&](char32_t c) { return quillmark::ByteForChar(e.charset, c); }, what);
    // Every unambiguous byte reads back as itself or as the preferred byte of its character.
    for (int b = 0x80; b < 0x100; ++b) {
      const char32_t c = quillmark::UnambiguousChar(e.charset, static_cast<unsigned char>(b));
      if (c == kNone) continue;
      const int back = quillmark::ByteForChar(e.charset, c);
      ASSERT_GE(back, 0x80) << what << " byte " << b;
      EXPECT_EQ(quillmark::UnambiguousChar(e.charset, static_cast<unsigned char>(back)), c) << what << " byte " << b;
    }
  }
}

// Windows-1257 and ISO-8859-13, where the two code pages part.
TEST(Entries, WindowsAndIsoBalticCases) {
  const struct {
    unsigned char byte;
    char32_t unambiguous;
  } kBytes[] = {
      {0xB4, kNone},    // ´ in Windows-1257, “ in ISO-8859-13
      {0xFF, kNone},    // ˙ against ’
      {0x84, 0x201E},   // „ in Windows-1257, a control in ISO-8859-13
      {0xA5, 0x201E},   // unassigned in Windows-1257, „ in ISO-8859-13
      {0x81, kNone},    // unassigned against a control
      {0xC0, 0x0104},   // Ą in both
  };
  for (const auto& b : kBytes) EXPECT_EQ(quillmark::UnambiguousChar(4, b.byte), b.unambiguous) << int{b.byte};

  const struct {
    char32_t c;
    int byte;
  } kChars[] = {
      {0x201E, 0x84},  // Windows-1257's byte, not ISO-8859-13's 0xA5
      {0x201D, 0x94},  // Windows-1257's byte, not ISO-8859-13's 0xA1
      {0x201C, 0x93},  // ISO-8859-13's 0xB4 is ambiguous
      {0x2019, 0x92},  // ISO-8859-13's 0xFF is ambiguous
      {0x00B4, -1},    // only at the ambiguous 0xB4
      {0x02D9, -1},    // only at the ambiguous 0xFF
  };
  for (const auto& c : kChars)
    EXPECT_EQ(quillmark::ByteForChar(4, c.c), c.byte) << std::hex << static_cast<unsigned long>(c.c);
}

TEST(Entries, CharsetsWithoutCodePagesHaveNoHighCharacters) {
  for (int charset : {-1, 0, 6, 7, 9, 1000}) {
    EXPECT_EQ(quillmark::UnambiguousChar(charset, 0x41), U'A') << charset;
    EXPECT_EQ(quillmark::ByteForChar(charset, U'A'), 0x41) << charset;
    for (int b = 0x80; b < 0x100; ++b)
      EXPECT_EQ(quillmark::UnambiguousChar(charset, static_cast<unsigned char>(b)), kNone) << charset;
    EXPECT_EQ(quillmark::ByteForChar(charset, 0x0104), -1) << charset;
  }
}

// Ą Č Ę Ė Į Š Ų Ū Ž ą č ę ė į š ų ū ž at their codes in the letter table:
// iconv, every code page of the entry and both lookups of the entry agree.
TEST(Letters, AgreeWithTheLetterTable) {
  const std::u32string letters = U"ĄČĘĖĮŠŲŪŽąčęėįšųūž";
  ASSERT_EQ(letters.size(), static_cast<size_t>(quillmark::kLetterCount));
  for (const auto& e : kEntries) {
    for (int k = 0; k < quillmark::kLetterCount; ++k) {
      const unsigned char code = quillmark::LetterCode(e.charset, k);
      const char32_t letter = letters[static_cast<size_t>(k)];
      for (CodePage page : e.pages) {
        EXPECT_EQ(IconvDecode(IconvName(page), code), static_cast<long>(letter)) << IconvName(page) << " letter " << k;
        EXPECT_EQ(quillmark::CharOf(page, code), letter) << IconvName(page) << " letter " << k;
        EXPECT_EQ(quillmark::ByteOf(page, letter), code) << IconvName(page) << " letter " << k;
      }
      EXPECT_EQ(quillmark::UnambiguousChar(e.charset, code), letter) << "charset " << e.charset << " letter " << k;
      EXPECT_EQ(quillmark::ByteForChar(e.charset, letter), code) << "charset " << e.charset << " letter " << k;
    }
  }
}

}  // namespace
