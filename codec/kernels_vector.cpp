/*
 * Decides which kernel set the program runs. The processor is probed once, giving a list ordered
 * best first whose front is the default. Choose matches a name against the portable loops and that
 * list, falling back to the default with a complaint, and Active applies it to the environment
 * variable and keeps the answer.
 */
#include "kernels_vector.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quillmark::kernels {
namespace {

std::vector<const Kernels*> FindSupported() {
  std::vector<const Kernels*> sets;
#if defined(__x86_64__)
  __builtin_cpu_init();
  // Widest set first, because Vector() takes the front. The tests are independent, so one
  // processor can list several sets, each open to selection by name.
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"))
    sets.push_back(&Avx512Vbmi2());
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt"))
    sets.push_back(&Avx2());
  if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt"))
    sets.push_back(&Sse4());
#elif defined(__aarch64__)
  sets.push_back(&Neon());
#endif
  return sets;
}

// Every name QUILLMARK_KERNELS may hold, on any processor.
constexpr const char* kNames[] = {"portable", "sse4", "avx2", "avx512", "neon"};

}  // namespace

std::span<const Kernels* const> Supported() {
  // Filled on the first call and not changed after, so the spans handed out stay valid.
  static const std::vector<const Kernels*> sets = FindSupported();
  return sets;
}

const Kernels* Vector() { return Supported().empty() ? nullptr : Supported().front(); }

const Kernels& Choose(const char* name, std::string* complaint) {
  complaint->clear();
  const Kernels& best = Vector() ? *Vector() : Scalar();
  if (name == nullptr || *name == '\0') return best;
  if (std::strcmp(name, Scalar().name) == 0) return Scalar();
  for (const Kernels* set : Supported())
    if (std::strcmp(name, set->name) == 0) return *set;
  // Affects only the wording: "neon" on x86-64 is known but cannot run, "avx3" is no set at all.
  bool known = false;
  for (const char* known_name : kNames) known = known || std::strcmp(name, known_name) == 0;
  *complaint = std::string("quillmark: QUILLMARK_KERNELS=") + name +
               (known ? ": this processor cannot run these kernels" : ": no such kernels (portable, sse4, avx2, avx512, neon)") +
               "; using " + best.name;
  return best;
}

const Kernels& Active() {
  static const Kernels& active = [] () -> const Kernels& {
    std::string complaint;
    const Kernels& chosen = Choose(std::getenv("QUILLMARK_KERNELS"), &complaint);
    if (!complaint.empty()) std::fprintf(stderr, "%s\n", complaint.c_str());
    return chosen;
  }();
  return active;
}

}  // namespace quillmark::kernels
