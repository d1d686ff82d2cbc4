#include "detection.h"

#include <algorithm>
#include <cstring>

#include "charset_table.h"
#include "kernels.h"

namespace quillmark {

bool IsWellFormedUtf8(ByteSpan text) {
  std::size_t tail = 0;
  return kernels::Active().validate_utf8(text.data(), text.size(), &tail) && tail == text.size();
}

void CharsetDetector::Validate(const unsigned char* data, std::size_t size) {
  if (!utf8_valid_) return;
  const auto validate = kernels::Active().validate_utf8;
  std::size_t tail = 0;
  if (pending_size_ > 0) {
    // The cut sequence with the bytes that may complete it (it needs at most three).
    unsigned char joined[sizeof pending_ + 3];
    const std::size_t take = std::min<std::size_t>(size, 3);
    std::memcpy(joined, pending_, pending_size_);
    std::memcpy(joined + pending_size_, data, take);
    const std::size_t joined_size = pending_size_ + take;
    if (!validate(joined, joined_size, &tail)) {
      utf8_valid_ = false;
      return;
    }
    if (tail == 0) {  // still cut: this whole piece went into it
      std::memcpy(pending_, joined, joined_size);
      pending_size_ = joined_size;
      return;
    }
    data += tail - pending_size_;
    size -= tail - pending_size_;
    pending_size_ = 0;
  }
  if (!validate(data, size, &tail)) {
    utf8_valid_ = false;
    return;
  }
  pending_size_ = size - tail;
  std::memcpy(pending_, data + tail, pending_size_);
}

void CharsetDetector::Feed(ByteSpan piece) {
  if (piece.empty()) return;
  const unsigned char* data = piece.data();
  const std::size_t size = piece.size();
  for (std::size_t i = 0; head_size_ < 3 && i < size; ++i) head_[head_size_++] = data[i];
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
    for (int row : kLetterRows)
      if (LetterOfByte(row, static_cast<unsigned char>(v)) >= 0) scores.score[static_cast<std::size_t>(row)] += count;
  }
  scores.score[kUtf8] = pairs_;
  return scores;
}

int CharsetDetector::Result() const {
  if (head_size_ == 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF) return kUtf8Bom;
  if (pairs_ > 0 && WellFormedUtf8()) return kUtf8;
  const CharsetScores scores = Scores();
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

CharsetScores ScoreCharsets(ByteSpan text) {
  CharsetDetector detector;
  detector.Feed(text);
  return detector.Scores();
}

int DetectCharset(ByteSpan text) {
  CharsetDetector detector;
  detector.Feed(text);
  return detector.Result();
}

}  // namespace quillmark
