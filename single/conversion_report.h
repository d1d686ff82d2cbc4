// What the "Single file" page adds to its results after one conversion. The
// command line prints the same lines, so both take them from here.
#pragma once

#include <string>

#include "engine.h"

namespace quillmark {

inline constexpr const char* kSameCharsetsLine = "Input and output charsets are the same. Conversion skipped.";
inline constexpr const char* kConversionCompletedLine = "Conversion completed.";
inline constexpr const char* kReplacedLettersPrefix = "Number of replaced letters: ";

struct ConversionReport {
  // Added to the results in one piece; the line break inside makes two lines.
  // Empty: nothing is added.
  std::string text;
  // The output was written by a conversion: not a copy for equal charsets,
  // and nothing a failure left half done. Only then is it worth opening.
  bool open_output = false;
};

// After a failure (already reported by the engine) nothing, so a failure never
// reads as a success; for equal charsets the "skipped" line; otherwise the
// completion lines with the engine's count when letters were replaced.
[[nodiscard]] ConversionReport ReportConversion(const ConversionResult& result);

}  // namespace quillmark
