// In-memory conversion of a whole buffer between two charset indices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes.h"

namespace quillmark {

// How a pair of charset indices is converted.
enum class Direction {
  kCopy,             // equal indices: the bytes as they are
  kUtf8ToSingle,     // 6 or 7 -> 0..5
  kSingleToSingle,   // 0..5 -> 0..5
  kRemoveBom,        // 6 -> 7
  kAddBom,           // 7 -> 6
  kSingleToUtf8,     // 0..5 -> 6 or 7
};

// Both indices must lie in 0..7.
[[nodiscard]] Direction DirectionOf(int from, int to);

// Receives the converted bytes a chunk at a time.
class ChunkSink {
 public:
  virtual ~ChunkSink() = default;
  // False when the bytes could not be written; conversion then stops.
  [[nodiscard]] virtual bool Write(ByteSpan bytes) = 0;
};

struct TranscodeResult {
  std::int64_t replaced_letters = 0;  // each converted letter once
  bool written = true;                // false when the sink refused a chunk
};

// Converts `in` from charset `from` to charset `to` (both 0..7) into `sink`. Only the eighteen letters are translated; what happens to other bytes
// depends on the direction (NUL is dropped whenever UTF-8 is involved).
[[nodiscard]] TranscodeResult Transcode(ByteSpan in, int from, int to, ChunkSink& sink);

// The same conversion fed piece by piece, so a file need not be held in
// memory whole: the output is exactly that of Transcode on all the pieces
// joined, however they are split.
class Transcoder {
 public:
  Transcoder(int from, int to, ChunkSink& sink);
  ~Transcoder();
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  // False once the sink has refused a chunk.
  [[nodiscard]] bool Feed(ByteSpan piece);
  // Converts what is still held back (the last bytes of UTF-8 input wait for
  // the bytes after them); call once, after the last Feed.
  [[nodiscard]] bool Finish();
  [[nodiscard]] TranscodeResult result() const { return result_; }

 private:
  struct State;
  bool Start(const unsigned char* head, std::size_t size);
  bool Body(const unsigned char* data, std::size_t size);
  bool Span(const unsigned char* in, std::size_t positions);
  bool Emit(const unsigned char* data, std::size_t size);

  State* state_;
  TranscodeResult result_;
};

}  // namespace quillmark
