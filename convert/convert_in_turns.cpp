#include "convert_in_turns.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "watch.h"

namespace quillmark {
namespace {

// The first piece holds the three bytes that decide about a byte order mark.
constexpr std::size_t kLeastPiece = 4;
constexpr std::uint64_t kNoPiece = UINT64_MAX;

// UTF-8 input is cut only where no character spans the cut: before the
// first byte at or after `at` that is no continuation byte, or three bytes
// on, past which no sequence that began before `at` reaches (at most four
// bytes long), and continuation bytes stand each alone. Either way each part
// decodes exactly as it does within the whole text.
std::size_t CutFrom(const unsigned char* bytes, std::size_t at, std::size_t size) {
  const std::size_t limit = std::min(at + 3, size);
  while (at < limit && (bytes[at] & 0xC0) == 0x80) ++at;
  return at;
}

// Pieces claimed and not yet written. Each thread holds at most two with
// output (one waiting to be written, one being converted); pieces that
// convert into nothing (all NUL, say) never wait, and once they fill the
// slots, claiming waits for the writes.
constexpr std::size_t kSlots = 8;

void Add(TranscodeResult& sum, const TranscodeResult& more) {
  sum.replaced_letters += more.replaced_letters;
  sum.not_converted += more.not_converted;
  sum.ill_formed += more.ill_formed;
}

TranscodeResult Less(const TranscodeResult& after, const TranscodeResult& before) {
  TranscodeResult d;
  d.replaced_letters = after.replaced_letters - before.replaced_letters;
  d.not_converted = after.not_converted - before.not_converted;
  d.ill_formed = after.ill_formed - before.ill_formed;
  return d;
}

// The run shared by the two threads. Either claims the next piece when it is
// free, so the one on the faster core takes more of them; the output goes
// to the target in the pieces' order, written by whichever thread finds the
// next piece's output there, and counted when written.
class Run {
 public:
  Run(const InputFile& input, const Encoding& from_encoding, const Encoding& to_encoding, ChunkSink& target,
      bool probe, std::size_t piece_size)
      : file(input), from(from_encoding), to(to_encoding), probe_text(probe), piece(piece_size),
        cut_utf8(DirectionOf(from_encoding, to_encoding) == Direction::kUtf8ToSingle), target_(target) {}

  // The next piece to read, or kNoPiece once nothing more is to be read.
  std::uint64_t Claim() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (Halted() || next_claim_ > last_) return kNoPiece;
      Slot& slot = slots_[next_claim_ % kSlots];
      if (slot.piece == kNoPiece) {
        slot.piece = next_claim_;
        return next_claim_++;
      }
      Wait(lock);  // the slots are full: for the writes to free one
    }
  }

  // A chunk of the piece's output, to be written after what comes before it.
  void AddChunk(std::uint64_t k, ByteSpan chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    slots_[k % kSlots].chunks.push_back(chunk);
    Pump(lock);
  }

  // The piece's output is all there; with `last`, nothing follows it.
  void Complete(std::uint64_t k, bool last, const TranscodeResult& counts) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[k % kSlots];
    slot.complete = true;
    slot.last = last;
    slot.counts = counts;
    if (last) last_ = std::min(last_, k);
    Pump(lock);
  }

  // Waits until chunk `index` of piece k is written (true), or will never be
  // and no thread is writing it any more (false).
  bool AwaitWritten(std::uint64_t k, std::size_t index, Watcher& watch) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto written = [&] { return next_write_ > k || (next_write_ == k && slots_[k % kSlots].written > index); };
    for (;;) {
      if (written()) return true;
      if (Halted() && !writing_) return false;
      const std::uint64_t seen = progress_.load(std::memory_order_relaxed);
      Pump(lock);
      if (progress_.load(std::memory_order_relaxed) != seen) continue;  // it wrote: look again
      lock.unlock();
      watch.Watch([&] { return progress_.load(std::memory_order_acquire) != seen; });
      lock.lock();
      if (progress_.load(std::memory_order_relaxed) == seen) Wait(lock);
    }
  }

  // Reading piece k failed (errno), or there was no memory for it.
  void Fail(std::uint64_t k, int error, bool no_memory) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Failure(k, no_memory ? Kind::kNoMemory : Kind::kRead, error);
  }
  void SetBinary() {
    const std::lock_guard<std::mutex> lock(mutex_);
    binary_ = true;
    stopped_ = true;
    Changed();
  }
  bool halted() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return Halted();
  }

  InTurnsResult Result() {
    const std::lock_guard<std::mutex> lock(mutex_);
    InTurnsResult result;
    result.counts = counts_;
    result.binary = binary_;
    switch (failure_) {
      case Kind::kNone:
        // Ended without a failure means the last piece was written; anything
        // else is no whole output and must not pass for one.
        result.counts.written = ended_;
        break;
      case Kind::kWrite:
        result.counts.written = false;
        break;
      case Kind::kRead:
        result.read = ReadStatus::kUnreadable;
        result.read_error = failure_error_;
        break;
      case Kind::kNoMemory:
        result.read = ReadStatus::kNoMemory;
        result.read_error = ENOMEM;
        break;
    }
    return result;
  }

  const InputFile& file;
  const Encoding& from;
  const Encoding& to;
  const bool probe_text;
  const std::size_t piece;
  const bool cut_utf8;

 private:
  enum class Kind { kNone, kWrite, kRead, kNoMemory };
  struct Slot {
    std::uint64_t piece = kNoPiece;
    std::vector<ByteSpan> chunks;
    std::size_t written = 0;  // chunks written so far
    bool complete = false;
    bool last = false;
    TranscodeResult counts;  // what converting it counted
  };

  bool Halted() const { return stopped_ || ended_; }
  void Changed() {
    progress_.fetch_add(1, std::memory_order_release);
    changed_.notify_all();
  }
  void Wait(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t seen = progress_.load(std::memory_order_relaxed);
    changed_.wait(lock, [&] { return progress_.load(std::memory_order_relaxed) != seen; });
  }
  // The earliest piece's failure is the run's.
  void Failure(std::uint64_t k, Kind kind, int error) {
    if (failure_ == Kind::kNone || k < failure_piece_) {
      failure_ = kind;
      failure_piece_ = k;
      failure_error_ = error;
    }
    stopped_ = true;
    Changed();
  }

  // Writes what is ready in order, unless another thread is at it. Changes
  // progress_ only when it did something.
  void Pump(std::unique_lock<std::mutex>& lock) {
    if (writing_) return;
    writing_ = true;
    bool unlocked = false;
    while (!Halted()) {
      Slot& slot = slots_[next_write_ % kSlots];
      if (slot.piece != next_write_) break;
      if (slot.written < slot.chunks.size()) {
        const ByteSpan bytes = slot.chunks[slot.written];
        unlocked = true;
        lock.unlock();
        const bool ok = target_.Write(bytes);
        lock.lock();
        if (!ok) {
          Failure(next_write_, Kind::kWrite, 0);
          break;
        }
        ++slot.written;
        Changed();
        continue;
      }
      if (!slot.complete) break;
      Add(counts_, slot.counts);
      ended_ = slot.last;
      slot.piece = kNoPiece;
      slot.chunks.clear();
      slot.written = 0;
      slot.complete = slot.last = false;
      ++next_write_;
      Changed();
    }
    writing_ = false;
    // Others may have seen writing_ while the lock was let go.
    if (unlocked) Changed();
  }

  ChunkSink& target_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::uint64_t> progress_{0};  // changes with every step, for watching
  std::array<Slot, kSlots> slots_{};
  std::uint64_t next_claim_ = 0;
  std::uint64_t next_write_ = 0;
  std::uint64_t last_ = kNoPiece;  // the first piece known to end the file
  bool writing_ = false;
  bool stopped_ = false;  // a failure, or no text
  bool ended_ = false;    // the last piece is written
  bool binary_ = false;
  TranscodeResult counts_;  // of the pieces written
  Kind failure_ = Kind::kNone;
  std::uint64_t failure_piece_ = kNoPiece;
  int failure_error_ = 0;
};

// Hands a thread's chunks to the run. Asynchronous: the transcoder fills one
// buffer while the chunk in the other waits for its turn, so a thread goes
// on to its next piece before its last one is written.
class TurnSink final : public ChunkSink {
 public:
  explicit TurnSink(Run& run) : run_(run) {}
  void Begin(std::uint64_t piece) {
    piece_ = piece;
    chunks_ = 0;
  }
  bool Write(ByteSpan bytes) override {
    if (run_.halted()) return false;
    run_.AddChunk(piece_, bytes);
    // The chunk before this one is in the buffer the transcoder fills next.
    const bool ok = !has_previous_ || run_.AwaitWritten(previous_piece_, previous_chunk_, watch_);
    has_previous_ = true;
    previous_piece_ = piece_;
    previous_chunk_ = chunks_++;
    return ok;
  }
  bool Asynchronous() const override { return true; }
  bool Drain() override {
    if (!has_previous_) return true;
    has_previous_ = false;
    return run_.AwaitWritten(previous_piece_, previous_chunk_, watch_);
  }

 private:
  Run& run_;
  Watcher watch_;
  std::uint64_t piece_ = 0;
  std::size_t chunks_ = 0;
  bool has_previous_ = false;
  std::uint64_t previous_piece_ = 0;
  std::size_t previous_chunk_ = 0;
};

// One thread's share: the pieces it claims, read, converted and handed on.
// The thread that converts the text's start is the one whose transcoder
// decides about a byte order mark: it claims the first piece before the other
// thread starts.
class Side {
 public:
  Side(Run& run, bool text_start)
      : run_(run),
        in_(new (std::nothrow) unsigned char[run.piece + 3]),
        sink_(run),
        transcoder_(run.from, run.to, sink_, /*mid_text=*/!text_start) {}
  bool ready() const { return in_ != nullptr; }

  // Converts piece `first` (kNoPiece: none), then the pieces it claims.
  void Convert(std::uint64_t first) {
    try {
      ConvertPieces(first);
    } catch (const std::bad_alloc&) {
      // A thread may not let it go, and the caller can say what it means.
      run_.Fail(claimed_, ENOMEM, true);
    }
    // Not until its last chunk is written (or never will be) may its buffers go.
    (void)transcoder_.Finish();
  }

 private:
  void ConvertPieces(std::uint64_t first) {
    const std::size_t piece = run_.piece;
    const std::size_t extra = run_.cut_utf8 ? 3 : 0;
    for (std::uint64_t k = first != kNoPiece ? first : run_.Claim(); k != kNoPiece; k = run_.Claim()) {
      claimed_ = k;
      int error = 0;
      const std::uint64_t at = k * piece;
      const long got = run_.file.ReadAt(at, in_.get(), piece + extra, &error);
      if (got < 0) return run_.Fail(k, error, false);
      const auto size = static_cast<std::size_t>(got);
      if (run_.probe_text && NulInTextProbe({in_.get(), size}, at)) return run_.SetBinary();
      // More may follow: a piece read whole (and, cut, a byte past it).
      const bool more = extra > 0 ? size > piece : size == piece;
      std::size_t begin = 0, end = std::min(size, piece);
      if (run_.cut_utf8) {
        if (k > 0) begin = CutFrom(in_.get(), 0, size);
        if (more) end = CutFrom(in_.get(), piece, size);
      }
      sink_.Begin(k);
      const TranscodeResult before = transcoder_.result();
      if (!(begin == end || transcoder_.Feed({in_.get() + begin, end - begin})) || !transcoder_.EndPart()) return;
      run_.Complete(k, !more, Less(transcoder_.result(), before));
      if (!more) return;
    }
  }

  Run& run_;
  std::unique_ptr<unsigned char[]> in_;
  TurnSink sink_;
  Transcoder transcoder_;
  std::uint64_t claimed_ = 0;
};

}  // namespace

std::optional<InTurnsResult> ConvertInTurns(const InputFile& file, const Encoding& from, const Encoding& to,
                                            ChunkSink& sink, bool probe_text, std::size_t piece) {
  Run run(file, from, to, sink, probe_text, std::max(piece, kLeastPiece));
  Side sides[2] = {Side(run, true), Side(run, false)};
  if (!sides[0].ready() || !sides[1].ready()) return std::nullopt;
  const std::uint64_t start = run.Claim();  // the text's start, for sides[0]
  std::thread other;
  try {
    other = std::thread([&] { sides[1].Convert(kNoPiece); });
  } catch (const std::system_error&) {
    // Nothing is read yet: the caller converts on one thread.
    return std::nullopt;
  }
  sides[0].Convert(start);
  other.join();
  return run.Result();
}

}  // namespace quillmark
