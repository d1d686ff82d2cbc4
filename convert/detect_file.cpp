#include "detect_file.h"

namespace quillmark {

int DetectFileCharset(InputFile& file) {
  CharsetDetector detector;
  const ReadStatus read = file.ForEachPiece([&](ByteSpan piece) {
    detector.Feed(piece);
    return true;
  });
  return read == ReadStatus::kOk ? detector.Result() : kAutodetect;
}

}  // namespace quillmark
