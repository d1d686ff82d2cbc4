// What the fuzz targets share: a property check that stops the process, so
// libFuzzer keeps the input and the replay test fails, and table scans that do
// not go through the engine's derived lookups.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "charset_table.h"
#include "reference.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

// Letter position of a byte of 0x80 and above in the table row of a single-byte charset, or -1.
using reference::ScanRow;

// Letter position of the UTF-8 pair starting at s[i], or -1.
inline int ScanPair(const unsigned char* s, std::size_t n, std::size_t i) {
  return i + 1 < n ? reference::ScanPair(s[i], s[i + 1]) : -1;
}

inline bool StartsWithBom(const unsigned char* s, std::size_t n) {
  return n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF;
}

// Lengths of the pieces a text is fed in, following from `state`: mostly one
// to eight bytes, so that pairs, dashes, sequences and the byte order mark are
// cut at every place, now and then a long piece.
inline std::size_t NextPieceLength(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  const std::uint32_t r = state >> 8;
  return (r & 7) == 0 ? 1 + (r >> 3) % 4096 : 1 + (r >> 3) % 8;
}

// A seed for the piece lengths that changes with every byte of the input.
inline std::uint32_t SeedOf(const unsigned char* data, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// Calls feed(piece, length) for consecutive pieces of s[0, n), each in a
// buffer of its own exact size, so that reading past a piece is caught.
template <typename Feed>
void FeedInPieces(const unsigned char* s, std::size_t n, std::uint32_t seed, Feed feed) {
  std::size_t at = 0;
  while (at < n) {
    const std::size_t length = std::min(n - at, NextPieceLength(seed));
    const std::unique_ptr<unsigned char[]> piece(new unsigned char[length]);
    std::memcpy(piece.get(), s + at, length);
    feed(piece.get(), length);
    at += length;
  }
}

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (0)
