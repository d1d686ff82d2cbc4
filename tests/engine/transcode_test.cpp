/*
 * Checks the conversion engine between eight charset numbers, 0 to 7, on output bytes and on the
 * count of replaced letters. Input goes through Convert, which runs quillmark::Transcode into a
 * collecting sink and hands back both results. They are compared with hand-written expectations in
 * a table, then with a separate reference converter on pseudo-random buffers. The remaining tests
 * cover sequences at the engine's block edge, a sink that refuses data, and the classification of
 * charset pairs.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "transcode.h"

using reference::Bytes;

namespace {

class CollectSink : public quillmark::ChunkSink {
 public:
  // Appends, because the engine may deliver one conversion in several pieces; returning true lets
  // it go on.
  bool Write(const unsigned char* data, std::size_t size) override {
    out.insert(out.end(), data, data + size);
    ++chunks;
    return true;
  }
  Bytes out;
  int chunks = 0;
};

// Copies by iterator range, so NUL bytes inside the string survive.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Converted {
  Bytes out;
  std::int64_t count;
};

// EXPECT_TRUE records a refusal without leaving the function, so the caller still gets the bytes
// collected up to then.
Converted Convert(const Bytes& in, int from, int to) {
  CollectSink sink;
  const auto r = quillmark::Transcode(in.data(), in.size(), from, to, sink);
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

// Must stay defined above kCases, whose initialisers concatenate it while the namespace's objects
// are built in order.
const std::string kBom = "\xEF\xBB\xBF";

// Charsets 6 and 7 are UTF-8 with and without a byte order mark; 0 to 5 are single-byte. The count
// covers converted letters only: "Ąžuolas – ąžuolas" gives 4, as the dash becomes "-" uncounted.
// Inputs holding a NUL need the explicit length, since a bare literal would end there: "a\0ą" is 4
// bytes, ą taking two. The accented literals rely on this source being compiled as UTF-8.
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
    // Adds the case name to a failure message, which otherwise would not tell which row failed.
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
  // The fixed seed yields the same buffers on every run, so a mismatch can be reproduced.
  std::mt19937 rng(20261216);
  // Biased towards the bytes the rules care about, so letters, dashes and NULs are frequent.
  const Bytes interesting = {0x00, 'a', ' ', 0xC4, 0xC5, 0xE2, 0xEF, 0x80, 0x85, 0x8D, 0x90, 0x93, 0x96,
                             0x97, 0x98, 0xA1, 0xA3, 0xB9, 0xBB, 0xBC, 0xBF, 0xC0, 0xC8, 0xD0, 0xDE, 0xE0,
                             0xE8, 0xF0, 0xFE};
  const std::size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100, 256 * 1024 + 5};
  for (std::size_t size : sizes) {
    Bytes in(size);
    // About one byte in three is arbitrary; the others come from the list above.
    for (auto& b : in)
      b = (rng() % 3 == 0) ? static_cast<unsigned char>(rng()) : interesting[rng() % interesting.size()];
    for (int from = 0; from < 8; ++from)
      for (int to = 0; to < 8; ++to) {
        const reference::Result want = reference::Convert(in, from, to);
        const Converted got = Convert(in, from, to);
        // ASSERT ends the test at the first mismatch, instead of reporting it again for the rest
        // of the 64 pairs and 15 sizes.
        ASSERT_EQ(got.out, want.out) << "size " << size << " from " << from << " to " << to;
        ASSERT_EQ(got.count, want.count) << "size " << size << " from " << from << " to " << to;
      }
  }
}

// A letter or dash split across the engine's internal block boundary.
TEST(Transcode, SequencesAcrossTheBlockBoundary) {
  // The dash E2 80 93 starts offset bytes before the 256 KiB edge: 1 cuts it after E2, 2 after 80,
  // and 3 puts the edge between the dash and ž (C5 BE).
  for (std::size_t offset : {1u, 2u, 3u}) {
    Bytes in(256 * 1024 - offset, 'x');
    const Bytes tail = {0xE2, 0x80, 0x93, 0xC5, 0xBE};
    in.insert(in.end(), tail.begin(), tail.end());
    const Converted r = Convert(in, 7, 4);
    // Five tail bytes shrink to two, the dash from three to one and ž from two to one, hence the
    // 3. Only ž counts as a letter.
    ASSERT_EQ(r.out.size(), in.size() - 3) << offset;
    EXPECT_EQ(r.out[r.out.size() - 2], '-');
    EXPECT_EQ(r.out.back(), 0xFE);
    EXPECT_EQ(r.count, 1);
  }
}

TEST(Transcode, StopsWhenTheSinkRefuses) {
  class RefusingSink : public quillmark::ChunkSink {
   public:
    bool Write(const unsigned char*, std::size_t) override { return false; }
  } sink;
  const Bytes in(1000, 'a');
  // Target 0 takes the single-byte path, 6 and 7 the UTF-8 ones. For source 7, target 7 is swapped
  // for 6 so that source and target always differ.
  for (int to : {0, 6, 7}) {
    EXPECT_FALSE(quillmark::Transcode(in.data(), in.size(), 4, to, sink).written) << to;
    EXPECT_FALSE(quillmark::Transcode(in.data(), in.size(), 7, to == 7 ? 6 : to, sink).written) << to;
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
