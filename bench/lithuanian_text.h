// Deterministic Lithuanian prose for the benchmarks, the same text in every
// encoding, so the figures of different directions compare like with like.
#pragma once

#include <cstddef>
#include <vector>

namespace quillmark::bench {

// About `size` bytes (never more) of running text in charset 0..8, cut at a
// word boundary. The same seed always gives the same bytes.
[[nodiscard]] std::vector<unsigned char> MakeLithuanianText(int charset, std::size_t size);

// Share of the text's letters that are one of the eighteen letters with
// diacritics (for the record; about 9 % in ordinary Lithuanian prose).
[[nodiscard]] double DiacriticShare();

}  // namespace quillmark::bench
