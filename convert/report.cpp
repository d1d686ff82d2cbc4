#include "report.h"

#include <cerrno>

#include "input_file.h"
#include "io_error.h"

namespace quillmark {

ConversionReport ReportConversion(const ConversionOutcome& outcome) {
  ConversionReport report;
  if (outcome.failed()) return report;
  if (outcome.copied()) {
    report.text = kSameCharsetsLine;
    return report;
  }
  // Each letter is counted once in every direction, so the count is shown as
  // it is. Dropped characters are reported also when no letter was replaced:
  // a text that lost something must not read as if nothing happened.
  if (outcome.replaced_letters != 0 || outcome.not_converted != 0)
    report.text = std::string(kConversionCompletedLine) + "\n" + kReplacedLettersPrefix +
                  std::to_string(outcome.replaced_letters);
  if (outcome.not_converted != 0) {
    report.text += '\n';
    report.text += kNotConvertedPrefix;
    report.text += std::to_string(outcome.not_converted);
  }
  report.open_output = true;
  return report;
}

std::string AutodetectedLine(const ConversionOutcome& outcome) {
  // Told also when the writing then failed: the detection itself went well.
  // Not for a copy; a detected entry into one code page of it is none.
  const bool copy = outcome.input_charset == outcome.output_charset &&
                    (!outcome.output_code_page || outcome.input_code_page == outcome.output_code_page);
  if (outcome.autodetected_charset == kAutodetect || copy) return {};
  return kAutodetectedPrefix + std::string(CharsetEntryText(outcome.autodetected_charset));
}

std::string DetectionUncertainLine(const ConversionOutcome& outcome) {
  if (!outcome.detection_ambiguous || AutodetectedLine(outcome).empty()) return {};
  return kDetectionUncertainPrefix + std::string(CharsetEntryText(outcome.detection_runner_up));
}

namespace {

std::string Characters(std::int64_t n) { return std::to_string(n) + (n == 1 ? " character" : " characters"); }

// `text`, then the path (unless empty) and the reason (unless there is none)
// on lines of their own.
std::string WithLines(std::string text, const std::string& path, const ConversionError& error) {
  if (!path.empty()) {
    text += '\n';
    text += ShownPath(path);
  }
  if (error.error != 0) {
    text += '\n';
    text += IoErrorText(error.error);
  }
  return text;
}

}  // namespace

std::string FailureMessage(const ConversionError& error) {
  switch (error.kind) {
    case ConversionError::kNone:
      return {};
    case ConversionError::kInputUnreadable:
      return WithLines(kUnableToOpenInputMessage + ShownPath(error.path), "", error);
    case ConversionError::kNoMemory:
      return WithLines(kNoMemoryMessage + ShownPath(error.path), "", error);
    case ConversionError::kNoSpace:
      return WithLines(kNoSpaceMessage + ShownPath(error.path), "", error);
    case ConversionError::kNotText:
      return kNotTextMessage + ShownPath(error.path);
    case ConversionError::kOutputUnwritable:
      return WithLines(kUnableToWriteOutputMessage, error.path, error);
    case ConversionError::kInvalidCharset:
      return kInvalidCharsetMessage;
    case ConversionError::kNotConverted:
      return "Error: " + Characters(error.not_converted) + " could not be converted, so nothing was written:\n" +
             ShownPath(error.path);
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
      return ShownPath(error.path) + ": not enough memory to read it";
    case ConversionError::kNotConverted:
      return ShownPath(error.path) + ": nothing written: " + Characters(error.not_converted) + " would not be converted";
    case ConversionError::kNoSpace: {
      const std::string directory = ShownPath(SpoolDirectory());
      if (error.error == ENOSPC || error.error == EDQUOT || error.error == EFBIG)
        return ShownPath(error.path) + ": not enough space in the temporary directory " + directory + " to hold it (" +
               IoErrorText(error.error) + ")";
      return ShownPath(error.path) + ": cannot hold it in the temporary directory " + directory + " (" +
             IoErrorText(error.error) + ")";
    }
    case ConversionError::kNotText:
      return ShownPath(error.path) + ": skipped (not a text file)";
    default:
      return ShownPath(error.path) + ": " + IoErrorText(error.error);
  }
}

}  // namespace quillmark
