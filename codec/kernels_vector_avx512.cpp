// The inner loops with AVX-512, 64 bytes a step: lookups of the bytes
// 0x80..0xFF by a two-register byte permute, bytes dropped or doubled by
// compressing with a lane mask. A block shorter than 64 bytes at the end is
// loaded with a lane mask, so nothing outside the input is read.
#include "kernels_vector.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "charset_table.h"

#define QUILLMARK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

namespace quillmark::kernels {
namespace {

using Mask = std::uint64_t;

constexpr Mask kAllLanes = ~Mask{0};

constexpr Mask FirstLanes(std::size_t n) { return n >= 64 ? kAllLanes : (Mask{1} << n) - 1; }

QUILLMARK_AVX512 inline __m512i Splat(int byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }

QUILLMARK_AVX512 inline std::int64_t Count(Mask m) { return __builtin_popcountll(m); }

// The 64 bytes at p, or the first lanes of them and zeros after: a zero
// byte is dropped or kept as it is by every loop, and starts nothing.
QUILLMARK_AVX512 inline __m512i Load(const void* p, Mask lanes) {
  return lanes == kAllLanes ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(lanes, p);
}

// A 128-entry byte table, looked up by the low seven bits of each byte.
struct Table128 {
  __m512i low;
  __m512i high;
};

QUILLMARK_AVX512 inline Table128 LoadTable(const void* first_half, const void* second_half) {
  return {_mm512_loadu_si512(first_half), _mm512_loadu_si512(second_half)};
}

QUILLMARK_AVX512 inline __m512i Lookup(const Table128& t, __m512i index) {
  return _mm512_permutex2var_epi8(t.low, index, t.high);
}

// Letter pairs: kPairToLetter as one table, entries 0..63 after C4 and 64..127
// after C5, by the second byte's low six bits. Costs two registers; a lookup
// replaces a branch per lead byte.
QUILLMARK_AVX512 inline Table128 PairTable() { return LoadTable(kPairToLetter[0].data(), kPairToLetter[1].data()); }

// Lanes holding lo .. lo + count - 1.
QUILLMARK_AVX512 inline Mask InRange(__m512i x, int lo, int count) {
  return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(x, Splat(lo)), Splat(count));
}

struct Pairs {
  Mask at;        // lanes where first and second form a letter pair
  __m512i which;  // the pair's letter position there
};

// Finds letter pairs and dash sequences. Its constants are made once, before
// a loop, so the loop does not make them again for every block.
struct SequenceFinder {
  QUILLMARK_AVX512 SequenceFinder()
      : pair_table(PairTable()),
        c4(Splat(0xC4)), c5(Splat(0xC5)), c0(Splat(0xC0)), x40(Splat(0x40)),
        e2(Splat(0xE2)), ef(Splat(0xEF)), x80(Splat(0x80)), b9(Splat(0xB9)), bc(Splat(0xBC)),
        x90(Splat(0x90)), six(Splat(6)), x98(Splat(0x98)), xa3(Splat(0xA3)), x8d(Splat(0x8D)) {}

  QUILLMARK_AVX512 Pairs FindPairs(__m512i first, __m512i second) const {
    const Mask at_c4 = _mm512_cmpeq_epi8_mask(first, c4);
    const Mask at_c5 = _mm512_cmpeq_epi8_mask(first, c5);
    if ((at_c4 | at_c5) == 0) return {0, _mm512_setzero_si512()};
    const Mask continuation = _mm512_cmplt_epi8_mask(second, c0);  // 0x80..0xBF, signed
    const __m512i index = _mm512_mask_blend_epi8(at_c5, second, _mm512_or_si512(second, x40));
    const __m512i which = Lookup(pair_table, index);
    return {(at_c4 | at_c5) & continuation & ~_mm512_movepi8_mask(which), which};
  }

  // Lanes where one of the nine dash sequences starts.
  QUILLMARK_AVX512 Mask FindDashes(__m512i b1, __m512i b2, __m512i b3) const {
    const Mask at_e2 = _mm512_cmpeq_epi8_mask(b1, e2);
    const Mask at_ef = _mm512_cmpeq_epi8_mask(b1, ef);
    if ((at_e2 | at_ef) == 0) return 0;
    const Mask e2_80 = _mm512_mask_cmpeq_epi8_mask(at_e2, b2, x80);
    const Mask ef_b9 = _mm512_mask_cmpeq_epi8_mask(at_ef, b2, b9);
    const Mask ef_bc = _mm512_mask_cmpeq_epi8_mask(at_ef, b2, bc);
    return (e2_80 & _mm512_cmplt_epu8_mask(_mm512_sub_epi8(b3, x90), six)) |
           _mm512_mask_cmpeq_epi8_mask(ef_b9, b3, x98) | _mm512_mask_cmpeq_epi8_mask(ef_b9, b3, xa3) |
           _mm512_mask_cmpeq_epi8_mask(ef_bc, b3, x8d);
  }

  Table128 pair_table;
  __m512i c4, c5, c0, x40, e2, ef, x80, b9, bc, x90, six, x98, xa3, x8d;
};

QUILLMARK_AVX512 std::size_t SingleToSingle(const unsigned char* in, std::size_t n, const ByteTables& t,
                                            unsigned char* out, Tally& tally) {
  const Table128 map = LoadTable(&t.map[0x80], &t.map[0xC0]);
  const Table128 letter = LoadTable(&t.letter[0x80], &t.letter[0xC0]);
  std::int64_t found = 0;
  if (!t.drops) {
    // Every byte writes one: the common case between two list entries.
    for (std::size_t i = 0; i < n; i += 64) {
      const __m512i x = Load(in + i, FirstLanes(n - i));
      const Mask high = _mm512_movepi8_mask(x);
      if (high != 0) {
        const __m512i is_letter = Lookup(letter, x);
        found += Count(_mm512_mask_test_epi8_mask(high, is_letter, is_letter));
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(high, x, Lookup(map, x)));
      } else {
        _mm512_storeu_si512(out + i, x);
      }
    }
    tally.letters += found;
    return n;
  }
  // Some bytes write nothing (ASCII output, exact code pages): the others are
  // compressed together.
  const Table128 dropped = LoadTable(&t.dropped[0x80], &t.dropped[0xC0]);
  unsigned char* o = out;
  std::int64_t lost = 0;
  for (std::size_t i = 0; i < n; i += 64) {
    const Mask lanes = FirstLanes(n - i);
    const __m512i x = Load(in + i, lanes);
    const Mask high = _mm512_movepi8_mask(x);
    if (high == 0) {
      _mm512_storeu_si512(o, x);
      o += Count(lanes);
      continue;
    }
    const __m512i is_letter = Lookup(letter, x);
    found += Count(_mm512_mask_test_epi8_mask(high, is_letter, is_letter));
    const __m512i is_dropped = Lookup(dropped, x);
    const Mask gone = _mm512_mask_test_epi8_mask(high, is_dropped, is_dropped);
    lost += Count(gone);
    const Mask keep = lanes & ~gone;
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, _mm512_mask_blend_epi8(high, x, Lookup(map, x))));
    o += Count(keep);
  }
  tally.letters += found;
  tally.dropped += lost;
  return static_cast<std::size_t>(o - out);
}

constexpr Mask kEvenLanes = 0x5555555555555555ULL;

// One byte of t.utf8 for the bytes 0x80..0xFF (shift 0: the first, 8: the
// second), as a table a permute looks up. Made per call, 128 bytes.
QUILLMARK_AVX512 inline Table128 Utf8ByteTable(const ByteTables& t, unsigned shift) {
  alignas(64) unsigned char bytes[128];
  for (std::size_t i = 0; i < 128; ++i) bytes[i] = static_cast<unsigned char>(t.utf8[0x80 + i] >> shift);
  return LoadTable(bytes, bytes + 64);
}

// Where a run of blocks stopped, and what it wrote and counted.
struct BlockRun {
  std::size_t i;  // the next block
  unsigned char* o;
  std::int64_t letters;
  std::int64_t dropped;
  Mask spill;  // UTF-8 input: leading lanes of block i the sequence before it took
};

// The blocks from run.i on while none holds a character of three bytes; no
// call inside, so the loop's constants stay in registers.
QUILLMARK_AVX512 __attribute__((noinline)) BlockRun SingleToUtf8Blocks(const unsigned char* in, std::size_t n,
                                                                        const ByteTables& t, BlockRun run) {
  const Table128 first_byte = Utf8ByteTable(t, 0);
  const Table128 second_byte = Utf8ByteTable(t, 8);
  const Table128 info_table = LoadTable(&t.utf8_info[0x80], &t.utf8_info[0xC0]);
  // Order of the 16-byte quarters of the interleaved first and second bytes.
  const __m512i order_low = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
  const __m512i order_high = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
  const __m512i rare_bits = Splat(kInfoDropped | kInfoOther);
  const __m512i three = Splat(3);
  const __m512i two_bytes = Splat(2);
  unsigned char* o = run.o;
  std::int64_t found = 0;
  std::int64_t lost = 0;
  std::size_t i = run.i;
  for (; i < n; i += 64) {
    const Mask lanes = FirstLanes(n - i);
    const __m512i x = Load(in + i, lanes);
    const Mask high = _mm512_movepi8_mask(x);
    const Mask nonzero = _mm512_test_epi8_mask(x, x);
    const Mask plain = nonzero & ~high;  // ASCII but NUL
    if (plain == kAllLanes) {
      _mm512_storeu_si512(o, x);
      o += 64;
      continue;
    }
    // Common: every high byte is a letter (two bytes), no NUL.
    const __m512i info = Lookup(info_table, x);
    const Mask rare = _mm512_mask_test_epi8_mask(high, info, rare_bits) | (lanes & ~nonzero);
    Mask one = plain | high;
    Mask two = high;
    if (rare == 0) {
      found += Count(high);
    } else {
      const __m512i len = _mm512_and_si512(info, three);
      if (_mm512_mask_cmpge_epu8_mask(high, len, three) != 0) break;
      found += Count(_mm512_mask_test_epi8_mask(high, info, Splat(kInfoLetter)));
      lost += Count(_mm512_mask_test_epi8_mask(high, info, Splat(kInfoDropped))) + Count(lanes & ~nonzero);
      one = plain | _mm512_mask_test_epi8_mask(high, len, len);
      two = _mm512_mask_cmpge_epu8_mask(high, len, two_bytes);
    }
    // Every byte becomes the pair (first, second), of which the first is kept
    // for length 1 and both for length 2; ASCII stays itself.
    const __m512i first = _mm512_mask_blend_epi8(high, x, Lookup(first_byte, x));
    const __m512i second = Lookup(second_byte, x);
    const __m512i low_pairs = _mm512_unpacklo_epi8(first, second);
    const __m512i high_pairs = _mm512_unpackhi_epi8(first, second);
    const __m512i pairs_low = _mm512_permutex2var_epi64(low_pairs, order_low, high_pairs);    // of bytes 0..31
    const __m512i pairs_high = _mm512_permutex2var_epi64(low_pairs, order_high, high_pairs);  // of bytes 32..63
    const Mask keep_low = _pdep_u64(one, kEvenLanes) | _pdep_u64(two, ~kEvenLanes);
    const Mask keep_high = _pdep_u64(one >> 32, kEvenLanes) | _pdep_u64(two >> 32, ~kEvenLanes);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep_low, pairs_low));
    o += Count(keep_low);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep_high, pairs_high));
    o += Count(keep_high);
  }
  return {i, o, run.letters + found, run.dropped + lost, 0};
}

QUILLMARK_AVX512 std::size_t SingleToUtf8(const unsigned char* in, std::size_t n, const ByteTables& t,
                                          unsigned char* out, Tally& tally) {
  BlockRun run{0, out, 0, 0, 0};
  std::size_t stretch = 64;
  for (;;) {
    const std::size_t from = run.i;
    run = SingleToUtf8Blocks(in, n, t, run);
    if (run.i >= n) break;
    // A character of three bytes (a quotation mark, a dash, a box-drawing
    // piece): the portable loop takes this block, or more (NextStretch).
    stretch = NextStretch(stretch, run.i - from, 64);
    const std::size_t size = n - run.i < stretch ? n - run.i : stretch;
    run.o += Scalar().single_to_utf8(in + run.i, size, t, run.o, tally);
    run.i += size;
  }
  tally.letters += run.letters;
  tally.dropped += run.dropped;
  return static_cast<std::size_t>(run.o - out);
}

// UTF-8 to single-byte, the blocks from run.i on while each is whole with the
// two bytes after it readable and every byte in it is ASCII but NUL, part of a
// letter pair or (with kHyphens: an exact code page keeps its own dashes, so
// those blocks stop the run) of a dash sequence, or the end of the sequence
// before it: the common case. No call inside, so the loop's constants stay in
// registers.
template <bool kHyphens>
QUILLMARK_AVX512 __attribute__((noinline)) BlockRun Utf8ToSingleBlocks(const unsigned char* in, std::size_t starts,
                                                                        std::size_t n, const ByteTables& t,
                                                                        BlockRun run) {
  const SequenceFinder find;
  const __m512i hyphen = Splat('-');
  const __m512i codes = _mm512_maskz_loadu_epi8(FirstLanes(kLetterCount), t.codes.data());
  unsigned char* o = run.o;
  std::int64_t found = 0;
  Mask spill = run.spill;
  std::size_t i = run.i;
  for (; i + 64 <= starts && i + 66 <= n; i += 64) {
    const __m512i b1 = _mm512_loadu_si512(in + i);
    const Mask plain = _mm512_cmpgt_epi8_mask(b1, _mm512_setzero_si512());  // 0x01..0x7F, signed
    if (plain == kAllLanes) {  // and so nothing spilled into it, and nothing spills out
      _mm512_storeu_si512(o, b1);
      o += 64;
      continue;
    }
    const __m512i b2 = _mm512_loadu_si512(in + i + 1);
    const Pairs pairs = find.FindPairs(b1, b2);
    Mask keep = plain | pairs.at;
    Mask next_spill = pairs.at >> 63;  // a letter begun in the last lane takes the first of the next block
    if (kHyphens) {
      const Mask dashes = find.FindDashes(b1, b2, _mm512_loadu_si512(in + i + 2));
      if (dashes != 0) {
        if ((keep | dashes | spill | (pairs.at | dashes) << 1 | dashes << 2) != kAllLanes) break;
        keep |= dashes;
        next_spill |= dashes >> 63 | dashes >> 62;
      } else if ((keep | spill | pairs.at << 1) != kAllLanes) {
        break;
      }
    } else if ((keep | spill | pairs.at << 1) != kAllLanes) {
      break;
    }
    __m512i value = _mm512_mask_mov_epi8(hyphen, plain, b1);
    value = _mm512_mask_permutexvar_epi8(value, pairs.at, pairs.which, codes);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, value));
    o += Count(keep);
    found += Count(pairs.at);
    spill = next_spill;
  }
  return {i, o, run.letters + found, 0, spill};
}

QUILLMARK_AVX512 std::size_t Utf8ToSingle(const unsigned char* in, std::size_t starts, std::size_t n, bool last,
                                          const ByteTables& t, unsigned char* out, Tally& tally, std::size_t* next) {
  BlockRun run{0, out, 0, 0, 0};
  std::size_t tail = 0;  // where the portable loop takes over
  std::size_t stretch = 64;
  for (;;) {
    const std::size_t from = run.i;
    run = t.out_exact ? Utf8ToSingleBlocks<false>(in, starts, n, t, run)
                      : Utf8ToSingleBlocks<true>(in, starts, n, t, run);
    const std::size_t i = run.i;
    tail = i + static_cast<std::size_t>(Count(run.spill));
    if (i + 64 > starts || i + 66 > n) break;
    // Something else in this block: the portable loop takes the characters
    // that start in it, or in more (NextStretch).
    stretch = NextStretch(stretch, i - from, 64);
    const std::size_t end = i + stretch < starts ? i + stretch : starts;
    std::size_t used = 0;
    run.o += Scalar().utf8_to_single(in + tail, end - tail, n - tail, false, t, run.o, tally, &used);
    tail += used;
    if (tail < end) break;  // cut by the end
    run.i = end;
    run.spill = FirstLanes(tail - run.i);
  }
  tally.letters += run.letters;
  std::size_t used = 0;
  if (tail < starts) run.o += Scalar().utf8_to_single(in + tail, starts - tail, n - tail, last, t, run.o, tally, &used);
  *next = tail + used;
  return static_cast<std::size_t>(run.o - out);
}

QUILLMARK_AVX512 void CountHighBytes(const unsigned char* in, std::size_t n, std::int64_t* counts,
                                     std::int64_t& pairs) {
  const SequenceFinder find;
  // High bytes are gathered here and tallied in batches: 4 KiB of stack keeps
  // the vector loop free of scattered increments.
  constexpr std::size_t kBatch = 4096;
  alignas(64) unsigned char gathered[kBatch + 64];
  std::size_t held = 0;
  std::int64_t found = 0;
  HighTally tally(counts);
  for (std::size_t i = 0; i < n; i += 64) {
    const __m512i x = Load(in + i, FirstLanes(n - i));
    const Mask high = _mm512_movepi8_mask(x);
    if (high == 0) continue;
    // Pairs lie wholly inside [0, n): the last position has no second byte.
    const Mask with_next = FirstLanes(n - i - 1);
    found += Count(find.FindPairs(x, Load(in + i + 1, with_next)).at & with_next);
    _mm512_storeu_si512(gathered + held, _mm512_maskz_compress_epi8(high, x));
    held += static_cast<std::size_t>(Count(high));
    if (held >= kBatch) {
      tally.Add(gathered, held);
      held = 0;
    }
  }
  tally.Add(gathered, held);
  pairs += found;
}

// Well-formed UTF-8 by byte classes as lane masks: the continuation bytes must
// be exactly the lanes the lead bytes before them ask for (one to three after
// each), with no byte that starts nothing and the narrower second-byte ranges
// after E0, ED, F0 and F4. A lead near the end of a block asks for lanes of the
// next block, so each mask also looks at the previous block's.
QUILLMARK_AVX512 bool ValidateUtf8(const unsigned char* in, std::size_t n, std::size_t* tail) {
  struct Leads {
    Mask any = 0;  // C2..F4: one continuation at least
    Mask three_four = 0;
    Mask four = 0;
    Mask e0 = 0, ed = 0, f0 = 0, f4 = 0;
  } prev;
  // Bits of the lanes that leads of the previous block ask for, by distance.
  const auto spill = [](Mask now, Mask before, int distance) {
    return (now << distance) | (before >> (64 - distance));
  };
  std::size_t i = 0;
  // Whole blocks only while every sequence starting in them ends before n, so
  // nothing here is cut; the rest goes to the scalar check.
  for (; i + 64 + 3 <= n; i += 64) {
    const __m512i x = _mm512_loadu_si512(in + i);
    const Mask high = _mm512_movepi8_mask(x);
    if (high == 0 && (prev.any >> 63 | prev.three_four >> 62 | prev.four >> 61) == 0) {
      prev = Leads{};
      continue;
    }
    Leads now;
    const Mask two = InRange(x, 0xC2, 0x1E);
    const Mask three = InRange(x, 0xE0, 0x10);
    now.four = InRange(x, 0xF0, 5);
    now.three_four = three | now.four;
    now.any = two | now.three_four;
    const Mask continuation = _mm512_cmplt_epi8_mask(x, Splat(0xC0));  // 0x80..0xBF, signed
    const Mask wanted =
        spill(now.any, prev.any, 1) | spill(now.three_four, prev.three_four, 2) | spill(now.four, prev.four, 3);
    Mask error = (wanted ^ continuation) | (high & ~continuation & ~now.any);
    if ((now.three_four | prev.three_four >> 63) != 0) {
      now.e0 = _mm512_cmpeq_epi8_mask(x, Splat(0xE0));
      now.ed = _mm512_cmpeq_epi8_mask(x, Splat(0xED));
      now.f0 = _mm512_cmpeq_epi8_mask(x, Splat(0xF0));
      now.f4 = _mm512_cmpeq_epi8_mask(x, Splat(0xF4));
      const Mask below_a0 = _mm512_cmplt_epu8_mask(x, Splat(0xA0));
      const Mask below_90 = _mm512_cmplt_epu8_mask(x, Splat(0x90));
      error |= (spill(now.e0, prev.e0, 1) & below_a0) | (spill(now.ed, prev.ed, 1) & ~below_a0) |
               (spill(now.f0, prev.f0, 1) & below_90) | (spill(now.f4, prev.f4, 1) & ~below_90);
    }
    if (error != 0) return false;
    prev = now;
  }
  // A sequence running over i is checked again from its lead byte, the last
  // byte of 0xC0 and above within the three before i.
  std::size_t from = i;
  if ((prev.any >> 63 | prev.three_four >> 62 | prev.four >> 61) != 0) {
    --from;
    while (in[from] < 0xC0) --from;
  }
  std::size_t rest = 0;
  if (!Scalar().validate_utf8(in + from, n - from, &rest)) return false;
  *tail = from + rest;
  return true;
}

const Kernels kAvx512Vbmi2 = {"avx512", SingleToSingle, SingleToUtf8, Utf8ToSingle, CountHighBytes, ValidateUtf8};

}  // namespace

const Kernels& Avx512Vbmi2() { return kAvx512Vbmi2; }

}  // namespace quillmark::kernels

#endif  // __x86_64__
