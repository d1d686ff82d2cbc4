// The inner loops with AVX2, 32 bytes a step: the algorithms of
// kernels_vector_generic.h over 256-bit vectors. AVX2 shuffles bytes within
// each 128-bit half only, so the 16-byte tables sit in both halves and the
// steps that move bytes between halves say how.
#include "kernels_vector.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset_table.h"

// Everything from here on is compiled for AVX2 with BMI and POPCNT (what
// x86-64-v3 processors have), the headers above (and so the rest of the
// program) are not.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif

#include "kernels_vector_generic.h"

namespace quillmark::kernels {
namespace {

struct Avx2Ops {
  using Vec = __m256i;
  static constexpr std::size_t kWidth = 32;

  static Vec Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static void Store(void* p, Vec v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  static Vec Splat(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static Vec Table16(const unsigned char* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(p))));
  }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
  static Vec Add(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
  static Vec SubSat(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
  static Vec MinU(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
  static Vec Eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Vec GtS(Vec a, Vec b) { return _mm256_cmpgt_epi8(a, b); }
  static Mask HighBits(Vec v) { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }
  // vpblendvb chooses by bit 7 of its mask, which x carries itself.
  static Vec BlendHigh(Vec x, Vec v) { return _mm256_blendv_epi8(x, v, x); }
  static Vec Shuffle16(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
  // No byte shift: shift the 16-bit words and clear what came from the byte above.
  static Vec ShiftRight4(Vec v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), Splat(0x0F)); }
  // vpalignr works per half: the upper half's bytes before it are the lower
  // half of cur, the lower half's are the upper half of prev.
  template <int k>
  static Vec Prev(Vec cur, Vec prev) {
    return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - k);
  }

  using Table128 = XorTable128<Avx2Ops>;
  static Table128 MakeTable128(const unsigned char* p) { return MakeXorTable128<Avx2Ops>(p); }
  static Vec Lookup128(const Table128& t, Vec x) { return XorLookup128<Avx2Ops>(t, x); }
  using Table32 = XorTable32<Avx2Ops>;
  static Table32 MakeTable32(const unsigned char* p) { return MakeXorTable32<Avx2Ops>(p); }
  static Vec Lookup32(const Table32& t, Vec x) { return XorLookup32<Avx2Ops>(t, x); }

  static __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void Store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

  // Groups of eight lanes: the unpacks put groups 0 and 2 (lo) and 1 and 3
  // (hi) beside their second bytes, one group per half.
  static std::size_t StoreExpanded(Vec first, Vec second, Mask two, unsigned char* o) {
    const unsigned m[4] = {static_cast<unsigned>(two & 0xFF), static_cast<unsigned>(two >> 8 & 0xFF),
                           static_cast<unsigned>(two >> 16 & 0xFF), static_cast<unsigned>(two >> 24 & 0xFF)};
    const Vec lo = _mm256_shuffle_epi8(_mm256_unpacklo_epi64(first, second),
                                       _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(kExpandOrders[m[0]].data())),
                                                               Load128(kExpandOrders[m[2]].data()), 1));
    const Vec hi = _mm256_shuffle_epi8(_mm256_unpackhi_epi64(first, second),
                                       _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(kExpandOrders[m[1]].data())),
                                                               Load128(kExpandOrders[m[3]].data()), 1));
    const __m128i groups[4] = {_mm256_castsi256_si128(lo), _mm256_castsi256_si128(hi), _mm256_extracti128_si256(lo, 1),
                               _mm256_extracti128_si256(hi, 1)};
    // Each group's place from the lanes before it, not from the place of the
    // group before: four stores that do not wait for each other.
    const auto lanes = static_cast<unsigned>(two);
    Store128(o, groups[0]);
    Store128(o + 8 + __builtin_popcount(lanes & 0xFFu), groups[1]);
    Store128(o + 16 + __builtin_popcount(lanes & 0xFFFFu), groups[2]);
    Store128(o + 24 + __builtin_popcount(lanes & 0xFFFFFFu), groups[3]);
    return 32 + static_cast<std::size_t>(__builtin_popcount(lanes));
  }

  // Groups of four lanes beside their second and third bytes as in SSE4, in
  // both halves at once: each register holds group g below and g + 4 above.
  static std::size_t StoreExpanded3(Vec first, Vec second, Vec third, Mask odd, Mask two_up, unsigned char* o) {
    const Vec low = _mm256_unpacklo_epi32(first, second);
    const Vec high = _mm256_unpackhi_epi32(first, second);
    const Vec pairs[4] = {_mm256_unpacklo_epi64(low, third), _mm256_unpackhi_epi64(low, _mm256_slli_si256(third, 4)),
                          _mm256_unpacklo_epi64(high, _mm256_srli_si256(third, 8)),
                          _mm256_unpackhi_epi64(high, _mm256_srli_si256(third, 4))};
    __m128i groups[8];
    for (unsigned g = 0; g < 4; ++g) {
      const Expand3Order& lo = kExpand3Orders[Expand3Code(odd, two_up, g)];
      const Expand3Order& hi = kExpand3Orders[Expand3Code(odd, two_up, g + 4)];
      const Vec order = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(lo.order.data())), Load128(hi.order.data()), 1);
      const Vec packed = _mm256_shuffle_epi8(pairs[g], order);
      groups[g] = _mm256_castsi256_si128(packed);
      groups[g + 4] = _mm256_extracti128_si256(packed, 1);
    }
    std::size_t written = 0;
    for (unsigned g = 0; g < 8; ++g) {
      Store128(o + written, groups[g]);
      written += kExpand3Orders[Expand3Code(odd, two_up, g)].length;
    }
    return written;
  }

  static std::size_t StoreCompressed(Vec v, Mask keep, unsigned char* o) {
    const unsigned m[4] = {static_cast<unsigned>(keep & 0xFF), static_cast<unsigned>(keep >> 8 & 0xFF),
                           static_cast<unsigned>(keep >> 16 & 0xFF), static_cast<unsigned>(keep >> 24 & 0xFF)};
    const Vec order = _mm256_set_epi64x(
        static_cast<long long>(kCompressOrders[m[3]] + kUpperHalf), static_cast<long long>(kCompressOrders[m[2]]),
        static_cast<long long>(kCompressOrders[m[1]] + kUpperHalf), static_cast<long long>(kCompressOrders[m[0]]));
    const Vec packed = _mm256_shuffle_epi8(v, order);
    const __m128i low = _mm256_castsi256_si128(packed), high = _mm256_extracti128_si256(packed, 1);
    // Each group from its own half of a 128-bit register. The upper half goes
    // through an unaligned 64-bit store too (the compiler makes it movhps):
    // a store through double* would claim an alignment `at` lacks.
    // Each group's place from the lanes kept before it, as in StoreExpanded.
    const auto lanes = static_cast<unsigned>(keep);
    const auto at = [o](int kept) { return static_cast<__m128i*>(static_cast<void*>(o + kept)); };
    _mm_storel_epi64(at(0), low);
    _mm_storel_epi64(at(__builtin_popcount(lanes & 0xFFu)), _mm_unpackhi_epi64(low, low));
    _mm_storel_epi64(at(__builtin_popcount(lanes & 0xFFFFu)), high);
    _mm_storel_epi64(at(__builtin_popcount(lanes & 0xFFFFFFu)), _mm_unpackhi_epi64(high, high));
    return static_cast<std::size_t>(__builtin_popcount(lanes));
  }
};

const Kernels kAvx2 = MakeKernels<Avx2Ops>("avx2");

}  // namespace
}  // namespace quillmark::kernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace quillmark::kernels {

const Kernels& Avx2() { return kAvx2; }

}  // namespace quillmark::kernels

#endif  // __x86_64__
