#include "convert_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "atomic_writer.h"
#include "background_sink.h"
#include "convert_in_turns.h"
#include "detection.h"
#include "input_file.h"
#include "transcode.h"

namespace quillmark {
namespace {

// The input of one conversion: a file, read in pieces as often as needed, or
// a stream (standard input), which can be read only once: it passes through
// in pieces, or, when detection needs it whole first, is spooled to an
// unnamed temporary file that is then read like any file.
class Input {
 public:
  ReadStatus Open(const std::string& path, int fd, bool listed_regular) {
    if (fd >= 0) {
      stream_fd_ = fd;
      // Standard input taken from a file is watched as a named input is.
      stream_is_file_ = ::fstat(fd, &stream_info_) == 0 && S_ISREG(stream_info_.st_mode);
      return ReadStatus::kOk;
    }
    is_file_ = true;
    const ReadStatus status = file_.Open(path, listed_regular);
    error_ = file_.error();
    return status;
  }

  // With text_only, a NUL byte within the first 64 KiB stops every reading
  // of the input at once; binary() then says so.
  void ProbeText(bool text_only) { probe_text_ = text_only; }
  bool binary() const { return binary_; }
  bool is_file() const { return is_file_; }
  int stream_fd() const { return stream_fd_; }
  // The file, for reading its pieces where they lie; null for a stream.
  const InputFile* file() const { return is_file_ ? &file_ : nullptr; }
  bool probes_text() const { return probe_text_; }
  // The output is this very file (converted in place).
  void SetOntoItself(bool onto_itself) { onto_itself_ = onto_itself; }
  bool onto_itself() const { return onto_itself_; }
  void SetBinary() { binary_ = true; }

  template <class Consume>
  ReadStatus ForEachPiece(Consume&& consume) {
    if (is_file_ || spooled_) {
      std::uint64_t offset = 0;
      const ReadStatus status = file_.ForEachPiece([&](ByteSpan piece) {
        return !NoText(piece, offset) && consume(piece);
      });
      error_ = file_.error();
      return status;
    }
    // A stream not needed whole for detection passes through in pieces.
    unsigned char piece[64 * 1024];
    for (std::uint64_t offset = 0;;) {
      const ssize_t got = ::read(stream_fd_, piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error_ = errno;
        return ReadStatus::kUnreadable;
      }
      const ByteSpan bytes(piece, static_cast<std::size_t>(got));
      if (got == 0 || NoText(bytes, offset) || !consume(bytes)) return ReadStatus::kOk;
    }
  }

  // A stream is spooled, so it can be read more than once; a file needs
  // nothing. False when the stream could not be spooled; status() says why.
  bool Hold() {
    if (is_file_ || spooled_) return true;
    (void)DetectStream();
    return status_ == ReadStatus::kOk && !binary_;
  }

  // The detection, or none when the input could not be read (or, for a
  // stream, spooled); status() then says why.
  std::optional<DetectionReport> Detect() {
    if (!is_file_) return DetectStream();
    CharsetDetector detector;
    // Only the answer is taken from it, so the rest need not be read once it cannot change.
    status_ = ForEachPiece([&](ByteSpan piece) {
      detector.Feed(piece);
      return !detector.Settled();
    });
    if (status_ != ReadStatus::kOk) return std::nullopt;
    return detector.Report();
  }

  // The probe of ProbeText for a copy, which reads no pieces.
  bool ProbeHead() {
    if (!probe_text_) return false;
    std::unique_ptr<unsigned char[]> head(new unsigned char[kTextProbe]);
    const long got = file_.ReadHead(head.get(), kTextProbe);
    binary_ = got > 0 && NulInTextProbe({head.get(), static_cast<std::size_t>(got)}, 0);
    return binary_;
  }

  // True when `path` names this very file, under any spelling or through
  // links; for a stream, the file it reads (standard input taken from it).
  bool IsFile(const std::string& path) const {
    if (is_file_) return SameFile(file_.info(), path);
    return stream_is_file_ && SameFile(stream_info_, path);
  }
  // The file was written to since it was opened, so what was read need be
  // no one version of it: its output is refused, as is a copy's that ends
  // early. A pipe is what it gave.
  bool Changed() const {
    if (is_file_) return !file_.Unchanged();
    return stream_is_file_ && !StillSameVersion(stream_fd_, stream_info_);
  }
  // The file read, named or as standard input; null for a pipe.
  const struct stat* identity() const {
    return is_file_ ? &file_.info() : stream_is_file_ ? &stream_info_ : nullptr;
  }
  const struct stat* times() const { return is_file_ ? &file_.info() : nullptr; }
  const struct stat* file_info() const { return is_file_ ? &file_.info() : nullptr; }
  // A descriptor the whole input can be copied from, or -1 for a stream.
  int copy_source() const { return is_file_ || spooled_ ? file_.fd() : -1; }
  // A new output's permission bits: the input file's, so a private input gets a private output.
  mode_t new_file_mode() const { return is_file_ ? (file_.info().st_mode & 0777) : 0666; }
  ReadStatus status() const { return status_; }
  int error() const { return error_; }

 private:
  std::optional<DetectionReport> DetectStream() {
    const int spool = OpenSpoolFile(&error_);
    if (spool < 0) {
      status_ = ReadStatus::kNoSpace;
      return std::nullopt;
    }
    status_ = file_.Adopt(spool);
    if (status_ != ReadStatus::kOk) {
      error_ = file_.error();
      return std::nullopt;
    }
    CharsetDetector detector;
    std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[kSpoolPiece]);
    if (!piece) {
      status_ = ReadStatus::kNoMemory;
      error_ = ENOMEM;
      return std::nullopt;
    }
    for (std::uint64_t spooled_bytes = 0;;) {
      const ssize_t got = ::read(stream_fd_, piece.get(), kSpoolPiece);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        status_ = ReadStatus::kUnreadable;
        error_ = errno;
        return std::nullopt;
      }
      if (got == 0) break;
      const ByteSpan bytes(piece.get(), static_cast<std::size_t>(got));
      if (NoText(bytes, spooled_bytes)) return std::nullopt;
      detector.Feed(bytes);
      if (const int error = WriteFully(spool, bytes); error != 0) {
        // A full disk, a quota or a file-size limit: no room, not a bad input.
        status_ = error == ENOSPC || error == EDQUOT || error == EFBIG ? ReadStatus::kNoSpace
                                                                       : ReadStatus::kUnreadable;
        error_ = error;
        return std::nullopt;
      }
    }
    spooled_ = true;
    return detector.Report();
  }

  // With the probe on, whether `bytes`, the next piece from `offset` on, has
  // a NUL byte within the probed start (binary() says so then); the offset
  // moves past them.
  bool NoText(ByteSpan bytes, std::uint64_t& offset) {
    const bool nul = probe_text_ && NulInTextProbe(bytes, offset);
    binary_ = binary_ || nul;
    offset += bytes.size();
    return nul;
  }

  static constexpr std::size_t kSpoolPiece = 256 * 1024;

  bool is_file_ = false;
  bool spooled_ = false;
  bool probe_text_ = false;
  bool binary_ = false;
  bool onto_itself_ = false;
  bool stream_is_file_ = false;
  struct stat stream_info_ {};
  InputFile file_;
  int stream_fd_ = -1;
  ReadStatus status_ = ReadStatus::kOk;
  int error_ = 0;
};

ConversionError InputError(ReadStatus status, const std::string& path, int error) {
  switch (status) {
    case ReadStatus::kNoMemory:
      return {ConversionError::kNoMemory, path, error};
    case ReadStatus::kNoSpace:
      return {ConversionError::kNoSpace, path, error};
    default:
      return {ConversionError::kInputUnreadable, path, error};
  }
}

// An input written to while it was converted: its output is not put in place.
bool RefusedAsChanged(const Input& input, const ConversionRequest& request, ConversionOutcome& outcome) {
  if (!input.Changed()) return false;
  outcome.error = {ConversionError::kInputUnreadable, request.input_path, kFileChanged};
  return true;
}

// Takes the chunks and keeps nothing: for counting what a conversion drops.
class NullSink final : public ChunkSink {
 public:
  bool Write(ByteSpan) override { return true; }
};

// From this size on, a file is converted on two threads (see
// ConversionRequest::use_second_thread): below it the thread's start costs
// more than the overlap saves.
constexpr off_t kSecondThreadFrom = 8 << 20;

// Only with a core to spare: measured on two cores with one busy, taking
// turns with the writer made UTF-8 -> Windows-1257 of 200 MiB 14-33 % slower,
// where with both free it was 13-22 % faster. What runs now counts, this
// thread included (the fourth field of /proc/loadavg, "running/all"), not
// the load average, which conversions one after another raise themselves.
bool CoreToSpare() {
  // Held to one core, the two threads would only take turns.
  const auto cores = static_cast<unsigned>(UsableCores());
  if (cores < 2) return false;
  char text[128] = {};
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  unsigned running = 0;
  return got > 0 && std::sscanf(text, "%*s %*s %*s %u/", &running) == 1 && running < cores;
}

bool SecondThreadPays(const Input& input, const ConversionRequest& request) {
  const struct stat* info = input.file_info();
  return request.use_second_thread && request.output_fd < 0 && info != nullptr && info->st_size >= kSecondThreadFrom &&
         CoreToSpare();
}

// Converts the whole input into `sink`, on two threads when `in_turns`;
// false when reading failed (the outcome then holds the error), the sink
// refused, or the input is no text (input.binary()).
bool Convert(Input& input, const Encoding& from, const Encoding& to, ChunkSink& sink, bool in_turns,
             const ConversionRequest& request, ConversionOutcome& outcome, bool& written,
             std::int64_t* ill_formed = nullptr) {
  std::optional<InTurnsResult> turns;
  if (in_turns) turns = ConvertInTurns(*input.file(), from, to, sink, input.probes_text());
  ReadStatus read = ReadStatus::kOk;
  int read_error = 0;
  TranscodeResult result;
  if (turns) {
    if (turns->binary) input.SetBinary();
    read = turns->read;
    read_error = turns->read_error;
    result = turns->counts;
    written = !turns->binary && read == ReadStatus::kOk && result.written;
  } else {
    // One thread, or no second one to be had.
    Transcoder transcoder(from, to, sink);
    read = input.ForEachPiece([&](ByteSpan piece) { return transcoder.Feed(piece); });
    written = read == ReadStatus::kOk && transcoder.Finish();
    result = transcoder.result();
    read_error = input.error();
  }
  outcome.replaced_letters = result.replaced_letters;
  outcome.not_converted = result.not_converted;
  if (ill_formed != nullptr) *ill_formed = result.ill_formed;
  if (read == ReadStatus::kOk && written && RefusedAsChanged(input, request, outcome)) return false;
  if (read != ReadStatus::kOk) {
    outcome.error = InputError(read, request.input_path, read_error);
    return false;
  }
  return written;
}

// How the output file of `request` is written: a new one with the input's
// permission bits, never the input itself, into the directory the caller
// holds open.
OutputOptions OutputOptionsFor(const Input& input, const ConversionRequest& request) {
  OutputOptions options;
  options.new_file_mode = input.new_file_mode();
  options.input = input.identity();
  // A file converted in place (standard input taken from it too): what the
  // name leads to when the output is put there must still be it, as read.
  options.target_is_input = input.onto_itself() && options.input != nullptr;
  options.directory_fd = request.output_directory_fd;
  options.directory_is_new = request.output_directory_new;
  options.refuse_input = request.output_never_input;
  return options;
}

// Converts the whole input into the output: through a new file that
// replaces the target when complete, or straight into a stream. With
// `ill_formed_text` (UTF-8 input taken for UTF-8 from its beginning), a text
// that turns out ill-formed sets it and leaves the target as it was, with
// nothing else done.
void WriteOutput(Input& input, const Encoding& from, const Encoding& to, const ConversionRequest& request,
                 ConversionOutcome& outcome, bool* ill_formed_text = nullptr) {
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
    OutputOptions options = OutputOptionsFor(input, request);
    options.create_directories = copy && request.copy_creates_directories;
    if (!writer.Open(request.output_path, options)) return unwritable(writer.error());
    sink = &writer;
    if (copy && input.copy_source() >= 0) {
      if (input.ProbeHead()) return;
      int read_error = 0;
      if (!writer.CopyFrom(input.copy_source(), &read_error)) {
        if (read_error != 0) outcome.error = {ConversionError::kInputUnreadable, request.input_path, read_error};
        else unwritable(writer.error());
        return;
      }
      if (RefusedAsChanged(input, request, outcome)) return;
      // A copy keeps the source's modification time.
      if (!writer.Commit(input.times())) unwritable(writer.error());
      return;
    }
  } else if (strict) {
    // What reaches a stream cannot be taken back: count first, then write.
    if (!input.Hold()) {
      outcome.error = InputError(input.status(), request.input_path, input.error());
      return;
    }
    NullSink counter;
    bool counted = false;
    if (!Convert(input, from, to, counter, false, request, outcome, counted)) return;
    if (outcome.not_converted > 0) return not_converted();
  }
  bool written = false;
  std::int64_t ill_formed = 0;
  const bool converted = Convert(input, from, to, *sink, sink == &writer && SecondThreadPays(input, request), request,
                                 outcome, written, &ill_formed);
  if (input.binary()) return;  // the new output goes unused
  if (!converted) {
    if (outcome.failed()) return;
    return unwritable(request.output_fd < 0 ? writer.error() : stream.error());
  }
  if (ill_formed_text != nullptr && ill_formed > 0) {
    *ill_formed_text = true;
    return;  // not committed
  }
  // Not committed, the new file goes and the target stays as it was.
  if (strict && outcome.not_converted > 0) return not_converted();
  if (request.output_fd < 0 && !writer.Commit(copy ? input.times() : nullptr)) return unwritable(writer.error());
}

void TakeDetection(const DetectionReport& detected, ConversionOutcome& outcome) {
  outcome.autodetected_charset = detected.charset;
  outcome.detection_ambiguous = detected.ambiguous;
  if (detected.ambiguous) outcome.detection_runner_up = detected.runner_up;
  outcome.input_charset = outcome.autodetected_charset;
}

// Autodetection of a file converted into a file, in one reading where it
// can: the first piece names the leading candidate, and the text is
// converted from it while the detector reads on. Only when the whole text
// gives another answer (or the leading one is a copy, or the output could not
// be opened or written) does the conversion run again the plain way, from the
// detection's answer, which makes the result exactly that of detecting first.
// A small file is one piece, read once. Once the detector says nothing that
// follows can change its answer, the rest is only converted.
//
// Once the first piece says UTF-8, the answer stays so exactly when the whole
// text is well-formed UTF-8 (with a byte order mark, whatever follows): the
// rest is only checked, not counted, and into a single-byte charset not even
// that, as decoding it counts what is ill-formed anyway. Should it turn out
// ill-formed, the reading stops there and the text is detected afresh, then
// converted.
void DetectAndConvert(Input& input, const Encoding& to, const ConversionRequest& request,
                      ConversionOutcome& outcome) {
  CharsetDetector detector;
  AtomicFileWriter writer;
  std::optional<BackgroundSink> behind;
  std::optional<Transcoder> transcoder;
  int candidate = kAutodetect;
  bool converting = false;
  // kDecoded: the transcoder decodes the UTF-8 and counts what is ill-formed.
  // kSettled: the detector's answer stands whatever follows.
  enum class Rest { kDetect, kSettled, kCheckUtf8, kDecoded, kNothing } rest = Rest::kDetect;
  Utf8Check utf8;
  const ReadStatus read = input.ForEachPiece([&](ByteSpan piece) {
    if (rest == Rest::kCheckUtf8) {
      utf8.Feed(piece);
      if (!utf8.Valid()) return false;
    } else if (rest == Rest::kDetect) {
      detector.Feed(piece);
      if (detector.Settled()) rest = Rest::kSettled;
    }
    if (candidate == kAutodetect) {
      candidate = detector.Result();
      if (candidate == kUtf8Bom) rest = Rest::kNothing;
      // UTF-8 that is ill-formed already came by its start: settled, the rest only converts.
      if (candidate == kUtf8 && rest != Rest::kSettled) {
        rest = Rest::kCheckUtf8;
        utf8 = detector.utf8_check();
      }
      if (!IsCopy(Encoding(candidate), to)) {
        OutputOptions options = OutputOptionsFor(input, request);
        // What reaches a device or a pipe cannot be taken back.
        options.allow_direct = false;
        converting = writer.Open(request.output_path, options);
        if (converting && SecondThreadPays(input, request)) behind.emplace(writer);
        if (converting) transcoder.emplace(Encoding(candidate), to, behind ? static_cast<ChunkSink&>(*behind) : writer);
        if (converting && rest == Rest::kCheckUtf8 && DirectionOf(Encoding(candidate), to) == Direction::kUtf8ToSingle)
          rest = Rest::kDecoded;
      }
    }
    if (converting && !transcoder->Feed(piece)) {
      // Written again the plain way, which then reports the failure.
      converting = false;
      writer.Abort();
      if (rest == Rest::kDecoded) return false;  // the check went with it: detected afresh below
    }
    return !(rest == Rest::kDecoded && transcoder->result().ill_formed > 0);
  });
  // The writer is aborted or committed below: nothing may still be writing to it.
  // A failed chunk stays failed, for Finish to report.
  if (behind) (void)behind->Drain();
  if (input.binary()) return;
  if (read != ReadStatus::kOk) {
    outcome.error = InputError(read, request.input_path, input.error());
    return;
  }
  // Whether the decoded text ended well-formed, a character cut by its end included.
  const bool decoded_well = rest == Rest::kDecoded && converting && transcoder->Finish() &&
                            transcoder->result().ill_formed == 0;
  if ((rest == Rest::kCheckUtf8 && !utf8.WellFormed()) || (rest == Rest::kDecoded && !decoded_well)) {
    writer.Abort();
    const std::optional<DetectionReport> detected = input.Detect();
    if (input.binary()) return;
    if (!detected) {
      outcome.error = InputError(input.status(), request.input_path, input.error());
      return;
    }
    TakeDetection(*detected, outcome);
    return WriteOutput(input, Encoding(outcome.input_charset), to, request, outcome);
  }
  DetectionReport detected;
  if (rest == Rest::kDetect || rest == Rest::kSettled) {
    detected = detector.Report();
  } else {
    // Settled by the first rule, which leaves no doubt (and no runner-up).
    detected.charset = candidate;
  }
  TakeDetection(detected, outcome);
  if (converting && detected.charset == candidate && (decoded_well || transcoder->Finish())) {
    outcome.replaced_letters = transcoder->result().replaced_letters;
    outcome.not_converted = transcoder->result().not_converted;
    // Not committed, the new file goes and the target stays as it was.
    if (request.strict && outcome.not_converted > 0) {
      outcome.error = {ConversionError::kNotConverted, request.output_path, 0, outcome.not_converted};
      return;
    }
    if (RefusedAsChanged(input, request, outcome)) return;
    if (!writer.Commit(nullptr)) outcome.error = {ConversionError::kOutputUnwritable, request.output_path, writer.error()};
    return;
  }
  writer.Abort();
  WriteOutput(input, Encoding(outcome.input_charset), to, request, outcome);
}

// A large file converted on two threads (see ConversionRequest::
// use_second_thread) cannot have a detector read along, so the first piece
// is detected first, and the file converted from its answer when that is
// the whole file's answer: the detection settled (or a byte order mark
// decided it), or the piece is UTF-8 and the conversion into a single-byte
// charset, which counts what is ill-formed, tells whether the rest is too.
// Ill-formed after all, the text is detected afresh, then converted. False,
// with nothing done, where this does not apply.
bool DetectedFromHead(Input& input, const Encoding& to, const ConversionRequest& request, ConversionOutcome& outcome) {
  if (!SecondThreadPays(input, request)) return false;
  std::unique_ptr<unsigned char[]> head(new (std::nothrow) unsigned char[kInTurnsPiece]);
  int error = 0;
  const long got = head ? input.file()->ReadAt(0, head.get(), kInTurnsPiece, &error) : -1;
  if (got <= 0) return false;  // read the usual way, which says what failed
  const ByteSpan bytes(head.get(), static_cast<std::size_t>(got));
  if (input.probes_text() && NulInTextProbe(bytes, 0)) {
    input.SetBinary();
    return true;
  }
  CharsetDetector detector;
  detector.Feed(bytes);
  DetectionReport detected;
  detected.charset = detector.Result();
  const bool settled = detector.Settled();
  const bool decoded = !settled && detected.charset == kUtf8 &&
                       DirectionOf(Encoding(kUtf8), to) == Direction::kUtf8ToSingle;
  if (detected.charset != kUtf8Bom && !decoded) {
    if (!settled) return false;
    detected = detector.Report();
  }
  head.reset();
  TakeDetection(detected, outcome);
  bool ill_formed = false;
  WriteOutput(input, Encoding(detected.charset), to, request, outcome, decoded ? &ill_formed : nullptr);
  if (!ill_formed) return true;
  outcome.replaced_letters = 0;
  outcome.not_converted = 0;
  const std::optional<DetectionReport> whole = input.Detect();
  if (input.binary()) return true;
  if (!whole) {
    outcome.error = InputError(input.status(), request.input_path, input.error());
    return true;
  }
  TakeDetection(*whole, outcome);
  WriteOutput(input, Encoding(outcome.input_charset), to, request, outcome);
  return true;
}

}  // namespace

int UsableCores() {
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// A stream that is the input file itself (`conv a.txt >> a.txt`): writing
// it while reading it would feed the output back in without end.
static bool OutputIsInput(const Input& input, int output_fd) {
  struct stat out {};
  if (::fstat(output_fd, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  struct stat in {};
  if (input.file() != nullptr) in = input.file()->info();
  else if (::fstat(input.stream_fd(), &in) != 0) return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

ConversionOutcome ConvertFile(const ConversionRequest& request) {
  const Encoding requested_from = request.from_code_page ? Encoding(*request.from_code_page) : Encoding(request.from);
  const Encoding to = request.to_code_page ? Encoding(*request.to_code_page) : Encoding(request.to);
  ConversionOutcome outcome;
  outcome.input_charset = requested_from.charset;
  outcome.output_charset = to.charset;
  outcome.input_code_page = request.from_code_page;
  outcome.output_code_page = request.to_code_page;

  Input input;
  const ReadStatus opened = input.Open(request.input_path, request.input_fd, request.input_listed_regular);
  if (opened != ReadStatus::kOk) {
    outcome.error = InputError(opened, request.input_path, input.error());
    return outcome;
  }
  if (!IsInputCharset(requested_from.charset) || !IsOutputCharset(to.charset)) {
    outcome.error.kind = ConversionError::kInvalidCharset;
    return outcome;
  }
  if (request.output_fd >= 0 && OutputIsInput(input, request.output_fd)) {
    outcome.error = {ConversionError::kOutputUnwritable, request.input_path, kOutputIsInput};
    return outcome;
  }
  // Onto itself, a file of none of the encodings (UTF-16, binary: a NUL byte
  // near its start) would be replaced by its remains: refused, as a batch run
  // skips it. A copy leaves it as it is.
  // Looked at now, while the name surely still leads to the file just opened.
  // A batch run's writer refuses its input as output anyway: no look-up per file.
  input.SetOntoItself(request.output_fd < 0 && !request.output_never_input && input.IsFile(request.output_path));
  input.ProbeText(request.text_only || (input.onto_itself() && !IsCopy(requested_from, to)));
  auto not_text = [&] {
    outcome.error = {ConversionError::kNotText, request.input_path, 0};
    outcome.replaced_letters = 0;
    outcome.not_converted = 0;
    return outcome;
  };
  if (requested_from.charset == kAutodetect && input.is_file() && request.output_fd < 0) {
    if (!DetectedFromHead(input, to, request, outcome)) DetectAndConvert(input, to, request, outcome);
    if (!input.binary()) return outcome;
    // Refused onto itself only where it would change: a file already in the
    // output charset is left as it is, as one of no NUL byte is.
    if (!request.text_only) {
      input.ProbeText(false);
      const std::optional<DetectionReport> detected = input.Detect();
      if (detected && IsCopy(Encoding(detected->charset), to)) {
        outcome.error = {};
        outcome.replaced_letters = 0;
        outcome.not_converted = 0;
        TakeDetection(*detected, outcome);
        return outcome;
      }
    }
    return not_text();
  }
  if (requested_from.charset == kAutodetect) {
    const std::optional<DetectionReport> detected = input.Detect();
    if (input.binary()) return not_text();
    if (!detected) {
      outcome.error = InputError(input.status(), request.input_path, input.error());
      return outcome;
    }
    TakeDetection(*detected, outcome);
  }
  WriteOutput(input, requested_from.charset == kAutodetect ? Encoding(outcome.input_charset) : requested_from, to,
              request, outcome);
  if (input.binary()) return not_text();
  return outcome;
}

}  // namespace quillmark
