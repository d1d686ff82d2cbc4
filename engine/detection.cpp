/*
 * Guesses the charset of a text from one pass over its bytes, which may arrive in pieces of any
 * size. Feed gathers counts of high bytes, letter pairs, the first three bytes and the state of a
 * UTF-8 check; Scores and Result work from these alone, so the text need not be kept. What a piece
 * boundary cuts, a pair or a UTF-8 sequence, is carried over to the next call, so pieces must be
 * fed in order.
 */
#include "detection.h"

#include <algorithm>
#include <cstring>

#include "charset_table.h"
#include "kernels.h"

namespace quillmark {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Goes through memcpy because p may be unaligned. The mask is the same in every byte, so byte
// order does not matter.
inline std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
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

// Checks s[0, n); a sequence cut by the end is left for later: *tail is where
// it starts (n when none is cut).
bool ValidatePrefix(const unsigned char* s, std::size_t n, std::size_t* tail) {
  std::size_t i = 0;
  while (i < n) {
    // i stands at the start of a sequence here, so eight ASCII bytes can be skipped without
    // landing inside one.
    if (i + 8 <= n && (Load64(s + i) & kHighBits) == 0) {
      i += 8;
      continue;
    }
    const std::size_t len = SequenceLength(s[i]);
    if (len == 0) return false;
    // The bytes of a cut sequence are not checked yet: E2 41 at the end still returns true, with
    // *tail at n - 2.
    if (n - i < len) break;
    if (!ValidSequence(s + i, len)) return false;
    i += len;
  }
  *tail = i;
  return true;
}

}  // namespace

bool IsWellFormedUtf8(const unsigned char* s, std::size_t n) {
  std::size_t tail = 0;
  return ValidatePrefix(s, n, &tail) && tail == n;
}

void CharsetDetector::Validate(const unsigned char* data, std::size_t size) {
  if (!utf8_valid_) return;
  // Completes the sequence the last piece left open: after E2 82, need is 3 and one byte is taken.
  // A very short piece may leave it still open. The lead byte already passed ValidatePrefix, so
  // need is never 0.
  if (pending_size_ > 0) {
    const std::size_t need = SequenceLength(pending_[0]);
    const std::size_t take = std::min(need - pending_size_, size);
    std::memcpy(pending_ + pending_size_, data, take);
    pending_size_ += take;
    data += take;
    size -= take;
    if (pending_size_ < need) return;
    pending_size_ = 0;
    if (!ValidSequence(pending_, need)) {
      utf8_valid_ = false;
      return;
    }
  }
  std::size_t tail = 0;
  if (!ValidatePrefix(data, size, &tail)) {
    utf8_valid_ = false;
    return;
  }
  // At most three bytes are left, since a cut sequence is shorter than its length of up to four.
  pending_size_ = size - tail;
  std::memcpy(pending_, data + tail, pending_size_);
}

void CharsetDetector::Feed(const unsigned char* data, std::size_t size) {
  if (size == 0) return;
  for (std::size_t i = 0; head_size_ < 3 && i < size; ++i) head_[head_size_++] = data[i];
  // The kernel sees only this piece, so a pair split between two calls is counted here, before
  // last_byte_ is overwritten.
  if (last_byte_ >= 0 && LetterOfPair(static_cast<unsigned char>(last_byte_), data[0]) >= 0) ++pairs_;
  last_byte_ = data[size - 1];
  kernels::Active().count_high_bytes(data, size, counts_.data(), pairs_);
  Validate(data, size);
}

CharsetScores CharsetDetector::Scores() const {
  CharsetScores scores;
  for (int v = 0x80; v <= 0xFF; ++v) {
    const std::int64_t count = counts_[static_cast<std::size_t>(v)];
    if (count == 0) continue;
    // One byte value can be a letter in several rows and then adds its count to each of them.
    for (int row = kLst1284; row <= kIso8859_4; ++row)
      if (LetterOfByte(row, static_cast<unsigned char>(v)) >= 0) scores.score[static_cast<std::size_t>(row)] += count;
  }
  scores.score[kUtf8] = pairs_;
  return scores;
}

int CharsetDetector::Result() const {
  if (head_size_ == 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF) return kUtf8Bom;
  // Plain ASCII is well-formed too; without a pair it falls through, scores nothing and stays
  // kAscii.
  if (pairs_ > 0 && WellFormedUtf8()) return kUtf8;
  const CharsetScores scores = Scores();
  int best = kAscii;
  std::int64_t best_score = 0;
  for (int r = 0; r < kCharsetCount; ++r) {
    // The pair count competes here as well, so a text with a malformed byte can still come out as
    // kUtf8 if its pairs outnumber each row's letters.
    if (scores.score[static_cast<std::size_t>(r)] > best_score) {
      best_score = scores.score[static_cast<std::size_t>(r)];
      best = r;
    }
  }
  return best;
}

CharsetScores ScoreCharsets(const unsigned char* s, std::size_t n) {
  CharsetDetector detector;
  detector.Feed(s, n);
  return detector.Scores();
}

int DetectCharset(const unsigned char* s, std::size_t n) {
  CharsetDetector detector;
  detector.Feed(s, n);
  return detector.Result();
}

}  // namespace quillmark
