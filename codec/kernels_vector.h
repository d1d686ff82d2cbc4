// The vector kernel sets, one per instruction set level, for Vector() and
// Active() to choose from. Each is compiled for its level alone, so the rest
// of the program stays baseline; call one only where Supported() lists it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernels.h"

namespace quillmark::kernels {

// Text dense with what a vector loop hands on to the portable loop (quotes,
// dashes, € in most blocks) would go there a block at a time, with a vector
// try before each. While the vector loop keeps stopping within a few blocks,
// the portable loop takes longer stretches instead, up to kLongestStretch,
// so such text runs no slower than with the portable loop alone. The next
// stretch after one of `stretch` bytes and `vector_bytes` by the vector loop,
// whose blocks are `width` bytes:
constexpr std::size_t kLongestStretch = 4096;

constexpr std::size_t NextStretch(std::size_t stretch, std::size_t vector_bytes, std::size_t width) {
  return vector_bytes >= 4 * width ? width : 2 * stretch < kLongestStretch ? 2 * stretch : kLongestStretch;
}

namespace {  // each kernel file its own copy, as with kernels_vector_generic.h

// Counts of the bytes 0x80..0xFF in four tables used in turn: the same byte
// coming again and again (C4 and C5 in UTF-8) would otherwise make each
// increment wait for the one before.
class HighTally {
 public:
  explicit HighTally(std::int64_t* counts) : counts_(counts) {}
  ~HighTally() { Flush(); }
  HighTally(const HighTally&) = delete;
  HighTally& operator=(const HighTally&) = delete;

  void Add(const unsigned char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      ++part_[0][b[i] & 0x7F];
      ++part_[1][b[i + 1] & 0x7F];
      ++part_[2][b[i + 2] & 0x7F];
      ++part_[3][b[i + 3] & 0x7F];
    }
    for (; i < n; ++i) ++part_[0][b[i] & 0x7F];
    held_ += n;
    if (held_ >= kFlushAt) Flush();
  }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 30;  // far below what 32 bits hold
  void Flush() {
    for (std::size_t b = 0; b < 128; ++b) {
      counts_[0x80 + b] += std::int64_t{part_[0][b]} + part_[1][b] + part_[2][b] + part_[3][b];
      part_[0][b] = part_[1][b] = part_[2][b] = part_[3][b] = 0;
    }
    held_ = 0;
  }
  std::int64_t* counts_;
  std::uint32_t part_[4][128] = {};
  std::size_t held_ = 0;
};

}  // namespace

#if defined(__x86_64__)
// AVX-512 with byte permutes and byte compress (BW, VBMI, VBMI2), plus BMI2:
// 64 bytes a step.
[[nodiscard]] const Kernels& Avx512Vbmi2();
// AVX2 with BMI and POPCNT (x86-64-v3): 32 bytes a step.
[[nodiscard]] const Kernels& Avx2();
// SSE4.1 with SSSE3 and POPCNT: 16 bytes a step.
[[nodiscard]] const Kernels& Sse4();
#endif

#if defined(__aarch64__)
// NEON, which every 64-bit ARM processor has: 16 bytes a step.
[[nodiscard]] const Kernels& Neon();
#endif

}  // namespace quillmark::kernels
