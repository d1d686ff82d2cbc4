// What the fuzz targets share: a property check that stops the process, so
// libFuzzer keeps the input and the replay test fails, and table scans that do
// not go through the engine's derived lookups.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "charset_table.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

// Letter position of a byte of 0x80 and above in table row 1..5, or -1.
inline int ScanRow(int row, unsigned char byte) {
  if (byte < 0x80) return -1;
  for (int k = 0; k < quillmark::kLetterCount; ++k)
    if (quillmark::LetterCode(row, k) == byte) return k;
  return -1;
}

// Letter position of the UTF-8 pair starting at s[i], or -1.
inline int ScanPair(const unsigned char* s, std::size_t n, std::size_t i) {
  if (i + 1 >= n) return -1;
  for (int k = 0; k < quillmark::kLetterCount; ++k)
    if (quillmark::LetterCode(6, k) == s[i] && quillmark::LetterCode(7, k) == s[i + 1]) return k;
  return -1;
}

inline bool StartsWithBom(const unsigned char* s, std::size_t n) {
  return n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF;
}

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (0)
