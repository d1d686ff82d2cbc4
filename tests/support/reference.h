// A deliberately plain conversion written straight from the rules, byte by
// byte with linear table scans, to check the engine's fast paths against.
#pragma once

#include <cstdint>
#include <vector>

#include "charset_table.h"

namespace reference {

using Bytes = std::vector<unsigned char>;

inline int ScanRow(int row, unsigned char b) {
  if (b < 0x80) return -1;
  for (int k = 0; k < quillmark::kLetterCount; ++k)
    if (quillmark::LetterCode(row, k) == b) return k;
  return -1;
}

inline int ScanPair(unsigned char b1, unsigned char b2) {
  for (int k = 0; k < quillmark::kLetterCount; ++k)
    if (quillmark::LetterCode(6, k) == b1 && quillmark::LetterCode(7, k) == b2) return k;
  return -1;
}

inline bool HasBom(const Bytes& in) { return in.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF; }

struct Result {
  Bytes out;
  std::int64_t count = 0;
};

inline Result Convert(const Bytes& in, int from, int to) {
  Result r;
  const std::size_t n = in.size();
  auto at = [&](std::size_t i) -> unsigned char { return i < n ? in[i] : 0; };
  const bool from_utf8 = from >= 6, to_utf8 = to >= 6;
  if (from == to) {
    r.out = in;
  } else if (from_utf8 && !to_utf8) {
    for (std::size_t i = (from == 6 && HasBom(in)) ? 3 : 0; i < n; ++i) {
      const unsigned char b1 = in[i], b2 = at(i + 1), b3 = at(i + 2);
      if (b1 == 0) continue;
      if (b1 < 0x80) {
        r.out.push_back(b1);
      } else if (b1 == 0xE2 && b2 == 0x80) {
        if (b3 >= 0x90 && b3 <= 0x95) r.out.push_back('-');
      } else if (b1 == 0xEF) {
        if ((b2 == 0xB9 && (b3 == 0x98 || b3 == 0xA3)) || (b2 == 0xBC && b3 == 0x8D)) r.out.push_back('-');
      } else if (i + 1 < n && ScanPair(b1, b2) >= 0) {
        r.out.push_back(quillmark::LetterCode(to, ScanPair(b1, b2)));
        ++r.count;
      }
    }
  } else if (!from_utf8 && !to_utf8) {
    for (unsigned char b : in) {
      const int k = ScanRow(from, b);
      if (k >= 0) ++r.count;
      r.out.push_back(k >= 0 ? quillmark::LetterCode(to, k) : b);
    }
  } else if (from_utf8 && to_utf8) {
    std::size_t start = 0;
    if (from == 6 && HasBom(in)) start = 3;
    if (to == 6 && !HasBom(in)) r.out = {0xEF, 0xBB, 0xBF};
    for (std::size_t i = start; i < n; ++i)
      if (in[i] != 0) r.out.push_back(in[i]);
  } else {
    if (to == 6) r.out = {0xEF, 0xBB, 0xBF};
    for (unsigned char b : in) {
      const int k = ScanRow(from, b);
      if (b != 0 && b < 0x80) {
        r.out.push_back(b);
      } else if (k >= 0) {
        r.out.push_back(quillmark::LetterCode(6, k));
        r.out.push_back(quillmark::LetterCode(7, k));
        ++r.count;
      }
    }
  }
  return r;
}

}  // namespace reference
