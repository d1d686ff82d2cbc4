#include "convert_in_turns.h"

#include <algorithm>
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

#include "watch.h"

namespace quillmark {
namespace {

constexpr std::size_t kTextProbe = 64 * 1024;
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

// Whose turn it is to write: the pieces go out in order.
class Turns {
 public:
  // Waits until piece k is next; false when the run stopped, or ended before k.
  bool Await(std::uint64_t k, Watcher& watch) {
    watch.Watch([&] { return next_.load(std::memory_order_acquire) == k || stopped_.load(std::memory_order_relaxed); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return next_.load(std::memory_order_relaxed) == k || stopped_; });
    return !stopped_ && (last_ == kNoPiece || k <= last_);
  }
  // Piece k is written; with `last`, nothing follows it.
  void Pass(std::uint64_t k, bool last) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (last) last_ = k;
      next_.store(k + 1, std::memory_order_release);
    }
    changed_.notify_all();
  }
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::uint64_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::uint64_t last_ = kNoPiece;  // under mutex_
};

// Hands a piece's output on once it is that piece's turn.
class TurnSink final : public ChunkSink {
 public:
  TurnSink(ChunkSink& target, Turns& turns) : target_(target), turns_(turns) {}
  void Begin(std::uint64_t piece) {
    piece_ = piece;
    holding_ = false;
  }
  // Waits for the piece's turn, unless a Write already did; false when it never comes.
  bool Hold() {
    if (!holding_) holding_ = turns_.Await(piece_, watch_);
    return holding_;
  }
  bool Write(ByteSpan bytes) override {
    if (!Hold()) return false;
    refused_ = !target_.Write(bytes);
    return !refused_;
  }
  bool refused() const { return refused_; }

 private:
  ChunkSink& target_;
  Turns& turns_;
  Watcher watch_;
  std::uint64_t piece_ = 0;
  bool holding_ = false;
  bool refused_ = false;
};

void Add(TranscodeResult& sum, const TranscodeResult& after, const TranscodeResult& before) {
  sum.replaced_letters += after.replaced_letters - before.replaced_letters;
  sum.not_converted += after.not_converted - before.not_converted;
  sum.ill_formed += after.ill_formed - before.ill_formed;
}

struct Run {
  const InputFile& file;
  const Encoding& from;
  const Encoding& to;
  ChunkSink& sink;
  bool probe_text;
  std::size_t piece;
  bool cut_utf8;
  Turns turns;
};

// One thread's share: pieces first, first + 2, first + 4...
class Side {
 public:
  Side(Run& run, unsigned first)
      : run_(run),
        first_(first),
        in_(new (std::nothrow) unsigned char[run.piece + 3]),
        sink_(run.sink, run.turns),
        transcoder_(run.from, run.to, sink_, /*mid_text=*/first != 0) {}
  bool ready() const { return in_ != nullptr; }

  void Convert() {
    try {
      ConvertPieces();
    } catch (const std::bad_alloc&) {
      // A thread may not let it go, and the caller can say what it means.
      no_memory = true;
      Fail(next_, ENOMEM);
    }
  }

  TranscodeResult counts;
  bool binary = false;
  bool no_memory = false;
  std::uint64_t failed_piece = kNoPiece;
  int read_error = 0;  // 0 when the failure was the sink's

 private:
  void ConvertPieces() {
    const std::size_t piece = run_.piece;
    const std::size_t extra = run_.cut_utf8 ? 3 : 0;
    for (std::uint64_t k = first_;; k += 2) {
      next_ = k;
      if (run_.turns.stopped()) return;
      int error = 0;
      const std::uint64_t at = k * piece;
      const long got = run_.file.ReadAt(at, in_.get(), piece + extra, &error);
      if (got < 0) return Fail(k, error);
      const auto size = static_cast<std::size_t>(got);
      if (run_.probe_text && at < kTextProbe &&
          std::memchr(in_.get(), 0, std::min<std::uint64_t>(size, kTextProbe - at)) != nullptr) {
        binary = true;
        return run_.turns.Stop();
      }
      // More may follow: a piece read whole (and, cut, a byte past it).
      const bool more = extra > 0 ? size > piece : size == piece;
      std::size_t begin = 0, end = std::min(size, piece);
      if (run_.cut_utf8) {
        if (k > 0) begin = CutFrom(in_.get(), 0, size);
        if (more) end = CutFrom(in_.get(), piece, size);
      }
      sink_.Begin(k);
      const TranscodeResult before = transcoder_.result();
      const bool converted = (begin == end || transcoder_.Feed({in_.get() + begin, end - begin})) &&
                             transcoder_.Finish() && sink_.Hold();
      if (!converted) {
        if (sink_.refused()) Fail(k, 0);
        return;
      }
      Add(counts, transcoder_.result(), before);
      run_.turns.Pass(k, !more);
      if (!more) return;
    }
  }

  void Fail(std::uint64_t k, int error) {
    failed_piece = k;
    read_error = error;
    run_.turns.Stop();
  }

  Run& run_;
  const unsigned first_;
  std::uint64_t next_ = 0;  // the piece being converted
  std::unique_ptr<unsigned char[]> in_;
  TurnSink sink_;
  Transcoder transcoder_;
};

}  // namespace

std::optional<InTurnsResult> ConvertInTurns(const InputFile& file, const Encoding& from, const Encoding& to,
                                            ChunkSink& sink, bool probe_text, std::size_t piece) {
  Run run{file, from, to, sink, probe_text, std::max(piece, kLeastPiece),
          DirectionOf(from, to) == Direction::kUtf8ToSingle, {}};
  Side sides[2] = {Side(run, 0), Side(run, 1)};
  if (!sides[0].ready() || !sides[1].ready()) return std::nullopt;
  std::thread other;
  try {
    other = std::thread([&] { sides[1].Convert(); });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  sides[0].Convert();
  other.join();

  InTurnsResult result;
  result.binary = sides[0].binary || sides[1].binary;
  const Side& failed = sides[0].failed_piece <= sides[1].failed_piece ? sides[0] : sides[1];
  if (failed.failed_piece != kNoPiece) {
    if (failed.no_memory) {
      result.read = ReadStatus::kNoMemory;
      result.read_error = ENOMEM;
    } else if (failed.read_error != 0) {
      result.read = ReadStatus::kUnreadable;
      result.read_error = failed.read_error;
    } else {
      result.counts.written = false;
    }
  }
  for (const Side& side : sides) {
    result.counts.replaced_letters += side.counts.replaced_letters;
    result.counts.not_converted += side.counts.not_converted;
    result.counts.ill_formed += side.counts.ill_formed;
  }
  return result;
}

}  // namespace quillmark
