// Which charset a text most likely uses, and how sure that is.
//
// The rules, in order:
//  1. A UTF-8 byte order mark gives 6. Well-formed UTF-8 holding at least
//     one multi-byte sequence gives 7, letters or not. Nothing of 0x80 and
//     above gives 0 (ASCII). A text whose first kUtf8StartSequences
//     characters beyond ASCII are well-formed UTF-8 gives 7 too, whatever
//     follows: a UTF-8 file with a stray legacy line read as Windows-1257
//     turns every letter into two signs without a word, while read as UTF-8
//     the stray bytes are counted as ill-formed. So is a text well-formed
//     but for a sequence cut by its end, when it holds a whole one before:
//     a file cut short in its last character (a field cut at N bytes, an
//     interrupted copy) read as Windows-1257 would be mojibake throughout.
//  2. The letter count (the number of bytes that are letters of each
//     single-byte entry, and of letter pairs for UTF-8) decides when its
//     winner is unique, every byte of 0x80 and above is one of the winner's
//     letters, and none of those bytes reads as a common sign (quote, dash,
//     ellipsis, currency, degree, section, multiplication sign...) in
//     another entry: the 775 quotes „ “ are KBL letters, so "„Labas“" in 775
//     would otherwise be KBL.
//  3. Otherwise the single-byte entry whose reading of the text a small
//     model of Lithuanian text finds most plausible wins (an entry reads as
//     the best of its code pages; of two equally plausible ones, the one
//     with more letters); the model looks only at bytes of 0x80 and above,
//     their neighbours, the ASCII letters of their words and how English the
//     ASCII words of the text's first 4 KiB look.
//  4. Entries that read every byte of the text as the same characters are
//     one answer, the lowest index.
// Whatever the text, the answer is 0..8, the same however it is cut into
// pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.h"
#include "charset_table.h"

namespace quillmark {

// Letter counts per charset index, as rule 2 reads them: bytes that are
// letters of entries 1..5 and 8, letter pairs for 7; 0, 6 always 0.
struct CharsetScores {
  std::array<std::int64_t, kCharsetCount> score{};
};

// True when the whole buffer is well-formed UTF-8: no stray continuation byte,
// no overlong form, no surrogate, nothing above U+10FFFF, no cut sequence.
[[nodiscard]] bool IsWellFormedUtf8(ByteSpan text);

[[nodiscard]] CharsetScores ScoreCharsets(ByteSpan text);

// IsWellFormedUtf8 fed piece by piece: a sequence cut by a piece's end is
// joined with the next piece.
class Utf8Check {
 public:
  void Feed(ByteSpan piece);
  // The pieces fed so far, joined, are well-formed UTF-8 to their end.
  [[nodiscard]] bool WellFormed() const { return valid_ && pending_size_ == 0; }
  // Nothing ill-formed so far (the end may still cut a sequence); once
  // false, no later piece makes the text well-formed.
  [[nodiscard]] bool Valid() const { return valid_; }
  // Bytes of a sequence the pieces fed so far end in the middle of: 0 when
  // they end well-formed, or in bytes no continuation could make a sequence.
  [[nodiscard]] std::size_t cut_bytes() const;

 private:
  bool valid_ = true;
  unsigned char pending_[4] = {};
  std::size_t pending_size_ = 0;
};

// Whether a text's first kUtf8StartSequences characters beyond ASCII are
// well-formed UTF-8, fed piece by piece: open until that many have come
// whole, or an ill-formed part has come first; then fixed for good.
inline constexpr int kUtf8StartSequences = 8;

class Utf8Start {
 public:
  enum State { kOpen, kYes, kNo };
  void Feed(ByteSpan piece);
  [[nodiscard]] State state() const { return state_; }
  // A sequence begun in an earlier piece awaits its continuation bytes.
  [[nodiscard]] bool open_sequence() const { return needed_ > 0; }

 private:
  State state_ = kOpen;
  int sequences_ = 0;
  int needed_ = 0;  // continuation bytes the sequence begun still needs
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range of its next byte
};

// The rule that settled a detection.
enum class DetectionRule {
  kByteOrderMark,
  kUtf8,
  kUtf8Start,  // the text starts as UTF-8 and later is not
  kUtf8CutAtEnd,  // well-formed UTF-8 but for a sequence cut by the end
  kNoHighByte,
  kLetters,
  kModel,
};

struct CandidateReading {
  int charset = 0;
  std::int64_t letters = 0;  // its letter count
  // Log2-likelihood in bits of what the reading makes of the bytes of 0x80
  // and above and their neighbours: the higher, the more plausible. The
  // model stops once one reading leads all others by far, so this covers
  // what it read by then. None for UTF-8, which the model does not read.
  std::optional<double> plausibility;
};

struct DetectionReport {
  int charset = 0;
  DetectionRule rule = DetectionRule::kNoHighByte;
  // Charsets 1..5, 7 and 8, by index.
  std::vector<CandidateReading> candidates;
  // The most plausible single-byte reading that gives other text than the
  // chosen one, and by how many bits it trails; -1 and 0 when there is none
  // or the chosen charset is no single-byte entry.
  int runner_up = -1;
  double margin = 0;
  // The model decided and the runner-up trails by less than kAmbiguousMargin.
  bool ambiguous = false;
};

// Below this margin (bits) a detection by the model counts as ambiguous:
// about one chance in a thousand for the runner-up.
inline constexpr double kAmbiguousMargin = 10.0;

// Charset index 0..8 by the rules above.
[[nodiscard]] int DetectCharset(ByteSpan text);
[[nodiscard]] DetectionReport DescribeDetection(ByteSpan text);

// Detection fed piece by piece: Result() and Report() equal DetectCharset
// and DescribeDetection of all pieces joined, however they are split. Both
// may be asked at any time, for the pieces fed so far.
class CharsetDetector {
 public:
  // Entries the model reads (charsets 1..5 and 8), and at most how many
  // readings of them (one per code page, or fewer).
  static constexpr int kModelled = 6;
  static constexpr int kMaxReadings = 10;

  void Feed(ByteSpan piece);
  [[nodiscard]] int Result() const;
  [[nodiscard]] DetectionReport Report() const;
  [[nodiscard]] CharsetScores Scores() const;
  [[nodiscard]] bool WellFormedUtf8() const { return utf8_.WellFormed(); }
  // True when no text fed after this can change Result(), nor make Report()
  // ambiguous: a byte order mark, a text that starts as UTF-8 (whose rule,
  // well-formed or from its start, Report() then takes from what was fed),
  // or ill-formed UTF-8 whose model has left
  // one reading and whose high bytes no other entry could claim by rule 2
  // or 4. A reader may then stop feeding; Report() keeps its answer but
  // counts only what was fed.
  [[nodiscard]] bool Settled() const;
  // What is left to know once the answer for the pieces fed so far is 6 or
  // 7: 6 (a byte order mark) stays whatever follows; 7 stays exactly when
  // the whole text is well-formed UTF-8, which this check, fed the rest,
  // then tells. For a reader that need not count what it already knows.
  [[nodiscard]] const Utf8Check& utf8_check() const { return utf8_; }

 private:
  struct Decision;
  [[nodiscard]] Decision Decide() const;
  void ReadModel(const unsigned char* data, std::size_t size);
  void CheckLead();
  [[nodiscard]] bool HasByteOrderMark() const;
  // Bytes 0x80..0xFF seen so far, bit (b - 0x80).
  [[nodiscard]] std::array<std::uint64_t, 2> Present() const;
  [[nodiscard]] std::int64_t HighBytes() const;
  void Pause();
  // The reading still read with the lowest of `total` (Totals()).
  [[nodiscard]] int BestActive(const std::array<std::int64_t, kMaxReadings>& total) const;
  static unsigned AllReadings();
  [[nodiscard]] std::size_t FindSplit(const unsigned char* data, std::size_t size) const;
  void Remember(const unsigned char* data, std::size_t size);
  void OpenWord(const unsigned char* data, std::size_t k, std::size_t size);
  void ExtendWord(const unsigned char* data, std::size_t from, std::size_t size);
  void CloseWord(bool at_boundary);
  void ScoreText(const unsigned char* data, std::size_t size);
  [[nodiscard]] std::array<std::int64_t, kMaxReadings> Totals() const;

  std::array<std::int64_t, 256> counts_{};
  std::int64_t pairs_ = 0;
  unsigned char head_[3] = {};
  std::size_t head_size_ = 0;
  // The two bytes before the next piece; -1 for the text's start, -2 before it.
  int last_byte_ = -1;
  int byte_before_last_ = -2;
  // The last bytes before the next piece, the latest last.
  std::array<unsigned char, 16> tail_{};
  std::size_t tail_size_ = 0;
  Utf8Check utf8_;
  Utf8Start utf8_start_;
  std::int64_t high_seen_ = 0;  // bytes of 0x80 and above counted when utf8_start_ last looked
  // The model: cost (quarter bits) of each reading so far,
  // over the first position_ bytes; the entries still read (a bit each) and
  // how far behind the dropped ones were; the high bytes it has read; paused
  // while those left read alike, until one of the split_ bytes comes; done
  // once one is left. It starts paused: before the first high byte all
  // readings are the same.
  std::array<std::int64_t, kMaxReadings> cost_{};
  std::array<std::int64_t, kMaxReadings> behind_{};
  unsigned active_ = AllReadings();
  std::uint64_t position_ = 0;
  std::array<std::uint64_t, 2> seen_{};
  std::array<bool, 128> split_ = AllSplit();
  bool paused_ = true;
  bool model_done_ = false;
  // The word around the last high byte, while the ASCII letters after it
  // go on: its score so far, how many letters follow the byte, the last.
  bool word_open_ = false;
  bool word_any_ = false;  // letters before the byte
  unsigned char word_byte_ = 0;
  int word_score_ = 0;
  int word_letters_ = 0;
  int word_last_ = 0;
  bool word_in_window_ = false;  // the byte is one the text's score prices
  // The whole text's English look: the word table's sum over the letter
  // pairs of its first bytes, their number, the last byte's letter (0 for
  // none) and whether it was ASCII, how many bytes were read; and how many
  // high bytes of each kind each reading has read in those bytes, by the
  // kind of word around them, which the text's score prices once known.
  int text_score_ = 0;
  int text_pairs_ = 0;
  int text_last_ = 0;
  bool text_after_ascii_ = true;
  std::uint64_t text_read_ = 0;
  std::array<std::array<std::array<std::int64_t, 5>, 3>, kMaxReadings> text_groups_{};

  static constexpr std::array<bool, 128> AllSplit() {
    std::array<bool, 128> all{};
    for (bool& b : all) b = true;
    return all;
  }
};

}  // namespace quillmark
