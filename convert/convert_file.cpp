#include "convert_file.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "atomic_writer.h"
#include "detect_file.h"
#include "input_file.h"
#include "transcode.h"

namespace quillmark {
namespace {

// The input of one conversion: a file, read in pieces as often as needed, or
// a stream (standard input), which can be read only once and so is held whole
// when detection needs it.
class Input {
 public:
  ReadStatus Open(const std::string& path, int fd) {
    if (fd >= 0) {
      stream_fd_ = fd;
      return ReadStatus::kOk;
    }
    is_file_ = true;
    const ReadStatus status = file_.Open(path);
    error_ = file_.error();
    return status;
  }

  template <class Consume>
  ReadStatus ForEachPiece(Consume&& consume) {
    if (is_file_) {
      const ReadStatus status = file_.ForEachPiece(consume);
      error_ = file_.error();
      return status;
    }
    if (stream_.bytes) {
      (void)consume(stream_.span());
      return ReadStatus::kOk;
    }
    // A stream not needed whole for detection passes through in pieces.
    unsigned char piece[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(stream_fd_, piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error_ = errno;
        return ReadStatus::kUnreadable;
      }
      if (got == 0 || !consume(ByteSpan(piece, static_cast<std::size_t>(got)))) return ReadStatus::kOk;
    }
  }

  // The detection, or none when the input could not be read (or, for a
  // stream, held); status() then says why.
  std::optional<DetectionReport> Detect() {
    if (!is_file_) {
      status_ = ReadWholeStream(stream_fd_, stream_, &error_);
      if (status_ != ReadStatus::kOk) return std::nullopt;
      return DescribeDetection(stream_.span());
    }
    std::optional<DetectionReport> report = DetectFile(file_);
    error_ = file_.error();
    status_ = report ? ReadStatus::kOk : ReadStatus::kUnreadable;
    return report;
  }

  // True when `path` names this very file, under any spelling or through links.
  bool IsFile(const std::string& path) const { return is_file_ && SameFile(file_.info(), path); }
  const struct stat* times() const { return is_file_ ? &file_.info() : nullptr; }
  ReadStatus status() const { return status_; }
  int error() const { return error_; }

 private:
  bool is_file_ = false;
  InputFile file_;
  int stream_fd_ = -1;
  InputData stream_;
  ReadStatus status_ = ReadStatus::kOk;
  int error_ = 0;
};

ConversionError InputError(ReadStatus status, const std::string& path, int error) {
  return {status == ReadStatus::kNoMemory ? ConversionError::kNoMemory : ConversionError::kInputUnreadable, path,
          error};
}

// Converts the whole input into the output: through a temporary file that
// replaces the target when complete, or straight into a stream.
void WriteOutput(Input& input, const ConversionRequest& request, ConversionOutcome& outcome) {
  const int from = outcome.input_charset;
  const int to = outcome.output_charset;
  const bool copy = from == to;
  auto unwritable = [&](int error) { outcome.error = {ConversionError::kOutputUnwritable, request.output_path, error}; };

  AtomicFileWriter writer;
  FdSink stream(request.output_fd);
  ChunkSink* sink = &stream;
  if (request.output_fd < 0) {
    // The same file under any name: a copy onto itself changes nothing.
    if (copy && input.IsFile(request.output_path)) return;
    if (!writer.Open(request.output_path, copy && request.copy_creates_directories)) return unwritable(writer.error());
    sink = &writer;
  }
  Transcoder transcoder(from, to, *sink);
  const ReadStatus read = input.ForEachPiece([&](ByteSpan piece) { return transcoder.Feed(piece); });
  const bool written = read == ReadStatus::kOk && transcoder.Finish();
  outcome.replaced_letters = transcoder.result().replaced_letters;
  if (read != ReadStatus::kOk) {
    outcome.error = InputError(read, request.input_path, input.error());
    return;
  }
  if (!written) return unwritable(request.output_fd < 0 ? writer.error() : stream.error());
  // A copy keeps the source's modification time.
  if (request.output_fd < 0 && !writer.Commit(copy ? input.times() : nullptr)) return unwritable(writer.error());
}

}  // namespace

ConversionOutcome ConvertFile(const ConversionRequest& request) {
  ConversionOutcome outcome;
  outcome.input_charset = request.from;
  outcome.output_charset = request.to;

  Input input;
  const ReadStatus opened = input.Open(request.input_path, request.input_fd);
  if (opened != ReadStatus::kOk) {
    outcome.error = InputError(opened, request.input_path, input.error());
    return outcome;
  }
  if (!IsInputCharset(request.from) || !IsOutputCharset(request.to)) {
    outcome.error.kind = ConversionError::kInvalidCharset;
    return outcome;
  }
  if (request.from == kAutodetect) {
    const std::optional<DetectionReport> detected = input.Detect();
    if (!detected) {
      outcome.error = InputError(input.status(), request.input_path, input.error());
      return outcome;
    }
    // ISO-8859-10 is read through the ISO-8859-4 entry wherever the
    // charset list has no entry of its own for it.
    const auto convertible = [](int charset) { return IsInputCharset(charset) ? charset : kIso8859_4; };
    outcome.autodetected_charset = convertible(detected->charset);
    outcome.detection_ambiguous = detected->ambiguous;
    if (detected->ambiguous) outcome.detection_runner_up = convertible(detected->runner_up);
    outcome.input_charset = outcome.autodetected_charset;
  }
  WriteOutput(input, request, outcome);
  return outcome;
}

}  // namespace quillmark
