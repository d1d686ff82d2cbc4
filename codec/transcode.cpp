#include "transcode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "charset_table.h"
#include "kernels.h"

namespace quillmark {
namespace {

// Input is converted in blocks so the output buffer stays small however large the file.
constexpr std::size_t kBlock = 256 * 1024;
// Single-byte to UTF-8 in the portable loops: past this much input the text
// is long enough to repay the table of byte pairs (512 KiB, a fraction of a
// millisecond to make), which converts it about 1.6 times as fast.
constexpr std::uint64_t kPairTableAfter = 16u << 20;

const unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};

bool StartsWithBom(const unsigned char* in, std::size_t size) {
  return size >= 3 && std::memcmp(in, kBom, 3) == 0;
}

}  // namespace

Direction DirectionOf(int from, int to) {
  if (from == to) return Direction::kCopy;
  if (IsUtf8Charset(from)) {
    if (IsSingleByteCharset(to)) return Direction::kUtf8ToSingle;
    return from == kUtf8Bom ? Direction::kRemoveBom : Direction::kAddBom;
  }
  return IsSingleByteCharset(to) ? Direction::kSingleToSingle : Direction::kSingleToUtf8;
}

Direction DirectionOf(const Encoding& from, const Encoding& to) {
  if (IsCopy(from, to)) return Direction::kCopy;
  if (from.charset == to.charset) return Direction::kSingleToSingle;
  return DirectionOf(from.charset, to.charset);
}

namespace {

// A batch run converts file after file between the same two encodings: their
// tables are made once per thread, not once per file.
const kernels::ByteTables& TablesFor(const Encoding& from, const Encoding& to) {
  thread_local struct {
    std::optional<Encoding> from, to;
    kernels::ByteTables tables;
  } last;
  if (last.from != from || last.to != to) {
    last.tables = kernels::MakeTables(from, to);
    last.from = from;
    last.to = to;
  }
  return last.tables;
}

}  // namespace

struct Transcoder::State {
  State(const Encoding& from, const Encoding& to, ChunkSink& s)
      : direction(DirectionOf(from, to)),
        tables(TablesFor(from, to)),
        kernels(kernels::Active()),
        sink(s),
        asynchronous(s.Asynchronous()) {}

  Direction direction;
  kernels::ByteTables tables;
  const kernels::Kernels& kernels;
  ChunkSink& sink;
  const bool asynchronous;
  kernels::Tally tally;
  // Converted bytes waiting for the sink: a piece's whole output (byte order
  // mark, head and body) goes out in one Write. Allocated once, at the size
  // the first piece needs, and never zero-filled: a page is touched only when
  // a kernel writes to it.
  std::unique_ptr<unsigned char[]> out;
  // For an asynchronous sink: the buffer it may still be writing, of the same size.
  std::unique_ptr<unsigned char[]> spare;
  std::size_t out_capacity = 0;
  std::size_t out_used = 0;
  std::size_t first_piece = 0;  // sizes the buffer: a small text gets a small one
  // The first three bytes decide about the byte order mark; they wait here until seen.
  unsigned char head[3] = {};
  std::size_t head_size = 0;
  bool started = false;
  // UTF-8 input: a character cut by the end of a piece, waiting for the rest.
  unsigned char carry[4] = {};
  std::size_t carry_size = 0;
  std::uint64_t converted = 0;  // single-byte input so far
  std::unique_ptr<std::uint64_t[]> pairs;  // tables.utf8_pairs, once made
};

Transcoder::Transcoder(const Encoding& from, const Encoding& to, ChunkSink& sink, bool mid_text)
    : state_(new State(from, to, sink)) {
  state_->started = mid_text;
}

Transcoder::~Transcoder() {
  // Neither buffer may go while the sink still writes one.
  if (state_->asynchronous) (void)state_->sink.Drain();
  delete state_;
}

// Room for `bytes` more at the end of the waiting output, sent first when
// they do not fit; null when the sink refused it.
unsigned char* Transcoder::Reserve(std::size_t bytes) {
  State& s = *state_;
  if (s.out_capacity - s.out_used >= bytes) return s.out.get() + s.out_used;
  if (!Flush()) return nullptr;
  if (s.out_capacity < bytes) {
    if (s.asynchronous && !s.sink.Drain()) {
      result_.written = false;
      return nullptr;
    }
    s.spare.reset();
    // Worst case of a block of the first piece's size; a larger need grows it.
    const std::size_t block = std::min(kBlock, std::max<std::size_t>(s.first_piece, 1));
    s.out_capacity = std::max(bytes, 3 * block + kernels::kOutSlack + 3);
    s.out.reset();
    s.out.reset(new unsigned char[s.out_capacity]);
  }
  return s.out.get();
}

bool Transcoder::Flush() {
  State& s = *state_;
  if (s.out_used == 0 || !result_.written) return result_.written;
  const std::size_t size = s.out_used;
  s.out_used = 0;
  result_.written = s.sink.Write({s.out.get(), size});
  if (s.asynchronous) {
    // Filled while the sink writes the other.
    if (!s.spare) s.spare.reset(new unsigned char[s.out_capacity]);
    std::swap(s.out, s.spare);
  }
  return result_.written;
}

bool Transcoder::Emit(const unsigned char* data, std::size_t size) {
  State& s = *state_;
  if (size == 0 || !result_.written) return result_.written;
  // Nothing waiting: straight from where the bytes are, without a copy
  // (not to a sink that reads them after the caller may have changed them).
  if (!s.asynchronous && s.out_used == 0 && size > 4096) {
    result_.written = s.sink.Write({data, size});
    return result_.written;
  }
  if (!s.asynchronous && s.out_capacity - s.out_used < size && size > 4096) {
    if (!Flush()) return false;
    result_.written = s.sink.Write({data, size});
    return result_.written;
  }
  unsigned char* at = Reserve(size);
  if (at == nullptr) return false;
  std::memcpy(at, data, size);
  s.out_used += size;
  return true;
}

bool Transcoder::Feed(ByteSpan piece) {
  if (!result_.written) return false;
  State& s = *state_;
  const unsigned char* data = piece.data();
  std::size_t size = piece.size();
  if (size == 0) return true;  // data may then be null, which memcpy must not see
  if (s.first_piece == 0) s.first_piece = size;
  if (!s.started) {
    // The usual case: the first piece holds the bytes that decide.
    if (s.head_size == 0 && size >= 3) return Start(data, size) && Flush();
    const std::size_t take = std::min(size, 3 - s.head_size);
    std::memcpy(s.head + s.head_size, data, take);
    s.head_size += take;
    data += take;
    size -= take;
    if (s.head_size < 3) return true;
    if (!Start(s.head, 3)) return false;
  }
  return Body(data, size) && Flush();
}

bool Transcoder::EndPart() {
  State& s = *state_;
  if (!result_.written) return false;
  if (!s.started && !Start(s.head, s.head_size)) return false;
  if (s.carry_size > 0) {
    // Cut by the end of the text: an ill-formed sequence.
    std::size_t used = 0;
    const bool ok = Decode(s.carry, s.carry_size, true, &used);
    s.carry_size = 0;
    if (!ok) return false;
  }
  return Flush();
}

bool Transcoder::Finish() {
  if (!EndPart()) return false;
  if (state_->asynchronous && !state_->sink.Drain()) result_.written = false;
  return result_.written;
}

// Decides about the byte order mark from the first bytes, then converts them.
bool Transcoder::Start(const unsigned char* head, std::size_t size) {
  State& s = *state_;
  s.started = true;
  const bool bom = StartsWithBom(head, size);
  std::size_t skip = 0;
  switch (s.direction) {
    case Direction::kUtf8ToSingle:
      // A byte order mark in front marks the text, it is no character of it:
      // dropped without a count, also from input declared as without one.
      if (bom) skip = 3;
      break;
    case Direction::kRemoveBom:
      if (bom) skip = 3;
      break;
    case Direction::kAddBom:
      // An input that already has a byte order mark keeps its one.
      if (!bom && !Emit(kBom, 3)) return false;
      break;
    case Direction::kSingleToUtf8:
      if (s.tables.to == kUtf8Bom && !Emit(kBom, 3)) return false;
      break;
    default:
      break;
  }
  return Body(head + skip, size - skip);
}

bool Transcoder::Body(const unsigned char* data, std::size_t size) {
  State& s = *state_;
  if (s.direction != Direction::kUtf8ToSingle) return Span(data, size);
  if (size == 0) return result_.written;
  if (s.carry_size > 0) {
    // The cut character with the bytes that may complete it (at most three).
    unsigned char joined[sizeof s.carry + 3];
    const std::size_t take = std::min<std::size_t>(size, 3);
    std::memcpy(joined, s.carry, s.carry_size);
    std::memcpy(joined + s.carry_size, data, take);
    const std::size_t joined_size = s.carry_size + take;
    std::size_t used = 0;
    if (!Decode(joined, joined_size, false, &used)) return false;
    if (used == 0) {  // still cut: this whole piece went into it
      std::memcpy(s.carry, joined, joined_size);
      s.carry_size = joined_size;
      return true;
    }
    // The carried bytes were a well-formed beginning, so they were all used.
    data += used - s.carry_size;
    size -= used - s.carry_size;
    s.carry_size = 0;
  }
  std::size_t used = 0;
  if (!Decode(data, size, false, &used)) return false;
  s.carry_size = size - used;
  if (s.carry_size > 0) std::memcpy(s.carry, data + used, s.carry_size);
  return true;
}

// UTF-8 input: converts in[0, size) up to a character cut by the end (all of
// it when `last`); *used is where that one starts.
bool Transcoder::Decode(const unsigned char* in, std::size_t size, bool last, std::size_t* used) {
  State& s = *state_;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t starts = std::min(kBlock, size - at);
    unsigned char* out = Reserve(starts + kernels::kOutSlack);
    if (out == nullptr) return false;
    std::size_t next = 0;
    const std::size_t written = s.kernels.utf8_to_single(in + at, starts, size - at, last, s.tables, out, s.tally, &next);
    s.out_used += written;
    result_.replaced_letters = s.tally.letters;
    result_.not_converted = s.tally.dropped;
    result_.ill_formed = s.tally.ill_formed;
    at += next;
    if (next < starts) break;
  }
  *used = at;
  return true;
}

// Converts in[0, size) of single-byte input, or of UTF-8 input to UTF-8.
bool Transcoder::Span(const unsigned char* in, std::size_t size) {
  State& s = *state_;
  if (size == 0) return result_.written;
  switch (s.direction) {
    case Direction::kCopy:
      return Emit(in, size);
    case Direction::kRemoveBom:
    case Direction::kAddBom: {
      // Everything but NUL bytes, in runs.
      std::size_t i = 0;
      while (i < size) {
        const void* nul = std::memchr(in + i, 0, size - i);
        const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - in) : size;
        if (!Emit(in + i, end - i)) return false;
        if (end < size) ++result_.not_converted;
        i = end + 1;
      }
      return true;
    }
    default:
      break;
  }
  const bool single = s.direction == Direction::kSingleToSingle;
  for (std::size_t at = 0; at < size; at += kBlock) {
    const std::size_t n = std::min(kBlock, size - at);
    if (!single && !s.pairs && s.converted >= kPairTableAfter && &s.kernels == &kernels::Scalar()) {
      s.pairs.reset(new std::uint64_t[kernels::kPairTableSize]);
      kernels::MakePairTable(s.tables, s.pairs.get());
      s.tables.utf8_pairs = s.pairs.get();
    }
    s.converted += n;
    // Room for the worst case: every byte a character of three.
    unsigned char* out = Reserve((single ? n : 3 * n) + kernels::kOutSlack);
    if (out == nullptr) return false;
    s.out_used += single ? s.kernels.single_to_single(in + at, n, s.tables, out, s.tally)
                         : s.kernels.single_to_utf8(in + at, n, s.tables, out, s.tally);
    result_.replaced_letters = s.tally.letters;
    result_.not_converted = s.tally.dropped;
  }
  return true;
}

TranscodeResult Transcode(ByteSpan in, const Encoding& from, const Encoding& to, ChunkSink& sink) {
  Transcoder transcoder(from, to, sink);
  if (transcoder.Feed(in)) (void)transcoder.Finish();
  return transcoder.result();
}

}  // namespace quillmark
