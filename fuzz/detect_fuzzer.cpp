// Detection of arbitrary bytes: the result is always one of the nine
// charsets; letter counts agree with plain table scans and the UTF-8 check
// with one written the other way round (decode, then judge the code point);
// each rule's answer has the property that rule promises. Detection fed piece
// by piece, also over a text long enough for the model's checkpoints, and
// through the portable kernels, agrees with detection of the whole; a
// settled answer stands whatever follows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "charset_table.h"
#include "codepages.h"
#include "detection.h"
#include "fuzz_check.h"
#include "kernels.h"

namespace {

// Whether the bytes decode as UTF-8 to their end; `multibyte` (when given)
// counts the characters beyond ASCII decoded before the first failure.
bool DecodesAsUtf8(const unsigned char* s, std::size_t n, int* multibyte = nullptr) {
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
    if (multibyte != nullptr) ++*multibyte;
    i += length;
  }
  return true;
}

// The text is well-formed UTF-8 holding a whole multi-byte sequence, but for
// its last one to three bytes, which begin a sequence the end cuts: some
// continuation bytes would complete it (only a second byte has a narrower
// range than 0x80..0xBF, and one of the fills meets each).
bool CutUtf8(const unsigned char* s, std::size_t n) {
  for (std::size_t k = 1; k <= 3 && k < n; ++k) {
    int whole = 0;
    if (!DecodesAsUtf8(s, n - k, &whole) || whole == 0) continue;
    for (const unsigned char fill : {0x80, 0x90, 0xA0, 0xBF}) {
      unsigned char sequence[4];
      std::memcpy(sequence, s + n - k, k);
      for (std::size_t length = k + 1; length <= 4; ++length) {
        sequence[length - 1] = fill;
        int one = 0;
        if (DecodesAsUtf8(sequence, length, &one) && one == 1 && sequence[0] >= 0x80) return true;
      }
    }
  }
  return false;
}

// Detection counts with the fastest kernels this processor has, or those
// QUILLMARK_KERNELS names: every vector set it runs must count and judge as
// the portable loops do.
void CheckKernelsAgree(const quillmark::kernels::Kernels* vector, const unsigned char* s, std::size_t n) {
  namespace kernels = quillmark::kernels;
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

bool SameReport(const quillmark::DetectionReport& a, const quillmark::DetectionReport& b) {
  if (a.charset != b.charset || a.rule != b.rule || a.runner_up != b.runner_up || a.margin != b.margin ||
      a.ambiguous != b.ambiguous || a.candidates.size() != b.candidates.size())
    return false;
  for (std::size_t i = 0; i < a.candidates.size(); ++i)
    if (a.candidates[i].charset != b.candidates[i].charset || a.candidates[i].letters != b.candidates[i].letters ||
        a.candidates[i].plausibility != b.candidates[i].plausibility)
      return false;
  return true;
}

// The whole text and the same text fed in pieces give the same report.
quillmark::DetectionReport CheckPieces(const unsigned char* s, std::size_t size) {
  const quillmark::DetectionReport whole = quillmark::DescribeDetection({s, size});
  quillmark::CharsetDetector detector;
  fuzz::FeedInPieces(s, size, fuzz::SeedOf(s, size),
                     [&](const unsigned char* piece, std::size_t length) { detector.Feed({piece, length}); });
  FUZZ_CHECK(SameReport(detector.Report(), whole));
  FUZZ_CHECK(detector.Result() == whole.charset);
  FUZZ_CHECK(quillmark::DetectCharset({s, size}) == whole.charset);
  return whole;
}

// Once settled, the detector's answer stands whatever follows: here the text
// itself again with the high bit of each byte flipped, which turns its ASCII
// into high bytes and its high bytes into ASCII.
void CheckSettled(const unsigned char* s, std::size_t size) {
  quillmark::CharsetDetector detector;
  detector.Feed({s, size});
  if (!detector.Settled()) return;
  std::vector<unsigned char> joined(s, s + size);
  for (std::size_t i = 0; i < size; ++i) joined.push_back(static_cast<unsigned char>(s[i] ^ 0x80));
  const quillmark::DetectionReport whole = quillmark::DescribeDetection({joined.data(), joined.size()});
  FUZZ_CHECK(whole.charset == detector.Result());
  FUZZ_CHECK(!whole.ambiguous);
}

bool IsLetterOf(int charset, unsigned char byte) { return fuzz::ScanRow(charset, byte) >= 0; }

// Whether entries a and b read every byte of s as the same character: the
// same unambiguous character, or none in any code page of either.
bool ReadAlike(int a, int b, const unsigned char* s, std::size_t n) {
  const auto none = [](int charset, unsigned char byte) {
    for (const auto& entry : quillmark::detail::kEntryPages)
      if (entry.charset == charset)
        for (int p = 0; p < entry.count; ++p)
          if (quillmark::CharOf(entry.pages[p], byte) != 0) return false;
    return true;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < 0x80) continue;
    const char32_t ca = quillmark::UnambiguousChar(a, s[i]);
    const char32_t cb = quillmark::UnambiguousChar(b, s[i]);
    if (ca != cb) return false;
    if (ca == 0 && !(none(a, s[i]) && none(b, s[i]))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmark;
  const unsigned char* s = data;
  const DetectionReport report = CheckPieces(s, size);
  const int detected = report.charset;
  FUZZ_CHECK(detected >= kAscii && detected < kCharsetCount);

  // Long enough for the model's checkpoints and its early end: one input in
  // four, repeated past two checkpoints (fed in small pieces it is slow).
  if (size > 0 && size < 4096 && (fuzz::SeedOf(s, size) & 3) == 0) {
    std::vector<unsigned char> stretched;
    while (stretched.size() < 2 * 4096 + 7) stretched.insert(stretched.end(), s, s + size);
    (void)CheckPieces(stretched.data(), stretched.size());
    CheckSettled(stretched.data(), stretched.size());
  }

  const bool well_formed = IsWellFormedUtf8({s, size});
  int multibyte = 0;
  FUZZ_CHECK(well_formed == DecodesAsUtf8(s, size, &multibyte));
  for (const quillmark::kernels::Kernels* vector : quillmark::kernels::Supported()) CheckKernelsAgree(vector, s, size);

  std::array<std::int64_t, kCharsetCount> score{};
  bool any_high = false;
  for (std::size_t i = 0; i < size; ++i) {
    any_high |= s[i] >= 0x80;
    for (int row : kLetterRows)
      if (fuzz::ScanRow(row, s[i]) >= 0) ++score[static_cast<std::size_t>(row)];
    if (fuzz::ScanPair(s, size, i) >= 0) ++score[kUtf8];
  }
  FUZZ_CHECK(ScoreCharsets({s, size}).score == score);
  FUZZ_CHECK(report.candidates.size() == 7);
  for (const CandidateReading& c : report.candidates)
    FUZZ_CHECK(c.letters == score[static_cast<std::size_t>(c.charset)] && c.plausibility.has_value() == (c.charset != kUtf8));

  if (fuzz::StartsWithBom(s, size)) {
    FUZZ_CHECK(detected == kUtf8Bom && report.rule == DetectionRule::kByteOrderMark);
    return 0;
  }
  if (!any_high) {
    FUZZ_CHECK(detected == kAscii && report.rule == DetectionRule::kNoHighByte);
    return 0;
  }
  if (well_formed) {
    FUZZ_CHECK(detected == kUtf8 && report.rule == DetectionRule::kUtf8);
    return 0;
  }
  // Its first characters beyond ASCII well-formed UTF-8: UTF-8 whatever follows.
  if (multibyte >= kUtf8StartSequences) {
    FUZZ_CHECK(detected == kUtf8 && report.rule == DetectionRule::kUtf8Start);
    return 0;
  }
  if (CutUtf8(s, size)) {
    FUZZ_CHECK(detected == kUtf8 && report.rule == DetectionRule::kUtf8CutAtEnd);
    return 0;
  }
  // A single-byte entry: by the letter count only when it is the unique
  // winner and every high byte is one of its letters.
  FUZZ_CHECK(detected != kAscii && detected != kUtf8Bom && detected != kUtf8);
  if (report.rule == DetectionRule::kLetters) {
    for (int r = 1; r < kCharsetCount; ++r)
      if (r != detected) FUZZ_CHECK(score[static_cast<std::size_t>(r)] < score[static_cast<std::size_t>(detected)]);
    for (std::size_t i = 0; i < size; ++i)
      if (s[i] >= 0x80) FUZZ_CHECK(IsLetterOf(detected, s[i]));
    return 0;
  }
  FUZZ_CHECK(report.rule == DetectionRule::kModel);
  // The most plausible reading; no lower index reads the text alike.
  double chosen = 0;
  for (const CandidateReading& c : report.candidates)
    if (c.charset == detected) chosen = *c.plausibility;
  for (const CandidateReading& c : report.candidates)
    if (c.plausibility) FUZZ_CHECK(*c.plausibility <= chosen);
  for (const CandidateReading& c : report.candidates)
    if (c.charset < detected && c.plausibility) FUZZ_CHECK(!ReadAlike(c.charset, detected, s, size));
  return 0;
}
