#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"
#include "reference.h"
#include "transcode.h"

using reference::Bytes;

namespace {

class CollectSink : public quillmark::ChunkSink {
 public:
  bool Write(quillmark::ByteSpan bytes) override {
    const unsigned char* data = bytes.data();
    const std::size_t size = bytes.size();
    out.insert(out.end(), data, data + size);
    ++chunks;
    return true;
  }
  Bytes out;
  int chunks = 0;
};

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Converted {
  Bytes out;
  std::int64_t count;
};

Converted Convert(const Bytes& in, int from, int to) {
  CollectSink sink;
  const auto r = quillmark::Transcode({in.data(), in.size()}, from, to, sink);
  EXPECT_TRUE(r.written);
  return {sink.out, r.replaced_letters};
}

struct Case {
  const char* name;
  int from;
  int to;
  std::string in;
  std::string out;
  std::int64_t count;
};

const std::string kBom = "\xEF\xBB\xBF";

const Case kCases[] = {
    // UTF-8 to single-byte
    {"oak_to_ascii", 7, 0, "Ąžuolas – ąžuolas", "Azuolas - azuolas", 4},
    {"oak_to_1257", 7, 4, "Ąžuolas – ąžuolas", "\xC0\xFEuolas - \xE0\xFEuolas", 4},
    {"all_nine_dashes", 7, 4,
     "\xE2\x80\x90\xE2\x80\x91\xE2\x80\x92\xE2\x80\x93\xE2\x80\x94\xE2\x80\x95\xEF\xB9\x98\xEF\xB9\xA3\xEF\xBC\x8D",
     "---------", 0},
    {"near_dashes_dropped", 7, 4, "\xE2\x80\x96\xE2\x80\x8F\xEF\xB9\x99", "", 0},
    {"quotes_macron_cyrillic_dropped", 7, 4, "“a” ā Ж", "a  ", 0},
    {"lone_lead_at_end", 7, 4, "ab\xC4", "ab", 0},
    {"nul_dropped", 7, 2, std::string("a\0b", 3), "ab", 0},
    {"bom_skipped_only_when_there", 6, 0, kBom + "Šis", "Sis", 1},
    {"declared_bom_absent_keeps_text", 6, 0, "Šis", "Sis", 1},
    {"bom_of_plain_utf8_dropped", 7, 1, kBom + "ž", "\xD8", 1},
    // single-byte to single-byte
    {"770_to_1257_nul_and_nonletters_pass", 2, 4, std::string("\x8F\x00\xB0x\x85", 5),
     std::string("\xC0\x00\xB0x\xE0", 5), 2},
    {"1257_to_ascii_keeps_high_nonletters", 4, 0, "\xCB\xFB\xE4", "Eu\xE4", 2},
    {"ascii_input_has_no_letters", 0, 4, "\xC0\xE0", "\xC0\xE0", 0},
    {"kbl_to_iso4", 3, 5, "\xDC\xFD", "\xA1\xBE", 2},
    // UTF-8 forms
    {"remove_bom", 6, 7, kBom + std::string("a\0ą", 4), "aą", 0},
    {"remove_bom_absent_keeps_text", 6, 7, "abc", "abc", 0},
    {"add_bom", 7, 6, std::string("a\0ą", 4), kBom + "aą", 0},
    {"add_bom_keeps_one_bom", 7, 6, kBom + "a", kBom + "a", 0},
    // single-byte to UTF-8
    {"1257_to_utf8_drops_nonletters", 4, 7, std::string("\xC0 \xE4 \x00z", 6), "Ą  z", 1},
    {"772_box_drawing_not_a_letter", 1, 7, "\xC0\xB5", "Ą", 1},
    {"770_to_utf8_bom", 2, 6, "\x8F\x85", kBom + "Ąą", 2},
    {"ascii_to_utf8_drops_high_bytes", 0, 7, "a\xC0\xE0z", "az", 0},
    // empty inputs
    {"empty_b", 7, 4, "", "", 0},
    {"empty_c", 2, 4, "", "", 0},
    {"empty_d", 6, 7, "", "", 0},
    {"empty_e", 7, 6, "", kBom, 0},
    {"empty_f_bom", 4, 6, "", kBom, 0},
    {"empty_f", 4, 7, "", "", 0},
    {"copy", 3, 3, std::string("\xDC\0x", 3), std::string("\xDC\0x", 3), 0},
};

}  // namespace

TEST(Transcode, FixedCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Converted r = Convert(B(c.in), c.from, c.to);
    EXPECT_EQ(std::string(r.out.begin(), r.out.end()), c.out);
    EXPECT_EQ(r.count, c.count);
  }
}

TEST(Transcode, TenLettersOf770CountTenIntoUtf8) {
  const Bytes in = {0x8F, 0x80, 0x8B, 0x90, 0xAD, 0x85, 0x87, 0x8A, 0x82, 0x8D};
  EXPECT_EQ(Convert(in, 2, 7).count, 10);
}

// Every pair of charsets on random buffers, against the plain reference. The
// sizes cross word edges and the engine's block boundary.
TEST(Transcode, MatchesReferenceForEveryPairOnRandomInput) {
  std::mt19937 rng(20261216);
  // Biased towards the bytes the rules care about, so letters, dashes and NULs are frequent.
  const Bytes interesting = {0x00, 'a', ' ', 0xC4, 0xC5, 0xE2, 0xEF, 0x80, 0x85, 0x8D, 0x90, 0x93, 0x96,
                             0x97, 0x98, 0xA1, 0xA3, 0xB9, 0xBB, 0xBC, 0xBF, 0xC0, 0xC8, 0xD0, 0xDE, 0xE0,
                             0xE8, 0xF0, 0xFE};
  const std::size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100, 256 * 1024 + 5};
  for (std::size_t size : sizes) {
    Bytes in(size);
    for (auto& b : in)
      b = (rng() % 3 == 0) ? static_cast<unsigned char>(rng()) : interesting[rng() % interesting.size()];
    for (int from = 0; from < 8; ++from)
      for (int to = 0; to < 8; ++to) {
        const reference::Result want = reference::Convert(in, from, to);
        const Converted got = Convert(in, from, to);
        ASSERT_EQ(got.out, want.out) << "size " << size << " from " << from << " to " << to;
        ASSERT_EQ(got.count, want.count) << "size " << size << " from " << from << " to " << to;
      }
  }
}

// A letter or dash split across the engine's internal block boundary.
TEST(Transcode, SequencesAcrossTheBlockBoundary) {
  for (std::size_t offset : {1u, 2u, 3u}) {
    Bytes in(256 * 1024 - offset, 'x');
    const Bytes tail = {0xE2, 0x80, 0x93, 0xC5, 0xBE};
    in.insert(in.end(), tail.begin(), tail.end());
    const Converted r = Convert(in, 7, 4);
    ASSERT_EQ(r.out.size(), in.size() - 3) << offset;
    EXPECT_EQ(r.out[r.out.size() - 2], '-');
    EXPECT_EQ(r.out.back(), 0xFE);
    EXPECT_EQ(r.count, 1);
  }
}

TEST(Transcode, StopsWhenTheSinkRefuses) {
  class RefusingSink : public quillmark::ChunkSink {
   public:
    bool Write(quillmark::ByteSpan) override { return false; }
  } sink;
  const Bytes in(1000, 'a');
  for (int to : {0, 6, 7}) {
    EXPECT_FALSE(quillmark::Transcode({in.data(), in.size()}, 4, to, sink).written) << to;
    EXPECT_FALSE(quillmark::Transcode({in.data(), in.size()}, 7, to == 7 ? 6 : to, sink).written) << to;
  }
}

TEST(Transcode, DirectionOfEachPair) {
  using quillmark::Direction;
  EXPECT_EQ(quillmark::DirectionOf(3, 3), Direction::kCopy);
  EXPECT_EQ(quillmark::DirectionOf(6, 0), Direction::kUtf8ToSingle);
  EXPECT_EQ(quillmark::DirectionOf(7, 5), Direction::kUtf8ToSingle);
  EXPECT_EQ(quillmark::DirectionOf(0, 5), Direction::kSingleToSingle);
  EXPECT_EQ(quillmark::DirectionOf(6, 7), Direction::kRemoveBom);
  EXPECT_EQ(quillmark::DirectionOf(7, 6), Direction::kAddBom);
  EXPECT_EQ(quillmark::DirectionOf(5, 6), Direction::kSingleToUtf8);
}

namespace {

Bytes RandomText(std::mt19937& rng, std::size_t size) {
  const Bytes interesting = {0x00, 'a', 0xC4, 0xC5, 0xE2, 0xEF, 0x80, 0x85, 0x8D, 0x93, 0x96, 0xA1,
                             0xA3, 0xB9, 0xBB, 0xBC, 0xBE, 0xBF, 0xC0, 0xC8, 0xDE, 0xE0, 0xF0};
  Bytes in(size);
  for (auto& b : in) b = (rng() % 4 == 0) ? static_cast<unsigned char>(rng()) : interesting[rng() % interesting.size()];
  return in;
}

}  // namespace

// Fed in pieces of any size (tiny ones included), the output is that of the whole.
TEST(Transcode, PiecesGiveWhatTheWholeGives) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    Bytes in = RandomText(rng, rng() % 3000);
    if (round % 4 == 0 && in.size() >= 3) in[0] = 0xEF, in[1] = 0xBB, in[2] = 0xBF;
    for (int from = 0; from < 8; ++from)
      for (int to = 0; to < 8; ++to) {
        const Converted whole = Convert(in, from, to);
        CollectSink sink;
        quillmark::Transcoder transcoder(from, to, sink);
        for (std::size_t at = 0; at < in.size();) {
          const std::size_t piece = std::min<std::size_t>(in.size() - at, rng() % 5 == 0 ? rng() % 700 : rng() % 4);
          ASSERT_TRUE(transcoder.Feed({in.data() + at, piece}));
          at += piece;
        }
        ASSERT_TRUE(transcoder.Finish());
        ASSERT_EQ(sink.out, whole.out) << "round " << round << " from " << from << " to " << to;
        ASSERT_EQ(transcoder.result().replaced_letters, whole.count);
      }
  }
}

// Each set of inner loops on its own, so the portable ones stay checked on a
// processor where the vector ones are used.
TEST(Transcode, EveryKernelSetMatchesTheReference) {
  std::vector<const quillmark::kernels::Kernels*> sets = {&quillmark::kernels::Scalar()};
  if (quillmark::kernels::Vector()) sets.push_back(quillmark::kernels::Vector());
  std::mt19937 rng(11);
  for (const auto* k : sets) {
    SCOPED_TRACE(k->name);
    for (std::size_t size : {0, 1, 5, 31, 32, 33, 63, 64, 65, 100, 1000, 4099}) {
      const Bytes in = RandomText(rng, size);
      Bytes padded = in;
      padded.resize(size + 2, 0);  // what follows the last positions
      std::vector<unsigned char> out(2 * size + quillmark::kernels::kOutSlack);
      for (int from = 0; from < 6; ++from)
        for (int to = 0; to < 8; ++to) {
          if (from == to) continue;
          const auto tables = quillmark::kernels::MakeTables(from, to);
          const reference::Result want = reference::Convert(in, from, to < 6 ? to : 7);
          std::int64_t letters = 0;
          const std::size_t n = to < 6 ? k->single_to_single(in.data(), size, tables, out.data(), letters)
                                       : k->single_to_utf8(in.data(), size, tables, out.data(), letters);
          ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), want.out)
              << size << " " << from << "->" << to;
          ASSERT_EQ(letters, want.count);
        }
      for (int to = 0; to < 6; ++to) {
        const auto tables = quillmark::kernels::MakeTables(7, to);
        const reference::Result want = reference::Convert(in, 7, to);
        std::int64_t letters = 0;
        const std::size_t n = k->utf8_to_single(padded.data(), size, tables, out.data(), letters);
        ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), want.out) << size << " ->" << to;
        ASSERT_EQ(letters, want.count);
      }
      std::int64_t counts[256] = {};
      std::int64_t pairs = 0;
      k->count_high_bytes(in.data(), size, counts, pairs);
      std::int64_t want_counts[256] = {};
      std::int64_t want_pairs = 0;
      for (std::size_t i = 0; i < size; ++i) {
        if (in[i] >= 0x80) ++want_counts[in[i]];
        if (i + 1 < size && reference::ScanPair(in[i], in[i + 1]) >= 0) ++want_pairs;
      }
      ASSERT_TRUE(std::equal(counts, counts + 256, want_counts)) << size;
      ASSERT_EQ(pairs, want_pairs) << size;
    }
  }
}

namespace {

using quillmark::kernels::Kernels;

std::vector<const Kernels*> KernelSets() {
  std::vector<const Kernels*> sets = {&quillmark::kernels::Scalar()};
  if (quillmark::kernels::Vector()) sets.push_back(quillmark::kernels::Vector());
  return sets;
}

// A copy of some bytes that touches an inaccessible page, at its end or at its
// start, so a kernel reading one byte outside it faults (masked vector loads
// included, which the address sanitizer does not see).
class Guarded {
 public:
  Guarded(const Bytes& bytes, bool touch_end) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = (bytes.size() + page - 1) / page;
    size_ = (pages + 2) * page;
    void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(map, MAP_FAILED);
    base_ = static_cast<unsigned char*>(map);
    EXPECT_EQ(mprotect(base_, page, PROT_NONE), 0);
    EXPECT_EQ(mprotect(base_ + (pages + 1) * page, page, PROT_NONE), 0);
    data_ = touch_end ? base_ + (pages + 1) * page - bytes.size() : base_ + page;
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~Guarded() { munmap(base_, size_); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  const unsigned char* data() const { return data_; }

 private:
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Output room as the kernels are promised (2n + kOutSlack), and more after it
// that must stay untouched.
struct OutBuffer {
  static constexpr unsigned char kUntouched = 0xA5;
  explicit OutBuffer(std::size_t n) : bytes(2 * n + quillmark::kernels::kOutSlack + 256, kUntouched) {}
  bool UntouchedAfter(std::size_t written) const {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(written + quillmark::kernels::kOutSlack),
                       bytes.end(), [](unsigned char b) { return b == kUntouched; });
  }
  Bytes Written(std::size_t written) const {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(written));
  }
  std::vector<unsigned char> bytes;
};

// Text of one kind and size: 0 random with the interesting bytes frequent,
// 1 letters of the single-byte rows only, 2 UTF-8 letter pairs and dashes only,
// 3 Lithuanian-like UTF-8 (mostly ASCII), 4 every byte value in turn.
Bytes KindOfText(int kind, std::size_t size, std::mt19937& rng) {
  Bytes in;
  while (in.size() < size) {
    const int k = static_cast<int>(rng() % quillmark::kLetterCount);
    switch (kind) {
      case 0:
        return RandomText(rng, size);
      case 1:
        in.push_back(quillmark::LetterCode(1 + static_cast<int>(rng() % 5), k));
        break;
      case 3:
        if (rng() % 8 != 0) {
          in.push_back(static_cast<unsigned char>('a' + rng() % 26));
          break;
        }
        [[fallthrough]];
      case 2:
        if (rng() % 6 == 0) {
          in.insert(in.end(), {0xE2, 0x80, static_cast<unsigned char>(0x90 + rng() % 7)});
        } else {
          in.push_back(quillmark::LetterCode(6, k));
          in.push_back(quillmark::LetterCode(7, k));
        }
        break;
      default:
        in.push_back(static_cast<unsigned char>(in.size() * 7));
        break;
    }
  }
  in.resize(size);
  return in;
}

}  // namespace

// Every kernel on every size up to a few 64-byte blocks, on the kinds of text
// above, placed against an inaccessible page before and after: the output is
// the reference's, nothing outside the input is read, and nothing past the
// output's slack is written. UTF-8 input is followed by two bytes that can
// only complete a letter or a dash before them.
TEST(Transcode, EveryKernelSetOnEverySizeStaysInsideItsBuffers) {
  std::mt19937 rng(64);
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 200; ++size) sizes.push_back(size);
  for (std::size_t size : {255, 256, 257, 1023, 4099}) sizes.push_back(size);
  for (int kind = 0; kind < 5; ++kind)
    for (std::size_t size : sizes) {
      const Bytes in = KindOfText(kind, size, rng);
      Bytes followed = in;
      for (int j = 0; j < 2; ++j)
        followed.push_back(rng() % 3 == 0 ? 0 : static_cast<unsigned char>(0x80 + rng() % 0x40));
      std::vector<reference::Result> want_single(48);
      for (int from = 0; from < 6; ++from)
        for (int to = 0; to < 8; ++to)
          if (from != to)  // the kernels write no byte order mark
            want_single[static_cast<std::size_t>(from * 8 + to)] = reference::Convert(in, from, to < 6 ? to : 7);
      std::vector<reference::Result> want_utf8(6);
      for (int to = 0; to < 6; ++to) want_utf8[static_cast<std::size_t>(to)] = reference::Convert(followed, 7, to);
      std::int64_t want_counts[256] = {};
      std::int64_t want_pairs = 0;
      for (std::size_t i = 0; i < size; ++i) {
        if (in[i] >= 0x80) ++want_counts[in[i]];
        if (i + 1 < size && reference::ScanPair(in[i], in[i + 1]) >= 0) ++want_pairs;
      }
      for (bool touch_end : {false, true}) {
        const Guarded single(in, touch_end);
        const Guarded utf8(followed, touch_end);
        for (const Kernels* k : KernelSets()) {
          SCOPED_TRACE(testing::Message() << k->name << " kind " << kind << " size " << size << " end " << touch_end);
          for (int from = 0; from < 6; ++from)
            for (int to = 0; to < 8; ++to) {
              if (from == to) continue;
              const auto tables = quillmark::kernels::MakeTables(from, to);
              const auto& want = want_single[static_cast<std::size_t>(from * 8 + to)];
              OutBuffer out(size);
              std::int64_t letters = 0;
              const std::size_t n = to < 6 ? k->single_to_single(single.data(), size, tables, out.bytes.data(), letters)
                                           : k->single_to_utf8(single.data(), size, tables, out.bytes.data(), letters);
              ASSERT_EQ(out.Written(n), want.out) << from << "->" << to;
              ASSERT_EQ(letters, want.count) << from << "->" << to;
              ASSERT_TRUE(out.UntouchedAfter(n)) << from << "->" << to;
            }
          for (int to = 0; to < 6; ++to) {
            const auto tables = quillmark::kernels::MakeTables(7, to);
            OutBuffer out(size);
            std::int64_t letters = 0;
            const std::size_t n = k->utf8_to_single(utf8.data(), size, tables, out.bytes.data(), letters);
            ASSERT_EQ(out.Written(n), want_utf8[static_cast<std::size_t>(to)].out) << "->" << to;
            ASSERT_EQ(letters, want_utf8[static_cast<std::size_t>(to)].count) << "->" << to;
            ASSERT_TRUE(out.UntouchedAfter(n)) << "->" << to;
          }
          std::int64_t counts[256] = {};
          std::int64_t pairs = 0;
          k->count_high_bytes(single.data(), size, counts, pairs);
          ASSERT_TRUE(std::equal(counts, counts + 256, want_counts));
          ASSERT_EQ(pairs, want_pairs);
        }
      }
    }
}

namespace {

// What validate_utf8 reports, worked out by decoding each sequence and
// checking its code point: whether all is well-formed, and where a sequence
// cut by the end starts.
struct Validity {
  bool valid;
  std::size_t tail;
  bool operator==(const Validity& o) const { return valid == o.valid && (!valid || tail == o.tail); }
};

Validity DecodeAll(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    const std::size_t len = c < 0x80                 ? 1
                            : c >= 0xC2 && c <= 0xDF ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
    if (len == 0) return {false, 0};
    if (n - i < len) break;
    std::uint32_t code = len == 1 ? c : c & (0x7Fu >> len);
    for (std::size_t j = 1; j < len; ++j) {
      if ((s[i + j] & 0xC0) != 0x80) return {false, 0};
      code = code << 6 | (s[i + j] & 0x3Fu);
    }
    const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {false, 0};
    i += len;
  }
  return {true, i};
}

// UTF-8 of code points near every length and range limit, now and then a
// byte replaced by a random one or a sequence that is one step out of range.
Bytes MixedUtf8(std::mt19937& rng, std::size_t size, int corruption) {
  static const std::uint32_t kCodes[] = {0x41,   0x7F,   0x80,   0x105,   0x7FF,   0x800,   0x2013,
                                         0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  static const Bytes kOutOfRange[] = {{0xC0, 0x80}, {0xC1, 0xBF}, {0xE0, 0x9F, 0xBF}, {0xED, 0xA0, 0x80},
                                      {0xF0, 0x8F, 0xBF, 0xBF}, {0xF4, 0x90, 0x80, 0x80}, {0xF5, 0x80}, {0x80}};
  Bytes s;
  while (s.size() < size) {
    if (corruption > 0 && static_cast<int>(rng() % 1000) < corruption) {
      const Bytes& bad = kOutOfRange[rng() % std::size(kOutOfRange)];
      s.insert(s.end(), bad.begin(), bad.end());
      continue;
    }
    if (rng() % 2 == 0) {
      s.push_back(static_cast<unsigned char>(' ' + rng() % 90));
      continue;
    }
    std::uint32_t c = kCodes[rng() % std::size(kCodes)];
    if (c > 0x80 && rng() % 2 == 0) c -= rng() % 0x40;  // also the code points just below
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xD7FF;
    if (c < 0x80) {
      s.push_back(static_cast<unsigned char>(c));
    } else if (c < 0x800) {
      s.insert(s.end(), {static_cast<unsigned char>(0xC0 | c >> 6), static_cast<unsigned char>(0x80 | (c & 0x3F))});
    } else if (c < 0x10000) {
      s.insert(s.end(), {static_cast<unsigned char>(0xE0 | c >> 12), static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)),
                         static_cast<unsigned char>(0x80 | (c & 0x3F))});
    } else {
      s.insert(s.end(),
               {static_cast<unsigned char>(0xF0 | c >> 18), static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F)),
                static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)), static_cast<unsigned char>(0x80 | (c & 0x3F))});
    }
  }
  if (corruption < 0 && size > 0) s[rng() % size] = static_cast<unsigned char>(rng());
  s.resize(size);
  return s;
}

}  // namespace

// The UTF-8 check of every kernel set against decoding, on every size across
// several 64-byte blocks (so sequences lie across block edges and are cut at
// every place), well-formed, with one random byte, and with out-of-range forms.
TEST(Transcode, EveryKernelSetChecksUtf8LikeDecoding) {
  std::mt19937 rng(8);
  for (int corruption : {0, -1, 2, 20}) {
    for (std::size_t size = 0; size <= 400; ++size) {
      const Bytes s = MixedUtf8(rng, size, corruption);
      const Validity want = DecodeAll(s.data(), size);
      for (bool touch_end : {false, true}) {
        const Guarded guarded(s, touch_end);
        for (const Kernels* k : KernelSets()) {
          Validity got{false, 0};
          got.valid = k->validate_utf8(guarded.data(), size, &got.tail);
          ASSERT_TRUE(got == want) << k->name << " corruption " << corruption << " size " << size << ": got "
                                   << got.valid << "/" << got.tail << ", want " << want.valid << "/" << want.tail;
        }
      }
    }
  }
}

// One sequence, well-formed or broken, at every place across the first 64-byte
// blocks, in ASCII: cut by the end after each of its bytes, or whole with 0
// to 2 or 70 bytes after it. Each kernel set reports what decoding says.
TEST(Transcode, EveryKernelSetChecksEachSequenceAtEveryPlace) {
  const Bytes kForms[] = {
      // well-formed
      {0xC4, 0x85}, {0xE2, 0x80, 0x93}, {0xEF, 0xBF, 0xBF}, {0xF0, 0x9F, 0x98, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF},
      // a continuation byte missing or one too many
      {0xC4, 'a'}, {0xE2, 0x80, 'a'}, {0xF0, 0x9F, 0x98}, {0xF0, 0x9F, 0x98, 'a'}, {0xC4, 0x85, 0x85},
      {0xC4, 0xC4, 0x85}, {0x80},
      // out of range
      {0xE0, 0x9F, 0xBF}, {0xED, 0xA0, 0x80}, {0xF0, 0x8F, 0xBF}, {0xF4, 0x90, 0x80, 0x80}, {0xC1, 0xBF},
      {0xF5, 0x80}, {0xF5, 0x80, 0x80, 0x80}, {0xFF},
  };
  for (const Bytes& form : kForms)
    for (std::size_t at = 0; at < 200; ++at)
      for (std::size_t keep = 1; keep <= form.size() + 4; ++keep) {
        Bytes s(at, 'x');
        s.insert(s.end(), form.begin(), form.begin() + static_cast<std::ptrdiff_t>(std::min(keep, form.size())));
        if (keep > form.size()) s.resize(s.size() + (keep == form.size() + 4 ? 70 : keep - form.size() - 1), 'y');
        const Validity want = DecodeAll(s.data(), s.size());
        const Guarded guarded(s, true);
        for (const Kernels* k : KernelSets()) {
          Validity got{false, 0};
          got.valid = k->validate_utf8(guarded.data(), s.size(), &got.tail);
          ASSERT_TRUE(got == want) << k->name << " form " << static_cast<int>(form[0]) << " at " << at << " keep "
                                   << keep << ": got " << got.valid << "/" << got.tail;
        }
      }
}
