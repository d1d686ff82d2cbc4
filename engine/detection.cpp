#include "detection.h"

#include <cstring>

#include "charset_table.h"

namespace quillmark {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

inline bool InRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

bool IsWellFormedUtf8(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && (Load64(s + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t left = n - i;
    if (c >= 0xC2 && c <= 0xDF) {
      if (left < 2 || !InRange(s[i + 1], 0x80, 0xBF)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      // E0 needs A0.. (no overlong form), ED stops at 9F (no surrogate).
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
      if (left < 3 || !InRange(s[i + 1], lo, hi) || !InRange(s[i + 2], 0x80, 0xBF)) return false;
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      // F0 needs 90.. (no overlong form), F4 stops at 8F (U+10FFFF).
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
      if (left < 4 || !InRange(s[i + 1], lo, hi) || !InRange(s[i + 2], 0x80, 0xBF) ||
          !InRange(s[i + 3], 0x80, 0xBF))
        return false;
      i += 4;
    } else {
      return false;  // continuation byte without a lead, C0/C1, F5..FF
    }
  }
  return true;
}

CharsetScores ScoreCharsets(const unsigned char* s, std::size_t n) {
  // Only bytes of 0x80 and above can be letters, so ASCII runs are skipped a
  // word at a time and only the others are counted.
  std::array<std::int64_t, 256> counts{};
  std::int64_t pairs = 0;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && (Load64(s + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    const unsigned char b = s[i];
    if (b >= 0x80) {
      ++counts[b];
      if (i + 1 < n && LetterOfPair(b, s[i + 1]) >= 0) ++pairs;
    }
    ++i;
  }
  CharsetScores scores;
  for (int v = 0x80; v <= 0xFF; ++v) {
    if (counts[static_cast<std::size_t>(v)] == 0) continue;
    for (int row = kLst1284; row <= kIso8859_4; ++row)
      if (LetterOfByte(row, static_cast<unsigned char>(v)) >= 0)
        scores.score[static_cast<std::size_t>(row)] += counts[static_cast<std::size_t>(v)];
  }
  scores.score[kUtf8] = pairs;
  return scores;
}

int DetectCharset(const unsigned char* s, std::size_t n) {
  if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) return kUtf8Bom;
  const CharsetScores scores = ScoreCharsets(s, n);
  if (scores.score[kUtf8] > 0 && IsWellFormedUtf8(s, n)) return kUtf8;
  int best = kAscii;
  std::int64_t best_score = 0;
  for (int r = 0; r < kCharsetCount; ++r) {
    if (scores.score[static_cast<std::size_t>(r)] > best_score) {
      best_score = scores.score[static_cast<std::size_t>(r)];
      best = r;
    }
  }
  return best;
}

}  // namespace quillmark
