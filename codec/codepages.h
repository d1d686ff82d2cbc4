// Byte <-> Unicode lookups for the ten legacy code pages behind the charset
// list, and for the list entries that stand for several code pages at once.
//
// Contract:
// - Bytes 0x00..0x7F are ASCII in all ten code pages: every lookup maps such
//   a byte to the same code point and back, whatever the page or entry.
// - CharOf(page, byte): the code point glibc iconv decodes the byte to in that
//   code page; 0 for none (an unassigned byte, or a C1 control character).
//   page must be one of the ten enumerators.
// - ByteOf(page, c): the byte CharOf reads back as c (the lowest, were there
//   two); -1 when there is none.
// - An entry is a charset index that names code pages: 1 (772, 774, 775),
//   2 (770), 3 (771, 773), 4 (Windows-1257, ISO-8859-13), 5 (ISO-8859-4) and
//   8 (ISO-8859-10). A text in an entry may be in any of its code pages, so a
//   byte 0x80..0xFF only has a character when every code page of the entry
//   that has one there has the same one; code pages with none there don't
//   count. UnambiguousChar(entry, byte) is that character, 0 when the pages
//   disagree or none has one.
// - ByteForChar(entry, c): a byte whose UnambiguousChar is c, -1 when there
//   is none. Where such bytes differ between the code pages, the byte of the
//   first-named one (e.g. Windows-1257's 0x84 for U+201E, not ISO-8859-13's
//   0xA5).
// - Any other charset index: bytes 0x80..0xFF have no character and code
//   points from U+0080 up have no byte.
// - EntryOf, CharacterSet and Encoding, below, put these together for a
//   conversion.
// Cost: byte -> code point is one table read; code point -> byte a binary
// search of at most 8 steps. Everything is constexpr, computed at compile time
// from codepage_data.h, the one place the code pages are written down
// (generated from iconv).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "codepage_data.h"

namespace quillmark {

// Order of the command line's list of exact code pages.
enum class CodePage : int {
  kCp772,
  kCp774,
  kCp775,
  kCp770,
  kCp771,
  kCp773,
  kWindows1257,
  kIso8859_13,
  kIso8859_4,
  kIso8859_10,
};
inline constexpr int kCodePageCount = 10;

constexpr char32_t CharOf(CodePage page, unsigned char byte);
constexpr int ByteOf(CodePage page, char32_t c);
constexpr char32_t UnambiguousChar(int charset, unsigned char byte);
constexpr int ByteForChar(int charset, char32_t c);

namespace detail {

using HighHalf = std::array<char32_t, 128>;  // bytes 0x80..0xFF, 0 = none

// Code point -> byte as words (code point << 8 | byte), sorted, one per code
// point: a lookup is a binary search of at most 8 steps over 512 bytes.
struct Reverse {
  std::array<std::uint32_t, 128> words{};
  int size = 0;
};

constexpr int Find(const Reverse& r, char32_t c) {
  int lo = 0, hi = r.size;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if ((r.words[static_cast<std::size_t>(mid)] >> 8) < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == r.size || (r.words[static_cast<std::size_t>(lo)] >> 8) != c) return -1;
  return static_cast<int>(r.words[static_cast<std::size_t>(lo)] & 0xFF);
}

// Candidate bytes for the reverse lookup as keys (code point << 16 | rank << 8
// | byte): of the candidates for one code point the lowest key wins, so a
// lower rank (an earlier-named code page), then a lower byte.
struct Candidates {
  std::uint64_t keys[3 * 128] = {};
  int size = 0;
  constexpr void Add(char32_t c, int rank, std::size_t index) {
    keys[size++] = std::uint64_t{c} << 16 | static_cast<std::uint64_t>(rank) << 8 | (0x80 + index);
  }
};

// Plain arrays and a Shell sort because every file that includes this header
// evaluates it: sorted inserts through std::array took close to a second a file.
constexpr Reverse MakeReverse(Candidates cand) {
  constexpr int kGaps[] = {57, 23, 10, 4, 1};
  for (int gap : kGaps)
    for (int i = gap; i < cand.size; ++i) {
      const std::uint64_t key = cand.keys[i];
      int j = i;
      for (; j >= gap && cand.keys[j - gap] > key; j -= gap) cand.keys[j] = cand.keys[j - gap];
      cand.keys[j] = key;
    }
  Reverse r;
  std::uint64_t last = ~std::uint64_t{0};
  for (int i = 0; i < cand.size; ++i) {
    const std::uint64_t c = cand.keys[i] >> 16;
    if (c == last) continue;
    last = c;
    r.words[static_cast<std::size_t>(r.size++)] = static_cast<std::uint32_t>(c << 8 | (cand.keys[i] & 0xFF));
  }
  return r;
}

struct Table {
  HighHalf chars{};
  Reverse reverse;
};

constexpr Table MakeExact(const HighHalf& chars) {
  Candidates cand;
  for (std::size_t i = 0; i < 128; ++i)
    if (chars[i] != 0) cand.Add(chars[i], 0, i);
  return {chars, MakeReverse(cand)};
}

// Indexed by CodePage.
inline constexpr std::array<Table, kCodePageCount> kExact = {
    MakeExact(codepage_data::kCp772),       MakeExact(codepage_data::kCp774),
    MakeExact(codepage_data::kCp775),       MakeExact(codepage_data::kCp770),
    MakeExact(codepage_data::kCp771),       MakeExact(codepage_data::kCp773),
    MakeExact(codepage_data::kWindows1257), MakeExact(codepage_data::kIso8859_13),
    MakeExact(codepage_data::kIso8859_4),   MakeExact(codepage_data::kIso8859_10),
};

struct Entry {
  int charset;
  int count;
  CodePage pages[3];  // first-named first
};

inline constexpr Entry kEntryPages[] = {
    {1, 3, {CodePage::kCp772, CodePage::kCp774, CodePage::kCp775}},
    {2, 1, {CodePage::kCp770}},
    {3, 2, {CodePage::kCp771, CodePage::kCp773}},
    {4, 2, {CodePage::kWindows1257, CodePage::kIso8859_13}},
    {5, 1, {CodePage::kIso8859_4}},
    {8, 1, {CodePage::kIso8859_10}},
};
inline constexpr std::size_t kEntryCount = sizeof kEntryPages / sizeof kEntryPages[0];

constexpr Table MakeEntry(const Entry& e) {
  const HighHalf* pages[3] = {};
  for (int p = 0; p < e.count; ++p) pages[p] = &kExact[static_cast<std::size_t>(e.pages[p])].chars;
  Table t{};
  for (std::size_t i = 0; i < 128; ++i) {
    char32_t agreed = 0;
    bool conflict = false;
    for (int p = 0; p < e.count; ++p) {
      const char32_t c = (*pages[p])[i];
      if (c == 0) continue;
      if (agreed != 0 && agreed != c) conflict = true;
      agreed = c;
    }
    t.chars[i] = conflict ? 0 : agreed;
  }
  Candidates cand;
  for (int p = 0; p < e.count; ++p)
    for (std::size_t i = 0; i < 128; ++i)
      if (t.chars[i] != 0 && (*pages[p])[i] == t.chars[i]) cand.Add(t.chars[i], p, i);
  t.reverse = MakeReverse(cand);
  return t;
}

constexpr std::array<Table, kEntryCount> MakeEntries() {
  std::array<Table, kEntryCount> tables{};
  for (std::size_t n = 0; n < kEntryCount; ++n) tables[n] = MakeEntry(kEntryPages[n]);
  return tables;
}

// Charset index -> position in kEntryPages, -1 for charsets that name no code page.
constexpr std::array<signed char, 9> MakeEntrySlots() {
  // Not "slots": Qt defines that word away in every file that includes it.
  std::array<signed char, 9> positions{};
  for (auto& s : positions) s = -1;
  for (std::size_t n = 0; n < kEntryCount; ++n)
    positions[static_cast<std::size_t>(kEntryPages[n].charset)] = static_cast<signed char>(n);
  return positions;
}

inline constexpr std::array<Table, kEntryCount> kEntries = MakeEntries();
inline constexpr std::array<signed char, 9> kEntrySlots = MakeEntrySlots();

constexpr const Table* EntryTable(int charset) {
  if (charset < 0 || charset >= static_cast<int>(kEntrySlots.size())) return nullptr;
  const int slot = kEntrySlots[static_cast<std::size_t>(charset)];
  return slot < 0 ? nullptr : &kEntries[static_cast<std::size_t>(slot)];
}

}  // namespace detail

constexpr char32_t CharOf(CodePage page, unsigned char byte) {
  if (byte < 0x80) return byte;
  return detail::kExact[static_cast<std::size_t>(page)].chars[byte - 0x80u];
}

constexpr int ByteOf(CodePage page, char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  return detail::Find(detail::kExact[static_cast<std::size_t>(page)].reverse, c);
}

constexpr char32_t UnambiguousChar(int charset, unsigned char byte) {
  if (byte < 0x80) return byte;
  const detail::Table* t = detail::EntryTable(charset);
  return t == nullptr ? 0 : t->chars[byte - 0x80u];
}

constexpr int ByteForChar(int charset, char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  const detail::Table* t = detail::EntryTable(charset);
  return t == nullptr ? -1 : detail::Find(t->reverse, c);
}

// The charset index of the list entry that names `page`; the page's letters
// are the entry's.
constexpr int EntryOf(CodePage page) {
  for (const detail::Entry& e : detail::kEntryPages)
    for (int p = 0; p < e.count; ++p)
      if (e.pages[p] == page) return e.charset;
  return -1;
}

// The characters a single-byte text holds beyond ASCII: a list entry's
// unambiguous ones (UnambiguousChar, ByteForChar) or every one of a code page
// (CharOf, ByteOf). For a charset without code pages (ASCII, UTF-8): none.
class CharacterSet {
 public:
  constexpr CharacterSet() = default;
  static constexpr CharacterSet OfEntry(int charset) { return CharacterSet(detail::EntryTable(charset)); }
  static constexpr CharacterSet OfPage(CodePage page) {
    return CharacterSet(&detail::kExact[static_cast<std::size_t>(page)]);
  }

  // The character of a byte, 0 for none.
  constexpr char32_t Char(unsigned char byte) const {
    if (byte < 0x80) return byte;
    return table_ == nullptr ? 0 : table_->chars[byte - 0x80u];
  }
  // The byte that reads back as c, -1 for none.
  constexpr int Byte(char32_t c) const {
    if (c < 0x80) return static_cast<int>(c);
    return table_ == nullptr ? -1 : detail::Find(table_->reverse, c);
  }

 private:
  constexpr explicit CharacterSet(const detail::Table* table) : table_(table) {}
  const detail::Table* table_ = nullptr;
};

// One side of a conversion: a charset index, and for a single-byte charset
// optionally the one code page of its entry that the text is in exactly.
// Converting between two equal sides copies; see IsCopy.
struct Encoding {
  // Implicit on purpose: a charset index, or a code page, is an encoding.
  constexpr Encoding(int charset_index) : charset(charset_index) {}
  constexpr Encoding(CodePage page) : charset(EntryOf(page)), code_page(page) {}

  int charset;
  std::optional<CodePage> code_page;

  [[nodiscard]] constexpr CharacterSet characters() const {
    return code_page ? CharacterSet::OfPage(*code_page) : CharacterSet::OfEntry(charset);
  }
  friend constexpr bool operator==(const Encoding&, const Encoding&) = default;
};

// True when text in `from` is already text in `to`: the same charset, and
// either the same code page or `to` standing for its whole entry (a text in
// one code page of an entry is a text of that entry).
constexpr bool IsCopy(const Encoding& from, const Encoding& to) {
  return from.charset == to.charset && (!to.code_page || from.code_page == to.code_page);
}

}  // namespace quillmark
