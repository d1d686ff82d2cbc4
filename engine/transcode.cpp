#include "transcode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "charset_table.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word scans below assume little-endian loads");

namespace quillmark {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;

// Input is converted in blocks so the output buffer stays small however large the file.
constexpr std::size_t kBlock = 256 * 1024;
// Room for the worst case of a block (every byte a letter becoming two) plus a
// whole word stored past the end by the fast paths.
constexpr std::size_t kOutCapacity = 2 * kBlock + 16;

inline std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Bits set at bytes that are 0x80 or above or zero. Only the lowest set bit is
// exact (a zero byte may flag bytes above it), which is all the callers use.
inline std::uint64_t HighOrZero(std::uint64_t w) { return (w & kHighBits) | ((w - kLowBits) & ~w & kHighBits); }

const unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};

bool StartsWithBom(const unsigned char* in, std::size_t size) {
  return size >= 3 && std::memcmp(in, kBom, 3) == 0;
}

class OutBuffer {
 public:
  explicit OutBuffer(ChunkSink& sink, std::size_t input_size)
      : sink_(sink), data_(std::min(kOutCapacity, 2 * input_size + 16)) {}
  unsigned char* data() { return data_.data(); }
  bool Flush(std::size_t used) { return used == 0 || sink_.Write(data_.data(), used); }

 private:
  ChunkSink& sink_;
  std::vector<unsigned char> data_;
};

// UTF-8 to a single-byte row: ASCII but NUL passes, letter pairs become the
// row's code, the nine dash characters a hyphen-minus, every other byte nothing.
TranscodeResult Utf8ToSingle(const unsigned char* in, std::size_t n, std::size_t start, int row, ChunkSink& sink) {
  std::array<unsigned char, kLetterCount> code{};
  for (int k = 0; k < kLetterCount; ++k) code[static_cast<std::size_t>(k)] = LetterCode(row, k);
  TranscodeResult result;
  OutBuffer out(sink, n);
  for (std::size_t block = start; block < n; block += kBlock) {
    const std::size_t end = std::min(n, block + kBlock);
    unsigned char* o = out.data();
    std::size_t i = block;
    while (i < end) {
      if (i + 8 <= end) {
        const std::uint64_t w = Load64(in + i);
        std::memcpy(o, &w, 8);  // stored whole; only the plain bytes are kept
        const std::uint64_t special = HighOrZero(w);
        if (special == 0) {
          i += 8;
          o += 8;
          continue;
        }
        if (w == 0) {  // eight NULs, all dropped
          i += 8;
          continue;
        }
        const std::size_t plain = static_cast<std::size_t>(__builtin_ctzll(special)) / 8;
        i += plain;
        o += plain;
      }
      const unsigned char b1 = in[i];
      if (b1 != 0 && b1 < 0x80) {
        *o++ = b1;
      } else if (b1 == 0xC4 || b1 == 0xC5) {
        const int k = i + 1 < n ? LetterOfPair(b1, in[i + 1]) : -1;
        if (k >= 0) {
          *o++ = code[static_cast<std::size_t>(k)];
          ++result.replaced_letters;
        }
      } else if (b1 == 0xE2 || b1 == 0xEF) {
        const unsigned char b2 = i + 1 < n ? in[i + 1] : 0;
        const unsigned char b3 = i + 2 < n ? in[i + 2] : 0;
        const bool dash = b1 == 0xE2 ? (b2 == 0x80 && b3 >= 0x90 && b3 <= 0x95)
                                     : ((b2 == 0xB9 && (b3 == 0x98 || b3 == 0xA3)) || (b2 == 0xBC && b3 == 0x8D));
        if (dash) *o++ = '-';
      }
      // Every other byte, continuation bytes included, writes nothing.
      ++i;
    }
    if (!out.Flush(static_cast<std::size_t>(o - out.data()))) {
      result.written = false;
      break;
    }
  }
  return result;
}

// Single-byte to single-byte through a 256-entry map: only the input row's
// letters change, NUL and every other byte pass unchanged.
TranscodeResult SingleToSingle(const unsigned char* in, std::size_t n, int from, int to, ChunkSink& sink) {
  std::array<unsigned char, 256> map{};
  std::array<unsigned char, 256> is_letter{};
  for (int b = 0; b < 256; ++b) map[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  for (int b = 0x80; b < 256; ++b) {
    const int k = LetterOfByte(from, static_cast<unsigned char>(b));
    if (k >= 0) {
      map[static_cast<std::size_t>(b)] = LetterCode(to, k);
      is_letter[static_cast<std::size_t>(b)] = 1;
    }
  }
  TranscodeResult result;
  OutBuffer out(sink, n);
  for (std::size_t block = 0; block < n; block += kBlock) {
    const std::size_t end = std::min(n, block + kBlock);
    unsigned char* o = out.data();
    std::size_t i = block;
    while (i < end) {
      if (i + 8 <= end) {
        const std::uint64_t w = Load64(in + i);
        std::memcpy(o, &w, 8);
        const std::uint64_t high = w & kHighBits;
        if (high == 0) {
          i += 8;
          o += 8;
          continue;
        }
        const std::size_t plain = static_cast<std::size_t>(__builtin_ctzll(high)) / 8;
        i += plain;
        o += plain;
      }
      const unsigned char b = in[i++];
      *o++ = map[b];
      result.replaced_letters += is_letter[b];
    }
    if (!out.Flush(static_cast<std::size_t>(o - out.data()))) {
      result.written = false;
      break;
    }
  }
  return result;
}

// Single-byte to UTF-8: each letter of the input row becomes its UTF-8 pair,
// ASCII but NUL passes, every other byte of 0x80 and above is dropped.
TranscodeResult SingleToUtf8(const unsigned char* in, std::size_t n, int from, bool bom, ChunkSink& sink) {
  std::array<signed char, 256> letter{};
  for (int b = 0; b < 256; ++b)
    letter[static_cast<std::size_t>(b)] = b >= 0x80 ? static_cast<signed char>(LetterOfByte(from, static_cast<unsigned char>(b))) : -1;
  TranscodeResult result;
  if (bom && !sink.Write(kBom, 3)) {
    result.written = false;
    return result;
  }
  OutBuffer out(sink, n);
  for (std::size_t block = 0; block < n; block += kBlock) {
    const std::size_t end = std::min(n, block + kBlock);
    unsigned char* o = out.data();
    std::size_t i = block;
    while (i < end) {
      if (i + 8 <= end) {
        const std::uint64_t w = Load64(in + i);
        std::memcpy(o, &w, 8);
        const std::uint64_t special = HighOrZero(w);
        if (special == 0) {
          i += 8;
          o += 8;
          continue;
        }
        if (w == 0) {  // eight NULs, all dropped
          i += 8;
          continue;
        }
        const std::size_t plain = static_cast<std::size_t>(__builtin_ctzll(special)) / 8;
        i += plain;
        o += plain;
      }
      const unsigned char b = in[i++];
      if (b != 0 && b < 0x80) {
        *o++ = b;
      } else if (const int k = letter[b]; k >= 0) {
        *o++ = LetterCode(6, k);
        *o++ = LetterCode(7, k);
        ++result.replaced_letters;
      }
    }
    if (!out.Flush(static_cast<std::size_t>(o - out.data()))) {
      result.written = false;
      break;
    }
  }
  return result;
}

// Everything from `start` except NUL bytes, optionally after a byte order mark.
TranscodeResult DropNuls(const unsigned char* in, std::size_t n, std::size_t start, bool bom, ChunkSink& sink) {
  TranscodeResult result;
  if (bom && !sink.Write(kBom, 3)) {
    result.written = false;
    return result;
  }
  std::size_t i = start;
  while (i < n) {
    const void* nul = std::memchr(in + i, 0, n - i);
    const std::size_t run_end = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - in) : n;
    if (run_end > i && !sink.Write(in + i, run_end - i)) {
      result.written = false;
      return result;
    }
    i = run_end + 1;
  }
  return result;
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

TranscodeResult Transcode(const unsigned char* in, std::size_t size, int from, int to, ChunkSink& sink) {
  switch (DirectionOf(from, to)) {
    case Direction::kCopy: {
      TranscodeResult result;
      result.written = size == 0 || sink.Write(in, size);
      return result;
    }
    case Direction::kUtf8ToSingle:
      // Only a real byte order mark is skipped, also when the input is declared as "with BOM".
      return Utf8ToSingle(in, size, from == kUtf8Bom && StartsWithBom(in, size) ? 3 : 0, to, sink);
    case Direction::kSingleToSingle:
      return SingleToSingle(in, size, from, to, sink);
    case Direction::kRemoveBom:
      return DropNuls(in, size, StartsWithBom(in, size) ? 3 : 0, false, sink);
    case Direction::kAddBom:
      // An input that already has a byte order mark keeps its one.
      return DropNuls(in, size, 0, !StartsWithBom(in, size), sink);
    case Direction::kSingleToUtf8:
      return SingleToUtf8(in, size, from, to == kUtf8Bom, sink);
  }
  return {};
}

}  // namespace quillmark
