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
// kNulDropped also when it was eight NULs, which write nothing; otherwise i
// and o stop at the first byte that needs a closer look. Plain means below
// 0x80, and not NUL where NUL is dropped.
template <bool kNulDropped>
inline bool PassPlainWord(const unsigned char* in, std::size_t& i, unsigned char*& o) {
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
    return true;
  }
  const std::size_t plain = static_cast<std::size_t>(__builtin_ctzll(special)) / 8;
  i += plain;
  o += plain;
  return false;
}

std::size_t SingleToSingle(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                           std::int64_t& letters) {
  unsigned char* o = out;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && PassPlainWord<false>(in, i, o)) continue;
    const unsigned char b = in[i++];
    *o++ = t.map[b];
    letters += t.letter[b];
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t SingleToUtf8(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                         std::int64_t& letters) {
  unsigned char* o = out;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && PassPlainWord<true>(in, i, o)) continue;
    const unsigned char b = in[i++];
    const std::uint16_t bytes = t.utf8[b];
    std::memcpy(o, &bytes, 2);
    o += t.utf8_len[b];
    letters += t.utf8_len[b] >> 1;
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t Utf8ToSingle(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                         std::int64_t& letters) {
  unsigned char* o = out;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && PassPlainWord<true>(in, i, o)) continue;
    const unsigned char b1 = in[i];
    if (b1 != 0 && b1 < 0x80) {
      *o++ = b1;
    } else if (b1 == 0xC4 || b1 == 0xC5) {
      const int k = LetterOfPair(b1, in[i + 1]);
      if (k >= 0) {
        *o++ = t.codes[static_cast<std::size_t>(k)];
        ++letters;
      }
    } else if (b1 == 0xE2 || b1 == 0xEF) {
      const unsigned char b2 = in[i + 1];
      const unsigned char b3 = in[i + 2];
      const bool dash = b1 == 0xE2 ? (b2 == 0x80 && b3 >= 0x90 && b3 <= 0x95)
                                   : ((b2 == 0xB9 && (b3 == 0x98 || b3 == 0xA3)) || (b2 == 0xBC && b3 == 0x8D));
      if (dash) *o++ = '-';
    }
    // Every other byte, continuation bytes included, writes nothing.
    ++i;
  }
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

inline bool InRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Length of the sequence a lead byte starts, or 0 when it cannot start one.
inline std::size_t SequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;  // continuation byte without a lead, C0/C1, F5..FF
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

const Kernels kScalar = {"scalar", SingleToSingle, SingleToUtf8, Utf8ToSingle, CountHighBytes, ValidateUtf8};

}  // namespace

ByteTables MakeTables(int from, int to) {
  ByteTables t;
  t.from = from;
  t.to = to;
  const bool single_from = IsSingleByteCharset(from);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const int k = single_from && b >= 0x80 ? LetterOfByte(from, byte) : -1;
    t.map[byte] = k >= 0 && IsSingleByteCharset(to) ? LetterCode(to, k) : byte;
    t.letter[byte] = k >= 0 ? 1 : 0;
    if (k >= 0) {
      t.utf8[byte] = static_cast<std::uint16_t>(LetterCode(6, k) | (LetterCode(7, k) << 8));
      t.utf8_len[byte] = 2;
    } else {
      t.utf8[byte] = byte;
      t.utf8_len[byte] = b != 0 && b < 0x80 ? 1 : 0;
    }
  }
  if (IsSingleByteCharset(to))
    for (int k = 0; k < kLetterCount; ++k) t.codes[static_cast<std::size_t>(k)] = LetterCode(to, k);
  return t;
}

const Kernels& Scalar() { return kScalar; }

const Kernels& Active() {
  static const Kernels& active = Vector() ? *Vector() : Scalar();
  return active;
}

}  // namespace quillmark::kernels
