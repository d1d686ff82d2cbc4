// The vector kernel sets, one per instruction set level, for Vector() to
// choose from. Each is compiled for its level function by function, so the
// rest of the program stays baseline x86-64; call one only where the running
// processor has what it needs.
#pragma once

#include "kernels.h"

namespace quillmark::kernels {

#if defined(__x86_64__)
// AVX-512 with byte permutes and byte compress (BW, VBMI, VBMI2), plus BMI2:
// 64 bytes a step.
[[nodiscard]] const Kernels& Avx512Vbmi2();
#endif

}  // namespace quillmark::kernels
