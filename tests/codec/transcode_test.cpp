#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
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
  std::int64_t not_converted;
};

Converted Convert(const Bytes& in, const quillmark::Encoding& from, const quillmark::Encoding& to) {
  CollectSink sink;
  const auto r = quillmark::Transcode({in.data(), in.size()}, from, to, sink);
  EXPECT_TRUE(r.written);
  return {sink.out, r.replaced_letters, r.not_converted};
}

struct Case {
  const char* name;
  quillmark::Encoding from;
  quillmark::Encoding to;
  std::string in;
  std::string out;
  std::int64_t count;
  std::int64_t not_converted;
};

const std::string kBom = "\xEF\xBB\xBF";
using CP = quillmark::CodePage;

// „Labas“, – pasakė Jonas. Kaina: 25 € (su PVM), 20 °C.
const std::string kPriceUtf8 = "„Labas“, – pasakė Jonas. Kaina: 25 € (su PVM), 20 °C.\n";
const std::string kPrice1257 = "\x84Labas\x93, \x96 pasak\xEB Jonas. Kaina: 25 \x80 (su PVM), 20 \xB0" "C.\n";

const Case kCases[] = {
    // UTF-8 to single-byte
    {"oak_to_ascii", 7, 0, "Ąžuolas – ąžuolas", "Azuolas - azuolas", 4, 0},
    {"oak_to_1257", 7, 4, "Ąžuolas – ąžuolas", "\xC0\xFEuolas - \xE0\xFEuolas", 4, 0},
    {"all_nine_dashes", 7, 4,
     "\xE2\x80\x90\xE2\x80\x91\xE2\x80\x92\xE2\x80\x93\xE2\x80\x94\xE2\x80\x95\xEF\xB9\x98\xEF\xB9\xA3\xEF\xBC\x8D",
     "---------", 0, 0},
    {"near_dashes_dropped_one_each", 7, 4, "\xE2\x80\x96\xE2\x80\x8F\xEF\xB9\x99", "", 0, 3},
    {"price_sentence_to_1257", 7, 4, kPriceUtf8,
     "\x84Labas\x93, - pasak\xEB Jonas. Kaina: 25 \x80 (su PVM), 20 \xB0" "C.\n", 1, 0},
    {"first_named_page_byte_for_quotes", 7, 4, "“a” ā Ж", "\x93" "a\x94 \xE2 ", 0, 1},
    {"euro_lacking_in_iso_8859_4", 7, 5, "25 € °", "25  \xB0", 0, 1},
    {"ascii_holds_only_ascii", 7, 0, "ä€“Ą", "A", 1, 3},
    {"exact_page_keeps_its_dash", 7, CP::kWindows1257, "a–b—", "a\x96" "b\x97", 0, 0},
    {"exact_page_without_the_dash", 7, CP::kIso8859_13, "a–b", "a-b", 0, 0},
    {"cyrillic_in_exact_772_only", 7, CP::kCp772, "Жж", "\x86\xA6", 0, 0},
    {"cyrillic_ambiguous_in_its_entry", 7, 1, "Жж", "", 0, 2},
    {"iso_8859_10_letters", 7, 8, "Šiaulių ūkis žąsys", "\xAAiauli\xF9 \xBEkis \xBC\xB1sys", 5, 0},
    // Ill-formed UTF-8: one count per part a decoder would replace by U+FFFD.
    {"lone_lead_at_end", 7, 4, "ab\xC4", "ab", 0, 1},
    {"cut_sequence_counts_once", 7, 4, "\xE2\x80" "A\xF0\x9F\x98", "A", 0, 2},
    {"stray_continuations_count_each", 7, 4, "\x80\xBF" "a", "a", 0, 2},
    {"overlong_and_surrogate_bytes_each", 7, 4, "\xC0\xAF\xE0\x80\x80\xED\xA0\x80", "", 0, 8},
    {"emoji_counts_once", 7, 4, "a\xF0\x9F\x98\x80" "b", "ab", 0, 1},
    {"nul_dropped", 7, 2, std::string("a\0b", 3), "ab", 0, 1},
    {"bom_skipped_only_when_there", 6, 0, kBom + "Šis", "Sis", 1, 0},
    {"declared_bom_absent_keeps_text", 6, 0, "Šis", "Sis", 1, 0},
    {"bom_of_plain_utf8_dropped_silently", 7, 1, kBom + "ž", "\xD8", 1, 0},
    {"bom_inside_the_text_is_a_character", 7, 4, "a" + kBom + "b", "ab", 0, 1},
    // single-byte to single-byte
    {"770_to_1257_nul_passes_box_drawing_1257_lacks_is_dropped", 2, 4, std::string("\x8F\x00\xB0x\x85", 5),
     std::string("\xC0\x00x\xE0", 4), 2, 1},
    // „ “ – € ° ą: bytes passed unchanged would read ä õ ū Č in 770.
    {"1257_to_770_signs_convert_as_characters", 4, 2, "\x84x\x93\x96\x80\xB0\xE0", "\x9Dx-\xF8\x85", 1, 2},
    {"770_to_772_box_drawing_both_hold_stays", 2, 1, "\x8F\xB0\xC4x", "\xB5\xB0\xC4x", 1, 0},
    {"1257_to_ascii_holds_only_ascii", 4, 0, "\xCB\xFB\xE4\x96\x97\x80", "Eu--", 2, 2},
    {"ascii_input_has_no_letters", 0, 4, "\xC0\xE0", "\xC0\xE0", 0, 0},
    {"kbl_to_iso4", 3, 5, "\xDC\xFD", "\xA1\xBE", 2, 0},
    {"iso10_to_iso4_letters_move", 8, 5, "\xAA\xBA\xAE\xBE\xAC\xBC\xA1", "\xA9\xB9\xDE\xFE\xAE\xBE\xA1", 7, 0},
    {"exact_pages_convert_characters", CP::kCp772, CP::kCp775, "\x80\xB0\xB5", "\xB0\xB5", 1, 1},
    {"exact_input_into_its_entry_copies", CP::kCp772, 1, "\x80\xB0", "\x80\xB0", 0, 0},
    // UTF-8 forms
    {"remove_bom", 6, 7, kBom + std::string("a\0ą", 4), "aą", 0, 1},
    {"remove_bom_absent_keeps_text", 6, 7, "abc", "abc", 0, 0},
    {"add_bom", 7, 6, std::string("a\0ą", 4), kBom + "aą", 0, 1},
    {"add_bom_keeps_one_bom", 7, 6, kBom + "a", kBom + "a", 0, 0},
    // single-byte to UTF-8
    {"1257_to_utf8_keeps_characters", 4, 7, std::string("\xC0 \xE4 \x00z", 6), "Ą ä z", 1, 1},
    {"price_sentence_from_1257", 4, 7, kPrice1257, kPriceUtf8, 1, 0},
    {"ambiguous_bytes_dropped", 4, 7, "\xB4\xFF" "a", "a", 0, 2},
    {"772_box_drawing_not_a_letter", 1, 7, "\xC0\xB5", "└Ą", 1, 0},
    {"cyrillic_of_exact_772", CP::kCp772, 7, "\x86\xA6\x80\xB5", "ЖжАĄ", 1, 0},
    {"770_to_utf8_bom", 2, 6, "\x8F\x85", kBom + "Ąą", 2, 0},
    {"ascii_to_utf8_drops_high_bytes", 0, 7, "a\xC0\xE0z", "az", 0, 2},
    {"iso_8859_10_to_utf8", 8, 7, "\xAAiauli\xF9 \xBEkis \xBC\xB1sys", "Šiaulių ūkis žąsys", 5, 0},
    {"iso_8859_4_controls_dropped", 5, 7, "\x80\x9F\xA0", "\u00A0", 0, 2},
    // empty inputs
    {"empty_b", 7, 4, "", "", 0, 0},
    {"empty_c", 2, 4, "", "", 0, 0},
    {"empty_d", 6, 7, "", "", 0, 0},
    {"empty_e", 7, 6, "", kBom, 0, 0},
    {"empty_f_bom", 4, 6, "", kBom, 0, 0},
    {"empty_f", 4, 7, "", "", 0, 0},
    {"copy", 3, 3, std::string("\xDC\0x", 3), std::string("\xDC\0x", 3), 0, 0},
};

}  // namespace

TEST(Transcode, FixedCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Converted r = Convert(B(c.in), c.from, c.to);
    EXPECT_EQ(std::string(r.out.begin(), r.out.end()), c.out);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.not_converted, c.not_converted);
    const reference::Result want = reference::Convert(B(c.in), c.from, c.to);
    EXPECT_EQ(std::string(want.out.begin(), want.out.end()), c.out) << "the reference disagrees";
    EXPECT_EQ(want.not_converted, c.not_converted) << "the reference disagrees";
  }
}

TEST(Transcode, TenLettersOf770CountTenIntoUtf8) {
  const Bytes in = {0x8F, 0x80, 0x8B, 0x90, 0xAD, 0x85, 0x87, 0x8A, 0x82, 0x8D};
  EXPECT_EQ(Convert(in, 2, 7).count, 10);
}

// Every pair of charsets on random buffers, against the plain reference. The
// sizes cross word edges and the engine's block boundary.
namespace {

using quillmark::Encoding;

// Every encoding a conversion can name: the nine charsets, then the ten code pages.
std::vector<Encoding> AllEncodings() {
  std::vector<Encoding> all;
  for (int charset = 0; charset < quillmark::kCharsetCount; ++charset) all.emplace_back(charset);
  for (int page = 0; page < quillmark::kCodePageCount; ++page) all.emplace_back(static_cast<CP>(page));
  return all;
}

std::string Name(const Encoding& e) {
  return e.code_page ? "page " + std::to_string(static_cast<int>(*e.code_page)) : std::to_string(e.charset);
}

// Text made of pieces the rules care about: ASCII, NUL, letters in UTF-8 and
// in a single-byte row, dashes, other characters of two, three and four
// bytes, byte order marks, and random bytes.
Bytes RandomText(std::mt19937& rng, std::size_t size) {
  static const std::string kPieces[] = {
      "a", " ", std::string(1, '\0'), "\xE2\x80\x93", "\xEF\xBC\x8D", "€", "„", "“", "ä", "°", "Ж", "░", "ā",
      "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\xC2\x85", "\xE2\x80", "\xED\xA0\x80",
  };
  Bytes in;
  while (in.size() < size) {
    const int k = static_cast<int>(rng() % quillmark::kLetterCount);
    switch (rng() % 5) {
      case 0:
        in.push_back(static_cast<unsigned char>(rng()));
        break;
      case 1:
        in.push_back(quillmark::LetterCode(6, k));
        in.push_back(quillmark::LetterCode(7, k));
        break;
      case 2:
        in.push_back(quillmark::LetterCode(quillmark::kLetterRows[rng() % quillmark::kLetterRows.size()], k));
        break;
      default: {
        const std::string& piece = kPieces[rng() % std::size(kPieces)];
        in.insert(in.end(), piece.begin(), piece.end());
        break;
      }
    }
  }
  in.resize(size);
  return in;
}

}  // namespace

// Every pair of encodings on random buffers, against the plain reference. The
// sizes cross word edges and (for the charsets) the engine's block boundary.
TEST(Transcode, MatchesReferenceForEveryPairOnRandomInput) {
  std::mt19937 rng(20261216);
  const std::vector<Encoding> all = AllEncodings();
  const std::size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100, 1000, 256 * 1024 + 5};
  for (std::size_t size : sizes) {
    const Bytes in = RandomText(rng, size);
    for (const Encoding& from : all)
      for (const Encoding& to : all) {
        if (size > 1000 && (from.code_page || to.code_page)) continue;
        const reference::Result want = reference::Convert(in, from, to);
        const Converted got = Convert(in, from, to);
        ASSERT_EQ(got.out, want.out) << "size " << size << " from " << Name(from) << " to " << Name(to);
        ASSERT_EQ(got.count, want.count) << "size " << size << " from " << Name(from) << " to " << Name(to);
        ASSERT_EQ(got.not_converted, want.not_converted)
            << "size " << size << " from " << Name(from) << " to " << Name(to);
      }
  }
}

static bool IsDashUtf8(const std::string& c) {
  for (const char* dash : {"\u2010", "\u2011", "\u2012", "\u2013", "\u2014", "\u2015", "\uFE58", "\uFE63", "\uFF0D"})
    if (c == dash) return true;
  return false;
}

// Every byte 0x80..0xFF of every code page against iconv, through the
// engine: in its exact code page a byte with a character round-trips through
// UTF-8, in its list entry it does when unambiguous, and every other byte is
// dropped and counted (C0/C1 controls and unassigned bytes have no character).
TEST(Transcode, EveryHighByteOfEveryCodePageAgainstIconv) {
  struct Page {
    CP page;
    const char* iconv;
  };
  const Page kPages[] = {{CP::kCp772, "CP772"},       {CP::kCp774, "CP774"},           {CP::kCp775, "CP775"},
                         {CP::kCp770, "CP770"},       {CP::kCp771, "CP771"},           {CP::kCp773, "CP773"},
                         {CP::kWindows1257, "CP1257"}, {CP::kIso8859_13, "ISO-8859-13"}, {CP::kIso8859_4, "ISO-8859-4"},
                         {CP::kIso8859_10, "ISO-8859-10"}};
  // The UTF-8 iconv gives the byte, empty for none (a control counts as none).
  const auto iconv_char = [](const char* charset, unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", charset);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inleft = 1, outleft = sizeof out;
    const size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    const std::string c(out, static_cast<std::size_t>(outp - out));
    const bool control = c.size() == 2 && static_cast<unsigned char>(c[0]) == 0xC2 &&
                         static_cast<unsigned char>(c[1]) < 0xA0;
    return rc == static_cast<size_t>(-1) || control ? std::string() : c;
  };
  for (const Page& p : kPages) {
    const Encoding exact(p.page);
    std::vector<std::string> entry_chars(128);  // what the entry's pages agree on
    for (int b = 0x80; b < 0x100; ++b) {
      std::set<std::string> seen;
      for (const Page& q : kPages)
        if (Encoding(q.page).charset == exact.charset) {
          const std::string c = iconv_char(q.iconv, static_cast<unsigned char>(b));
          if (!c.empty()) seen.insert(c);
        }
      if (seen.size() == 1) entry_chars[static_cast<std::size_t>(b - 0x80)] = *seen.begin();
    }
    for (int b = 0x80; b < 0x100; ++b) {
      const Bytes byte = {static_cast<unsigned char>(b)};
      const std::string own = iconv_char(p.iconv, byte[0]);
      const std::string agreed = entry_chars[static_cast<std::size_t>(b - 0x80)];
      for (const Encoding& side : {exact, Encoding(exact.charset)}) {
        SCOPED_TRACE(testing::Message() << p.iconv << (side.code_page ? " exactly" : " as its entry") << " byte 0x"
                                        << std::hex << b);
        const std::string want = side.code_page ? own : agreed;
        const Converted there = Convert(byte, side, 7);
        EXPECT_EQ(std::string(there.out.begin(), there.out.end()), want);
        EXPECT_EQ(there.not_converted, want.empty() ? 1 : 0);
        if (want.empty()) continue;
        // Back it comes as a byte that reads as the same character (in an
        // entry the first-named page's); an entry's dash comes back as '-'.
        const Converted back = Convert(there.out, 7, side);
        EXPECT_EQ(back.not_converted, 0);
        ASSERT_EQ(back.out.size(), 1u);
        if (!side.code_page && IsDashUtf8(want))
          EXPECT_EQ(back.out[0], '-');
        else
          EXPECT_EQ(Convert(back.out, side, 7).out, there.out);
      }
    }
  }
}

// A letter or dash split across the engine's internal block boundary.
TEST(Transcode, SequencesAcrossTheBlockBoundary) {
  for (std::size_t offset : {1u, 2u, 3u}) {
    Bytes in(256 * 1024 - offset, 'x');
    const Bytes tail = {0xE2, 0x80, 0x93, 0xC5, 0xBE, 0xE2, 0x82, 0xAC};
    in.insert(in.end(), tail.begin(), tail.end());
    const Converted r = Convert(in, 7, 4);
    ASSERT_EQ(r.out.size(), in.size() - 5) << offset;
    EXPECT_EQ(r.out[r.out.size() - 3], '-');
    EXPECT_EQ(r.out[r.out.size() - 2], 0xFE);
    EXPECT_EQ(r.out.back(), 0x80);  // €
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.not_converted, 0);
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
  EXPECT_EQ(quillmark::DirectionOf(7, 8), Direction::kUtf8ToSingle);
  EXPECT_EQ(quillmark::DirectionOf(0, 5), Direction::kSingleToSingle);
  EXPECT_EQ(quillmark::DirectionOf(8, 5), Direction::kSingleToSingle);
  EXPECT_EQ(quillmark::DirectionOf(6, 7), Direction::kRemoveBom);
  EXPECT_EQ(quillmark::DirectionOf(7, 6), Direction::kAddBom);
  EXPECT_EQ(quillmark::DirectionOf(5, 6), Direction::kSingleToUtf8);
  EXPECT_EQ(quillmark::DirectionOf(8, 7), Direction::kSingleToUtf8);
  // Two code pages of one entry are not the same text; a page into its entry is.
  EXPECT_EQ(quillmark::DirectionOf(Encoding(CP::kCp772), Encoding(CP::kCp775)), Direction::kSingleToSingle);
  EXPECT_EQ(quillmark::DirectionOf(Encoding(CP::kCp772), Encoding(1)), Direction::kCopy);
  EXPECT_EQ(quillmark::DirectionOf(Encoding(1), Encoding(CP::kCp772)), Direction::kSingleToSingle);
  EXPECT_EQ(quillmark::DirectionOf(Encoding(CP::kIso8859_10), Encoding(CP::kIso8859_10)), Direction::kCopy);
}

// Fed in pieces of any size (tiny ones included), the output is that of the whole.
TEST(Transcode, PiecesGiveWhatTheWholeGives) {
  std::mt19937 rng(7);
  const std::vector<Encoding> all = AllEncodings();
  for (int round = 0; round < 40; ++round) {
    Bytes in = RandomText(rng, rng() % 3000);
    if (round % 4 == 0 && in.size() >= 3) in[0] = 0xEF, in[1] = 0xBB, in[2] = 0xBF;
    for (const Encoding& from : all)
      for (const Encoding& to : all) {
        if (round % 4 != 1 && (from.code_page || to.code_page)) continue;
        const Converted whole = Convert(in, from, to);
        CollectSink sink;
        quillmark::Transcoder transcoder(from, to, sink);
        for (std::size_t at = 0; at < in.size();) {
          const std::size_t piece = std::min<std::size_t>(in.size() - at, rng() % 5 == 0 ? rng() % 700 : rng() % 5);
          ASSERT_TRUE(transcoder.Feed({in.data() + at, piece}));
          at += piece;
        }
        ASSERT_TRUE(transcoder.Finish());
        ASSERT_EQ(sink.out, whole.out) << "round " << round << " from " << Name(from) << " to " << Name(to);
        ASSERT_EQ(transcoder.result().replaced_letters, whole.count);
        ASSERT_EQ(transcoder.result().not_converted, whole.not_converted);
      }
  }
}

// A sink that writes on another thread reads a chunk after Write returns;
// this one reads it only at its next Write or Drain. The transcoder must not
// refill that buffer meanwhile, nor hand over the caller's piece, which is
// scribbled over as soon as Feed returns.
TEST(Transcode, AsynchronousSinkGetsBuffersLeftAloneUntilItsNextWrite) {
  class LateSink : public quillmark::ChunkSink {
   public:
    bool Write(quillmark::ByteSpan bytes) override {
      Take();
      held_ = bytes;
      return true;
    }
    bool Asynchronous() const override { return true; }
    bool Drain() override {
      Take();
      return true;
    }
    Bytes out;

   private:
    void Take() {
      out.insert(out.end(), held_.begin(), held_.end());
      held_ = {};
    }
    quillmark::ByteSpan held_;
  };
  std::mt19937 rng(11);
  const Bytes text = RandomText(rng, 700 * 1024);
  for (const Encoding& from : AllEncodings())
    for (const Encoding& to : AllEncodings()) {
      if (from.code_page || to.code_page) continue;
      const Converted whole = Convert(text, from, to);
      LateSink sink;
      {
        quillmark::Transcoder transcoder(from, to, sink);
        // A small first piece sizes the buffers small; the larger ones after make them grow.
        for (std::size_t at = 0; at < text.size();) {
          const std::size_t piece = std::min<std::size_t>(text.size() - at, at == 0 ? 1000 : rng() % (300 * 1024));
          Bytes copy(text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(at + piece));
          ASSERT_TRUE(transcoder.Feed({copy.data(), copy.size()}));
          std::fill(copy.begin(), copy.end(), 0xAA);
          at += piece;
        }
        ASSERT_TRUE(transcoder.Finish());
      }
      ASSERT_EQ(sink.out, whole.out) << "from " << Name(from) << " to " << Name(to);
    }
}

namespace {

using quillmark::kernels::Kernels;

// The portable loops and every vector set this processor runs.
std::vector<const Kernels*> KernelSets() {
  std::vector<const Kernels*> sets = {&quillmark::kernels::Scalar()};
  for (const Kernels* set : quillmark::kernels::Supported()) sets.push_back(set);
  return sets;
}

// The single-byte sides the kernel tests run: every charset, and code pages
// of each kind of entry.
std::vector<Encoding> SingleByteSides() {
  std::vector<Encoding> sides;
  for (int charset = 0; charset < quillmark::kCharsetCount; ++charset)
    if (quillmark::IsSingleByteCharset(charset)) sides.emplace_back(charset);
  for (CP page : {CP::kCp772, CP::kCp775, CP::kWindows1257, CP::kIso8859_10}) sides.emplace_back(page);
  return sides;
}

}  // namespace

// Each set of inner loops on its own, so the portable ones stay checked on a
// processor where the vector ones are used.
TEST(Transcode, EveryKernelSetMatchesTheReference) {
  const std::vector<Encoding> sides = SingleByteSides();
  std::mt19937 rng(11);
  for (const auto* k : KernelSets()) {
    SCOPED_TRACE(k->name);
    for (std::size_t size : {0, 1, 5, 31, 32, 33, 63, 64, 65, 100, 1000, 4099}) {
      const Bytes in = RandomText(rng, size);
      std::vector<unsigned char> out(3 * size + quillmark::kernels::kOutSlack);
      for (const Encoding& from : sides)
        for (const Encoding& to : sides) {
          for (const Encoding& into : {to, Encoding(7)}) {
            if (quillmark::IsCopy(from, into)) continue;
            const auto tables = quillmark::kernels::MakeTables(from, into);
            const reference::Result want = reference::Convert(in, from, into);
            quillmark::kernels::Tally tally;
            const std::size_t n = into.charset != 7 ? k->single_to_single(in.data(), size, tables, out.data(), tally)
                                                    : k->single_to_utf8(in.data(), size, tables, out.data(), tally);
            ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), want.out)
                << size << " " << Name(from) << "->" << Name(into);
            ASSERT_EQ(tally.letters, want.count);
            ASSERT_EQ(tally.dropped, want.not_converted);
          }
        }
      for (const Encoding& to : sides) {
        const auto tables = quillmark::kernels::MakeTables(7, to);
        const reference::Result want = reference::Convert(in, 7, to);
        quillmark::kernels::Tally tally;
        std::size_t next = 0;
        // A byte order mark at the start is the transcoder's to drop.
        const std::size_t skip = reference::HasBom(in) ? 3 : 0;
        const std::size_t n = k->utf8_to_single(in.data() + skip, size - skip, size - skip, true, tables,
                                                out.data(), tally, &next);
        ASSERT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), want.out) << size << " ->" << Name(to);
        ASSERT_EQ(tally.letters, want.count);
        ASSERT_EQ(tally.dropped, want.not_converted);
        ASSERT_EQ(tally.ill_formed, want.ill_formed);
        ASSERT_EQ(next, size - skip);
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

// Output room as the kernels are promised (3n + kOutSlack), and more after it
// that must stay untouched.
struct OutBuffer {
  static constexpr unsigned char kUntouched = 0xA5;
  explicit OutBuffer(std::size_t n) : bytes(3 * n + quillmark::kernels::kOutSlack + 256, kUntouched) {}
  bool UntouchedAfter(std::size_t written) const {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(written + quillmark::kernels::kOutSlack),
                       bytes.end(), [](unsigned char b) { return b == kUntouched; });
  }
  Bytes Written(std::size_t written) const {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(written));
  }
  std::vector<unsigned char> bytes;
};

// Text of one kind and size: 0 random with the interesting pieces frequent,
// 1 letters of the single-byte rows only, 2 UTF-8 letter pairs and dashes only,
// 3 Lithuanian-like UTF-8 (mostly ASCII), 4 every byte value in turn,
// 5 Lithuanian-like UTF-8 with now and then another character (€ „ “ °),
// 6 Lithuanian-like single-byte text: ASCII with now and then a letter of a
// row or another byte of 0x80 and above (quotes, dashes, € in Windows-1257;
// box drawing in the DOS code pages), seldom a NUL.
Bytes KindOfText(int kind, std::size_t size, std::mt19937& rng) {
  Bytes in;
  while (in.size() < size) {
    const int k = static_cast<int>(rng() % quillmark::kLetterCount);
    switch (kind) {
      case 0:
        return RandomText(rng, size);
      case 1:
        in.push_back(quillmark::LetterCode(quillmark::kLetterRows[rng() % quillmark::kLetterRows.size()], k));
        break;
      case 5:
        if (rng() % 16 == 0) {
          static const std::string kOthers[] = {"€", "„", "“", "°"};
          const std::string& c = kOthers[rng() % std::size(kOthers)];
          in.insert(in.end(), c.begin(), c.end());
          break;
        }
        [[fallthrough]];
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
      case 6: {
        const unsigned roll = static_cast<unsigned>(rng() % 64);
        if (roll < 6)
          in.push_back(quillmark::LetterCode(quillmark::kLetterRows[rng() % quillmark::kLetterRows.size()], k));
        else if (roll < 9)
          in.push_back(static_cast<unsigned char>(0x80 + rng() % 128));
        else if (roll == 9 && rng() % 8 == 0)
          in.push_back(0);
        else
          in.push_back(static_cast<unsigned char>(roll < 20 ? ' ' : 'a' + rng() % 26));
        break;
      }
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
// output's slack is written. UTF-8 input is also converted in two calls, the
// first stopping its characters at every place, as the transcoder calls it.
TEST(Transcode, EveryKernelSetOnEverySizeStaysInsideItsBuffers) {
  std::mt19937 rng(64);
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 200; ++size) sizes.push_back(size);
  for (std::size_t size : {255, 256, 257, 1023, 4099}) sizes.push_back(size);
  const std::vector<Encoding> sides = SingleByteSides();
  std::vector<std::pair<Encoding, Encoding>> single_pairs;
  for (const Encoding& from : sides)
    for (const Encoding& to : sides)
      for (const Encoding& into : {to, Encoding(7)})
        if (!quillmark::IsCopy(from, into)) single_pairs.emplace_back(from, into);
  std::vector<std::vector<std::uint64_t>> pair_tables(single_pairs.size());
  for (std::size_t p = 0; p < single_pairs.size(); ++p) {
    if (single_pairs[p].second.charset != 7) continue;
    pair_tables[p].resize(quillmark::kernels::kPairTableSize);
    quillmark::kernels::MakePairTable(quillmark::kernels::MakeTables(single_pairs[p].first, single_pairs[p].second),
                                      pair_tables[p].data());
  }
  for (int kind = 0; kind < 7; ++kind)
    for (std::size_t size : sizes) {
      Bytes in = KindOfText(kind, size, rng);
      if (reference::HasBom(in)) in[0] = 'x';  // the transcoder's to drop
      std::vector<reference::Result> want_single;
      for (const auto& [from, into] : single_pairs) want_single.push_back(reference::Convert(in, from, into));
      std::vector<reference::Result> want_utf8;
      for (const Encoding& to : sides) want_utf8.push_back(reference::Convert(in, 7, to));
      std::int64_t want_counts[256] = {};
      std::int64_t want_pairs = 0;
      for (std::size_t i = 0; i < size; ++i) {
        if (in[i] >= 0x80) ++want_counts[in[i]];
        if (i + 1 < size && reference::ScanPair(in[i], in[i + 1]) >= 0) ++want_pairs;
      }
      const std::size_t split = size == 0 ? 0 : rng() % size;
      for (bool touch_end : {false, true}) {
        const Guarded guarded(in, touch_end);
        for (const Kernels* k : KernelSets()) {
          SCOPED_TRACE(testing::Message() << k->name << " kind " << kind << " size " << size << " end " << touch_end);
          for (std::size_t p = 0; p < single_pairs.size(); ++p) {
            const auto& [from, into] = single_pairs[p];
            const auto tables = quillmark::kernels::MakeTables(from, into);
            OutBuffer out(size);
            quillmark::kernels::Tally tally;
            const std::size_t n =
                into.charset != 7 ? k->single_to_single(guarded.data(), size, tables, out.bytes.data(), tally)
                                  : k->single_to_utf8(guarded.data(), size, tables, out.bytes.data(), tally);
            ASSERT_EQ(out.Written(n), want_single[p].out) << Name(from) << "->" << Name(into);
            ASSERT_EQ(tally.letters, want_single[p].count) << Name(from) << "->" << Name(into);
            ASSERT_EQ(tally.dropped, want_single[p].not_converted) << Name(from) << "->" << Name(into);
            ASSERT_TRUE(out.UntouchedAfter(n)) << Name(from) << "->" << Name(into);
            if (into.charset != 7 || k != &quillmark::kernels::Scalar()) continue;
            // The portable loop again, two bytes at a time through the table of pairs.
            auto by_pairs = tables;
            by_pairs.utf8_pairs = pair_tables[p].data();
            OutBuffer out2(size);
            quillmark::kernels::Tally tally2;
            const std::size_t n2 = k->single_to_utf8(guarded.data(), size, by_pairs, out2.bytes.data(), tally2);
            ASSERT_EQ(out2.Written(n2), want_single[p].out) << "by pairs " << Name(from) << "->" << Name(into);
            ASSERT_EQ(tally2.letters, want_single[p].count) << "by pairs " << Name(from) << "->" << Name(into);
            ASSERT_EQ(tally2.dropped, want_single[p].not_converted) << "by pairs " << Name(from) << "->" << Name(into);
            ASSERT_TRUE(out2.UntouchedAfter(n2)) << "by pairs " << Name(from) << "->" << Name(into);
          }
          for (std::size_t t = 0; t < sides.size(); ++t) {
            const auto tables = quillmark::kernels::MakeTables(7, sides[t]);
            OutBuffer out(size);
            quillmark::kernels::Tally tally;
            std::size_t next = 0;
            const std::size_t n =
                k->utf8_to_single(guarded.data(), size, size, true, tables, out.bytes.data(), tally, &next);
            ASSERT_EQ(out.Written(n), want_utf8[t].out) << "->" << Name(sides[t]);
            ASSERT_EQ(tally.letters, want_utf8[t].count) << "->" << Name(sides[t]);
            ASSERT_EQ(tally.dropped, want_utf8[t].not_converted) << "->" << Name(sides[t]);
            ASSERT_EQ(tally.ill_formed, want_utf8[t].ill_formed) << "->" << Name(sides[t]);
            ASSERT_EQ(next, size);
            ASSERT_TRUE(out.UntouchedAfter(n)) << "->" << Name(sides[t]);
            // The characters starting before `split`, then the rest.
            OutBuffer first(size), second(size);
            quillmark::kernels::Tally both;
            std::size_t middle = 0, end = 0;
            const std::size_t n1 =
                k->utf8_to_single(guarded.data(), split, size, false, tables, first.bytes.data(), both, &middle);
            // Past `split` by the end of a character, or short of it by a cut one.
            ASSERT_LE(middle, std::min(size, split + 3));
            if (middle < split) {
              ASSERT_LE(size - middle, 3u);
            }
            const std::size_t n2 = k->utf8_to_single(guarded.data() + middle, size - middle, size - middle, true,
                                                     tables, second.bytes.data(), both, &end);
            Bytes joined = first.Written(n1);
            const Bytes rest = second.Written(n2);
            joined.insert(joined.end(), rest.begin(), rest.end());
            ASSERT_EQ(joined, want_utf8[t].out) << "split at " << split << " ->" << Name(sides[t]);
            ASSERT_EQ(both.letters, tally.letters);
            ASSERT_EQ(both.dropped, tally.dropped);
            ASSERT_EQ(both.ill_formed, tally.ill_formed);
          }
          std::int64_t counts[256] = {};
          std::int64_t pairs = 0;
          k->count_high_bytes(guarded.data(), size, counts, pairs);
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
