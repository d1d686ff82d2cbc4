#include "convert_in_turns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "charset_table.h"
#include "input_file.h"
#include "temp_tree.h"
#include "transcode.h"

namespace {

using quillmark::ByteSpan;
using quillmark::ConvertInTurns;
using quillmark::Encoding;

// Keeps what reaches it; refuses every write from the `refuse_from`th on;
// takes `pause` over each write, as a slow disk does.
class Collect final : public quillmark::ChunkSink {
 public:
  explicit Collect(int refuse_from = -1, std::chrono::microseconds pause = {})
      : refuse_from_(refuse_from), pause_(pause) {}
  bool Write(ByteSpan bytes) override {
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    if (refuse_from_ >= 0 && writes >= refuse_from_) {
      ++refused;
      return false;
    }
    ++writes;
    bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  const std::string& bytes() const { return bytes_; }
  int writes = 0;
  int refused = 0;

 private:
  int refuse_from_;
  std::chrono::microseconds pause_;
  std::string bytes_;
};

// Text whose every few bytes are a case for a cut: characters of two to four
// bytes, U+FEFF, ill-formed sequences cut short, stray continuation bytes,
// bad leads, NUL; and, for single-byte input, any byte.
std::string StressText(unsigned seed, std::size_t size, bool utf8) {
  static const std::vector<std::string> kPieces = {
      "a",  "Lietuva ",     "\xC4\x85",         "\xC5\xBD",         "\xE2\x80\x9E",     "\xE2\x80\x93",
      "\xE2\x82\xAC",       "\xF0\x9F\x98\x80", "\xEF\xBB\xBF",     "\x80",             "\xBF\xBF\xBF\xBF\xBF",
      "\xE2\x80",           "\xF0\x9F\x98",     "\xC0\xAF",         "\xF5\x80",         "\xED\xA0\x80",
      "\xE0\x80\x80",       "\xC4",             std::string(1, '\0'), "\n"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    if (utf8) text += kPieces[random() % kPieces.size()];
    else text += static_cast<char>(random() % 256);
  }
  text.resize(size);
  return text;
}

// Where two outputs first differ (npos: nowhere), which says more than
// thousands of bytes printed side by side.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? std::string::npos : n;
}

struct Conversion {
  const char* name;
  Encoding from, to;
};

const Conversion kConversions[] = {
    {"UTF-8 to Windows-1257", Encoding(quillmark::kUtf8), Encoding(4)},
    {"UTF-8 to ASCII", Encoding(quillmark::kUtf8), Encoding(0)},
    {"UTF-8 to 770", Encoding(quillmark::kUtf8), Encoding(2)},
    {"UTF-8 to UTF-8 with BOM", Encoding(quillmark::kUtf8), Encoding(quillmark::kUtf8Bom)},
    {"UTF-8 with BOM to UTF-8", Encoding(quillmark::kUtf8Bom), Encoding(quillmark::kUtf8)},
    {"UTF-8 with BOM to KBL", Encoding(quillmark::kUtf8Bom), Encoding(3)},
    {"Windows-1257 to UTF-8", Encoding(4), Encoding(quillmark::kUtf8)},
    {"770 to UTF-8 with BOM", Encoding(2), Encoding(quillmark::kUtf8Bom)},
    {"770 to Windows-1257", Encoding(2), Encoding(4)},
    {"Windows-1257 to ASCII", Encoding(4), Encoding(0)},
};

class InTurns : public ::testing::Test {
 protected:
  // The text as a file, opened for reading.
  quillmark::InputFile& File(const std::string& text) {
    const std::string path = tree_.Path("in-" + std::to_string(files_++) + ".txt");
    std::ofstream(path, std::ios::binary) << text;
    file_ = std::make_unique<quillmark::InputFile>();
    EXPECT_EQ(file_->Open(path), quillmark::ReadStatus::kOk);
    return *file_;
  }

  quillmark::testing::TempTree tree_;
  std::unique_ptr<quillmark::InputFile> file_;
  int files_ = 0;
};

TEST_F(InTurns, GivesWhatOneTranscoderGivesHoweverThePiecesFall) {
  // Pieces of four to seven bytes put a cut at every place of every case;
  // 3,000 bytes are whole pieces of 4, 5 and 6.
  for (const Conversion& c : kConversions) {
    const bool utf8 = quillmark::IsUtf8Charset(c.from.charset);
    for (unsigned seed = 1; seed <= 3; ++seed) {
      std::string text = StressText(seed, 3000, utf8);
      if (seed == 2 && utf8) text = "\xEF\xBB\xBF" + text;  // a byte order mark in front
      Collect whole;
      const quillmark::TranscodeResult expected = quillmark::Transcode(
          {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, c.from, c.to, whole);
      for (std::size_t piece : {4u, 5u, 6u, 7u, 64u, 4096u}) {
        SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed) + ", pieces of " + std::to_string(piece));
        Collect sink;
        const auto r = ConvertInTurns(File(text), c.from, c.to, sink, false, piece);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->read, quillmark::ReadStatus::kOk);
        EXPECT_FALSE(r->binary);
        EXPECT_TRUE(r->counts.written);
        EXPECT_EQ(FirstDifference(sink.bytes(), whole.bytes()), std::string::npos);
        EXPECT_EQ(r->counts.replaced_letters, expected.replaced_letters);
        EXPECT_EQ(r->counts.not_converted, expected.not_converted);
        EXPECT_EQ(r->counts.ill_formed, expected.ill_formed);
      }
    }
  }
}

// Writing slower than converting: both threads run ahead of the writes and
// wait for them, and the output still comes whole and in order.
TEST_F(InTurns, ASlowSinkGetsEveryPieceInOrder) {
  const std::string text = StressText(11, 40000, true);
  Collect whole, sink(-1, std::chrono::microseconds(100));
  const quillmark::TranscodeResult expected = quillmark::Transcode(
      {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, Encoding(quillmark::kUtf8), Encoding(4), whole);
  const auto r = ConvertInTurns(File(text), Encoding(quillmark::kUtf8), Encoding(4), sink, false, 64);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->counts.written);
  EXPECT_EQ(FirstDifference(sink.bytes(), whole.bytes()), std::string::npos);
  EXPECT_EQ(r->counts.not_converted, expected.not_converted);
  EXPECT_EQ(r->counts.ill_formed, expected.ill_formed);
}

// Pieces that convert into nothing (NUL is dropped) are claimed ahead of the
// writes until the slots are full; the run neither stalls nor loses the rest.
TEST_F(InTurns, PiecesThatConvertIntoNothingDoNotHoldItUp) {
  const std::string text = std::string(20000, '\0') + "\xC4\x85" + std::string(20000, '\0') + "\xC5\xBE";
  Collect sink;
  const auto r = ConvertInTurns(File(text), Encoding(quillmark::kUtf8), Encoding(4), sink, false, 4);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->counts.written);
  EXPECT_EQ(sink.bytes(), "\xE0\xFE");  // ą ž in Windows-1257
  EXPECT_EQ(r->counts.not_converted, 40000);
  EXPECT_EQ(r->counts.replaced_letters, 2);
}

TEST_F(InTurns, AnEmptyFileGivesWhatAnEmptyTextGives) {
  for (const Conversion& c : kConversions) {
    SCOPED_TRACE(c.name);
    Collect whole, sink;
    (void)quillmark::Transcode({}, c.from, c.to, whole);
    const auto r = ConvertInTurns(File(""), c.from, c.to, sink, true, 4);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->counts.written);
    EXPECT_EQ(sink.bytes(), whole.bytes());  // a byte order mark where the output has one
  }
}

TEST_F(InTurns, ARefusedWriteStopsTheRunAndSaysSo) {
  const std::string text = StressText(7, 100000, true);
  for (int refuse_from : {0, 1, 2, 9, 24}) {
    SCOPED_TRACE("refusing from write " + std::to_string(refuse_from));
    Collect whole, sink(refuse_from);
    (void)quillmark::Transcode({reinterpret_cast<const unsigned char*>(text.data()), text.size()},
                               Encoding(quillmark::kUtf8), Encoding(4), whole);
    const auto r = ConvertInTurns(File(text), Encoding(quillmark::kUtf8), Encoding(4), sink, false, 4096);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->counts.written);
    EXPECT_EQ(r->read, quillmark::ReadStatus::kOk);
    // Refused once: nothing is offered after, and what came before is in order.
    EXPECT_EQ(sink.refused, 1);
    EXPECT_EQ(sink.writes, refuse_from);
    EXPECT_EQ(FirstDifference(sink.bytes(), whole.bytes().substr(0, sink.bytes().size())), std::string::npos);
  }
}

TEST_F(InTurns, ANulByteInTheFirst64KiBMakesItNoText) {
  struct Case {
    std::size_t nul_at;
    bool binary;
  };
  // Pieces of 4 KiB: the NUL lies in a later piece, which either thread may take.
  for (const Case& c : {Case{0, true}, Case{40000, true}, Case{65535, true}, Case{65536, false}}) {
    SCOPED_TRACE("NUL at " + std::to_string(c.nul_at));
    std::string text(100000, 'a');
    text[c.nul_at] = '\0';
    Collect sink;
    const auto r = ConvertInTurns(File(text), Encoding(4), Encoding(quillmark::kUtf8), sink, true, 4096);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->binary, c.binary);
    if (!c.binary) {
      EXPECT_EQ(sink.bytes().size(), text.size() - 1);  // the NUL dropped
      EXPECT_EQ(r->counts.not_converted, 1);
    }
  }
}

}  // namespace
