// Conversion of arbitrary bytes between every pair of charsets, checked
// against what holds for any input in each direction; the same text fed
// piece by piece, and through the portable kernels, must convert alike.
//
// Input layout: the first byte picks the pair (bits 0-2 the input charset,
// bits 3-5 the output charset); with bit 6 set the next byte replaces either
// side (low half for the input, high half for the output: 0..9 one code page
// exactly, 10 charset 8, ISO-8859-10; 11..15 no change); with bit 7 set the
// input is converted once more into a sink that refuses the first chunk. The
// rest is the text. Every conversion also equals the plain reference.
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
#include "codepages.h"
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

using quillmark::Encoding;

struct Counts {
  std::int64_t letters = 0;
  std::int64_t not_converted = 0;
};

Counts Convert(const unsigned char* in, std::size_t n, const Encoding& from, const Encoding& to, Bytes& out) {
  CollectingSink sink(out, false);
  const quillmark::TranscodeResult r = quillmark::Transcode({in, n}, from, to, sink);
  FUZZ_CHECK(r.written);
  FUZZ_CHECK(r.replaced_letters >= 0);
  FUZZ_CHECK(r.not_converted >= 0);
  return {r.replaced_letters, r.not_converted};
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

std::int64_t Nuls(const unsigned char* s, std::size_t n) { return std::count(s, s + n, 0); }

bool HasNul(const Bytes& b) { return std::find(b.begin(), b.end(), 0) != b.end(); }

// One of the nine dash characters begins at s[i].
bool DashAt(const unsigned char* s, std::size_t n, std::size_t i) {
  if (i + 2 >= n) return false;
  const unsigned char b1 = s[i], b2 = s[i + 1], b3 = s[i + 2];
  if (b1 == 0xE2) return b2 == 0x80 && b3 >= 0x90 && b3 <= 0x95;
  if (b1 == 0xEF) return (b2 == 0xB9 && (b3 == 0x98 || b3 == 0xA3)) || (b2 == 0xBC && b3 == 0x8D);
  return false;
}

// Every conversion is the plain reference's, bytes and both counts.
void CheckReference(const unsigned char* in, std::size_t n, const Encoding& from, const Encoding& to, const Bytes& out,
                    const Counts& counts) {
  const reference::Result want = reference::Convert(reference::Bytes(in, in + n), from, to);
  FUZZ_CHECK(want.out == out);
  FUZZ_CHECK(want.count == counts.letters);
  FUZZ_CHECK(want.not_converted == counts.not_converted);
}

void CheckUtf8ToSingle(const unsigned char* in, std::size_t n, const Encoding& to, const Bytes& out,
                       const Counts& counts) {
  const std::size_t start = fuzz::StartsWithBom(in, n) ? 3 : 0;
  // Every byte written and every one counted as dropped used up at least one
  // byte of input, a letter two.
  FUZZ_CHECK(out.size() + static_cast<std::size_t>(counts.not_converted + counts.letters) <= n - start);
  FUZZ_CHECK(!HasNul(out));
  FUZZ_CHECK(counts.not_converted >= Nuls(in + start, n - start));
  // Every letter pair of the input, and nothing else, becomes a letter: for
  // ASCII output a base letter, otherwise the code of the output row.
  std::int64_t pairs = 0;
  for (std::size_t i = start; i < n; ++i)
    if (fuzz::ScanPair(in, n, i) >= 0) ++pairs;
  FUZZ_CHECK(pairs == counts.letters);
  if (to.charset == quillmark::kAscii)
    for (unsigned char b : out) FUZZ_CHECK(b < 0x80);
  // The output's ASCII holds the input's ASCII but NUL, in order.
  std::size_t j = 0;
  for (std::size_t i = start; i < n; ++i) {
    if (!IsPlainAscii(in[i])) continue;
    while (j < out.size() && out[j] != in[i]) ++j;
    FUZZ_CHECK(j < out.size());
    ++j;
  }
  // Text that lost nothing comes back the same, but for the byte order mark
  // and the dashes, which a list entry writes as '-'. (Nothing lost means
  // well-formed; a dash's lead byte E2 or EF starts a character.)
  if (counts.not_converted == 0 && !to.code_page && to.charset != quillmark::kAscii) {
    Bytes expected;
    for (std::size_t i = start; i < n; ++i) {
      if (DashAt(in, n, i)) {
        expected.push_back('-');
        i += 2;
      } else {
        expected.push_back(in[i]);
      }
    }
    static Bytes back;
    const Counts counts_back = Convert(out.data(), out.size(), to, quillmark::kUtf8, back);
    FUZZ_CHECK(back == expected);
    FUZZ_CHECK(counts_back.letters == counts.letters && counts_back.not_converted == 0);
  }
}

void CheckSingleToSingle(const unsigned char* in, std::size_t n, const Encoding& from, const Encoding& to,
                         const Bytes& out, const Counts& counts) {
  FUZZ_CHECK(out.size() + static_cast<std::size_t>(counts.not_converted) == n);
  // Between two list entries a byte that is no known character of the input stays.
  const bool entries = !from.code_page && !to.code_page && to.charset != quillmark::kAscii;
  std::int64_t letters = 0;
  std::int64_t dropped = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int k = fuzz::ScanRow(from.charset, in[i]);
    const char32_t c = in[i] < 0x80 ? 0 : reference::CharOf(from, in[i]);
    if (k >= 0) {
      FUZZ_CHECK(j < out.size() && out[j++] == quillmark::LetterCode(to.charset, k));
      ++letters;
    } else if (in[i] < 0x80 || (entries && c == 0)) {
      FUZZ_CHECK(j < out.size() && out[j++] == in[i]);  // NUL, ASCII and, between entries, a byte of no character
    } else if (c != 0 && reference::OutputByte(to, c) >= 0) {
      FUZZ_CHECK(j < out.size() && out[j++] == reference::OutputByte(to, c));  // converted as a character
    } else {
      ++dropped;  // a character the output lacks, or no character
    }
  }
  FUZZ_CHECK(counts.not_converted == dropped);
  FUZZ_CHECK(j == out.size());
  FUZZ_CHECK(counts.letters == letters);
  if (to.charset == quillmark::kAscii)
    for (unsigned char b : out) FUZZ_CHECK(b < 0x80);
}

void CheckSingleToUtf8(const unsigned char* in, std::size_t n, const Encoding& from, const Encoding& to,
                       const Bytes& out, const Counts& counts) {
  const bool bom = to.charset == quillmark::kUtf8Bom;
  FUZZ_CHECK(out.size() <= 3 * n + 3);
  FUZZ_CHECK(bom == (out.size() >= 3 && std::memcmp(out.data(), kBom, 3) == 0));
  const unsigned char* body = out.data() + (bom ? 3 : 0);
  const std::size_t body_size = out.size() - (bom ? 3 : 0);
  // The input's ASCII (NUL dropped) and, for each byte of 0x80 and above
  // with a character, that character; bytes without one are the count.
  FUZZ_CHECK(SameAscii(body, body_size, in, n));
  FUZZ_CHECK(!HasNul(out));
  FUZZ_CHECK(quillmark::IsWellFormedUtf8({body, body_size}));
  std::int64_t letters = 0, dropped = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (fuzz::ScanRow(from.charset, in[i]) >= 0) ++letters;
    else if (in[i] == 0 || reference::CharOf(from, in[i]) == 0) ++dropped;
  }
  FUZZ_CHECK(counts.letters == letters);
  FUZZ_CHECK(counts.not_converted == dropped);
  // So detection takes it for UTF-8 whenever it holds a letter.
  const int detected = quillmark::DetectCharset({out.data(), out.size()});
  if (bom) FUZZ_CHECK(detected == quillmark::kUtf8Bom);
  else if (letters > 0) FUZZ_CHECK(detected == quillmark::kUtf8);
}

void CheckDirection(const unsigned char* in, std::size_t n, const Encoding& from, const Encoding& to,
                    const Bytes& out, const Counts& counts) {
  CheckReference(in, n, from, to, out, counts);
  switch (quillmark::DirectionOf(from, to)) {
    case Direction::kCopy:
      FUZZ_CHECK(std::equal(out.begin(), out.end(), in, in + n));
      FUZZ_CHECK(counts.letters == 0 && counts.not_converted == 0);
      break;
    case Direction::kUtf8ToSingle:
      CheckUtf8ToSingle(in, n, to, out, counts);
      break;
    case Direction::kSingleToSingle:
      CheckSingleToSingle(in, n, from, to, out, counts);
      break;
    case Direction::kRemoveBom: {
      const std::size_t start = fuzz::StartsWithBom(in, n) ? 3 : 0;
      FUZZ_CHECK(SameWithoutNuls(in + start, n - start, out.data(), out.size()));
      FUZZ_CHECK(out.size() <= n);
      FUZZ_CHECK(counts.letters == 0 && counts.not_converted == Nuls(in + start, n - start));
      break;
    }
    case Direction::kAddBom: {
      // A byte order mark in front unless the input starts with one.
      const std::size_t added = fuzz::StartsWithBom(in, n) ? 0 : 3;
      FUZZ_CHECK(out.size() >= added && std::equal(kBom, kBom + added, out.begin()));
      FUZZ_CHECK(SameWithoutNuls(in, n, out.data() + added, out.size() - added));
      FUZZ_CHECK(out.size() <= n + 3);
      FUZZ_CHECK(counts.letters == 0 && counts.not_converted == Nuls(in, n));
      break;
    }
    case Direction::kSingleToUtf8:
      CheckSingleToUtf8(in, n, from, to, out, counts);
      break;
  }
}

// Fed to a Transcoder piece by piece, the text converts into the same bytes
// and counts as at once, wherever the cuts fall.
void CheckPieceByPiece(const unsigned char* in, std::size_t n, const Encoding& from, const Encoding& to,
                       const Bytes& whole, const Counts& counts) {
  static Bytes out;
  CollectingSink sink(out, false);
  quillmark::Transcoder transcoder(from, to, sink);
  fuzz::FeedInPieces(in, n, fuzz::SeedOf(in, n), [&](const unsigned char* piece, std::size_t length) {
    FUZZ_CHECK(transcoder.Feed({piece, length}));
  });
  FUZZ_CHECK(transcoder.Finish());
  FUZZ_CHECK(out == whole);
  FUZZ_CHECK(transcoder.result().replaced_letters == counts.letters);
  FUZZ_CHECK(transcoder.result().not_converted == counts.not_converted);
  FUZZ_CHECK(transcoder.result().written);
}

// Conversion runs the fastest kernels this processor has, or those
// QUILLMARK_KERNELS names: every vector set it runs must write the same bytes
// as the portable loops (what other machines run) and count alike. UTF-8
// input is also taken in two calls, the first stopping at a place chosen from
// the text.
void CheckKernelsAgree(const quillmark::kernels::Kernels* vector, const unsigned char* in, std::size_t n,
                       const Encoding& from, const Encoding& to) {
  namespace kernels = quillmark::kernels;
  const Direction direction = quillmark::DirectionOf(from, to);
  if (direction != Direction::kUtf8ToSingle && direction != Direction::kSingleToSingle &&
      direction != Direction::kSingleToUtf8)
    return;
  const kernels::Kernels& scalar = kernels::Scalar();
  const kernels::ByteTables tables = kernels::MakeTables(from, to);
  // A copy exactly as long as the text, so a read past it is caught.
  const std::unique_ptr<unsigned char[]> text(new unsigned char[n + 1]);
  if (n > 0) std::memcpy(text.get(), in, n);
  static Bytes out_vector, out_scalar;
  out_vector.assign(3 * n + kernels::kOutSlack, 0);
  out_scalar.assign(3 * n + kernels::kOutSlack, 0);
  kernels::Tally tally_vector, tally_scalar;
  std::size_t written_vector = 0, written_scalar = 0;
  switch (direction) {
    case Direction::kUtf8ToSingle: {
      const std::size_t split = n == 0 ? 0 : fuzz::SeedOf(in, n) % n;
      std::size_t middle_vector = 0, middle_scalar = 0, end_vector = 0, end_scalar = 0;
      written_vector = vector->utf8_to_single(text.get(), split, n, false, tables, out_vector.data(), tally_vector,
                                              &middle_vector);
      written_scalar = scalar.utf8_to_single(text.get(), split, n, false, tables, out_scalar.data(), tally_scalar,
                                             &middle_scalar);
      FUZZ_CHECK(middle_vector == middle_scalar);
      written_vector += vector->utf8_to_single(text.get() + middle_vector, n - middle_vector, n - middle_vector, true,
                                               tables, out_vector.data() + written_vector, tally_vector, &end_vector);
      written_scalar += scalar.utf8_to_single(text.get() + middle_scalar, n - middle_scalar, n - middle_scalar, true,
                                              tables, out_scalar.data() + written_scalar, tally_scalar, &end_scalar);
      FUZZ_CHECK(middle_vector + end_vector == n);
      FUZZ_CHECK(middle_scalar + end_scalar == n);
      FUZZ_CHECK(written_vector <= n);
      break;
    }
    case Direction::kSingleToSingle:
      written_vector = vector->single_to_single(text.get(), n, tables, out_vector.data(), tally_vector);
      written_scalar = scalar.single_to_single(text.get(), n, tables, out_scalar.data(), tally_scalar);
      break;
    default:
      written_vector = vector->single_to_utf8(text.get(), n, tables, out_vector.data(), tally_vector);
      written_scalar = scalar.single_to_utf8(text.get(), n, tables, out_scalar.data(), tally_scalar);
      break;
  }
  FUZZ_CHECK(written_vector == written_scalar);
  FUZZ_CHECK(written_vector <= 3 * n);
  FUZZ_CHECK(std::equal(out_vector.begin(), out_vector.begin() + static_cast<std::ptrdiff_t>(written_vector),
                        out_scalar.begin()));
  FUZZ_CHECK(tally_vector.letters == tally_scalar.letters);
  FUZZ_CHECK(tally_vector.dropped == tally_scalar.dropped);
}

// Single-byte -> UTF-8 -> the same single-byte gives back every letter, every
// ASCII byte but NUL and, for every other byte with a character, a byte with
// that character (an entry's dash as '-'); nothing more is lost on the way back.
void CheckRoundTripFromSingle(const unsigned char* in, std::size_t n, const Encoding& single, int utf8) {
  static Bytes there, back;
  const Counts counts_there = Convert(in, n, single, utf8, there);
  // An empty `there` hands the engine a null pointer, which it must take.
  const Counts counts_back = Convert(there.data(), there.size(), utf8, single, back);
  FUZZ_CHECK(counts_back.letters == counts_there.letters);
  FUZZ_CHECK(counts_back.not_converted == 0);
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = reference::CharOf(single, in[i]);
    if (in[i] == 0 || c == 0) continue;
    FUZZ_CHECK(j < back.size());
    if (in[i] < 0x80 || fuzz::ScanRow(single.charset, in[i]) >= 0)
      FUZZ_CHECK(back[j] == in[i]);
    else if (reference::IsDash(c) && !single.code_page)
      FUZZ_CHECK(back[j] == '-');
    else
      FUZZ_CHECK(reference::CharOf(single, back[j]) == c);
    ++j;
  }
  FUZZ_CHECK(j == back.size());
}

// UTF-8 -> single-byte -> UTF-8 keeps the number of letters when the
// single-byte charset has letters of its own (ASCII has only base letters).
void CheckLettersSurviveFromUtf8(const unsigned char* in, std::size_t n, int utf8, const Encoding& single) {
  static Bytes there, back;
  const Counts counts_there = Convert(in, n, utf8, single, there);
  const Counts counts_back = Convert(there.data(), there.size(), single, utf8, back);
  FUZZ_CHECK(counts_back.letters == (single.charset == quillmark::kAscii ? 0 : counts_there.letters));
  FUZZ_CHECK(counts_back.not_converted == 0);  // what got into the single-byte text has a character
}

// A side replaced by the second byte's half, as the layout above says.
Encoding Override(int charset, unsigned half) {
  if (half < static_cast<unsigned>(quillmark::kCodePageCount)) return Encoding(static_cast<quillmark::CodePage>(half));
  if (half == 10) return Encoding(quillmark::kIso8859_10);
  return Encoding(charset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  Encoding from = data[0] & 7;
  Encoding to = (data[0] >> 3) & 7;
  std::size_t header = 1;
  if ((data[0] & 0x40) != 0) {
    if (size < 2) return 0;
    from = Override(from.charset, data[1] & 0x0F);
    to = Override(to.charset, data[1] >> 4);
    header = 2;
  }
#ifdef QUILLMARK_FUZZ_BLOCK_EDGE
  constexpr bool across_block = true;
#else
  constexpr bool across_block = false;
#endif
  const bool refusing_sink = (data[0] & 0x80) != 0;
  const std::size_t rest = size - header;

  const std::size_t filler = across_block ? kEngineBlock - rest / 2 : 0;
  const std::size_t n = filler + rest;
  unsigned char* in = g_input + sizeof g_input - n;
  for (std::size_t i = 0; i < filler; ++i) in[i] = static_cast<unsigned char>('a' + i % 26);
  if (rest > 0) std::memcpy(in + filler, data + header, rest);

  static Bytes out;
  const Counts counts = Convert(in, n, from, to, out);
  // The reference takes long over the filler; the other checks hold there too.
  if (across_block) {
    switch (quillmark::DirectionOf(from, to)) {
      case Direction::kUtf8ToSingle: CheckUtf8ToSingle(in, n, to, out, counts); break;
      case Direction::kSingleToSingle: CheckSingleToSingle(in, n, from, to, out, counts); break;
      case Direction::kSingleToUtf8: CheckSingleToUtf8(in, n, from, to, out, counts); break;
      default: CheckDirection(in, n, from, to, out, counts); break;
    }
    return 0;
  }
  CheckDirection(in, n, from, to, out, counts);
  CheckPieceByPiece(in, n, from, to, out, counts);
  for (const quillmark::kernels::Kernels* vector : quillmark::kernels::Supported())
    CheckKernelsAgree(vector, in, n, from, to);
  if (quillmark::IsSingleByteCharset(from.charset))
    CheckRoundTripFromSingle(in, n, from, quillmark::IsUtf8Charset(to.charset) ? to.charset : quillmark::kUtf8);
  else if (quillmark::IsSingleByteCharset(to.charset))
    CheckLettersSurviveFromUtf8(in, n, from.charset, to);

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
