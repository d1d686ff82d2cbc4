#include "report.h"

#include "io_error.h"

namespace quillmark {

ConversionReport ReportConversion(const ConversionOutcome& outcome) {
  ConversionReport report;
  if (outcome.failed()) return report;
  if (outcome.copied()) {
    report.text = kSameCharsetsLine;
    return report;
  }
  // Each letter is counted once in every direction, so the count is shown as it is.
  if (outcome.replaced_letters != 0)
    report.text = std::string(kConversionCompletedLine) + "\n" + kReplacedLettersPrefix +
                  std::to_string(outcome.replaced_letters);
  report.open_output = true;
  return report;
}

std::string AutodetectedLine(const ConversionOutcome& outcome) {
  // Told also when the writing then failed: the detection itself went well.
  if (outcome.autodetected_charset == kAutodetect || outcome.input_charset == outcome.output_charset) return {};
  return kAutodetectedPrefix + std::string(CharsetEntryText(outcome.autodetected_charset));
}

std::string FailureMessage(const ConversionError& error) {
  switch (error.kind) {
    case ConversionError::kNone:
      return {};
    case ConversionError::kInputUnreadable:
      return kUnableToOpenInputMessage + error.path;
    case ConversionError::kNoMemory:
      return kNoMemoryMessage + error.path;
    case ConversionError::kNoSpace:
      return kNoSpaceMessage + error.path;
    case ConversionError::kNotText:
      return kNotTextMessage + error.path;
    case ConversionError::kOutputUnwritable:
      return kUnableToWriteOutputMessage;
    case ConversionError::kInvalidCharset:
      return kInvalidCharsetMessage;
  }
  return {};
}

std::string FailureLine(const ConversionError& error) {
  switch (error.kind) {
    case ConversionError::kNone:
      return {};
    case ConversionError::kInvalidCharset:
      return "no valid input or output charset";
    case ConversionError::kNoMemory:
      return error.path + ": not enough memory to read it";
    case ConversionError::kNoSpace:
      return error.path + ": not enough space in the temporary directory to hold it (" + IoErrorText(error.error) +
             ")";
    case ConversionError::kNotText:
      return error.path + ": skipped (not a text file)";
    default:
      return error.path + ": " + IoErrorText(error.error);
  }
}

}  // namespace quillmark
