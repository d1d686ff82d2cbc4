// The vector kernel sets, one per instruction set level, for Vector() and
// Active() to choose from. Each is compiled for its level alone, so the rest
// of the program stays baseline; call one only where Supported() lists it.
#pragma once

#include <cstddef>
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
