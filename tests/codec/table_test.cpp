/*
 * Checks the letter table against glibc's iconv, against the letters' own UTF-8 bytes, and against
 * a plain scan for the reverse lookups. The index k in kLetters is the position LetterCode takes
 * and LetterOfByte and LetterOfPair return, so its order must match the table's.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "charset_table.h"
#include "reference.h"

using quillmark::LetterCode;

namespace {

// The eighteen letters in letter-position order, as UTF-8.
const char* const kLetters[quillmark::kLetterCount] = {"Ą", "Č", "Ę", "Ė", "Į", "Š", "Ų", "Ū", "Ž",
                                                       "ą", "č", "ę", "ė", "į", "š", "ų", "ū", "ž"};

// Encodes one UTF-8 letter with glibc's iconv; -1 when it has no single byte.
int IconvByte(const char* charset, const char* utf8) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  // -2 is kept apart from -1 so that a charset iconv lacks isn't mistaken for a letter without a
  // code.
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  std::string in(utf8);
  char out[8] = {};
  char* inp = in.data();
  char* outp = out;
  size_t inleft = in.size(), outleft = sizeof out;
  const size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || outp - out != 1) return -1;
  // Through unsigned char, 0xC8 comes back as 200; a signed char would give -56 and match no table
  // code.
  return static_cast<unsigned char>(out[0]);
}

}  // namespace

TEST(LetterTable, AgreesWithIconvForEverySingleByteCharset) {
  // A row listed with several charsets must hold letter codes that are the same in each of them.
  const struct {
    int row;
    const char* charset;
  } kCharsets[] = {{1, "CP772"}, {1, "CP774"}, {1, "CP775"},   {2, "CP770"},      {3, "CP771"},
                   {3, "CP773"}, {4, "CP1257"}, {4, "ISO-8859-13"}, {5, "ISO-8859-4"},
                   {8, "ISO-8859-10"}};
  for (const auto& c : kCharsets) {
    for (int k = 0; k < quillmark::kLetterCount; ++k) {
      const int expected = IconvByte(c.charset, kLetters[k]);
      ASSERT_NE(expected, -2) << "iconv lacks " << c.charset;
      EXPECT_EQ(LetterCode(c.row, k), expected) << c.charset << " letter " << kLetters[k];
    }
  }
}

TEST(LetterTable, Utf8RowsAreTheLettersUtf8Form) {
  for (int k = 0; k < quillmark::kLetterCount; ++k) {
    const std::string utf8 = kLetters[k];
    ASSERT_EQ(utf8.size(), 2u);
    // Row 6 holds the first byte and row 7 the second: Ą is 0xC4 0x84.
    EXPECT_EQ(LetterCode(6, k), static_cast<unsigned char>(utf8[0]));
    EXPECT_EQ(LetterCode(7, k), static_cast<unsigned char>(utf8[1]));
  }
}

TEST(LetterTable, AsciiRowDropsTheDiacritics) {
  // The length is explicit because the row's 18 letters need no terminating NUL.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&quillmark::LithuanianCharSetTable[0]), 18),
            "ACEEISUUZaceeisuuz");
}

TEST(LetterTable, ReverseLookupsMatchAScanOfTheTable) {
  // Rows 6 and 7 each hold half of a two-byte letter, so the pair loop below covers them.
  for (int row : {0, 1, 2, 3, 4, 5, 8})
    for (int b = 0; b < 256; ++b)
      EXPECT_EQ(quillmark::LetterOfByte(row, static_cast<unsigned char>(b)),
                reference::ScanRow(row, static_cast<unsigned char>(b)))
          << "row " << row << " byte " << b;
  for (int b1 = 0; b1 < 256; ++b1)
    for (int b2 = 0; b2 < 256; ++b2)
      ASSERT_EQ(quillmark::LetterOfPair(static_cast<unsigned char>(b1), static_cast<unsigned char>(b2)),
                reference::ScanPair(static_cast<unsigned char>(b1), static_cast<unsigned char>(b2)))
          << b1 << " " << b2;
}

TEST(LetterTable, SharedCodesResolvePerRow) {
  EXPECT_EQ(quillmark::LetterOfByte(4, 0xC8), 1);   // Č in Windows-1257
  EXPECT_EQ(quillmark::LetterOfByte(5, 0xC8), 1);   // Č in ISO-8859-4
  EXPECT_EQ(quillmark::LetterOfByte(4, 0xDE), 8);   // Ž
  EXPECT_EQ(quillmark::LetterOfByte(5, 0xDE), 7);   // Ū
  EXPECT_EQ(quillmark::LetterOfByte(8, 0xDE), -1);  // Ū is 0xAE in ISO-8859-10
  EXPECT_EQ(quillmark::LetterOfByte(8, 0xAE), 7);
  EXPECT_EQ(quillmark::LetterOfByte(5, 0xAE), 8);   // Ž in ISO-8859-4
  // 0xC4 also leads ą (0xC4 0x85), so the first byte alone must not decide.
  EXPECT_EQ(quillmark::LetterOfPair(0xC4, 0x81), -1);  // ā is no Lithuanian letter
}
