#include "transcode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "charset_table.h"
#include "kernels.h"

namespace quillmark {
namespace {

// Input is converted in blocks so the output buffer stays small however large the file.
constexpr std::size_t kBlock = 256 * 1024;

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

struct Transcoder::State {
  State(int from, int to, ChunkSink& s)
      : direction(DirectionOf(from, to)), tables(kernels::MakeTables(from, to)), kernels(kernels::Active()), sink(s) {}

  Direction direction;
  kernels::ByteTables tables;
  const kernels::Kernels& kernels;
  ChunkSink& sink;
  std::vector<unsigned char> out;
  // The first three bytes decide about the byte order mark; they wait here until seen.
  unsigned char head[3] = {};
  std::size_t head_size = 0;
  bool started = false;
  // UTF-8 input: the last positions, which wait for the two bytes after them.
  unsigned char carry[4] = {};
  std::size_t carry_size = 0;
};

Transcoder::Transcoder(int from, int to, ChunkSink& sink) : state_(new State(from, to, sink)) {}

Transcoder::~Transcoder() { delete state_; }

bool Transcoder::Emit(const unsigned char* data, std::size_t size) {
  if (size == 0 || !result_.written) return result_.written;
  result_.written = state_->sink.Write({data, size});
  return result_.written;
}

bool Transcoder::Feed(ByteSpan piece) {
  if (!result_.written) return false;
  const unsigned char* data = piece.data();
  std::size_t size = piece.size();
  if (size == 0) return true;  // data may then be null, which memcpy must not see
  if (!state_->started) {
    const std::size_t take = std::min(size, 3 - state_->head_size);
    std::memcpy(state_->head + state_->head_size, data, take);
    state_->head_size += take;
    data += take;
    size -= take;
    if (state_->head_size < 3) return true;
    if (!Start(state_->head, 3)) return false;
  }
  return Body(data, size);
}

bool Transcoder::Finish() {
  State& s = *state_;
  if (!result_.written) return false;
  if (!s.started && !Start(s.head, s.head_size)) return false;
  if (s.direction == Direction::kUtf8ToSingle && s.carry_size > 0) {
    // Past the end the text reads as zeros.
    unsigned char last[6] = {};
    std::memcpy(last, s.carry, s.carry_size);
    const std::size_t positions = s.carry_size;
    s.carry_size = 0;
    return Span(last, positions);
  }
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
      // Only a real byte order mark is skipped, also when the input is declared as "with BOM".
      if (s.tables.from == kUtf8Bom && bom) skip = 3;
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
  // Each position needs the two bytes after it: the carried positions get
  // theirs from the front of this piece, the last two of this piece wait.
  const std::size_t take = std::min<std::size_t>(size, 2);
  if (take > 0) std::memcpy(s.carry + s.carry_size, data, take);
  const std::size_t joined = s.carry_size + take;
  if (size >= 2) {
    if (!Span(s.carry, s.carry_size)) return false;
    if (!Span(data, size - 2)) return false;
    std::memcpy(s.carry, data + size - 2, 2);
    s.carry_size = 2;
    return true;
  }
  const std::size_t ready = joined > 2 ? joined - 2 : 0;
  if (!Span(s.carry, ready)) return false;
  std::memmove(s.carry, s.carry + ready, joined - ready);
  s.carry_size = joined - ready;
  return true;
}

// Converts the positions [0, positions) of `in` (for UTF-8 input the two bytes
// after them must be readable).
bool Transcoder::Span(const unsigned char* in, std::size_t positions) {
  State& s = *state_;
  if (positions == 0) return result_.written;
  switch (s.direction) {
    case Direction::kCopy:
      return Emit(in, positions);
    case Direction::kRemoveBom:
    case Direction::kAddBom: {
      // Everything but NUL bytes, in runs.
      std::size_t i = 0;
      while (i < positions) {
        const void* nul = std::memchr(in + i, 0, positions - i);
        const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - in) : positions;
        if (!Emit(in + i, end - i)) return false;
        i = end + 1;
      }
      return true;
    }
    default:
      break;
  }
  // Room for the worst case of a block: every byte a letter becoming two.
  const std::size_t need = 2 * std::min(kBlock, positions) + kernels::kOutSlack;
  if (s.out.size() < need) s.out.resize(need);
  for (std::size_t at = 0; at < positions; at += kBlock) {
    const std::size_t n = std::min(kBlock, positions - at);
    std::size_t written = 0;
    switch (s.direction) {
      case Direction::kUtf8ToSingle:
        written = s.kernels.utf8_to_single(in + at, n, s.tables, s.out.data(), result_.replaced_letters);
        break;
      case Direction::kSingleToSingle:
        written = s.kernels.single_to_single(in + at, n, s.tables, s.out.data(), result_.replaced_letters);
        break;
      default:
        written = s.kernels.single_to_utf8(in + at, n, s.tables, s.out.data(), result_.replaced_letters);
        break;
    }
    if (!Emit(s.out.data(), written)) return false;
  }
  return true;
}

TranscodeResult Transcode(ByteSpan in, int from, int to, ChunkSink& sink) {
  Transcoder transcoder(from, to, sink);
  if (transcoder.Feed(in)) (void)transcoder.Finish();
  return transcoder.result();
}

}  // namespace quillmark
