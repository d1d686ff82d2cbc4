// Conversion of arbitrary bytes between every pair of charsets, checked
// against what holds for any input in each direction; the same text fed
// piece by piece, and through the portable kernels, must convert alike.
//
// Input layout: the first byte picks the pair (bits 0-2 the input charset,
// bits 3-5 the output charset); with bit 7 set the input is converted once
// more into a sink that refuses the first chunk. The rest is the text.
//
// Built with QUILLMARK_FUZZ_BLOCK_EDGE, the text is placed across the engine's
// 256 KiB block boundary behind ASCII filler instead. That costs a hundred
// times more per run, so it is a target of its own.
//
// The output buffers keep their capacity from run to run: fresh large
// allocations under the sanitizer cost more than the conversion itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "charset_table.h"
#include "detection.h"
#include "fuzz_check.h"
#include "kernels.h"
#include "transcode.h"

namespace {

using Bytes = std::vector<unsigned char>;
using quillmark::Direction;

constexpr std::size_t kEngineBlock = 256 * 1024;
constexpr std::size_t kMaxInput = 4096;
constexpr unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};

// The input sits at the very end of this array, so a read past its last byte
// meets the sanitizer's red zone behind the array.
unsigned char g_input[kEngineBlock + kMaxInput];

class CollectingSink final : public quillmark::ChunkSink {
 public:
  CollectingSink(Bytes& out, bool refuse) : out_(out), refuse_(refuse) { out_.clear(); }
  bool Write(quillmark::ByteSpan bytes) override {
    const unsigned char* data = bytes.data();
    const std::size_t size = bytes.size();
    FUZZ_CHECK(!refused_);  // a refused chunk ends the conversion
    ++calls;
    if (refuse_) {
      refused_ = true;
      return false;
    }
    out_.insert(out_.end(), data, data + size);
    return true;
  }
  int calls = 0;

 private:
  Bytes& out_;
  bool refuse_;
  bool refused_ = false;
};

std::int64_t Convert(const unsigned char* in, std::size_t n, int from, int to, Bytes& out) {
  CollectingSink sink(out, false);
  const quillmark::TranscodeResult r = quillmark::Transcode({in, n}, from, to, sink);
  FUZZ_CHECK(r.written);
  FUZZ_CHECK(r.replaced_letters >= 0);
  return r.replaced_letters;
}

bool IsPlainAscii(unsigned char b) { return b != 0 && b < 0x80; }

// The bytes 0x01..0x7F of a and of b are the same sequence.
bool SameAscii(const unsigned char* a, std::size_t na, const unsigned char* b, std::size_t nb) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < na && !IsPlainAscii(a[i])) ++i;
    while (j < nb && !IsPlainAscii(b[j])) ++j;
    if (i == na || j == nb) return i == na && j == nb;
    if (a[i++] != b[j++]) return false;
  }
}

// b is a without its NUL bytes.
bool SameWithoutNuls(const unsigned char* a, std::size_t na, const unsigned char* b, std::size_t nb) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < na; ++i) {
    if (a[i] == 0) continue;
    if (j == nb || b[j++] != a[i]) return false;
  }
  return j == nb;
}

bool HasNul(const Bytes& b) { return std::find(b.begin(), b.end(), 0) != b.end(); }

// One of the nine dash characters begins at s[i].
bool DashAt(const unsigned char* s, std::size_t n, std::size_t i) {
  if (i + 2 >= n) return false;
  const unsigned char b1 = s[i], b2 = s[i + 1], b3 = s[i + 2];
  if (b1 == 0xE2) return b2 == 0x80 && b3 >= 0x90 && b3 <= 0x95;
  if (b1 == 0xEF) return (b2 == 0xB9 && (b3 == 0x98 || b3 == 0xA3)) || (b2 == 0xBC && b3 == 0x8D);
  return false;
}

bool IsBaseLetter(unsigned char b) {
  for (int k = 0; k < quillmark::kLetterCount; ++k)
    if (quillmark::LetterCode(quillmark::kAscii, k) == b) return true;
  return false;
}

void CheckUtf8ToSingle(const unsigned char* in, std::size_t n, int from, int to, const Bytes& out,
                       std::int64_t count) {
  const std::size_t start = from == quillmark::kUtf8Bom && fuzz::StartsWithBom(in, n) ? 3 : 0;
  FUZZ_CHECK(out.size() <= n - start);
  FUZZ_CHECK(static_cast<std::size_t>(count) * 2 <= n - start);
  FUZZ_CHECK(!HasNul(out));
  // Every letter pair of the input, and nothing else, becomes a letter: for
  // ASCII output a base letter, otherwise the code of the output row, which
  // are then the output's bytes of 0x80 and above, in order.
  const bool base_letters = to == quillmark::kAscii;
  std::int64_t pairs = 0;
  std::size_t high = 0;
  for (std::size_t i = start; i < n; ++i) {
    const int k = fuzz::ScanPair(in, n, i);
    if (k < 0) continue;
    ++pairs;
    if (base_letters) continue;
    while (high < out.size() && out[high] < 0x80) ++high;
    FUZZ_CHECK(high < out.size() && out[high] == quillmark::LetterCode(to, k));
    ++high;
  }
  FUZZ_CHECK(pairs == count);
  while (high < out.size()) FUZZ_CHECK(out[high++] < 0x80);
  // The ASCII of the output is the input's ASCII but NUL in order, with a
  // hyphen-minus where a dash begins and, for ASCII output, a base letter for
  // each letter.
  if (base_letters)
    for (unsigned char b : out) FUZZ_CHECK(b < 0x80);
  std::size_t expected = 0, j = 0;
  for (std::size_t i = start; i < n; ++i) {
    unsigned char e;
    if (IsPlainAscii(in[i])) e = in[i];
    else if (DashAt(in, n, i)) e = '-';
    else continue;
    ++expected;
    for (;; ++j) {
      FUZZ_CHECK(j < out.size());
      if (out[j] >= 0x80) continue;
      if (out[j] == e) break;
      FUZZ_CHECK(base_letters && IsBaseLetter(out[j]));
    }
    ++j;
  }
  for (; j < out.size(); ++j) FUZZ_CHECK(out[j] >= 0x80 || (base_letters && IsBaseLetter(out[j])));
  FUZZ_CHECK(out.size() == expected + static_cast<std::size_t>(count));
}

void CheckSingleToSingle(const unsigned char* in, std::size_t n, int from, int to, const Bytes& out,
                         std::int64_t count) {
  FUZZ_CHECK(out.size() == n);
  std::int64_t letters = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int k = fuzz::ScanRow(from, in[i]);
    if (k < 0) {
      FUZZ_CHECK(out[i] == in[i]);  // NUL, ASCII and every other byte stay
    } else {
      FUZZ_CHECK(out[i] == quillmark::LetterCode(to, k));
      ++letters;
    }
  }
  FUZZ_CHECK(count == letters);
}

void CheckSingleToUtf8(const unsigned char* in, std::size_t n, int from, int to, const Bytes& out,
                       std::int64_t count) {
  const bool bom = to == quillmark::kUtf8Bom;
  FUZZ_CHECK(out.size() <= 2 * n + 3);
  FUZZ_CHECK(bom == (out.size() >= 3 && std::memcmp(out.data(), kBom, 3) == 0));
  const unsigned char* body = out.data() + (bom ? 3 : 0);
  const std::size_t body_size = out.size() - (bom ? 3 : 0);
  // Nothing but the input's ASCII (NUL dropped) and, in order, the pair of
  // each letter of the input row.
  FUZZ_CHECK(SameAscii(body, body_size, in, n));
  FUZZ_CHECK(!HasNul(out));
  std::int64_t letters = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int k = fuzz::ScanRow(from, in[i]);
    if (k < 0) continue;
    ++letters;
    while (j < body_size && body[j] < 0x80) ++j;
    FUZZ_CHECK(fuzz::ScanPair(body, body_size, j) == k);
    j += 2;
  }
  while (j < body_size) FUZZ_CHECK(body[j++] < 0x80);
  FUZZ_CHECK(count == letters);
  FUZZ_CHECK(quillmark::IsWellFormedUtf8({body, body_size}));
  // So detection takes it for UTF-8 whenever it holds a letter.
  const int detected = quillmark::DetectCharset({out.data(), out.size()});
  FUZZ_CHECK(detected == (bom ? quillmark::kUtf8Bom : count > 0 ? quillmark::kUtf8 : quillmark::kAscii));
}

void CheckDirection(const unsigned char* in, std::size_t n, int from, int to, const Bytes& out,
                    std::int64_t count) {
  switch (quillmark::DirectionOf(from, to)) {
    case Direction::kCopy:
      FUZZ_CHECK(std::equal(out.begin(), out.end(), in, in + n));
      FUZZ_CHECK(count == 0);
      break;
    case Direction::kUtf8ToSingle:
      CheckUtf8ToSingle(in, n, from, to, out, count);
      break;
    case Direction::kSingleToSingle:
      CheckSingleToSingle(in, n, from, to, out, count);
      break;
    case Direction::kRemoveBom: {
      const std::size_t start = fuzz::StartsWithBom(in, n) ? 3 : 0;
      FUZZ_CHECK(SameWithoutNuls(in + start, n - start, out.data(), out.size()));
      FUZZ_CHECK(out.size() <= n);
      FUZZ_CHECK(count == 0);
      break;
    }
    case Direction::kAddBom: {
      // A byte order mark in front unless the input starts with one.
      const std::size_t added = fuzz::StartsWithBom(in, n) ? 0 : 3;
      FUZZ_CHECK(out.size() >= added && std::equal(kBom, kBom + added, out.begin()));
      FUZZ_CHECK(SameWithoutNuls(in, n, out.data() + added, out.size() - added));
      FUZZ_CHECK(out.size() <= n + 3);
      FUZZ_CHECK(count == 0);
      break;
    }
    case Direction::kSingleToUtf8:
      CheckSingleToUtf8(in, n, from, to, out, count);
      break;
  }
}

// Fed to a Transcoder piece by piece, the text converts into the same bytes
// and count as at once, wherever the cuts fall.
void CheckPieceByPiece(const unsigned char* in, std::size_t n, int from, int to, const Bytes& whole,
                       std::int64_t count) {
  static Bytes out;
  CollectingSink sink(out, false);
  quillmark::Transcoder transcoder(from, to, sink);
  fuzz::FeedInPieces(in, n, fuzz::SeedOf(in, n), [&](const unsigned char* piece, std::size_t length) {
    FUZZ_CHECK(transcoder.Feed({piece, length}));
  });
  FUZZ_CHECK(transcoder.Finish());
  FUZZ_CHECK(out == whole);
  FUZZ_CHECK(transcoder.result().replaced_letters == count);
  FUZZ_CHECK(transcoder.result().written);
}

// Conversion runs the fastest kernels this processor has; where those are
// vector kernels, the portable ones (what other machines run) must write the
// same bytes and count the same letters.
void CheckKernelsAgree(const unsigned char* in, std::size_t n, int from, int to) {
  namespace kernels = quillmark::kernels;
  const kernels::Kernels* vector = kernels::Vector();
  const Direction direction = quillmark::DirectionOf(from, to);
  if (vector == nullptr || (direction != Direction::kUtf8ToSingle && direction != Direction::kSingleToSingle &&
                            direction != Direction::kSingleToUtf8))
    return;
  const kernels::Kernels& scalar = kernels::Scalar();
  const kernels::ByteTables tables = kernels::MakeTables(from, to);
  // UTF-8 input needs the two bytes after the last position readable: zeros,
  // as past the end of a text. The copy is exactly that long.
  const std::unique_ptr<unsigned char[]> text(new unsigned char[n + 2]);
  if (n > 0) std::memcpy(text.get(), in, n);
  text[n] = text[n + 1] = 0;
  static Bytes out_vector, out_scalar;
  out_vector.assign(2 * n + kernels::kOutSlack, 0);
  out_scalar.assign(2 * n + kernels::kOutSlack, 0);
  std::int64_t letters_vector = 0, letters_scalar = 0;
  std::size_t written_vector = 0, written_scalar = 0;
  switch (direction) {
    case Direction::kUtf8ToSingle:
      written_vector = vector->utf8_to_single(text.get(), n, tables, out_vector.data(), letters_vector);
      written_scalar = scalar.utf8_to_single(text.get(), n, tables, out_scalar.data(), letters_scalar);
      break;
    case Direction::kSingleToSingle:
      written_vector = vector->single_to_single(text.get(), n, tables, out_vector.data(), letters_vector);
      written_scalar = scalar.single_to_single(text.get(), n, tables, out_scalar.data(), letters_scalar);
      break;
    default:
      written_vector = vector->single_to_utf8(text.get(), n, tables, out_vector.data(), letters_vector);
      written_scalar = scalar.single_to_utf8(text.get(), n, tables, out_scalar.data(), letters_scalar);
      break;
  }
  FUZZ_CHECK(written_vector == written_scalar);
  FUZZ_CHECK(written_vector <= 2 * n);
  FUZZ_CHECK(std::equal(out_vector.begin(), out_vector.begin() + static_cast<std::ptrdiff_t>(written_vector),
                        out_scalar.begin()));
  FUZZ_CHECK(letters_vector == letters_scalar);
}

// Single-byte -> UTF-8 -> the same single-byte gives back every letter and
// every ASCII byte but NUL; the other bytes are what UTF-8 cannot carry.
void CheckRoundTripFromSingle(const unsigned char* in, std::size_t n, int single, int utf8) {
  static Bytes there, back;
  const std::int64_t count_there = Convert(in, n, single, utf8, there);
  // An empty `there` hands the engine a null pointer, which it must take.
  const std::int64_t count_back = Convert(there.data(), there.size(), utf8, single, back);
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsPlainAscii(in[i]) && fuzz::ScanRow(single, in[i]) < 0) continue;
    FUZZ_CHECK(j < back.size() && back[j] == in[i]);
    ++j;
  }
  FUZZ_CHECK(j == back.size());
  FUZZ_CHECK(count_back == count_there);
}

// UTF-8 -> single-byte -> UTF-8 keeps the number of letters when the
// single-byte charset has letters of its own (ASCII has only base letters).
void CheckLettersSurviveFromUtf8(const unsigned char* in, std::size_t n, int utf8, int single) {
  static Bytes there, back;
  const std::int64_t count_there = Convert(in, n, utf8, single, there);
  const std::int64_t count_back = Convert(there.data(), there.size(), single, utf8, back);
  FUZZ_CHECK(count_back == (single == quillmark::kAscii ? 0 : count_there));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const int from = data[0] & 7;
  const int to = (data[0] >> 3) & 7;
#ifdef QUILLMARK_FUZZ_BLOCK_EDGE
  constexpr bool across_block = true;
#else
  constexpr bool across_block = false;
#endif
  const bool refusing_sink = (data[0] & 0x80) != 0;
  const std::size_t rest = size - 1;

  const std::size_t filler = across_block ? kEngineBlock - rest / 2 : 0;
  const std::size_t n = filler + rest;
  unsigned char* in = g_input + sizeof g_input - n;
  for (std::size_t i = 0; i < filler; ++i) in[i] = static_cast<unsigned char>('a' + i % 26);
  if (rest > 0) std::memcpy(in + filler, data + 1, rest);

  static Bytes out;
  const std::int64_t count = Convert(in, n, from, to, out);
  CheckDirection(in, n, from, to, out, count);

  // The long filler input is for the block edges only; the pieces, the round
  // trips and the refusing sink learn nothing more from it.
  if (across_block) return 0;
  CheckPieceByPiece(in, n, from, to, out, count);
  CheckKernelsAgree(in, n, from, to);
  if (quillmark::IsSingleByteCharset(from))
    CheckRoundTripFromSingle(in, n, from, quillmark::IsUtf8Charset(to) ? to : quillmark::kUtf8);
  else if (quillmark::IsSingleByteCharset(to))
    CheckLettersSurviveFromUtf8(in, n, from, to);

  if (refusing_sink) {
    static Bytes unused;
    CollectingSink sink(unused, true);
    const quillmark::TranscodeResult refused = quillmark::Transcode({in, n}, from, to, sink);
    // Written only when there was nothing to write.
    FUZZ_CHECK(refused.written == (sink.calls == 0));
    FUZZ_CHECK(refused.written == out.empty());
  }
  return 0;
}
