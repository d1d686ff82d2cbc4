// Detection of arbitrary bytes: the result is always one of the nine
// charsets, and it follows from letter counts made here by plain table scans
// and from a UTF-8 check written the other way round (decode, then judge the
// code point). Detection fed piece by piece, and through the portable kernels,
// agrees with detection of the whole.
#include <array>
#include <cstddef>
#include <cstdint>

#include "charset_table.h"
#include "detection.h"
#include "fuzz_check.h"
#include "kernels.h"

namespace {

bool DecodesAsUtf8(const unsigned char* s, std::size_t n) {
  static constexpr std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = s[i];
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (s[i + k] & 0x3Fu);
    }
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Detection counts with the fastest kernels this processor has; where those
// are vector kernels, the portable ones must count and judge alike.
void CheckKernelsAgree(const unsigned char* s, std::size_t n) {
  namespace kernels = quillmark::kernels;
  const kernels::Kernels* vector = kernels::Vector();
  if (vector == nullptr) return;
  const kernels::Kernels& scalar = kernels::Scalar();
  std::array<std::int64_t, 256> counts_vector{}, counts_scalar{};
  std::int64_t pairs_vector = 0, pairs_scalar = 0;
  vector->count_high_bytes(s, n, counts_vector.data(), pairs_vector);
  scalar.count_high_bytes(s, n, counts_scalar.data(), pairs_scalar);
  FUZZ_CHECK(counts_vector == counts_scalar);
  FUZZ_CHECK(pairs_vector == pairs_scalar);
  std::size_t tail_vector = 0, tail_scalar = 0;
  const bool valid_vector = vector->validate_utf8(s, n, &tail_vector);
  const bool valid_scalar = scalar.validate_utf8(s, n, &tail_scalar);
  FUZZ_CHECK(valid_vector == valid_scalar);
  if (valid_scalar) FUZZ_CHECK(tail_vector == tail_scalar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned char* s = data;
  const int detected = quillmark::DetectCharset({s, size});
  FUZZ_CHECK(detected >= quillmark::kAscii && detected < quillmark::kCharsetCount);

  const bool well_formed = quillmark::IsWellFormedUtf8({s, size});
  FUZZ_CHECK(well_formed == DecodesAsUtf8(s, size));

  // Fed piece by piece, detection comes to the same, wherever the cuts fall.
  quillmark::CharsetDetector detector;
  fuzz::FeedInPieces(s, size, fuzz::SeedOf(s, size),
                     [&](const unsigned char* piece, std::size_t length) { detector.Feed({piece, length}); });
  FUZZ_CHECK(detector.Result() == detected);
  FUZZ_CHECK(detector.WellFormedUtf8() == well_formed);
  FUZZ_CHECK(detector.Scores().score == quillmark::ScoreCharsets({s, size}).score);
  CheckKernelsAgree(s, size);

  if (fuzz::StartsWithBom(s, size)) {
    FUZZ_CHECK(detected == quillmark::kUtf8Bom);
    return 0;
  }
  FUZZ_CHECK(detected != quillmark::kUtf8Bom);

  std::array<std::int64_t, quillmark::kCharsetCount> score{};
  for (std::size_t i = 0; i < size; ++i) {
    for (int row : {quillmark::kLst1284, quillmark::kIbm770, quillmark::kKbl, quillmark::kWindows1257,
                    quillmark::kIso8859_4, quillmark::kIso8859_10})
      if (fuzz::ScanRow(row, s[i]) >= 0) ++score[static_cast<std::size_t>(row)];
    if (fuzz::ScanPair(s, size, i) >= 0) ++score[quillmark::kUtf8];
  }
  FUZZ_CHECK(quillmark::ScoreCharsets({s, size}).score == score);

  if (well_formed && score[quillmark::kUtf8] > 0) {
    FUZZ_CHECK(detected == quillmark::kUtf8);
    return 0;
  }
  // The highest score, the lower index on a tie, ASCII when nothing scored.
  int expected = quillmark::kAscii;
  for (int r = 0; r < quillmark::kCharsetCount; ++r)
    if (score[static_cast<std::size_t>(r)] > score[static_cast<std::size_t>(expected)]) expected = r;
  FUZZ_CHECK(detected == expected);
  return 0;
}
