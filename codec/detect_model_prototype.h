// Charset detection that falls back on a model of Lithuanian text when
// counting letters cannot decide: the prototype of the engine's next rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmark {

// Charset index of the entry this prototype adds to the eight of
// charset_table.h.
inline constexpr int kIso8859_10Entry = 8;

// When the letter count alone may decide (rule 2).
enum class LetterShortcut {
  // Its winner must have more letters than any other entry, every byte
  // >= 0x80 must be one of its letters, and none of those bytes may read as
  // a common sign (quote, dash, ellipsis, €, °, §, ×…) in another entry.
  kGuarded,
  // The same without the last condition: a quote or an ellipsis that another
  // entry reads as a letter then decides alone.
  kPlain,
  // Never: the model decides every single-byte text.
  kOff,
};

// Charset index 0..8 of a whole text:
//  1. a UTF-8 byte order mark gives 6; well-formed UTF-8 holding at least one
//     multi-byte sequence gives 7; no byte >= 0x80 at all gives 0;
//  2. the letter count decides where `shortcut` lets it;
//  3. otherwise MostPlausibleEntry decides.
[[nodiscard]] int DetectCharsetWithModel(const unsigned char* data, std::size_t size,
                                         LetterShortcut shortcut = LetterShortcut::kGuarded);

// Rules 3 and 4 for a text holding bytes >= 0x80: entries that read every
// byte of the text as the same characters count as one, the lowest index
// standing for them; of those, the one whose reading the model finds most
// like Lithuanian text wins (the lowest index on a tie). The model stops
// reading once one entry is ahead of all others by far, so a long text costs
// no more than its first few kilobytes.
[[nodiscard]] int MostPlausibleEntry(const unsigned char* data, std::size_t size);

// Model cost of reading the whole text as single-byte entry `charset` (1..5
// or 8) in quarter bits, counting only character pairs that touch a byte
// >= 0x80: the lower, the more plausible. -1 for any other index.
[[nodiscard]] std::int64_t ModelCost(const unsigned char* data, std::size_t size, int charset);

}  // namespace quillmark
