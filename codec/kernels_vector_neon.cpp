// The inner loops with NEON (Advanced SIMD), which every 64-bit ARM processor
// has: the algorithms of kernels_vector_generic.h over 128-bit vectors. TBL
// and TBX look bytes up in tables of up to 64 bytes, so a 128-byte table takes
// two instructions.
#include "kernels_vector.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "charset_table.h"
#include "kernels_vector_generic.h"

namespace quillmark::kernels {
namespace {

struct NeonOps {
  using Vec = uint8x16_t;
  static constexpr std::size_t kWidth = 16;

  static Vec Load(const unsigned char* p) { return vld1q_u8(p); }
  static void Store(unsigned char* p, Vec v) { vst1q_u8(p, v); }
  static Vec Splat(int b) { return vdupq_n_u8(static_cast<std::uint8_t>(b)); }
  static Vec Table16(const unsigned char* p) { return vld1q_u8(p); }
  static Vec And(Vec a, Vec b) { return vandq_u8(a, b); }
  static Vec Or(Vec a, Vec b) { return vorrq_u8(a, b); }
  static Vec Xor(Vec a, Vec b) { return veorq_u8(a, b); }
  static Vec Add(Vec a, Vec b) { return vaddq_u8(a, b); }
  static Vec Sub(Vec a, Vec b) { return vsubq_u8(a, b); }
  static Vec SubSat(Vec a, Vec b) { return vqsubq_u8(a, b); }
  static Vec MinU(Vec a, Vec b) { return vminq_u8(a, b); }
  static Vec Eq(Vec a, Vec b) { return vceqq_u8(a, b); }
  static Vec GtS(Vec a, Vec b) { return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b)); }
  // NEON has no byte mask move: each lane's bit 7, spread to the whole lane,
  // keeps its own bit of 1..128, and each half adds up to one byte.
  static Mask HighBits(Vec v) {
    static constexpr std::uint8_t kBit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const Vec bits = vandq_u8(vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(v), 7)), vld1q_u8(kBit));
    return vaddv_u8(vget_low_u8(bits)) | static_cast<Mask>(vaddv_u8(vget_high_u8(bits))) << 8;
  }
  static Vec BlendHigh(Vec x, Vec v) { return vbslq_u8(vcltzq_s8(vreinterpretq_s8_u8(x)), v, x); }
  // TBL gives zero for an index of 16 and above, which covers 0x80 and up.
  static Vec Shuffle16(Vec table, Vec index) { return vqtbl1q_u8(table, index); }
  static Vec ShiftRight4(Vec v) { return vshrq_n_u8(v, 4); }
  template <int k>
  static Vec Prev(Vec cur, Vec prev) {
    return vextq_u8(prev, cur, 16 - k);
  }

  struct Table128 {
    uint8x16x4_t low;   // bytes 0x80..0xBF
    uint8x16x4_t high;  // bytes 0xC0..0xFF
  };
  static Table128 MakeTable128(const unsigned char* p) { return {vld1q_u8_x4(p), vld1q_u8_x4(p + 64)}; }
  // TBL looks up x - 0x80 in the first 64 entries (zero past them), then TBX
  // looks up x - 0xC0 in the other 64 and keeps what TBL found where that
  // index is out of range (it wraps to 0xC0 and up for x below 0xC0).
  static Vec Lookup128(const Table128& t, Vec x) {
    const Vec low = vqtbl4q_u8(t.low, vsubq_u8(x, vdupq_n_u8(0x80)));
    return vqtbx4q_u8(low, t.high, vsubq_u8(x, vdupq_n_u8(0xC0)));
  }

  using Table32 = uint8x16x2_t;
  static Table32 MakeTable32(const unsigned char* p) { return vld1q_u8_x2(p); }
  static Vec Lookup32(const Table32& t, Vec x) { return vqtbl2q_u8(t, x); }

  static std::size_t StoreExpanded(Vec first, Vec second, Mask two, unsigned char* o) {
    const unsigned m0 = two & 0xFF, m1 = two >> 8 & 0xFF;
    // Each half of the lanes with its second bytes: lanes 0..7 first bytes, 8..15 second.
    vst1q_u8(o, vqtbl1q_u8(vcombine_u8(vget_low_u8(first), vget_low_u8(second)), vld1q_u8(kExpandOrders[m0].data())));
    const std::size_t n0 = 8 + static_cast<std::size_t>(__builtin_popcount(m0));
    vst1q_u8(o + n0,
             vqtbl1q_u8(vcombine_u8(vget_high_u8(first), vget_high_u8(second)), vld1q_u8(kExpandOrders[m1].data())));
    return n0 + 8 + static_cast<std::size_t>(__builtin_popcount(m1));
  }

  // Groups of four lanes beside their second and third bytes, one group a register.
  static std::size_t StoreExpanded3(Vec first, Vec second, Vec third, Mask odd, Mask two_up, unsigned char* o) {
    const uint32x4_t low = vzip1q_u32(vreinterpretq_u32_u8(first), vreinterpretq_u32_u8(second));   // lanes 0..3, 4..7
    const uint32x4_t high = vzip2q_u32(vreinterpretq_u32_u8(first), vreinterpretq_u32_u8(second));  // lanes 8..11, 12..15
    const Vec zero = vdupq_n_u8(0);
    const auto join = [](uint32x4_t pair, Vec rest, bool upper) {
      const uint64x2_t a = vreinterpretq_u64_u32(pair), b = vreinterpretq_u64_u8(rest);
      return vreinterpretq_u8_u64(upper ? vzip2q_u64(a, b) : vzip1q_u64(a, b));
    };
    const Vec groups[4] = {join(low, third, false), join(low, vextq_u8(zero, third, 12), true),
                           join(high, vextq_u8(third, zero, 8), false), join(high, vextq_u8(third, zero, 4), true)};
    std::size_t written = 0;
    for (unsigned g = 0; g < 4; ++g) {
      const Expand3Order& e = kExpand3Orders[Expand3Code(odd, two_up, g)];
      vst1q_u8(o + written, vqtbl1q_u8(groups[g], vld1q_u8(e.order.data())));
      written += e.length;
    }
    return written;
  }

  static std::size_t StoreCompressed(Vec v, Mask keep, unsigned char* o) {
    const unsigned m0 = keep & 0xFF, m1 = keep >> 8 & 0xFF;
    const Vec order = vcombine_u8(vcreate_u8(kCompressOrders[m0]), vcreate_u8(kCompressOrders[m1] + kUpperHalf));
    const Vec packed = vqtbl1q_u8(v, order);
    vst1_u8(o, vget_low_u8(packed));
    const std::size_t n0 = static_cast<std::size_t>(__builtin_popcount(m0));
    vst1_u8(o + n0, vget_high_u8(packed));
    return n0 + static_cast<std::size_t>(__builtin_popcount(m1));
  }
};

const Kernels kNeon = MakeKernels<NeonOps>("neon");

}  // namespace

const Kernels& Neon() { return kNeon; }

}  // namespace quillmark::kernels

#endif  // __aarch64__
