#include "engine.h"

#include <unistd.h>

#include <cerrno>

#include "charset_table.h"
#include "detection.h"
#include "file_io.h"
#include "transcode.h"

namespace quillmark {
namespace {

// The input of one conversion: a file, read in pieces as often as needed, or
// a stream (standard input), which can be read only once and so is held whole.
class Input {
 public:
  ReadStatus Open(const std::string& path, int fd) {
    if (fd >= 0) {
      stream_fd_ = fd;
      return ReadStatus::kOk;
    }
    is_file_ = true;
    return file_.Open(path);
  }

  template <class Consume>
  ReadStatus ForEachPiece(Consume&& consume) {
    if (is_file_) return file_.ForEachPiece(consume);
    if (stream_.bytes) {
      (void)consume(stream_.bytes.get(), stream_.size);
      return ReadStatus::kOk;
    }
    // A stream not needed whole for detection passes through in pieces.
    unsigned char piece[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(stream_fd_, piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return ReadStatus::kUnreadable;
      if (got == 0 || !consume(piece, static_cast<std::size_t>(got))) return ReadStatus::kOk;
    }
  }

  // The detected charset, or -1 when the input could not be read (or, for a
  // stream, held).
  int Detect() {
    if (!is_file_) {
      if (ReadWholeStream(stream_fd_, stream_) != ReadStatus::kOk) return -1;
      return DetectCharset(stream_.bytes.get(), stream_.size);
    }
    return DetectFileCharset(file_);
  }

  // True when `path` names this very file, under any spelling or through links.
  bool IsFile(const std::string& path) const { return is_file_ && SameFile(file_.info(), path); }
  const struct stat* times() const { return is_file_ ? &file_.info() : nullptr; }

 private:
  bool is_file_ = false;
  InputFile file_;
  int stream_fd_ = -1;
  InputData stream_;
};

enum class WriteStatus { kOk, kReadFailed, kWriteFailed };

// Converts the whole input into the output: through a temporary file that
// replaces the target when complete, or straight into a stream.
WriteStatus WriteOutput(Input& input, int from, int to, const std::string& output_path, int output_fd,
                        ConversionResult& result) {
  const bool copy = from == to;
  AtomicFileWriter writer;
  FdSink stream(output_fd);
  ChunkSink* sink = &stream;
  if (output_fd < 0) {
    // The same file under any name: a copy onto itself changes nothing.
    if (copy && input.IsFile(output_path)) return WriteStatus::kOk;
    if (!writer.Open(output_path, copy)) return WriteStatus::kWriteFailed;
    sink = &writer;
  }
  Transcoder transcoder(from, to, *sink);
  const ReadStatus read = input.ForEachPiece(
      [&](const unsigned char* data, std::size_t size) { return transcoder.Feed(data, size); });
  const bool written = read == ReadStatus::kOk && transcoder.Finish();
  result.number_of_replaced_letters = transcoder.result().replaced_letters;
  if (read != ReadStatus::kOk) return WriteStatus::kReadFailed;
  if (!written) return WriteStatus::kWriteFailed;
  // A copy keeps the source's modification time.
  if (output_fd < 0 && !writer.Commit(copy ? input.times() : nullptr)) return WriteStatus::kWriteFailed;
  return WriteStatus::kOk;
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
  const std::string unreadable = kUnableToOpenInputMessage + input_filename_string;

  Input input;
  const ReadStatus opened = input.Open(input_filename_string, streams.input_fd);
  if (opened == ReadStatus::kNoMemory) return give_up(kNoMemoryMessage + input_filename_string);
  if (opened != ReadStatus::kOk) return give_up(unreadable);

  const int input_position = window.InputCharsetPosition();
  result.input_charset_select = input_position - 1;
  result.output_charset_select = window.OutputCharsetPosition();
  if (input_position < 0 || !IsInputCharset(result.input_charset_select) ||
      !IsOutputCharset(result.output_charset_select))
    return give_up(kInvalidCharsetMessage);

  if (result.input_charset_select == kAutodetect) {
    result.autodetected_charset = input.Detect();
    if (result.autodetected_charset < 0) return give_up(unreadable);
    result.input_charset_select = result.autodetected_charset;
  }
  const int from = result.input_charset_select;
  const int to = result.output_charset_select;

  if (from != to && result.autodetected_charset >= 0 && single_tab)
    window.AppendResultLine(kAutodetectedPrefix + window.InputCharsetEntryText(result.autodetected_charset + 1));

  switch (WriteOutput(input, from, to, output_filename_string, streams.output_fd, result)) {
    case WriteStatus::kReadFailed:
      return give_up(unreadable);
    case WriteStatus::kWriteFailed:
      window.ShowMessage(kUnableToWriteOutputMessage);
      result.failed = true;
      return result;
    case WriteStatus::kOk:
      break;
  }
  if (from != to && IsUtf8Charset(to) && single_tab && streams.output_fd < 0)
    window.ShowOutputFile(output_filename_string);
  return result;
}

}  // namespace quillmark
