// A deliberately plain conversion written straight from the rules, byte by
// byte with linear scans of the letter table and of the code pages as
// generated from iconv (not the engine's derived lookups), to check the
// engine's fast paths against.
#pragma once

#include <cstdint>
#include <vector>

#include "charset_table.h"
#include "codepage_data.h"
#include "codepages.h"

namespace reference {

using Bytes = std::vector<unsigned char>;
using HighHalf = std::array<char32_t, 128>;

inline int ScanRow(int row, unsigned char b) {
  if (b < 0x80) return -1;
  for (int k = 0; k < quillmark::kLetterCount; ++k)
    if (quillmark::LetterCode(row, k) == b) return k;
  return -1;
}

inline int ScanPair(unsigned char b1, unsigned char b2) {
  for (int k = 0; k < quillmark::kLetterCount; ++k)
    if (quillmark::LetterCode(6, k) == b1 && quillmark::LetterCode(7, k) == b2) return k;
  return -1;
}

inline bool HasBom(const Bytes& in) { return in.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF; }

inline const HighHalf& PageTable(quillmark::CodePage page) {
  namespace data = quillmark::codepage_data;
  switch (page) {
    case quillmark::CodePage::kCp772: return data::kCp772;
    case quillmark::CodePage::kCp774: return data::kCp774;
    case quillmark::CodePage::kCp775: return data::kCp775;
    case quillmark::CodePage::kCp770: return data::kCp770;
    case quillmark::CodePage::kCp771: return data::kCp771;
    case quillmark::CodePage::kCp773: return data::kCp773;
    case quillmark::CodePage::kWindows1257: return data::kWindows1257;
    case quillmark::CodePage::kIso8859_13: return data::kIso8859_13;
    case quillmark::CodePage::kIso8859_4: return data::kIso8859_4;
    case quillmark::CodePage::kIso8859_10: return data::kIso8859_10;
  }
  return data::kCp772;
}

// The code pages a side reads and writes, first-named first: its exact one,
// or those its list entry names (none for ASCII and UTF-8).
inline std::vector<const HighHalf*> Pages(const quillmark::Encoding& side) {
  using quillmark::CodePage;
  if (side.code_page) return {&PageTable(*side.code_page)};
  std::vector<CodePage> pages;
  switch (side.charset) {
    case 1: pages = {CodePage::kCp772, CodePage::kCp774, CodePage::kCp775}; break;
    case 2: pages = {CodePage::kCp770}; break;
    case 3: pages = {CodePage::kCp771, CodePage::kCp773}; break;
    case 4: pages = {CodePage::kWindows1257, CodePage::kIso8859_13}; break;
    case 5: pages = {CodePage::kIso8859_4}; break;
    case 8: pages = {CodePage::kIso8859_10}; break;
    default: break;
  }
  std::vector<const HighHalf*> tables;
  for (CodePage page : pages) tables.push_back(&PageTable(page));
  return tables;
}

// The character of a byte: the one every page that has one there gives it; 0
// when they differ or none has one.
inline char32_t CharOf(const quillmark::Encoding& side, unsigned char b) {
  if (b < 0x80) return b;
  char32_t agreed = 0;
  for (const HighHalf* page : Pages(side)) {
    const char32_t c = (*page)[b - 0x80u];
    if (c == 0) continue;
    if (agreed != 0 && agreed != c) return 0;
    agreed = c;
  }
  return agreed;
}

// The byte for a character: the first byte, page by page in order, that
// reads back as it; -1 when there is none.
inline int ByteFor(const quillmark::Encoding& side, char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (const HighHalf* page : Pages(side))
    for (int b = 0x80; b < 0x100; ++b)
      if ((*page)[static_cast<std::size_t>(b - 0x80)] == c && CharOf(side, static_cast<unsigned char>(b)) == c)
        return b;
  return -1;
}

inline bool IsDash(char32_t c) {
  for (char32_t dash : {0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0xFE58, 0xFE63, 0xFF0D})
    if (c == dash) return true;
  return false;
}

// A character other than a letter, written into a single-byte side.
inline int OutputByte(const quillmark::Encoding& to, char32_t c) {
  const int byte = ByteFor(to, c);
  if (IsDash(c) && (byte < 0 || !to.code_page)) return '-';
  return byte;
}

inline void AppendUtf8(char32_t c, Bytes& out) {
  if (c < 0x80) {
    out.push_back(static_cast<unsigned char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<unsigned char>(0xC0 | c >> 6));
    out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<unsigned char>(0xE0 | c >> 12));
    out.push_back(static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
  }
}

// The well-formed byte sequences of UTF-8 (Unicode table 3-7): lead bytes,
// then the range of each byte after.
struct Form {
  unsigned char lead_low, lead_high;
  int length;
  unsigned char low[3], high[3];
};
inline constexpr Form kForms[] = {
    {0xC2, 0xDF, 2, {0x80}, {0xBF}},
    {0xE0, 0xE0, 3, {0xA0, 0x80}, {0xBF, 0xBF}},
    {0xE1, 0xEC, 3, {0x80, 0x80}, {0xBF, 0xBF}},
    {0xED, 0xED, 3, {0x80, 0x80}, {0x9F, 0xBF}},
    {0xEE, 0xEF, 3, {0x80, 0x80}, {0xBF, 0xBF}},
    {0xF0, 0xF0, 4, {0x90, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}},
    {0xF1, 0xF3, 4, {0x80, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}},
    {0xF4, 0xF4, 4, {0x80, 0x80, 0x80}, {0x8F, 0xBF, 0xBF}},
};

struct Result {
  Bytes out;
  std::int64_t count = 0;          // letters
  std::int64_t not_converted = 0;  // dropped
  std::int64_t ill_formed = 0;     // of those, ill-formed parts of UTF-8 input
};

inline Result Convert(const Bytes& in, const quillmark::Encoding& from, const quillmark::Encoding& to) {
  Result r;
  const std::size_t n = in.size();
  const bool from_utf8 = quillmark::IsUtf8Charset(from.charset), to_utf8 = quillmark::IsUtf8Charset(to.charset);
  if (from.charset == to.charset && (!to.code_page || from.code_page == to.code_page)) {
    r.out = in;
  } else if (from_utf8 && !to_utf8) {
    std::size_t i = HasBom(in) ? 3 : 0;
    while (i < n) {
      const unsigned char lead = in[i];
      if (lead < 0x80) {
        if (lead == 0) ++r.not_converted; else r.out.push_back(lead);
        ++i;
        continue;
      }
      const Form* form = nullptr;
      for (const Form& f : kForms)
        if (lead >= f.lead_low && lead <= f.lead_high) form = &f;
      // The bytes that fit the form: all of them, or an ill-formed part that counts once.
      int fit = 1;
      while (form && fit < form->length && i + static_cast<std::size_t>(fit) < n &&
             in[i + fit] >= form->low[fit - 1] && in[i + fit] <= form->high[fit - 1])
        ++fit;
      if (!form || fit < form->length) {
        ++r.not_converted;
        ++r.ill_formed;
        i += static_cast<std::size_t>(fit);
        continue;
      }
      const int k = form->length == 2 ? ScanPair(lead, in[i + 1]) : -1;
      char32_t c = lead & (form->length == 2 ? 0x1F : form->length == 3 ? 0x0F : 0x07);
      for (int j = 1; j < form->length; ++j) c = c << 6 | (in[i + static_cast<std::size_t>(j)] & 0x3F);
      i += static_cast<std::size_t>(form->length);
      if (k >= 0) {
        r.out.push_back(quillmark::LetterCode(to.charset, k));
        ++r.count;
        continue;
      }
      const int byte = OutputByte(to, c);
      if (byte < 0) ++r.not_converted; else r.out.push_back(static_cast<unsigned char>(byte));
    }
  } else if (!from_utf8 && !to_utf8) {
    const bool by_character = to.charset == quillmark::kAscii || from.code_page || to.code_page;
    for (unsigned char b : in) {
      const int k = ScanRow(from.charset, b);
      if (k >= 0) {
        ++r.count;
        r.out.push_back(quillmark::LetterCode(to.charset, k));
      } else if (b < 0x80 || (!by_character && CharOf(from, b) == 0)) {
        r.out.push_back(b);  // a byte no known character of the entry passes
      } else {
        const char32_t c = CharOf(from, b);
        const int byte = c == 0 ? -1 : OutputByte(to, c);
        if (byte < 0) ++r.not_converted; else r.out.push_back(static_cast<unsigned char>(byte));
      }
    }
  } else if (from_utf8 && to_utf8) {
    std::size_t start = 0;
    if (from.charset == quillmark::kUtf8Bom && HasBom(in)) start = 3;
    if (to.charset == quillmark::kUtf8Bom && !HasBom(in)) r.out = {0xEF, 0xBB, 0xBF};
    for (std::size_t i = start; i < n; ++i) {
      if (in[i] != 0) r.out.push_back(in[i]);
      else ++r.not_converted;
    }
  } else {
    if (to.charset == quillmark::kUtf8Bom) r.out = {0xEF, 0xBB, 0xBF};
    for (unsigned char b : in) {
      const int k = ScanRow(from.charset, b);
      const char32_t c = CharOf(from, b);
      if (k >= 0) {
        r.out.push_back(quillmark::LetterCode(6, k));
        r.out.push_back(quillmark::LetterCode(7, k));
        ++r.count;
      } else if (b == 0 || c == 0) {
        ++r.not_converted;
      } else {
        AppendUtf8(c, r.out);
      }
    }
  }
  return r;
}

}  // namespace reference
