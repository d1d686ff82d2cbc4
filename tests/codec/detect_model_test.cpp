// The model prototype on the short texts today's letter count gets wrong.
// Fixtures are written in UTF-8 and encoded with glibc iconv, the reference
// for every code page.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "detect_model_prototype.h"
#include "detection.h"

namespace quillmark {
namespace {

std::vector<unsigned char> Encode(const std::string& utf8, const std::string& codepage) {
  iconv_t cd = iconv_open(codepage.c_str(), "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << codepage;
  std::string in = utf8;
  std::vector<char> out(in.size() * 4 + 16);
  char* src = in.data();
  char* dst = out.data();
  std::size_t left = in.size();
  std::size_t room = out.size();
  const std::size_t done = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  EXPECT_NE(done, static_cast<std::size_t>(-1)) << utf8 << " in " << codepage;
  return {out.data(), dst};
}

int Detect(const std::vector<unsigned char>& bytes, LetterShortcut shortcut = LetterShortcut::kGuarded) {
  return DetectCharsetWithModel(bytes.data(), bytes.size(), shortcut);
}

struct Case {
  const char* text;
  const char* codepage;
  int expected;
};

TEST(DetectModel, ShortTextsTodayMisreads) {
  const Case cases[] = {
      {"Žalgiris", "CP1257", 4},                 // a tie today, won by KBL
      {"Ūkis ir miškas", "ISO-8859-4", 5},        // a tie today, won by KBL
      {"Kaina – 5 eurai.", "CP1257", 4},          // the dash is a letter in 770
      {"Meniu „Spalvos“ turinys", "CP775", 1},  // both quotes are KBL letters
      {"Meniu „Spalvos“ turinys", "CP1257", 4},
      {"Šviesinimas", "CP775", 1},               // Ž in ISO-8859-4
      {"Žiūrėti šaltinį", "ISO-8859-10", 8},
      {"Žiūrėti šaltinį", "ISO-8859-4", 5},
      {"Žiūrėti šaltinį", "CP770", 2},
      {"Žiūrėti šaltinį", "CP773", 3},
  };
  for (const Case& c : cases) {
    const auto bytes = Encode(c.text, c.codepage);
    EXPECT_EQ(Detect(bytes), c.expected) << c.text << " in " << c.codepage;
  }
}

TEST(DetectModel, Utf8AsciiAndByteOrderMark) {
  const std::string cafe = "Café “Vilnius”";  // UTF-8 without a Lithuanian letter: 770 today
  EXPECT_EQ(Detect({cafe.begin(), cafe.end()}), 7);
  EXPECT_EQ(DetectCharset(AsBytes(cafe)), 2);
  const std::string bom = "\xEF\xBB\xBFplain";
  EXPECT_EQ(Detect({bom.begin(), bom.end()}), 6);
  const std::string ascii = "Labas rytas";
  EXPECT_EQ(Detect({ascii.begin(), ascii.end()}), 0);
}

// Entries that read every byte of a text alike are one answer: the lowest.
TEST(DetectModel, AlikeReadingsGiveTheLowestIndex) {
  // ą č ę ė į ų share their codes in ISO-8859-4 and ISO-8859-10.
  const auto same = Encode("Gerą dieną! Čia ėjome į mokyklą.", "ISO-8859-10");
  EXPECT_EQ(Detect(same), 5);
  EXPECT_EQ(MostPlausibleEntry(same.data(), same.size()), 5);
}

// The unguarded shortcut lets quotes another entry reads as letters decide.
TEST(DetectModel, GuardKeepsSignsFromDecidingAlone) {
  const auto quoted = Encode("Meniu „Spalvos“", "CP775");
  EXPECT_EQ(Detect(quoted, LetterShortcut::kPlain), 3);
  EXPECT_EQ(Detect(quoted, LetterShortcut::kGuarded), 1);
  EXPECT_EQ(Detect(quoted, LetterShortcut::kOff), 1);
}

TEST(DetectModel, CostPrefersTheTrueReading) {
  const auto text = Encode("Rytoj žada šiltą ir saulėtą dieną, todėl važiuosime prie ežero.", "CP1257");
  const std::int64_t right = ModelCost(text.data(), text.size(), 4);
  for (int wrong : {1, 2, 3, 5, 8}) EXPECT_LT(right, ModelCost(text.data(), text.size(), wrong)) << wrong;
  EXPECT_EQ(ModelCost(text.data(), text.size(), 7), -1);
}

// The model stops reading a long text once one reading leads by far: the
// answer must be the one reading the whole text gives.
TEST(DetectModel, EarlyStopKeepsTheWholeTextAnswer) {
  std::string prose;
  while (prose.size() < (1u << 20)) prose += "Šiandien parduotuvėje nusipirkau duonos, pieno ir obuolių. „Taip“ – 5 €.\n";
  for (const char* cp : {"CP775", "CP770", "CP773", "CP1257", "ISO-8859-4", "ISO-8859-10"}) {
    const auto bytes = Encode(prose, std::string(cp) + "//TRANSLIT");
    int best = 1;
    for (int e : {2, 3, 4, 5, 8})
      if (ModelCost(bytes.data(), bytes.size(), e) < ModelCost(bytes.data(), bytes.size(), best)) best = e;
    EXPECT_EQ(MostPlausibleEntry(bytes.data(), bytes.size()), best) << cp;
    EXPECT_EQ(Detect(bytes, LetterShortcut::kOff), best) << cp;
  }
}

}  // namespace
}  // namespace quillmark
