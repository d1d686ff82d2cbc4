// The inner loops with SSE4.1 and SSSE3, 16 bytes a step: the algorithms of
// kernels_vector_generic.h over 128-bit vectors, byte lookups by pshufb.
#include "kernels_vector.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "charset_table.h"

// Everything from here on is compiled for SSE4.1 with SSSE3 and POPCNT, the
// headers above (and so the rest of the program) are not.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse4.1,ssse3,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse4.1,ssse3,popcnt")
#endif

#include "kernels_vector_generic.h"

namespace quillmark::kernels {
namespace {

struct Sse4Ops {
  using Vec = __m128i;
  static constexpr std::size_t kWidth = 16;

  static Vec Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void Store(void* p, Vec v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static Vec Splat(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static Vec Table16(const unsigned char* p) { return Load(p); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
  static Vec Add(Vec a, Vec b) { return _mm_add_epi8(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
  static Vec SubSat(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
  static Vec MinU(Vec a, Vec b) { return _mm_min_epu8(a, b); }
  static Vec Eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static Vec GtS(Vec a, Vec b) { return _mm_cmpgt_epi8(a, b); }
  static Mask HighBits(Vec v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
  // pblendvb chooses by bit 7 of its mask, which x carries itself.
  static Vec BlendHigh(Vec x, Vec v) { return _mm_blendv_epi8(x, v, x); }
  static Vec Shuffle16(Vec table, Vec index) { return _mm_shuffle_epi8(table, index); }
  // No byte shift: shift the 16-bit words and clear what came from the byte above.
  static Vec ShiftRight4(Vec v) { return _mm_and_si128(_mm_srli_epi16(v, 4), Splat(0x0F)); }
  template <int k>
  static Vec Prev(Vec cur, Vec prev) {
    return _mm_alignr_epi8(cur, prev, 16 - k);
  }

  using Table128 = XorTable128<Sse4Ops>;
  static Table128 MakeTable128(const unsigned char* p) { return MakeXorTable128<Sse4Ops>(p); }
  static Vec Lookup128(const Table128& t, Vec x) { return XorLookup128<Sse4Ops>(t, x); }
  using Table32 = XorTable32<Sse4Ops>;
  static Table32 MakeTable32(const unsigned char* p) { return MakeXorTable32<Sse4Ops>(p); }
  static Vec Lookup32(const Table32& t, Vec x) { return XorLookup32<Sse4Ops>(t, x); }

  static std::size_t StoreExpanded(Vec first, Vec second, Mask two, unsigned char* o) {
    const unsigned m0 = two & 0xFF, m1 = two >> 8 & 0xFF;
    // Each half of the lanes with its second bytes: lanes 0..7 first bytes, 8..15 second.
    Store(o, Shuffle16(_mm_unpacklo_epi64(first, second), Load(kExpandOrders[m0].data())));
    const std::size_t n0 = 8 + static_cast<std::size_t>(__builtin_popcount(m0));
    Store(o + n0, Shuffle16(_mm_unpackhi_epi64(first, second), Load(kExpandOrders[m1].data())));
    return n0 + 8 + static_cast<std::size_t>(__builtin_popcount(m1));
  }

  // Groups of four lanes beside their second and third bytes, one group a register.
  static std::size_t StoreExpanded3(Vec first, Vec second, Vec third, Mask odd, Mask two_up, unsigned char* o) {
    const Vec low = _mm_unpacklo_epi32(first, second);   // lanes 0..3, 4..7
    const Vec high = _mm_unpackhi_epi32(first, second);  // lanes 8..11, 12..15
    const Vec groups[4] = {_mm_unpacklo_epi64(low, third), _mm_unpackhi_epi64(low, _mm_slli_si128(third, 4)),
                           _mm_unpacklo_epi64(high, _mm_srli_si128(third, 8)),
                           _mm_unpackhi_epi64(high, _mm_srli_si128(third, 4))};
    std::size_t written = 0;
    for (unsigned g = 0; g < 4; ++g) {
      const Expand3Order& e = kExpand3Orders[Expand3Code(odd, two_up, g)];
      Store(o + written, Shuffle16(groups[g], Load(e.order.data())));
      written += e.length;
    }
    return written;
  }

  static std::size_t StoreCompressed(Vec v, Mask keep, unsigned char* o) {
    const unsigned m0 = keep & 0xFF, m1 = keep >> 8 & 0xFF;
    const Vec order = _mm_set_epi64x(static_cast<long long>(kCompressOrders[m1] + kUpperHalf),
                                     static_cast<long long>(kCompressOrders[m0]));
    const Vec packed = Shuffle16(v, order);
    _mm_storel_epi64(static_cast<__m128i*>(static_cast<void*>(o)), packed);
    const std::size_t n0 = static_cast<std::size_t>(__builtin_popcount(m0));
    _mm_storel_epi64(static_cast<__m128i*>(static_cast<void*>(o + n0)), _mm_unpackhi_epi64(packed, packed));
    return n0 + static_cast<std::size_t>(__builtin_popcount(m1));
  }
};

const Kernels kSse4 = MakeKernels<Sse4Ops>("sse4");

}  // namespace
}  // namespace quillmark::kernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace quillmark::kernels {

const Kernels& Sse4() { return kSse4; }

}  // namespace quillmark::kernels

#endif  // __x86_64__
