#include "engine.h"

#include "charset_table.h"
#include "detection.h"
#include "file_io.h"
#include "transcode.h"

namespace quillmark {
namespace {

// Writes the whole conversion into the output: through a temporary file that
// replaces the target when complete, or straight into a stream.
bool WriteOutput(const InputData& input, int from, int to, const std::string& output_path, int output_fd,
                 ConversionResult& result) {
  const bool copy = from == to;
  if (output_fd >= 0) {
    FdSink sink(output_fd);
    const TranscodeResult t = Transcode(input.bytes.get(), input.size, from, to, sink);
    result.number_of_replaced_letters = t.replaced_letters;
    return t.written;
  }
  // The same file under any name: a copy onto itself changes nothing.
  if (copy && input.from_file && SameFile(input.info, output_path)) return true;
  AtomicFileWriter writer;
  if (!writer.Open(output_path, copy)) return false;
  const TranscodeResult t = Transcode(input.bytes.get(), input.size, from, to, writer);
  result.number_of_replaced_letters = t.replaced_letters;
  // A copy keeps the source's modification time.
  return t.written && writer.Commit(copy && input.from_file ? &input.info : nullptr);
}

}  // namespace

ConversionResult ConvertLithuanianFile(ConverterWindow& window, const std::string& input_filename_string,
                                       const std::string& output_filename_string, const ConversionStreams& streams) {
  ConversionResult result;
  const bool single_tab = window.SingleFileTabActive();
  if (single_tab) {
    window.ClearOutputText();
    window.ClearResults();
  }
  auto give_up = [&](const std::string& message) {
    window.ShowMessage(message);
    window.EnableSingleFileButtons();
    window.SetDefaultCursor();
    result.failed = true;
    return result;
  };

  InputData input;
  const ReadStatus read = streams.input_fd >= 0 ? ReadWholeStream(streams.input_fd, input)
                                                : ReadWholeFile(input_filename_string, input);
  if (read == ReadStatus::kNoMemory) return give_up(kNoMemoryMessage + input_filename_string);
  if (read != ReadStatus::kOk) return give_up(kUnableToOpenInputMessage + input_filename_string);

  const int input_position = window.InputCharsetPosition();
  result.input_charset_select = input_position - 1;
  result.output_charset_select = window.OutputCharsetPosition();
  if (input_position < 0 || !IsInputCharset(result.input_charset_select) ||
      !IsOutputCharset(result.output_charset_select))
    return give_up(kInvalidCharsetMessage);

  if (result.input_charset_select == kAutodetect) {
    result.autodetected_charset = DetectCharset(input.bytes.get(), input.size);
    result.input_charset_select = result.autodetected_charset;
  }
  const int from = result.input_charset_select;
  const int to = result.output_charset_select;

  if (from != to && result.autodetected_charset >= 0 && single_tab)
    window.AppendResultLine(kAutodetectedPrefix + window.InputCharsetEntryText(result.autodetected_charset + 1));

  if (!WriteOutput(input, from, to, output_filename_string, streams.output_fd, result)) {
    window.ShowMessage(kUnableToWriteOutputMessage);
    result.failed = true;
    return result;
  }
  if (from != to && IsUtf8Charset(to) && single_tab && streams.output_fd < 0)
    window.ShowOutputFile(output_filename_string);
  return result;
}

}  // namespace quillmark
