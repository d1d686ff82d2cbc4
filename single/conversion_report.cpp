#include "conversion_report.h"

namespace quillmark {

ConversionReport ReportConversion(const ConversionResult& result) {
  ConversionReport report;
  if (result.failed) return report;
  if (result.input_charset_select == result.output_charset_select) {
    report.text = kSameCharsetsLine;
    return report;
  }
  // The engine counts each letter once in every direction, so the count is shown as it is.
  if (result.number_of_replaced_letters != 0)
    report.text = std::string(kConversionCompletedLine) + "\n" + kReplacedLettersPrefix +
                  std::to_string(result.number_of_replaced_letters);
  report.open_output = true;
  return report;
}

}  // namespace quillmark
