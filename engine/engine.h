// The conversion of one file into another, as the window and the command line
// call it. The engine reaches the window only through ConverterWindow.
#pragma once

#include <cstdint>
#include <string>

namespace quillmark {

// Messages the engine shows.
inline constexpr const char* kUnableToOpenInputMessage = "Error: Unable to open input file:\n";
inline constexpr const char* kUnableToWriteOutputMessage = "Error: Unable to write output file.";
inline constexpr const char* kNoMemoryMessage = "Error: Not enough memory to read input file:\n";
inline constexpr const char* kInvalidCharsetMessage =
    "Error: No valid input or output charset is selected.\nPlease select both charsets.";
inline constexpr const char* kAutodetectedPrefix = "Autodetected charset: ";

// What the engine needs of the main window.
class ConverterWindow {
 public:
  virtual ~ConverterWindow() = default;

  // Whether the "Single file" tab is the active page: only then does the
  // engine write into the results and output text areas.
  [[nodiscard]] virtual bool SingleFileTabActive() const = 0;
  // Selected positions of the two encoding lists; -1 when nothing is selected.
  [[nodiscard]] virtual int InputCharsetPosition() const = 0;
  [[nodiscard]] virtual int OutputCharsetPosition() const = 0;
  // Text of the input list's entry at a position.
  [[nodiscard]] virtual std::string InputCharsetEntryText(int position) const = 0;

  virtual void ClearResults() = 0;
  virtual void AppendResultLine(const std::string& line) = 0;
  virtual void ClearOutputText() = 0;
  // Replace the output text area's lines by the text of a file.
  virtual void ShowOutputFile(const std::string& path) = 0;

  // Enable "Convert", "Open input file" and "Select output file".
  virtual void EnableSingleFileButtons() = 0;
  virtual void SetDefaultCursor() = 0;
  // A modal information message with one OK button, centred on the window.
  virtual void ShowMessage(const std::string& message) = 0;
};

// What a caller finds after one conversion.
struct ConversionResult {
  int input_charset_select = 0;   // the input's charset actually used (detected on autodetect)
  int output_charset_select = 0;
  std::int64_t number_of_replaced_letters = 0;
  int autodetected_charset = -1;  // -1 when the input list named the charset
  bool failed = false;            // the input could not be read or the output not written
};

// Where the command line reads and writes instead of files: a descriptor of
// -1 means the path is used.
struct ConversionStreams {
  int input_fd = -1;
  int output_fd = -1;
};

// Converts (or, for equal charsets, copies) the input file into the output
// file with the charsets selected in the window's lists. An existing output is
// replaced only by a complete new one; on any failure nothing is damaged.
ConversionResult ConvertLithuanianFile(ConverterWindow& window, const std::string& input_filename_string,
                                       const std::string& output_filename_string,
                                       const ConversionStreams& streams = {});

}  // namespace quillmark
