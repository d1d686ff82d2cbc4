// In-memory conversion of a whole buffer between two encodings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes.h"
#include "codepages.h"

namespace quillmark {

// How a pair of charset indices is converted.
enum class Direction {
  kCopy,             // equal indices: the bytes as they are
  kUtf8ToSingle,     // 6 or 7 -> a single-byte charset
  kSingleToSingle,   // a single-byte charset -> another
  kRemoveBom,        // 6 -> 7
  kAddBom,           // 7 -> 6
  kSingleToUtf8,     // a single-byte charset -> 6 or 7
};

// Both indices must lie in 0..8.
[[nodiscard]] Direction DirectionOf(int from, int to);
// The same for two encodings: kCopy exactly when IsCopy (two code pages of
// one entry convert single-byte to single-byte).
[[nodiscard]] Direction DirectionOf(const Encoding& from, const Encoding& to);

// Receives the converted bytes a chunk at a time.
class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  // False when the bytes could not be written; conversion then stops.
  [[nodiscard]] virtual bool Write(ByteSpan bytes) = 0;
  // An asynchronous sink may still read the bytes of a Write after it
  // returns, until its next Write or Drain returns; a writer to it keeps
  // two buffers and fills one while the other is written.
  [[nodiscard]] virtual bool Asynchronous() const { return false; }
  // Waits until every chunk written so far is done; false when one failed.
  [[nodiscard]] virtual bool Drain() { return true; }
};

struct TranscodeResult {
  std::int64_t replaced_letters = 0;  // each converted letter once
  // What was dropped: NUL where UTF-8 is involved; from single-byte input each
  // byte without a character in the output; from UTF-8 input each character
  // the output lacks and each maximal ill-formed part (what a decoder would
  // replace by one U+FFFD). A leading byte order mark is no character.
  std::int64_t not_converted = 0;
  // UTF-8 into a single-byte charset: how many of those were ill-formed
  // parts, so 0 at the end exactly when the input is well-formed UTF-8.
  // Other directions do not decode UTF-8 and leave it 0.
  std::int64_t ill_formed = 0;
  bool written = true;  // false when the sink refused a chunk
};

// Converts `in` from `from` to `to` (charsets 0..8) into `sink`.
//
// Letters are translated in every direction and ASCII passes unchanged.
// Single-byte to UTF-8: every other byte with a character (an exact code
// page's, or an entry's unambiguous one) becomes that character. UTF-8 to
// single-byte: the nine dashes become '-' (an exact code page keeps its own),
// every other character the output holds becomes its byte (the first-named
// code page's byte where an entry's pages differ). Between two single-byte
// charsets a byte with a character becomes the output's byte for it (a dash
// the output lacks '-'); a byte without one passes unchanged, except that
// ASCII output holds only ASCII and an exact code page on either side drops
// it. The rest is dropped and counted in not_converted.
[[nodiscard]] TranscodeResult Transcode(ByteSpan in, const Encoding& from, const Encoding& to, ChunkSink& sink);

// The same conversion fed piece by piece, so a file need not be held in
// memory whole: the output is exactly that of Transcode on all the pieces
// joined, however they are split.
//
// Parts of one text may also be converted apart (on two threads, say), each
// part cut where no character spans the cut: a transcoder made `mid_text`
// starts inside a text, so it neither looks for nor adds a byte order mark,
// and one may be fed the next part it takes after EndPart or Finish.
class Transcoder {
 public:
  Transcoder(const Encoding& from, const Encoding& to, ChunkSink& sink, bool mid_text = false);
  ~Transcoder();
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  // False once the sink has refused a chunk. What the piece converts into has
  // reached the sink when this returns, in as few Writes as fit the output
  // buffer (one for a piece of up to 256 KiB, the byte order mark included);
  // an asynchronous sink is handed only the transcoder's own buffers, so
  // the piece may change as soon as this returns.
  [[nodiscard]] bool Feed(ByteSpan piece);
  // Converts what is still held back (UTF-8 input: a character cut by the
  // end of the last piece) and waits for an asynchronous sink to be done;
  // call after the last Feed of a text, or of a part of it (see above).
  [[nodiscard]] bool Finish();
  // Finish without the wait: what a part converts into has been handed to
  // the sink, which may still be writing it when the next part is fed.
  [[nodiscard]] bool EndPart();
  [[nodiscard]] TranscodeResult result() const { return result_; }

 private:
  struct State;
  bool Start(const unsigned char* head, std::size_t size);
  bool Body(const unsigned char* data, std::size_t size);
  bool Span(const unsigned char* in, std::size_t size);
  bool Decode(const unsigned char* in, std::size_t size, bool last, std::size_t* used);
  bool Emit(const unsigned char* data, std::size_t size);
  unsigned char* Reserve(std::size_t bytes);
  bool Flush();

  State* state_;
  TranscodeResult result_;
};

}  // namespace quillmark
