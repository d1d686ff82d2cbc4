// Which of the eight encodings a buffer most likely uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillmark {

// Letter scores per charset index, as detection computes them when the buffer
// has no byte order mark.
struct CharsetScores {
  std::array<std::int64_t, 8> score{};
};

// True when the whole buffer is well-formed UTF-8: no stray continuation byte,
// no overlong form, no surrogate, nothing above U+10FFFF, no cut sequence.
[[nodiscard]] bool IsWellFormedUtf8(const unsigned char* data, std::size_t size);

// Scores of indices 1..5 (bytes that are letters of that row) and 7 (letter pairs).
[[nodiscard]] CharsetScores ScoreCharsets(const unsigned char* data, std::size_t size);

// Charset index 0..7: a byte order mark gives 6; well-formed UTF-8 holding at
// least one letter pair gives 7; otherwise the highest score wins, ties going
// to the lower index, and no letter at all means ASCII.
[[nodiscard]] int DetectCharset(const unsigned char* data, std::size_t size);

}  // namespace quillmark
