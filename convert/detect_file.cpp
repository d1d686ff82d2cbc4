/*
 * Feeds a file piece by piece to one CharsetDetector and returns its report, or just the charset.
 */
#include "detect_file.h"

namespace quillmark {

std::optional<DetectionReport> DetectFile(InputFile& file, bool answer_only) {
  CharsetDetector detector;
  const ReadStatus read = file.ForEachPiece([&](ByteSpan piece) {
    detector.Feed(piece);
    // Without answer_only this stays true, so a settled detector is still fed.
    return !(answer_only && detector.Settled());
  });
  if (read != ReadStatus::kOk) return std::nullopt;
  return detector.Report();
}

int DetectFileCharset(InputFile& file) {
  const std::optional<DetectionReport> report = DetectFile(file, true);
  return report ? report->charset : kAutodetect;
}

}  // namespace quillmark
