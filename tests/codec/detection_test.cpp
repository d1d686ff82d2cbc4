#include <gtest/gtest.h>

#include <string>

#include "detection.h"

namespace {

int Detect(const std::string& s) {
  return quillmark::DetectCharset(quillmark::AsBytes(s));
}

bool Valid(const std::string& s) {
  return quillmark::IsWellFormedUtf8(quillmark::AsBytes(s));
}

}  // namespace

TEST(Detection, Cases) {
  const struct {
    const char* name;
    std::string bytes;
    int expected;
  } kCases[] = {
      {"empty", "", 0},
      {"ascii_only", "plain text\n", 0},
      {"one_byte_bom_prefix", "\xEF", 0},
      {"two_bytes_bom_prefix", "\xEF\xBB", 0},
      {"bom_decides", "\xEF\xBB\xBF\xC0\xE0\xF0", 6},
      {"utf8_letters", "Šiandien žiema", 7},
      // Second bytes of Ė ą č ė are 770 letters; well-formed UTF-8 still wins.
      {"utf8_whose_letters_are_770_codes", "ąčė Ė", 7},
      {"1257_text", "\xE0\xE8\xE6\xEB", 4},
      {"770_text", "\x85\x87\x8A\x82\x8D", 2},
      {"772_text", "\xD0\xD1\xD2 \xD8", 1},
      {"tie_1257_iso4_goes_to_lower", "\xC8\xE8", 4},
      {"tie_kbl_1257_goes_to_lower", "\xF0uo", 3},
      {"iso_8859_10_text", "\xAAiauli\xF9 \xBEkis \xBC\xB1sys", 8},
      {"tie_iso4_iso10_goes_to_lower", "\xA1\xB1", 5},
      {"high_bytes_that_are_no_letters", "\xA0\xB0\xFF", 0},
      // Invalid UTF-8 (a stray C0) with a letter pair: the scores decide, and
      // the 770 score (0x85, 0x8D) beats the single pair.
      {"broken_utf8_falls_back_to_scores", "\xC0 \xC4\x85 \x8D", 2},
      // Invalid UTF-8 but the pairs outnumber every single-byte score.
      {"broken_utf8_pairs_still_win", "\xFF \xC5\xA0\xC5\xA0\xC5\xA0", 7},
  };
  for (const auto& c : kCases) EXPECT_EQ(Detect(c.bytes), c.expected) << c.name;
}

TEST(Detection, ScoresCountEveryRowThatHoldsAByte) {
  const std::string s = "\xC8\xC8\xE8\xC4\x8D";
  const auto scores =
      quillmark::ScoreCharsets(quillmark::AsBytes(s));
  EXPECT_EQ(scores.score[4], 3);  // Č Č č
  EXPECT_EQ(scores.score[5], 3);  // Č Č č
  EXPECT_EQ(scores.score[8], 3);  // Č Č č in ISO-8859-10 too
  EXPECT_EQ(scores.score[2], 1);  // 0x8D is į in 770
  EXPECT_EQ(scores.score[7], 1);  // č as a pair
  EXPECT_EQ(scores.score[0], 0);
  EXPECT_EQ(scores.score[6], 0);
}

TEST(Detection, WellFormedUtf8) {
  const struct {
    std::string bytes;
    bool valid;
  } kCases[] = {
      {"", true},
      {"ascii only, longer than a word", true},
      {"ą", true},
      {"\xE2\x80\x93", true},
      {"\xF0\x9F\x98\x80", true},             // U+1F600
      {"\xF4\x8F\xBF\xBF", true},             // U+10FFFF
      {"\xC4", false},                        // cut
      {"abcdefgh\xE2\x80", false},            // cut after a fast-path word
      {"\x85", false},                        // stray continuation
      {"\xC0\xAF", false},                    // overlong
      {"\xC1\xBF", false},                    // overlong
      {"\xE0\x9F\xBF", false},                // overlong three-byte
      {"\xF0\x8F\xBF\xBF", false},            // overlong four-byte
      {"\xED\xA0\x80", false},                // surrogate
      {"\xF4\x90\x80\x80", false},            // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xC4\x41", false},                    // lead without continuation
  };
  for (const auto& c : kCases) EXPECT_EQ(Valid(c.bytes), c.valid) << "case: " << c.bytes;
}

TEST(Detection, PiecesGiveWhatTheWholeGives) {
  const std::string texts[] = {
      "\xEF\xBB\xBF\xC0",                      // byte order mark split across pieces
      "Šiandien žiema, ąžuolas – ėglė",        // pairs and sequences split anywhere
      "ąčė \xF0\x9F\x98\x80 Ė",
      "ok \xC4\x85 then cut \xE2\x80",         // a cut sequence at the very end
      "\xC0 \xC4\x85 \x8D",
      "\xF0uo",
  };
  for (const std::string& text : texts) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const int whole = quillmark::DetectCharset({data, text.size()});
    for (std::size_t piece = 1; piece <= 4; ++piece) {
      quillmark::CharsetDetector detector;
      for (std::size_t at = 0; at < text.size(); at += piece)
        detector.Feed({data + at, std::min(piece, text.size() - at)});
      EXPECT_EQ(detector.Result(), whole) << text << " in pieces of " << piece;
      EXPECT_EQ(detector.WellFormedUtf8(), quillmark::IsWellFormedUtf8({data, text.size()})) << text;
    }
  }
}
