// The vector kernel sets, one per instruction set level, for Vector() and
// Active() to choose from. Each is compiled for its level alone, so the rest
// of the program stays baseline; call one only where Supported() lists it.
#pragma once

#include <span>

#include "kernels.h"

namespace quillmark::kernels {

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
