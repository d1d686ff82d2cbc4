#include "kernels_vector.h"

namespace quillmark::kernels {

const Kernels* Vector() {
#if defined(__x86_64__)
  static const Kernels* const best = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"))
      return &Avx512Vbmi2();
    return static_cast<const Kernels*>(nullptr);
  }();
  return best;
#else
  return nullptr;
#endif
}

}  // namespace quillmark::kernels
