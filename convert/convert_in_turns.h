// Converting a large file on two cores: each thread claims the next piece
// when it is free, reads it, converts it and hands it on; the output goes out
// in the pieces' order, written by whichever thread finds the next one ready.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "codepages.h"
#include "input_file.h"
#include "transcode.h"

namespace quillmark {

struct InTurnsResult {
  TranscodeResult counts;  // written: false when the sink refused a piece
  ReadStatus read = ReadStatus::kOk;  // kUnreadable, or kNoMemory when a buffer could not be had
  int read_error = 0;  // errno with read kUnreadable
  bool binary = false;  // probing for text, a NUL byte came in the first 64 KiB
};

// The pieces are those of the reading on one thread, so a detection of the
// first piece stops where that reading's would: larger ones measured slower
// here (512 KiB 6 %, 1 MiB 29 %), as did smaller ones.
inline constexpr std::size_t kInTurnsPiece = InputFile::kPieceSize;

// With ConversionRequest::text_only, a NUL byte within this much of a file's
// start makes it no text.
inline constexpr std::size_t kTextProbe = 64 * 1024;

// Whether `bytes`, lying at offset `at` of a file, hold a NUL byte within its first kTextProbe bytes.
[[nodiscard]] inline bool NulInTextProbe(ByteSpan bytes, std::uint64_t at) {
  return at < kTextProbe &&
         std::memchr(bytes.data(), 0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kTextProbe - at))) !=
             nullptr;
}

// Converts `file` from its start to its end into `sink` (written to by one
// thread at a time, in order) exactly as one Transcoder fed the whole file
// would: the same bytes, the same counts. This thread and one more share the
// pieces, each reading its piece where it lies in the file, so reading and
// converting one piece overlaps with writing another, and the thread on the
// faster core takes more pieces.
// Stops at the first failure, which is that of the earliest piece; with
// `probe_text`, a NUL byte in the first 64 KiB stops it (what was written
// is then to be thrown away). nullopt, with nothing read or written, when no
// second thread or no buffer could be had. Pieces are at least 4 bytes.
[[nodiscard]] std::optional<InTurnsResult> ConvertInTurns(const InputFile& file, const Encoding& from,
                                                          const Encoding& to, ChunkSink& sink, bool probe_text,
                                                          std::size_t piece = kInTurnsPiece);

}  // namespace quillmark
