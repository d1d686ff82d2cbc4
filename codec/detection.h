// Which of the nine encodings a text most likely uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bytes.h"
#include "charset_table.h"

namespace quillmark {

// Letter scores per charset index, as detection computes them when the text
// has no byte order mark.
struct CharsetScores {
  std::array<std::int64_t, kCharsetCount> score{};
};

// True when the whole buffer is well-formed UTF-8: no stray continuation byte,
// no overlong form, no surrogate, nothing above U+10FFFF, no cut sequence.
[[nodiscard]] bool IsWellFormedUtf8(ByteSpan text);

// Scores of indices 1..5 and 8 (bytes that are letters of that row) and 7
// (letter pairs).
[[nodiscard]] CharsetScores ScoreCharsets(ByteSpan text);

// Charset index 0..8: a byte order mark gives 6; well-formed UTF-8 holding at
// least one letter pair gives 7; otherwise the highest score wins, ties going
// to the lower index, and no letter at all means ASCII.
[[nodiscard]] int DetectCharset(ByteSpan text);

// Detection fed piece by piece: Result() equals DetectCharset of all pieces
// joined, however they are split.
class CharsetDetector {
 public:
  void Feed(ByteSpan piece);
  [[nodiscard]] int Result() const;
  [[nodiscard]] CharsetScores Scores() const;
  [[nodiscard]] bool WellFormedUtf8() const { return utf8_valid_ && pending_size_ == 0; }

 private:
  void Validate(const unsigned char* data, std::size_t size);

  std::array<std::int64_t, 256> counts_{};
  std::int64_t pairs_ = 0;
  unsigned char head_[3] = {};
  std::size_t head_size_ = 0;
  int last_byte_ = -1;  // the byte before the next piece, for pairs across pieces
  // UTF-8 check: a sequence cut at the end of a piece waits here.
  bool utf8_valid_ = true;
  unsigned char pending_[4] = {};
  std::size_t pending_size_ = 0;
};

}  // namespace quillmark
