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

  // A stream is held whole, so it can be read more than once; a file needs
  // nothing. False when the stream could not be read; status() says why.
  bool Hold() {
    if (is_file_ || stream_.bytes) return true;
    status_ = ReadWholeStream(stream_fd_, stream_, &error_);
    return status_ == ReadStatus::kOk;
  }

  // The detection, or none when the input could not be read (or, for a
  // stream, held); status() then says why.
  std::optional<DetectionReport> Detect() {
    if (!is_file_) {
      if (!Hold()) return std::nullopt;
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

// Takes the chunks and keeps nothing: for counting what a conversion drops.
class NullSink final : public ChunkSink {
 public:
  bool Write(ByteSpan) override { return true; }
};

// Converts the whole input into `sink`; false when reading failed (the
// outcome then holds the error) or the sink refused.
bool Convert(Input& input, const Encoding& from, const Encoding& to, ChunkSink& sink, const ConversionRequest& request,
             ConversionOutcome& outcome, bool& written) {
  Transcoder transcoder(from, to, sink);
  const ReadStatus read = input.ForEachPiece([&](ByteSpan piece) { return transcoder.Feed(piece); });
  written = read == ReadStatus::kOk && transcoder.Finish();
  outcome.replaced_letters = transcoder.result().replaced_letters;
  outcome.not_converted = transcoder.result().not_converted;
  if (read != ReadStatus::kOk) {
    outcome.error = InputError(read, request.input_path, input.error());
    return false;
  }
  return written;
}

// Converts the whole input into the output: through a temporary file that
// replaces the target when complete, or straight into a stream.
void WriteOutput(Input& input, const Encoding& from, const Encoding& to, const ConversionRequest& request,
                 ConversionOutcome& outcome) {
  const bool copy = IsCopy(from, to);
  auto unwritable = [&](int error) { outcome.error = {ConversionError::kOutputUnwritable, request.output_path, error}; };
  auto not_converted = [&] {
    outcome.error = {ConversionError::kNotConverted, request.output_path, 0, outcome.not_converted};
  };
  // A copy drops nothing, so strict mode has nothing to check there.
  const bool strict = request.strict && !copy;

  AtomicFileWriter writer;
  FdSink stream(request.output_fd);
  ChunkSink* sink = &stream;
  if (request.output_fd < 0) {
    // The same file under any name: a copy onto itself changes nothing.
    if (copy && input.IsFile(request.output_path)) return;
    if (!writer.Open(request.output_path, copy && request.copy_creates_directories)) return unwritable(writer.error());
    sink = &writer;
  } else if (strict) {
    // What reaches a stream cannot be taken back: count first, then write.
    if (!input.Hold()) {
      outcome.error = InputError(input.status(), request.input_path, input.error());
      return;
    }
    NullSink counter;
    bool counted = false;
    if (!Convert(input, from, to, counter, request, outcome, counted)) return;
    if (outcome.not_converted > 0) return not_converted();
  }
  bool written = false;
  if (!Convert(input, from, to, *sink, request, outcome, written)) {
    if (outcome.failed()) return;
    return unwritable(request.output_fd < 0 ? writer.error() : stream.error());
  }
  // Not committed, the temporary file goes and the target stays as it was.
  if (strict && outcome.not_converted > 0) return not_converted();
  // A copy keeps the source's modification time.
  if (request.output_fd < 0 && !writer.Commit(copy ? input.times() : nullptr)) return unwritable(writer.error());
}

}  // namespace

ConversionOutcome ConvertFile(const ConversionRequest& request) {
  const Encoding requested_from = request.from_code_page ? Encoding(*request.from_code_page) : Encoding(request.from);
  const Encoding to = request.to_code_page ? Encoding(*request.to_code_page) : Encoding(request.to);
  ConversionOutcome outcome;
  outcome.input_charset = requested_from.charset;
  outcome.output_charset = to.charset;
  outcome.input_code_page = request.from_code_page;
  outcome.output_code_page = request.to_code_page;

  Input input;
  const ReadStatus opened = input.Open(request.input_path, request.input_fd);
  if (opened != ReadStatus::kOk) {
    outcome.error = InputError(opened, request.input_path, input.error());
    return outcome;
  }
  if (!IsInputCharset(requested_from.charset) || !IsOutputCharset(to.charset)) {
    outcome.error.kind = ConversionError::kInvalidCharset;
    return outcome;
  }
  if (requested_from.charset == kAutodetect) {
    const std::optional<DetectionReport> detected = input.Detect();
    if (!detected) {
      outcome.error = InputError(input.status(), request.input_path, input.error());
      return outcome;
    }
    outcome.autodetected_charset = detected->charset;
    outcome.detection_ambiguous = detected->ambiguous;
    if (detected->ambiguous) outcome.detection_runner_up = detected->runner_up;
    outcome.input_charset = outcome.autodetected_charset;
  }
  WriteOutput(input, requested_from.charset == kAutodetect ? Encoding(outcome.input_charset) : requested_from, to,
              request, outcome);
  return outcome;
}

}  // namespace quillmark
