#include "kernels.h"

namespace quillmark::kernels {

// No vector loops yet: everything runs the portable ones.
const Kernels* Vector() { return nullptr; }

}  // namespace quillmark::kernels
