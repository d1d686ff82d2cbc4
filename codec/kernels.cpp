#include "kernels.h"

#include <cstring>

#include "charset_table.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word scans below assume little-endian loads");

namespace quillmark::kernels {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;

inline std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Bits set at bytes that are 0x80 or above or zero. Only the lowest set bit is
// exact (a zero byte may flag bytes above it), which is all the callers use.
inline std::uint64_t HighOrZero(std::uint64_t w) { return (w & kHighBits) | ((w - kLowBits) & ~w & kHighBits); }

// The loops below pass plain bytes a word at a time: the word at in[i] (which
// must lie wholly inside the input) is stored whole, and the output advances
// only past its plain bytes. True when the whole word was passed, and with
// kNulDropped also when it was eight NULs, which write nothing and are
// counted in `dropped`; otherwise i and o stop at the first byte that needs a
// closer look. Plain means below 0x80, and not NUL where NUL is dropped.
template <bool kNulDropped>
inline bool PassPlainWord(const unsigned char* in, std::size_t& i, unsigned char*& o, std::int64_t& dropped) {
  const std::uint64_t w = Load64(in + i);
  std::memcpy(o, &w, 8);
  const std::uint64_t special = kNulDropped ? HighOrZero(w) : (w & kHighBits);
  if (special == 0) {
    i += 8;
    o += 8;
    return true;
  }
  if (kNulDropped && w == 0) {
    i += 8;
    dropped += 8;
    return true;
  }
  const std::size_t plain = static_cast<std::size_t>(__builtin_ctzll(special)) / 8;
  i += plain;
  o += plain;
  return false;
}

std::size_t SingleToSingle(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                           Tally& tally) {
  unsigned char* o = out;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && PassPlainWord<false>(in, i, o, tally.dropped)) continue;
    const unsigned char b = in[i++];
    *o = t.map[b];
    o += 1 - t.dropped[b];
    tally.letters += t.letter[b];
    tally.dropped += t.dropped[b];
  }
  return static_cast<std::size_t>(o - out);
}

// Two bytes per lookup, without a branch on what they are: faster than the
// word loop below on long texts, which repay making the table. The counts
// need no field apart: each entry's top byte, D + 4 L + 16 length (dropped,
// letters, bytes written), is summed whole and from its bit 2 on, and the
// lengths add up to what was written.
inline void AddPair(const unsigned char* in, const std::uint64_t* pairs, unsigned char*& o, std::uint64_t& from_56,
                    std::uint64_t& from_58) {
  std::uint16_t two;
  std::memcpy(&two, in, 2);
  const std::uint64_t e = pairs[two];
  std::memcpy(o, &e, 8);  // bytes past the written ones are overwritten next
  o += e >> 60;
  from_56 += e >> 56;
  from_58 += e >> 58;
}

std::size_t SingleToUtf8ByPairs(const unsigned char* in, std::size_t n, const std::uint64_t* pairs,
                                unsigned char* out, Tally& tally) {
  unsigned char* o = out;
  std::uint64_t from_56 = 0, from_58 = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    AddPair(in + i, pairs, o, from_56, from_58);
    AddPair(in + i + 2, pairs, o, from_56, from_58);
    AddPair(in + i + 4, pairs, o, from_56, from_58);
    AddPair(in + i + 6, pairs, o, from_56, from_58);
  }
  for (; i + 2 <= n; i += 2) AddPair(in + i, pairs, o, from_56, from_58);
  const auto written = static_cast<std::uint64_t>(o - out);
  const std::uint64_t letters = from_58 - 4 * written;
  tally.letters += static_cast<std::int64_t>(letters);
  tally.dropped += static_cast<std::int64_t>(from_56 - 16 * written - 4 * letters);
  return static_cast<std::size_t>(written);
}

std::size_t SingleToUtf8(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                         Tally& tally) {
  unsigned char* o = out;
  std::size_t i = 0;
  if (t.utf8_pairs != nullptr) {
    i = n & ~std::size_t{1};
    o += SingleToUtf8ByPairs(in, i, t.utf8_pairs, out, tally);
  }
  while (i < n) {
    if (i + 8 <= n && PassPlainWord<true>(in, i, o, tally.dropped)) continue;
    const unsigned char b = in[i++];
    const std::uint32_t bytes = t.utf8[b];
    const unsigned char info = t.utf8_info[b];
    std::memcpy(o, &bytes, 4);
    o += info & 3;
    tally.letters += (info & kInfoLetter) != 0;
    tally.dropped += (info & kInfoDropped) != 0;
  }
  return static_cast<std::size_t>(o - out);
}

inline bool InRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

std::size_t Utf8ToSingle(const unsigned char* in, std::size_t starts, std::size_t n, bool last, const ByteTables& t,
                         unsigned char* out, Tally& tally, std::size_t* next) {
  unsigned char* o = out;
  std::size_t i = 0;
  while (i < starts) {
    if (i + 8 <= starts && PassPlainWord<true>(in, i, o, tally.dropped)) continue;
    const unsigned char lead = in[i];
    // A letter, by far the commonest sequence, before the general decoding.
    if ((lead & 0xFE) == 0xC4 && i + 1 < n) {
      const int k = LetterOfPair(lead, in[i + 1]);
      if (k >= 0) {
        *o++ = t.codes[static_cast<std::size_t>(k)];
        ++tally.letters;
        i += 2;
        continue;
      }
    }
    if (lead < 0x80) {
      if (lead != 0) *o++ = lead;
      tally.dropped += lead == 0;
      ++i;
      continue;
    }
    const std::size_t length = SequenceLength(lead);
    // How much of a well-formed sequence is there: all of it, or the part a
    // decoder would replace by one U+FFFD.
    std::size_t got = 1;
    while (got < length && i + got < n &&
           InRange(in[i + got], got == 1 ? SecondLow(lead) : 0x80, got == 1 ? SecondHigh(lead) : 0xBF))
      ++got;
    if (got < length || length == 0) {
      if (length != 0 && i + got == n && !last) break;  // cut by the end: the rest comes later
      ++tally.dropped;
      ++tally.ill_formed;
      i += got;
      continue;
    }
    // Letters went above: what is here is a character other than a letter.
    char32_t c = lead & (0x7Fu >> length);
    for (std::size_t j = 1; j < length; ++j) c = c << 6 | (in[i + j] & 0x3Fu);
    i += length;
    const int byte = OutputByte(t, c);
    if (byte >= 0) *o++ = static_cast<unsigned char>(byte);
    tally.dropped += byte < 0;
  }
  *next = i;
  return static_cast<std::size_t>(o - out);
}

void CountHighBytes(const unsigned char* in, std::size_t n, std::int64_t* counts, std::int64_t& pairs) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && (Load64(in + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    const unsigned char b = in[i];
    if (b >= 0x80) {
      ++counts[b];
      if (i + 1 < n && LetterOfPair(b, in[i + 1]) >= 0) ++pairs;
    }
    ++i;
  }
}

// Whether the complete sequence s[0, len) is well-formed.
inline bool ValidSequence(const unsigned char* s, std::size_t len) {
  const unsigned char c = s[0];
  switch (len) {
    case 1:
      return true;
    case 2:
      return InRange(s[1], 0x80, 0xBF);
    case 3: {
      // E0 needs A0.. (no overlong form), ED stops at 9F (no surrogate).
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
      return InRange(s[1], lo, hi) && InRange(s[2], 0x80, 0xBF);
    }
    case 4: {
      // F0 needs 90.. (no overlong form), F4 stops at 8F (U+10FFFF).
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
      return InRange(s[1], lo, hi) && InRange(s[2], 0x80, 0xBF) && InRange(s[3], 0x80, 0xBF);
    }
    default:
      return false;
  }
}

bool ValidateUtf8(const unsigned char* s, std::size_t n, std::size_t* tail) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && (Load64(s + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    const std::size_t len = SequenceLength(s[i]);
    if (len == 0) return false;
    if (n - i < len) break;
    if (!ValidSequence(s + i, len)) return false;
    i += len;
  }
  *tail = i;
  return true;
}

const Kernels kScalar = {"portable", SingleToSingle, SingleToUtf8, Utf8ToSingle, CountHighBytes, ValidateUtf8};

// The UTF-8 form of a character of the Basic Multilingual Plane (what every
// code page holds), first byte in the low byte, and its length.
std::uint32_t EncodeUtf8(char32_t c, unsigned char& length) {
  if (c < 0x80) {
    length = 1;
    return c;
  }
  if (c < 0x800) {
    length = 2;
    return (0xC0 | c >> 6) | (0x80 | (c & 0x3F)) << 8;
  }
  length = 3;
  return (0xE0 | c >> 12) | (0x80 | (c >> 6 & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16;
}

}  // namespace

ByteTables MakeTables(Encoding from, Encoding to) {
  ByteTables t;
  t.from = from.charset;
  t.to = to.charset;
  t.out_chars = to.characters();
  t.out_exact = to.code_page.has_value();
  const CharacterSet in_chars = from.characters();
  const bool single_from = IsSingleByteCharset(from.charset);
  const bool single_to = IsSingleByteCharset(to.charset);
  // Between single-byte charsets a byte above 0x7F converts as the character
  // it is (passed unchanged, Windows-1257's „ – € came out of 770 as ä ū Č),
  // and is dropped and counted where the output lacks it. A byte that is no
  // known character of a list entry (an ASCII input's, one its code pages
  // disagree on) passes unchanged, unless the output is ASCII or a side is
  // an exact code page.
  const bool by_character = to.charset == kAscii || from.code_page || to.code_page;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const int k = single_from && b >= 0x80 ? LetterOfByte(from.charset, byte) : -1;
    const char32_t c = in_chars.Char(byte);
    if (k >= 0) {
      t.map[byte] = single_to ? LetterCode(to.charset, k) : byte;
      t.letter[byte] = 1;
      t.utf8[byte] = static_cast<std::uint32_t>(LetterCode(6, k) | (LetterCode(7, k) << 8));
      t.utf8_info[byte] = 2 | kInfoLetter;
      continue;
    }
    t.map[byte] = byte;
    if (b >= 0x80 && (by_character || c != 0)) {
      const int out = c == 0 ? -1 : OutputByte(t, c);
      if (out >= 0) {
        t.map[byte] = static_cast<unsigned char>(out);
      } else {
        t.dropped[byte] = 1;
        t.drops = true;
      }
    }
    if (c == 0) {
      t.utf8_info[byte] = kInfoDropped;  // NUL, or a byte without a character
    } else {
      unsigned char length = 0;
      t.utf8[byte] = EncodeUtf8(c, length);
      t.utf8_info[byte] = static_cast<unsigned char>(length | (b >= 0x80 ? kInfoOther : 0));
    }
  }
  if (single_to)
    for (int k = 0; k < kLetterCount; ++k) t.codes[static_cast<std::size_t>(k)] = LetterCode(to.charset, k);
  return t;
}

void MakePairTable(const ByteTables& t, std::uint64_t* pairs) {
  // Each byte's share of an entry's top bits; a pair's is the sum of two.
  std::array<std::uint64_t, 256> counts{};
  for (std::size_t b = 0; b < 256; ++b) {
    const unsigned char info = t.utf8_info[b];
    counts[b] = std::uint64_t{(info & kInfoDropped) != 0} << 56 | std::uint64_t{(info & kInfoLetter) != 0} << 58 |
                std::uint64_t{info & 3u} << 60;
  }
  for (std::size_t first = 0; first < 256; ++first) {
    const unsigned shift = 8 * (t.utf8_info[first] & 3u);
    for (std::size_t second = 0; second < 256; ++second)
      pairs[first | second << 8] = (t.utf8[first] | std::uint64_t{t.utf8[second]} << shift) + counts[first] + counts[second];
  }
}

const Kernels& Scalar() { return kScalar; }

}  // namespace quillmark::kernels
