// The eighteen Lithuanian letters with diacritics and their codes in every
// encoding the program knows, plus lookups derived from that one table.
#pragma once

#include <array>
#include <cstddef>

namespace quillmark {

// Charset index: how the whole program names an encoding (lists, settings, engine).
enum Charset : int {
  kAutodetect = -1,   // input list only
  kAscii = 0,
  kLst1284 = 1,       // 772 / 774 / 775
  kIbm770 = 2,
  kKbl = 3,           // 771 / 773
  kWindows1257 = 4,   // also ISO-8859-13
  kIso8859_4 = 5,
  kUtf8Bom = 6,
  kUtf8 = 7,
  kIso8859_10 = 8,    // added last, so the indices stored before keep their meaning
};

constexpr int kLetterCount = 18;
constexpr int kTableRows = 9;
constexpr int kCharsetCount = 9;

// Letter positions 0..8 are the capitals Ą Č Ę Ė Į Š Ų Ū Ž, 9..17 the small
// letters in the same order. Row r holds the code of every letter in charset r
// (rows 0..5 and 8); rows 6 and 7 are the two bytes of the letter's UTF-8 form.
// 162 bytes, laid out row after row: letter k of row r is [r * 18 + k].
inline constexpr std::array<unsigned char, kTableRows * kLetterCount> LithuanianCharSetTable = {
    // 0: ASCII base letters
    0x41, 0x43, 0x45, 0x45, 0x49, 0x53, 0x55, 0x55, 0x5A,
    0x61, 0x63, 0x65, 0x65, 0x69, 0x73, 0x75, 0x75, 0x7A,
    // 1: 772 / 774 / 775
    0xB5, 0xB6, 0xB7, 0xB8, 0xBD, 0xBE, 0xC6, 0xC7, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8,
    // 2: 770
    0x8F, 0x80, 0x8B, 0x90, 0xAD, 0x9F, 0xA7, 0xA6, 0x92,
    0x85, 0x87, 0x8A, 0x82, 0x8D, 0x9E, 0x97, 0x96, 0x91,
    // 3: 771 / 773 (KBL)
    0xDC, 0xDE, 0xF0, 0xF2, 0xF4, 0xF6, 0xF8, 0xFA, 0xFC,
    0xDD, 0xDF, 0xF1, 0xF3, 0xF5, 0xF7, 0xF9, 0xFB, 0xFD,
    // 4: Windows-1257 / ISO-8859-13
    0xC0, 0xC8, 0xC6, 0xCB, 0xC1, 0xD0, 0xD8, 0xDB, 0xDE,
    0xE0, 0xE8, 0xE6, 0xEB, 0xE1, 0xF0, 0xF8, 0xFB, 0xFE,
    // 5: ISO-8859-4
    0xA1, 0xC8, 0xCA, 0xCC, 0xC7, 0xA9, 0xD9, 0xDE, 0xAE,
    0xB1, 0xE8, 0xEA, 0xEC, 0xE7, 0xB9, 0xF9, 0xFE, 0xBE,
    // 6: first byte of the UTF-8 form
    0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xC5, 0xC5, 0xC5, 0xC5,
    0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0xC5, 0xC5, 0xC5, 0xC5,
    // 7: second byte of the UTF-8 form
    0x84, 0x8C, 0x98, 0x96, 0xAE, 0xA0, 0xB2, 0xAA, 0xBD,
    0x85, 0x8D, 0x99, 0x97, 0xAF, 0xA1, 0xB3, 0xAB, 0xBE,
    // 8: ISO-8859-10; Š Ū Ž š ū ž differ from ISO-8859-4, the other twelve agree
    0xA1, 0xC8, 0xCA, 0xCC, 0xC7, 0xAA, 0xD9, 0xAE, 0xAC,
    0xB1, 0xE8, 0xEA, 0xEC, 0xE7, 0xBA, 0xF9, 0xBE, 0xBC,
};

constexpr unsigned char LetterCode(int row, int letter) {
  return LithuanianCharSetTable[static_cast<std::size_t>(row * kLetterCount + letter)];
}

constexpr bool IsSingleByteCharset(int charset) {
  return (charset >= kAscii && charset <= kIso8859_4) || charset == kIso8859_10;
}
constexpr bool IsUtf8Charset(int charset) { return charset == kUtf8Bom || charset == kUtf8; }
constexpr bool IsInputCharset(int charset) { return charset >= kAutodetect && charset < kCharsetCount; }
constexpr bool IsOutputCharset(int charset) { return charset >= kAscii && charset < kCharsetCount; }

// The single-byte charsets with letter codes of their own (not ASCII), in
// index order: the rows detection scores.
inline constexpr std::array<int, 6> kLetterRows = {kLst1284, kIbm770, kKbl, kWindows1257, kIso8859_4, kIso8859_10};

// Entry texts of the input list; position = charset index + 1. The output list
// holds the same texts without the first one.
inline constexpr std::array<const char*, kCharsetCount + 1> kCharsetListEntries = {
    "Autodetect Lithuanian charset",
    "ASCII",
    "772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters) ; "
    "774 / Lithuanian Standard LST 1283:1993 (Lithuanian and English characters) ; 775 (Microsoft)",
    "770 / IBM Baltic / Lithuanian Standard RST 1095-89",
    "771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 Lithuanian (mix of 771 and 775)",
    "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13",
    "Latin-4 / ISO-8859-4",
    "UTF-8 BOM (byte order mark)",
    "UTF-8",
    "Latin-6 / ISO-8859-10",
};

// Entry text of a charset index -1..8.
constexpr const char* CharsetEntryText(int charset) {
  return kCharsetListEntries[static_cast<std::size_t>(charset + 1)];
}

namespace detail {

// Rows 6 and 7 (UTF-8) stay empty.
using ByteToLetterRows = std::array<std::array<signed char, 256>, kTableRows>;

constexpr ByteToLetterRows MakeByteToLetter() {
  ByteToLetterRows rows{};
  for (auto& row : rows)
    for (auto& entry : row) entry = -1;
  // Row 0 stays empty: only bytes of 0x80 and above are ever looked up, and
  // no ASCII base letter is one. Scanning from the last letter down leaves the
  // first matching position, as a forward scan would.
  for (int r : kLetterRows)
    for (int k = kLetterCount - 1; k >= 0; --k)
      rows[static_cast<std::size_t>(r)][LetterCode(r, k)] = static_cast<signed char>(k);
  return rows;
}

// Letter position of a UTF-8 pair, indexed by [first byte - 0xC4][second byte - 0x80].
using PairToLetter = std::array<std::array<signed char, 64>, 2>;

constexpr PairToLetter MakePairToLetter() {
  PairToLetter pairs{};
  for (auto& half : pairs)
    for (auto& entry : half) entry = -1;
  for (int k = kLetterCount - 1; k >= 0; --k)
    pairs[static_cast<std::size_t>(LetterCode(6, k) - 0xC4)][static_cast<std::size_t>(LetterCode(7, k) - 0x80)] =
        static_cast<signed char>(k);
  return pairs;
}

}  // namespace detail

// byte -> letter position in the table row of a single-byte charset, or -1.
inline constexpr detail::ByteToLetterRows kByteToLetter = detail::MakeByteToLetter();
inline constexpr detail::PairToLetter kPairToLetter = detail::MakePairToLetter();

constexpr int LetterOfByte(int row, unsigned char byte) {
  return kByteToLetter[static_cast<std::size_t>(row)][byte];
}

// Letter position of the UTF-8 pair (b1, b2), or -1.
constexpr int LetterOfPair(unsigned char b1, unsigned char b2) {
  if ((b1 != 0xC4 && b1 != 0xC5) || b2 < 0x80 || b2 > 0xBF) return -1;
  return kPairToLetter[static_cast<std::size_t>(b1 - 0xC4)][static_cast<std::size_t>(b2 - 0x80)];
}

}  // namespace quillmark
