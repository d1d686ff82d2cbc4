// Charset detection that falls back on a model of Lithuanian text when
// counting letters cannot decide: the prototype of the engine's next rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmark {

// Charset index of the entry this prototype adds to the eight of
// charset_table.h.
inline constexpr int kIso8859_10Entry = 8;

// Charset index 0..8 of a whole text:
//  1. a UTF-8 byte order mark gives 6; well-formed UTF-8 holding at least one
//     multi-byte sequence gives 7; no byte >= 0x80 at all gives 0;
//  2. the single-byte entry (1..5, 8) with the most Lithuanian letters wins
//     when no other has as many and every byte >= 0x80 is one of its letters;
//  3. otherwise MostPlausibleEntry decides.
[[nodiscard]] int DetectCharsetWithModel(const unsigned char* data, std::size_t size);

// Rules 3 and 4 alone, for a text holding bytes >= 0x80: the single-byte
// entry whose reading the model finds most like Lithuanian text (the lowest
// index on a tie), replaced by the lowest-index entry that reads every byte
// of the text as the same character.
[[nodiscard]] int MostPlausibleEntry(const unsigned char* data, std::size_t size);

// Model cost of reading the text as single-byte entry `charset` (1..5 or 8)
// in quarter bits, counting only character pairs that touch a byte >= 0x80:
// the lower, the more plausible. -1 for any other index.
[[nodiscard]] std::int64_t ModelCost(const unsigned char* data, std::size_t size, int charset);

}  // namespace quillmark
