// The inner loops of conversion and detection, one set per instruction set.
// Each works on a block in memory; the streaming around them lives in
// transcode.cpp and detection.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillmark::kernels {

// Bytes a kernel may store past the end of what it reports as written.
constexpr std::size_t kOutSlack = 64;

// Lookups for one pair of charsets, made once per conversion.
struct ByteTables {
  // Single-byte input (rows 0..5): each byte in the output row (identity for
  // non-letters), and 1 where the byte is a letter of the input row.
  std::array<unsigned char, 256> map{};
  std::array<unsigned char, 256> letter{};
  // Single-byte input to UTF-8: the bytes to write, first byte in the low
  // half, and how many (0 drops the byte: NUL and non-letters of 0x80 and above).
  std::array<std::uint16_t, 256> utf8{};
  std::array<unsigned char, 256> utf8_len{};
  // UTF-8 input: the output row's code of every letter position.
  std::array<unsigned char, 18> codes{};
  int from = 0;
  int to = 0;
};

// Tables for converting charset `from` into charset `to` (both 0..7).
[[nodiscard]] ByteTables MakeTables(int from, int to);

struct Kernels {
  const char* name;
  // Single-byte to single-byte: writes n bytes.
  std::size_t (*single_to_single)(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                                  std::int64_t& letters);
  // Single-byte to UTF-8: writes at most 2n bytes.
  std::size_t (*single_to_utf8)(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                                std::int64_t& letters);
  // UTF-8 to single-byte for the positions [0, n): in[n] and in[n + 1] must be
  // readable (the bytes that follow, or 0 past the end of the text). Writes at
  // most n bytes: ASCII but NUL as it is, a letter pair as the row's code, a
  // dash sequence as '-', nothing for any other byte.
  std::size_t (*utf8_to_single)(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                                std::int64_t& letters);
  // Detection: counts[b] grows by the occurrences of each byte b >= 0x80 in
  // [0, n); pairs by the letter pairs lying wholly inside [0, n).
  void (*count_high_bytes)(const unsigned char* in, std::size_t n, std::int64_t* counts, std::int64_t& pairs);
  // Detection: whether the UTF-8 sequences of [0, n) are well-formed, a
  // sequence cut by the end left for later: *tail is where it starts (n when
  // none is cut). Nothing past in[n - 1] is read.
  bool (*validate_utf8)(const unsigned char* in, std::size_t n, std::size_t* tail);
};

// The portable loops.
[[nodiscard]] const Kernels& Scalar();
// Vector loops for this processor, or null where it lacks them.
[[nodiscard]] const Kernels* Vector();
// What conversion and detection use: Vector() where there is one.
[[nodiscard]] const Kernels& Active();

}  // namespace quillmark::kernels
