// The vector kernels for 16- and 32-byte vectors (SSE4, AVX2, NEON), written
// once over the operations of an instruction set. A kernels_vector_*.cpp
// file includes this after every other header it needs and after switching
// its instruction set on, defines its operations (V below) and instantiates
// MakeKernels<V>. Everything here has internal linkage, so each set keeps its
// own copy, compiled for it alone.
//
// The common blocks (ASCII, the letters, and for UTF-8 input also the dashes
// that become hyphens; from single-byte to UTF-8 every block) run in loops of
// their own without calls, so their tables stay in registers; a block holding
// anything else goes to the portable loop (in longer stretches where such
// blocks come one after another, see NextStretch), and so does the part
// shorter than a vector at the end, so nothing outside the input is read.
//
// V provides, for its vector type Vec of kWidth bytes (lane 0 first in memory):
//   Load, Store            unaligned, kWidth bytes
//   Splat(b)               b in every lane
//   Table16(p)             the 16 bytes at p in every 16-byte part
//   And Or Xor Add Sub MinU per lane (MinU unsigned)
//   SubSat                 unsigned subtraction stopping at 0
//   Eq, GtS                0xFF where equal / greater as signed bytes, else 0
//   HighBits(v)            bit 7 of each lane as a Mask, lane 0 the lowest bit
//   BlendHigh(x, v)        v where x >= 0x80, x elsewhere
//   Shuffle16(t, i)        t's byte i per 16-byte part; i is 0..15, or 0x80
//                          and above for a zero
//   ShiftRight4(v)         each lane >> 4
//   Prev<k>(cur, prev)     each lane's byte k lanes back, the first k from prev
//   Table128, MakeTable128(p), Lookup128(t, x)
//                          a 128-byte table for the bytes 0x80..0xFF: p[x - 0x80]
//                          for lanes x >= 0x80, anything for the others
//   Table32, MakeTable32(p), Lookup32(t, x)
//                          a 32-byte table: p[x] for lanes x below 32
//   StoreExpanded(first, second, two, o)
//                          writes each lane's first byte, and its second too
//                          where `two` has its bit; returns the bytes written
//   StoreExpanded3(first, second, third, odd, two_up, o)
//                          writes each lane's first byte where `odd` or
//                          `two_up` has its bit, its second where `two_up`
//                          has, its third where both have (kExpand3Orders);
//                          returns the bytes written
//   StoreCompressed(v, keep, o)
//                          writes the lanes `keep` has, in order; returns their number
// Both stores may write up to kWidth bytes past what they report.
#pragma once

namespace quillmark::kernels {
namespace {

using Mask = std::uint64_t;  // a bit per lane; room for what spills past a 32-byte block

constexpr Mask Lanes(std::size_t n) { return n >= 64 ? ~Mask{0} : (Mask{1} << n) - 1; }

inline std::int64_t Count(Mask m) { return __builtin_popcountll(m); }

#define QUILLMARK_NOINLINE __attribute__((noinline))
#define QUILLMARK_ALWAYS_INLINE __attribute__((always_inline))

// Shuffle orders for one group of eight lanes, by the group's bits of a mask.
// Expanding: each lane j, followed by lane 8 + j (its second byte, held in the
// upper half of the source) where bit j is set. Compressing: the set lanes in
// order. Unused places hold 0x80, which a shuffle turns into zero.
using ExpandOrders = std::array<std::array<unsigned char, 16>, 256>;
using CompressOrders = std::array<std::uint64_t, 256>;

constexpr ExpandOrders MakeExpandOrders() {
  ExpandOrders orders{};
  for (unsigned m = 0; m < 256; ++m) {
    std::size_t p = 0;
    for (unsigned j = 0; j < 8; ++j) {
      orders[m][p++] = static_cast<unsigned char>(j);
      if ((m >> j & 1) != 0) orders[m][p++] = static_cast<unsigned char>(8 + j);
    }
    while (p < 16) orders[m][p++] = 0x80;
  }
  return orders;
}

// As eight bytes in a word, lowest first, so a group in the upper half of a
// 16-byte part adds 0x08 to each byte (0x80 stays a zero as 0x88).
constexpr CompressOrders MakeCompressOrders() {
  CompressOrders orders{};
  for (unsigned m = 0; m < 256; ++m) {
    std::uint64_t word = 0;
    unsigned p = 0;
    for (unsigned j = 0; j < 8; ++j)
      if ((m >> j & 1) != 0) word |= std::uint64_t{j} << (8 * p++);
    for (; p < 8; ++p) word |= std::uint64_t{0x80} << (8 * p);
    orders[m] = word;
  }
  return orders;
}

constexpr ExpandOrders kExpandOrders = MakeExpandOrders();
constexpr CompressOrders kCompressOrders = MakeCompressOrders();
constexpr std::uint64_t kUpperHalf = 0x0808080808080808ULL;

// Expanding to up to three bytes a lane, for groups of four lanes whose first,
// second and third bytes sit at 0..3, 4..7 and 8..11 of a 16-byte source. By
// the group's bits of two masks, `odd` (low nibble: length 1 or 3) and
// `two_up` (high nibble: length 2 or 3): lane j's bytes in order, then 0x80.
struct Expand3Order {
  std::array<unsigned char, 16> order;
  unsigned char length;
};
using Expand3Orders = std::array<Expand3Order, 256>;

constexpr Expand3Orders MakeExpand3Orders() {
  Expand3Orders orders{};
  for (unsigned m = 0; m < 256; ++m) {
    std::size_t p = 0;
    for (unsigned j = 0; j < 4; ++j) {
      const unsigned length = (m >> j & 1) + 2 * (m >> (4 + j) & 1);
      for (unsigned k = 0; k < length; ++k) orders[m].order[p++] = static_cast<unsigned char>(4 * k + j);
    }
    orders[m].length = static_cast<unsigned char>(p);
    while (p < 16) orders[m].order[p++] = 0x80;
  }
  return orders;
}

constexpr Expand3Orders kExpand3Orders = MakeExpand3Orders();

// The group code of group g (lanes 4g..4g+3) for kExpand3Orders.
constexpr unsigned Expand3Code(Mask odd, Mask two_up, unsigned g) {
  return static_cast<unsigned>((odd >> (4 * g) & 15) | (two_up >> (4 * g) & 15) << 4);
}

// A set of bytes 0x80..0xFF as a bitmap of 16 rows: the row of a byte's low
// nibble has bit (high nibble - 8) set for the bytes in the set. Two shuffles
// test every lane; bytes below 0x80 find a zero bit and are never in the set.
template <class V>
struct ByteSet {
  typename V::Vec rows;
  typename V::Vec bits;  // by high nibble: 1 << (nibble - 8), 0 below 8
};

template <class V>
ByteSet<V> MakeByteSet(const unsigned char* flags /* 128, nonzero for the bytes 0x80.. in the set */) {
  unsigned char rows[16] = {};
  for (unsigned i = 0; i < 128; ++i)
    if (flags[i] != 0) rows[i & 15] = static_cast<unsigned char>(rows[i & 15] | 1u << (i >> 4));
  static constexpr unsigned char kBits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, 128};
  return {V::Table16(rows), V::Table16(kBits)};
}

template <class V>
Mask Member(const ByteSet<V>& set, typename V::Vec x) {
  const typename V::Vec hit =
      V::And(V::Shuffle16(set.rows, V::And(x, V::Splat(0x0F))), V::Shuffle16(set.bits, V::ShiftRight4(x)));
  return ~V::HighBits(V::Eq(hit, V::Splat(0))) & Lanes(V::kWidth);
}

// A 128-entry lookup from 16-entry shuffles (SSE4, AVX2): with y = x - 0x80,
// shuffle k reads y - 16k, which is below 128 (a valid index, its low nibble
// y's) for every group j >= k and wraps to 128 and above (a zero) for j < k.
// A byte of group j thus collects entries 0..j, so part k holds table row k
// xor row k - 1 and the xor of them all is row j. Eight shuffles, no compares.
template <class V>
struct XorTable128 {
  typename V::Vec part[8];
};

template <class V>
XorTable128<V> MakeXorTable128(const unsigned char* table) {
  XorTable128<V> t;
  for (unsigned k = 0; k < 8; ++k) {
    unsigned char row[16];
    for (unsigned l = 0; l < 16; ++l)
      row[l] = static_cast<unsigned char>(table[16 * k + l] ^ (k > 0 ? table[16 * (k - 1) + l] : 0));
    t.part[k] = V::Table16(row);
  }
  return t;
}

template <class V>
typename V::Vec XorLookup128(const XorTable128<V>& t, typename V::Vec x) {
  typename V::Vec y = V::Xor(x, V::Splat(0x80));
  typename V::Vec r = V::Shuffle16(t.part[0], y);
  for (unsigned k = 1; k < 8; ++k) {
    y = V::Sub(y, V::Splat(16));
    r = V::Xor(r, V::Shuffle16(t.part[k], y));
  }
  return r;
}

// The same for 32 entries: part 0 is row 0, part 1 row 1 xor row 0.
template <class V>
struct XorTable32 {
  typename V::Vec part[2];
};

template <class V>
XorTable32<V> MakeXorTable32(const unsigned char* table) {
  unsigned char row[16];
  for (unsigned l = 0; l < 16; ++l) row[l] = static_cast<unsigned char>(table[16 + l] ^ table[l]);
  return {{V::Table16(table), V::Table16(row)}};
}

template <class V>
typename V::Vec XorLookup32(const XorTable32<V>& t, typename V::Vec x) {
  return V::Xor(V::Shuffle16(t.part[0], x), V::Shuffle16(t.part[1], V::Sub(x, V::Splat(16))));
}

// Text with letters now and then has blocks of 16 or 32 bytes with high
// bytes and without in no order a branch predictor could learn, so several
// loops below ask once per 64 bytes (four or two blocks) whether there is
// anything but ASCII, and then take every block of them alike.
constexpr std::size_t kGroup = 64;

// Loads the group of blocks at `in` into x, each block's lanes of 0x01..0x7F
// into `plain`; when the group holds nothing else, copies it to `o` and
// returns true.
template <class V>
QUILLMARK_ALWAYS_INLINE inline bool CopyPlainGroup(const unsigned char* in, typename V::Vec (&x)[kGroup / V::kWidth],
                                                   Mask (&plain)[kGroup / V::kWidth], unsigned char* o) {
  constexpr std::size_t W = V::kWidth;
  constexpr std::size_t G = kGroup / W;
  Mask all_plain = Lanes(W);
  for (std::size_t g = 0; g < G; ++g) {
    x[g] = V::Load(in + g * W);
    plain[g] = V::HighBits(V::GtS(x[g], V::Splat(0)));
    all_plain &= plain[g];
  }
  if (all_plain != Lanes(W)) return false;
  for (std::size_t g = 0; g < G; ++g) V::Store(o + g * W, x[g]);
  return true;
}

// Where a run of blocks stopped, and what it wrote and counted.
struct BlockRun {
  std::size_t i;  // the next block
  unsigned char* o;
  std::int64_t letters;
  Mask spill;  // UTF-8 input: leading lanes of block i the sequence before it took
};

// Single-byte to single-byte.

template <class V>
struct SingleTables {
  explicit SingleTables(const ByteTables& t)
      : map(V::MakeTable128(&t.map[0x80])),
        letter(MakeByteSet<V>(&t.letter[0x80])),
        dropped(MakeByteSet<V>(&t.dropped[0x80])) {}
  typename V::Table128 map;
  ByteSet<V> letter;
  ByteSet<V> dropped;
};

// The blocks from run.i on while none holds a byte that writes nothing.
template <class V>
QUILLMARK_NOINLINE BlockRun SingleToSingleBlocks(const unsigned char* in, std::size_t n, bool drops,
                                                 const SingleTables<V>& tables, BlockRun run) {
  using Vec = typename V::Vec;
  constexpr std::size_t W = V::kWidth;
  constexpr std::size_t G = kGroup / W;
  const SingleTables<V> s = tables;
  unsigned char* o = run.o;
  std::int64_t found = 0;
  // One block; false, with nothing written, when a byte in it writes nothing.
  const auto convert = [&](Vec x) QUILLMARK_ALWAYS_INLINE {
    if (drops && Member(s.dropped, x) != 0) return false;
    found += Count(Member(s.letter, x));
    V::Store(o, V::BlendHigh(x, V::Lookup128(s.map, x)));
    o += W;
    return true;
  };
  std::size_t i = run.i;
  // Groups of blocks: ASCII throughout is copied; otherwise every block is
  // looked up, ASCII ones too (see kGroup).
  for (; i + kGroup <= n; i += kGroup) {
    Vec x[G];
    Vec any = V::Splat(0);
    for (std::size_t g = 0; g < G; ++g) {
      x[g] = V::Load(in + i + g * W);
      any = V::Or(any, x[g]);
    }
    if (V::HighBits(any) == 0) {
      for (std::size_t g = 0; g < G; ++g) V::Store(o + g * W, x[g]);
      o += kGroup;
      continue;
    }
    for (std::size_t g = 0; g < G; ++g)
      if (!convert(x[g])) return {i + g * W, o, run.letters + found, 0};
  }
  for (; i + W <= n; i += W)
    if (!convert(V::Load(in + i))) break;
  return {i, o, run.letters + found, 0};
}

template <class V>
std::size_t SingleToSingle(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                           Tally& tally) {
  constexpr std::size_t W = V::kWidth;
  const SingleTables<V> tables(t);
  BlockRun run{0, out, 0, 0};
  std::size_t stretch = W;
  for (;;) {
    const std::size_t from = run.i;
    run = SingleToSingleBlocks<V>(in, n, t.drops, tables, run);
    if (run.i + W > n) break;
    // A byte that writes nothing (ASCII output, an exact code page): the
    // portable loop takes this block, or more (NextStretch).
    stretch = NextStretch(stretch, run.i - from, W);
    const std::size_t end = run.i + stretch < n ? run.i + stretch : n;
    run.o += Scalar().single_to_single(in + run.i, end - run.i, t, run.o, tally);
    run.i = end;
  }
  tally.letters += run.letters;
  run.o += Scalar().single_to_single(in + run.i, n - run.i, t, run.o, tally);
  return static_cast<std::size_t>(run.o - out);
}

// Single-byte to UTF-8.

// What a byte 0x80..0xFF writes, as three table bytes: the first UTF-8 byte
// (0 when it writes nothing); the second, with bit 7 set only for a
// character of two bytes and bit 6 marking a letter (a second byte is
// 10xxxxxx, so both bits are free), its low six bits otherwise; the third.
struct Utf8OutBytes {
  unsigned char first = 0, second = 0, third = 0;
};

inline Utf8OutBytes Utf8OutOf(const ByteTables& t, unsigned char b) {
  const std::uint32_t bytes = t.utf8[b];
  const unsigned char info = t.utf8_info[b];
  const unsigned length = info & 3u;
  Utf8OutBytes e;
  if (length == 0) return e;
  e.first = static_cast<unsigned char>(bytes);
  if (length >= 2) e.second = static_cast<unsigned char>(bytes >> 8 & 0x3F);
  if (length == 2) e.second = static_cast<unsigned char>(e.second | 0x80 | ((info & kInfoLetter) != 0 ? 0x40 : 0));
  if (length == 3) e.third = static_cast<unsigned char>(bytes >> 16);
  return e;
}

// How much keeping a character in the small table below is worth: the
// letters must be there; then the signs of everyday text (quotes, dashes, €,
// °, the accented letters of names); then the others.
constexpr unsigned kLetterWeight = 1u << 24;

inline unsigned PlaceWeight(const ByteTables& t, unsigned char b) {
  if ((t.utf8_info[b] & kInfoLetter) != 0) return kLetterWeight;
  if ((t.utf8_info[b] & 3u) == 0) return 0;
  const std::uint32_t bytes = t.utf8[b];
  char32_t c = 0;
  switch (t.utf8_info[b] & 3u) {
    case 1: c = bytes & 0x7F; break;
    case 2: c = (bytes & 0x1F) << 6 | (bytes >> 8 & 0x3F); break;
    default: c = (bytes & 0x0F) << 12 | (bytes >> 8 & 0x3F) << 6 | (bytes >> 16 & 0x3F); break;
  }
  static constexpr char32_t kEveryday[] = {0x201E, 0x201C, 0x2013, 0x20AC, 0x00B0, 0x201D, 0x2014, 0x2026,
                                           0x00AB, 0x00BB, 0x2019, 0x2018, 0x00A7, 0x00A0, 0x00E4, 0x00F6,
                                           0x00FC, 0x00E9, 0x00D7, 0x00B7, 0x00A9};
  // The earlier in the list, the more worth: more than all after it.
  for (std::size_t i = 0; i < std::size(kEveryday); ++i)
    if (kEveryday[i] == c) return 2u << (std::size(kEveryday) - i);
  return 1;
}

// A 32-entry table of the bytes 0x80..0xFF worth most (PlaceWeight), found by
// slot = (x & 15) ^ row[x >> 4]: each high nibble's sixteen bytes go to one
// half of the table in an order of its own. A lane whose byte is not the one
// the slot holds (`key`) is looked up in the whole tables instead.
template <class V>
struct Utf8OutSlots {
  explicit Utf8OutSlots(const ByteTables& t) {
    unsigned char row[16] = {};
    unsigned char keys[32] = {}, firsts[32] = {}, seconds[32] = {}, thirds[32] = {};
    bool taken[32] = {};
    unsigned weights[128];
    for (unsigned i = 0; i < 128; ++i) weights[i] = PlaceWeight(t, static_cast<unsigned char>(0x80 + i));
    const auto weight = [&](unsigned b) { return weights[b - 0x80]; };
    const auto place = [&](unsigned char b) {
      const unsigned slot = (b & 15u) ^ row[b >> 4];
      if (taken[slot]) return;
      taken[slot] = true;
      const Utf8OutBytes e = Utf8OutOf(t, b);
      keys[slot] = b;
      firsts[slot] = e.first;
      seconds[slot] = e.second;
      thirds[slot] = e.third;
    };
    // The rows with letters first, most letters first, each where it keeps
    // most of them (then most of its other characters); only their letters
    // take slots then. The other characters follow, most worth first, a row
    // being placed when its first one comes.
    unsigned letters[8] = {};
    bool placed_row[8] = {};
    for (unsigned b = 0x80; b < 0x100; ++b) letters[(b >> 4) - 8] += weight(b) >= kLetterWeight;
    const auto place_row = [&](unsigned r) {
      const unsigned hi = 8 + r;
      unsigned best = 0, best_kept = 0;
      for (unsigned offset = 0; offset < 32; ++offset) {
        unsigned kept = 0;
        for (unsigned l = 0; l < 16; ++l)
          if (!taken[l ^ offset]) kept += weight(hi << 4 | l);
        if (kept > best_kept) {
          best = offset;
          best_kept = kept;
        }
      }
      row[hi] = static_cast<unsigned char>(best);
      placed_row[r] = true;
    };
    for (unsigned count = 16; count > 0; --count)
      for (unsigned r = 0; r < 8; ++r) {
        if (letters[r] != count) continue;
        place_row(r);
        for (unsigned l = 0; l < 16; ++l) {
          const auto b = static_cast<unsigned char>((8 + r) << 4 | l);
          if (weight(b) >= kLetterWeight) place(b);
        }
      }
    unsigned char others[128];
    unsigned other_count = 0;
    for (unsigned b = 0x80; b < 0x100; ++b) {
      const unsigned w = weight(b);
      if (w == 0 || w >= kLetterWeight) continue;
      unsigned at = other_count++;
      for (; at > 0 && weight(others[at - 1]) < w; --at) others[at] = others[at - 1];
      others[at] = static_cast<unsigned char>(b);
    }
    for (unsigned k = 0; k < other_count; ++k) {
      if (!placed_row[(others[k] >> 4) - 8]) place_row((others[k] >> 4) - 8);
      place(others[k]);
    }
    // An empty slot keeps key 0, which no byte of 0x80 and above matches.
    rows = V::Table16(row);
    key = V::MakeTable32(keys);
    first = V::MakeTable32(firsts);
    second = V::MakeTable32(seconds);
    third = V::MakeTable32(thirds);
  }
  typename V::Vec Slot(typename V::Vec x) const {
    return V::Xor(V::And(x, V::Splat(0x0F)), V::Shuffle16(rows, V::ShiftRight4(x)));
  }
  typename V::Vec rows;
  typename V::Table32 key, first, second, third;
};

template <class V>
struct Utf8OutTables {
  explicit Utf8OutTables(const ByteTables& t) : slots(t) {
    unsigned char firsts[128], seconds[128], thirds[128];
    for (std::size_t i = 0; i < 128; ++i) {
      const Utf8OutBytes e = Utf8OutOf(t, static_cast<unsigned char>(0x80 + i));
      firsts[i] = e.first;
      seconds[i] = e.second;
      thirds[i] = e.third;
    }
    first = V::MakeTable128(firsts);
    second = V::MakeTable128(seconds);
    third = V::MakeTable128(thirds);
  }
  Utf8OutSlots<V> slots;
  typename V::Table128 first, second, third;  // as Utf8OutBytes
};

// Every whole block. The common one is ASCII but NUL with characters of two
// bytes (the letters, and such as ° or ä) whose bytes the small table holds;
// the rest (NUL, bytes without a character, characters of three bytes such
// as quotes, dashes and box drawing, bytes outside the small table) takes the
// longer way, still a block at a time.
template <class V>
QUILLMARK_NOINLINE BlockRun SingleToUtf8Blocks(const unsigned char* in, std::size_t n, const Utf8OutTables<V>& s,
                                               BlockRun run, std::int64_t& dropped) {
  using Vec = typename V::Vec;
  constexpr std::size_t W = V::kWidth;
  constexpr std::size_t G = kGroup / W;
  constexpr Mask kAll = Lanes(W);
  const Utf8OutSlots<V> slots = s.slots;
  unsigned char* o = run.o;
  std::int64_t found = 0, lost = 0;
  bool long_way_before = false;  // the block before took the longer way
  // One block of any bytes, `plain` its lanes of 0x01..0x7F: the letters in
  // it; -1, with nothing written, when it takes the longer way right after
  // the block before did: dense text of that kind goes to the portable loop,
  // faster there. (Returning the count, rather than adding to one the lambda
  // holds, measured 10 % faster: fewer values live in memory across the
  // stores through o.)
  const auto convert = [&](Vec x, Mask plain) QUILLMARK_ALWAYS_INLINE {
    const Mask high = V::HighBits(x);
    const Vec slot = slots.Slot(x);
    const Vec matches = V::Eq(V::Lookup32(slots.key, slot), x);
    Vec first = V::Lookup32(slots.first, slot);
    Vec second = V::Lookup32(slots.second, slot);
    // The usual block: each high byte is the one its slot holds, and has a
    // character of two bytes (bit 7 of `second`), so one test asks both.
    bool two_bytes = (plain | (high & V::HighBits(V::And(second, matches)))) == kAll;
    const bool in_slots = two_bytes || (high & ~V::HighBits(matches)) == 0;
    if (!in_slots) {
      first = V::Lookup128(s.first, x);
      second = V::Lookup128(s.second, x);
      two_bytes = (plain | (high & V::HighBits(second))) == kAll;
    }
    first = V::BlendHigh(x, first);
    const std::int64_t letters = Count(high & V::HighBits(V::Add(second, second)));  // bit 6 moved to bit 7
    if (two_bytes) {
      o += V::StoreExpanded(first, V::And(second, V::Splat(0xBF)), high, o);
      long_way_before = false;
      return letters;
    }
    if (long_way_before) return std::int64_t{-1};
    long_way_before = true;
    // Lengths by the first byte: 0 nothing, below 0x80 one, C0.. two, E0.. three.
    const Vec twice = V::Add(first, first);
    const Vec c0_up = V::And(first, twice);
    const Mask one_up = ~V::HighBits(V::Eq(first, V::Splat(0))) & kAll;
    const Mask two_up = V::HighBits(c0_up);
    const Mask three = V::HighBits(V::And(c0_up, V::Add(twice, twice)));
    lost += Count(kAll & ~one_up);
    Vec third = V::Splat(0);
    if (three != 0) third = in_slots ? V::Lookup32(slots.third, slot) : V::Lookup128(s.third, x);
    o += V::StoreExpanded3(first, V::Or(V::And(second, V::Splat(0x3F)), V::Splat(0x80)), third,
                           one_up ^ two_up ^ three, two_up, o);
    return letters;
  };
  std::size_t i = run.i;
  // Groups of blocks: ASCII throughout (but NUL) is copied; otherwise every
  // block is converted, ASCII ones too, which costs less than a branch per
  // block that text with letters now and then makes unpredictable.
  for (; i + kGroup <= n; i += kGroup) {
    Vec x[G];
    Mask plain[G];
    if (CopyPlainGroup<V>(in + i, x, plain, o)) {
      o += kGroup;
      long_way_before = false;
      continue;
    }
#pragma GCC unroll 4
    for (std::size_t g = 0; g < G; ++g) {
      const std::int64_t letters = convert(x[g], plain[g]);
      if (letters < 0) {
        dropped += lost;
        return {i + g * W, o, run.letters + found, 0};
      }
      found += letters;
    }
  }
  for (; i + W <= n; i += W) {
    const Vec x = V::Load(in + i);
    const std::int64_t letters = convert(x, V::HighBits(V::GtS(x, V::Splat(0))));
    if (letters < 0) break;
    found += letters;
  }
  dropped += lost;
  return {i, o, run.letters + found, 0};
}

template <class V>
std::size_t SingleToUtf8(const unsigned char* in, std::size_t n, const ByteTables& t, unsigned char* out,
                         Tally& tally) {
  constexpr std::size_t W = V::kWidth;
  BlockRun run{0, out, 0, 0};
  if (n >= W) {
    const Utf8OutTables<V> tables(t);
    std::size_t stretch = W;
    for (;;) {
      const std::size_t from = run.i;
      run = SingleToUtf8Blocks<V>(in, n, tables, run, tally.dropped);
      if (run.i + W > n) break;
      // Characters of three bytes or NULs block after block: the portable
      // loop takes this block, or more (NextStretch).
      stretch = NextStretch(stretch, run.i - from, W);
      const std::size_t end = run.i + stretch < n ? run.i + stretch : n;
      run.o += Scalar().single_to_utf8(in + run.i, end - run.i, t, run.o, tally);
      run.i = end;
    }
  }
  tally.letters += run.letters;
  run.o += Scalar().single_to_utf8(in + run.i, n - run.i, t, run.o, tally);
  return static_cast<std::size_t>(run.o - out);
}

// UTF-8 to single-byte, and detection's letter pairs.

// Every letter's UTF-8 pair is told apart from the others by the low five
// bits of its second byte alone (C4 84..AF and C5 A0..BE share none), so
// tables of 32, two shuffles each, name the letter a pair may be: it is that
// letter when both its bytes are the letter's.
constexpr bool LettersApartByFiveBits() {
  for (int a = 0; a < kLetterCount; ++a)
    for (int b = a + 1; b < kLetterCount; ++b)
      if ((LetterCode(7, a) & 0x1F) == (LetterCode(7, b) & 0x1F)) return false;
  return true;
}
static_assert(LettersApartByFiveBits(), "the pair tables below need another index");

// By the second byte's low five bits: the letter's position, -1 for none.
constexpr std::array<int, 32> MakeLetterOfFiveBits() {
  std::array<int, 32> letter{};
  for (int& k : letter) k = -1;
  for (int k = 0; k < kLetterCount; ++k) letter[LetterCode(7, k) & 0x1F] = k;
  return letter;
}
constexpr std::array<int, 32> kLetterOfFiveBits = MakeLetterOfFiveBits();

template <class V>
struct PairFinder {
  PairFinder() {
    unsigned char leads[32], seconds[32];
    for (unsigned h = 0; h < 32; ++h) {
      const int k = kLetterOfFiveBits[h];
      // Where no letter is, a second byte that cannot have these five bits.
      leads[h] = k >= 0 ? LetterCode(6, k) : 0;
      seconds[h] = k >= 0 ? LetterCode(7, k) : static_cast<unsigned char>(h ^ 1);
    }
    lead = V::MakeTable32(leads);
    second = V::MakeTable32(seconds);
  }
  // 0xFF in the lanes of b1 that start a letter pair with the next byte, b2;
  // *index: the tables' index for each lane.
  typename V::Vec Find(typename V::Vec b1, typename V::Vec b2, typename V::Vec* index) const {
    *index = V::And(b2, V::Splat(0x1F));
    return V::And(V::Eq(b1, V::Lookup32(lead, *index)), V::Eq(b2, V::Lookup32(second, *index)));
  }
  typename V::Table32 lead;
  typename V::Table32 second;
};

template <class V>
struct Utf8InTables {
  explicit Utf8InTables(const ByteTables& t) {
    unsigned char codes[32];
    for (unsigned h = 0; h < 32; ++h) {
      const int k = kLetterOfFiveBits[h];
      codes[h] = k >= 0 ? t.codes[static_cast<std::size_t>(k)] : 0;
    }
    code = V::MakeTable32(codes);
  }
  PairFinder<V> pairs;
  typename V::Table32 code;  // by the pair index: the output's code of the letter
};

// Lanes of b1 where one of the nine dash sequences starts.
template <class V>
Mask DashLanes(const unsigned char* at, typename V::Vec b1, typename V::Vec b2) {
  using Vec = typename V::Vec;
  const Vec at_e2 = V::Eq(b1, V::Splat(0xE2));
  const Vec at_ef = V::Eq(b1, V::Splat(0xEF));
  if (V::HighBits(V::Or(at_e2, at_ef)) == 0) return 0;
  const Vec b3 = V::Load(at + 2);
  const Vec from_90 = V::Sub(b3, V::Splat(0x90));
  const Vec e2_80_9x = V::And(V::And(at_e2, V::Eq(b2, V::Splat(0x80))), V::Eq(V::MinU(from_90, V::Splat(5)), from_90));
  const Vec ef_b9 = V::And(at_ef, V::Eq(b2, V::Splat(0xB9)));
  const Vec ef_bc = V::And(at_ef, V::Eq(b2, V::Splat(0xBC)));
  const Vec ef_dash = V::Or(V::And(ef_b9, V::Or(V::Eq(b3, V::Splat(0x98)), V::Eq(b3, V::Splat(0xA3)))),
                            V::And(ef_bc, V::Eq(b3, V::Splat(0x8D))));
  return V::HighBits(V::Or(e2_80_9x, ef_dash));
}

// The blocks from run.i on while each is whole with the two bytes after it
// readable and every byte in it is ASCII but NUL, part of a letter pair or
// (with kHyphens: an exact code page keeps its own dashes, so those blocks
// stop the run) of a dash sequence, or the end of the sequence before it.
template <class V, bool kHyphens>
QUILLMARK_NOINLINE BlockRun Utf8ToSingleBlocks(const unsigned char* in, std::size_t starts, std::size_t n,
                                               const Utf8InTables<V>& tables, BlockRun run) {
  using Vec = typename V::Vec;
  constexpr std::size_t W = V::kWidth;
  constexpr std::size_t G = kGroup / W;
  constexpr Mask kAll = Lanes(W);
  const Utf8InTables<V> s = tables;
  unsigned char* o = run.o;
  std::int64_t found = 0;
  Mask spill = run.spill;
  // The block b1 at `at`, `plain` its lanes of 0x01..0x7F; false, with
  // nothing written, when it holds something else.
  const auto convert = [&](std::size_t at, Vec b1, Mask plain) QUILLMARK_ALWAYS_INLINE {
    const Vec b2 = V::Load(in + at + 1);
    Vec index;
    const Vec pair_lanes = s.pairs.Find(b1, b2, &index);
    const Mask pairs = V::HighBits(pair_lanes);
    const Mask dashes = kHyphens ? DashLanes<V>(in + at, b1, b2) : 0;
    const Mask keep = plain | pairs | dashes;
    // Every lane is kept, or the second or third byte of a sequence kept.
    const Mask covered = keep | spill | (pairs | dashes) << 1 | dashes << 2;
    if ((covered & kAll) != kAll) return false;
    // Lanes kept hold ASCII, which stays, a letter's lead byte (C4, C5),
    // which becomes the letter's code, or a dash's, which becomes '-'.
    const Vec hyphen = V::Splat('-');
    const Vec value =
        V::BlendHigh(b1, V::Xor(hyphen, V::And(pair_lanes, V::Xor(V::Lookup32(s.code, index), hyphen))));
    o += V::StoreCompressed(value, keep, o);
    found += Count(pairs);
    spill = covered >> W;
    return true;
  };
  std::size_t i = run.i;
  // Groups of blocks: ASCII throughout (but NUL, and so nothing spilled into
  // it and nothing spills out) is copied; otherwise every block is
  // converted, ASCII ones too, for the reason SingleToUtf8Blocks gives.
  for (; i + kGroup <= starts && i + kGroup + 2 <= n; i += kGroup) {
    Vec x[G];
    Mask plain[G];
    if (CopyPlainGroup<V>(in + i, x, plain, o)) {
      o += kGroup;
      continue;
    }
    for (std::size_t g = 0; g < G; ++g)
      if (!convert(i + g * W, x[g], plain[g])) return {i + g * W, o, run.letters + found, spill};
  }
  for (; i + W <= starts && i + W + 2 <= n; i += W) {
    const Vec b1 = V::Load(in + i);
    if (!convert(i, b1, V::HighBits(V::GtS(b1, V::Splat(0))))) break;
  }
  return {i, o, run.letters + found, spill};
}

template <class V>
std::size_t Utf8ToSingle(const unsigned char* in, std::size_t starts, std::size_t n, bool last, const ByteTables& t,
                         unsigned char* out, Tally& tally, std::size_t* next) {
  constexpr std::size_t W = V::kWidth;
  const Utf8InTables<V> tables(t);
  BlockRun run{0, out, 0, 0};
  std::size_t tail = 0;  // where the portable loop takes over
  std::size_t stretch = W;
  for (;;) {
    const std::size_t from = run.i;
    run = t.out_exact ? Utf8ToSingleBlocks<V, false>(in, starts, n, tables, run)
                      : Utf8ToSingleBlocks<V, true>(in, starts, n, tables, run);
    const std::size_t i = run.i;
    tail = i + static_cast<std::size_t>(Count(run.spill));
    if (i + W > starts || i + W + 2 > n) break;
    // Something else in this block: the portable loop takes the characters
    // that start in it, or in more (NextStretch).
    stretch = NextStretch(stretch, i - from, W);
    const std::size_t end = i + stretch < starts ? i + stretch : starts;
    std::size_t used = 0;
    run.o += Scalar().utf8_to_single(in + tail, end - tail, n - tail, false, t, run.o, tally, &used);
    tail += used;
    if (tail < end) break;  // cut by the end
    run.i = end;
    run.spill = Lanes(tail - run.i);
  }
  tally.letters += run.letters;
  std::size_t used = 0;
  if (tail < starts) run.o += Scalar().utf8_to_single(in + tail, starts - tail, n - tail, last, t, run.o, tally, &used);
  *next = tail + used;
  return static_cast<std::size_t>(run.o - out);
}

// Detection.

template <class V>
void CountHighBytes(const unsigned char* in, std::size_t n, std::int64_t* counts, std::int64_t& pairs) {
  using Vec = typename V::Vec;
  constexpr std::size_t W = V::kWidth;
  constexpr std::size_t G = kGroup / W;
  const PairFinder<V> finder;
  // High bytes are gathered here and tallied in batches: a loop of its own
  // over them runs without the branch per block a loop over each block's
  // high bytes would mispredict.
  constexpr std::size_t kBatch = 4096;
  unsigned char gathered[kBatch + kGroup + W];
  std::size_t held = 0;
  std::int64_t found = 0;
  std::size_t i = 0;
  {
    HighTally tally(counts);
    // Whole groups with the byte after them readable, for the pair starting in the last lane.
    for (; i + kGroup + 1 <= n; i += kGroup) {
      Vec x[G];
      Vec any = V::Splat(0), leads = V::Splat(0);
      for (std::size_t g = 0; g < G; ++g) {
        x[g] = V::Load(in + i + g * W);
        any = V::Or(any, x[g]);
        leads = V::Or(leads, V::Eq(V::And(x[g], V::Splat(0xFE)), V::Splat(0xC4)));
      }
      if (V::HighBits(any) == 0) continue;
      if (V::HighBits(leads) != 0)
        for (std::size_t g = 0; g < G; ++g) {
          Vec index;
          found += Count(V::HighBits(finder.Find(x[g], V::Load(in + i + g * W + 1), &index)));
        }
      for (std::size_t g = 0; g < G; ++g) held += V::StoreCompressed(x[g], V::HighBits(x[g]), gathered + held);
      if (held >= kBatch) {
        tally.Add(gathered, held);
        held = 0;
      }
    }
    for (; i + W + 1 <= n; i += W) {
      const Vec x = V::Load(in + i);
      const Mask high = V::HighBits(x);
      if (high == 0) continue;
      Vec index;
      found += Count(V::HighBits(finder.Find(x, V::Load(in + i + 1), &index)));
      held += V::StoreCompressed(x, high, gathered + held);
    }
    tally.Add(gathered, held);
  }
  pairs += found;
  Scalar().count_high_bytes(in + i, n - i, counts, pairs);
}

// Well-formed UTF-8 by looking up, for each byte and the one before it, which
// errors their nibbles allow (Keiser and Lemire's method): three 16-entry
// shuffles whose results are anded, so that a bit survives only when every
// nibble shows that error. Bits, from the byte before (its high nibble, its
// low nibble) and the byte itself (its high nibble):
constexpr unsigned char kTooShort = 1 << 0;     // a lead byte not followed by a continuation byte
constexpr unsigned char kTooLong = 1 << 1;      // a continuation byte after ASCII
constexpr unsigned char kOverlong3 = 1 << 2;    // E0 80..9F
constexpr unsigned char kTooLarge = 1 << 3;     // F4 90.., F5..
constexpr unsigned char kSurrogate = 1 << 4;    // ED A0..BF
constexpr unsigned char kOverlong2 = 1 << 5;    // C0, C1
constexpr unsigned char kTooLarge1000 = 1 << 6; // F5.. 80..8F
constexpr unsigned char kOverlong4 = 1 << 6;    // F0 80..8F
constexpr unsigned char kTwoContinuations = 1 << 7;  // right only as a third or fourth byte: checked apart
constexpr unsigned char kCarry = kTooShort | kTooLong | kTwoContinuations;

constexpr unsigned char kFirstHigh[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // ASCII
    kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,    // continuation
    kTooShort | kOverlong2,                                                        // C0..CF
    kTooShort,                                                                     // D0..DF
    kTooShort | kOverlong3 | kSurrogate,                                           // E0..EF
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,                            // F0..FF
};
constexpr unsigned char kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,  // x0
    kCarry | kOverlong2,                            // x1
    kCarry,
    kCarry,
    kCarry | kTooLarge,                             // x4
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,  // xD
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
};
constexpr unsigned char kSecondHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,  // ASCII
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 | kOverlong4,   // 80..8F
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,                    // 90..9F
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,                    // A0..AF
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,                    // B0..BF
    kTooShort, kTooShort, kTooShort, kTooShort,                                            // a lead byte
};

// The errors of block x after the block prev: zero where all is well.
template <class V>
struct Utf8Check {
  Utf8Check() : first_high(V::Table16(kFirstHigh)), first_low(V::Table16(kFirstLow)), second_high(V::Table16(kSecondHigh)) {}
  typename V::Vec Errors(typename V::Vec x, typename V::Vec prev) const {
    using Vec = typename V::Vec;
    const Vec prev1 = V::template Prev<1>(x, prev);
    const Vec errors = V::And(V::And(V::Shuffle16(first_high, V::ShiftRight4(prev1)),
                                     V::Shuffle16(first_low, V::And(prev1, V::Splat(0x0F)))),
                              V::Shuffle16(second_high, V::ShiftRight4(x)));
    // A third byte (two after E0..FF) or a fourth (three after F0..FF) must
    // be a continuation byte, which is where kTwoContinuations is right:
    // SubSat leaves bit 7 set exactly there.
    const Vec third_or_fourth = V::Or(V::SubSat(V::template Prev<2>(x, prev), V::Splat(0xE0 - 0x80)),
                                      V::SubSat(V::template Prev<3>(x, prev), V::Splat(0xF0 - 0x80)));
    return V::Xor(V::And(third_or_fourth, V::Splat(0x80)), errors);
  }
  typename V::Vec first_high, first_low, second_high;
};

template <class V>
bool ValidateUtf8(const unsigned char* in, std::size_t n, std::size_t* tail) {
  using Vec = typename V::Vec;
  constexpr std::size_t W = V::kWidth;
  constexpr std::size_t G = kGroup / W;
  const Utf8Check<V> check;
  Vec prev = V::Splat(0);
  bool prev_high = false;
  // ASCII after a lead byte that wanted more.
  const auto cut_before = [&](std::size_t at) {
    return prev_high && (in[at - 1] >= 0xC0 || in[at - 2] >= 0xE0 || in[at - 3] >= 0xF0);
  };
  std::size_t i = 0;
  // Whole groups, then blocks, only while every sequence starting in them
  // ends before n, so nothing here is cut; the rest goes to the portable check.
  for (; i + kGroup + 3 <= n; i += kGroup) {
    Vec x[G];
    Vec any = V::Splat(0);
    for (std::size_t g = 0; g < G; ++g) {
      x[g] = V::Load(in + i + g * W);
      any = V::Or(any, x[g]);
    }
    if (V::HighBits(any) == 0) {
      if (cut_before(i)) return false;
      prev = x[G - 1];
      prev_high = false;
      continue;
    }
    Vec wrong = check.Errors(x[0], prev);
    for (std::size_t g = 1; g < G; ++g) wrong = V::Or(wrong, check.Errors(x[g], x[g - 1]));
    if (V::HighBits(V::Eq(wrong, V::Splat(0))) != Lanes(W)) return false;
    prev = x[G - 1];
    prev_high = true;
  }
  for (; i + W + 3 <= n; i += W) {
    const Vec x = V::Load(in + i);
    if (V::HighBits(x) == 0) {
      if (cut_before(i)) return false;
      prev = x;
      prev_high = false;
      continue;
    }
    if (V::HighBits(V::Eq(check.Errors(x, prev), V::Splat(0))) != Lanes(W)) return false;
    prev = x;
    prev_high = true;
  }
  // A sequence running over i is checked again from its lead byte, the last
  // byte of 0xC0 and above within the three before i.
  std::size_t from = i;
  if (cut_before(i)) {
    --from;
    while (in[from] < 0xC0) --from;
  }
  std::size_t rest = 0;
  if (!Scalar().validate_utf8(in + from, n - from, &rest)) return false;
  *tail = from + rest;
  return true;
}

template <class V>
constexpr Kernels MakeKernels(const char* name) {
  return {name, SingleToSingle<V>, SingleToUtf8<V>, Utf8ToSingle<V>, CountHighBytes<V>, ValidateUtf8<V>};
}

}  // namespace
}  // namespace quillmark::kernels
