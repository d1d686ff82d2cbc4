// What a conversion of one file says to its user: the result lines the
// "Single file" page adds and the command line prints, and the texts of its
// failures.
#pragma once

#include <string>

#include "convert_file.h"

namespace quillmark {

inline constexpr const char* kSameCharsetsLine = "Input and output charsets are the same. Conversion skipped.";
inline constexpr const char* kConversionCompletedLine = "Conversion completed.";
inline constexpr const char* kReplacedLettersPrefix = "Number of replaced letters: ";
inline constexpr const char* kNotConvertedPrefix = "Characters not converted: ";
inline constexpr const char* kAutodetectedPrefix = "Autodetected charset: ";
// The line after it when detection was unsure, + the runner-up's entry text.
inline constexpr const char* kDetectionUncertainPrefix = "Detection uncertain; also possible: ";

// The window's messages for a failed conversion; FailureMessage adds the
// path and the reason on the lines after them.
inline constexpr const char* kUnableToOpenInputMessage = "Error: Unable to open input file:\n";  // + path
inline constexpr const char* kUnableToWriteOutputMessage = "Error: Unable to write output file.";
inline constexpr const char* kNoMemoryMessage = "Error: Not enough memory to read input file:\n";  // + path
inline constexpr const char* kNoSpaceMessage =
    "Error: Not enough space in the temporary directory to read input file:\n";  // + path
inline constexpr const char* kNotTextMessage = "Error: Not a text file:\n";          // + path
inline constexpr const char* kInvalidCharsetMessage =
    "Error: No valid input or output charset is selected.\nPlease select both charsets.";

struct ConversionReport {
  // Added to the results in one piece; the line break inside makes two lines.
  // Empty: nothing is added.
  std::string text;
  // The output was written by a conversion: not a copy for equal charsets,
  // and nothing a failure left half done. Only then is it worth opening.
  bool open_output = false;
};

// After a failure nothing, so a failure never reads as a success; for equal
// encodings the "skipped" line; otherwise, when letters were replaced or
// characters dropped, "Conversion completed." and the number of replaced
// letters (0 too, when only characters were dropped), then the number of
// characters not converted when it is not 0.
[[nodiscard]] ConversionReport ReportConversion(const ConversionOutcome& outcome);

// The "Autodetected charset: " line of a conversion whose input charset was
// detected and differed from the output's (also when the writing then
// failed); empty otherwise.
[[nodiscard]] std::string AutodetectedLine(const ConversionOutcome& outcome);

// The window's "Detection uncertain; also possible: " line with the
// runner-up's entry text, after the detected charset's line when detection
// was unsure; empty otherwise.
[[nodiscard]] std::string DetectionUncertainLine(const ConversionOutcome& outcome);

// The message the window shows for a failure: its first line(s) as they
// always were, then the path (where not already given) and the reason
// ("Permission denied") on lines of their own.
[[nodiscard]] std::string FailureMessage(const ConversionError& error);

// "PATH: reason" for a console ("reason" alone when no file is concerned).
[[nodiscard]] std::string FailureLine(const ConversionError& error);

}  // namespace quillmark
