#include "detect_file.h"

namespace quillmark {

std::optional<DetectionReport> DetectFile(InputFile& file) {
  CharsetDetector detector;
  const ReadStatus read = file.ForEachPiece([&](ByteSpan piece) {
    detector.Feed(piece);
    return true;
  });
  if (read != ReadStatus::kOk) return std::nullopt;
  return detector.Report();
}

int DetectFileCharset(InputFile& file) {
  const std::optional<DetectionReport> report = DetectFile(file);
  return report ? report->charset : kAutodetect;
}

}  // namespace quillmark
