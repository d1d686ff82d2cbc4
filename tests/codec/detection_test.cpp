// Detection: the rules on short texts of every encoding, the letter count's
// guard, identical readings, what the report says, and detection fed in
// pieces. Fixtures are written in UTF-8 and encoded with glibc iconv, the
// reference for every code page.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "detection.h"

namespace quillmark {
namespace {

using Bytes = std::vector<unsigned char>;

// `utf8` in `codepage` ("" keeps UTF-8).
Bytes Encode(const std::string& utf8, const std::string& codepage) {
  if (codepage.empty()) return {utf8.begin(), utf8.end()};
  iconv_t cd = iconv_open(codepage.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv lacks " << codepage;
    return {};
  }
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

int Detect(const Bytes& bytes) { return DetectCharset({bytes.data(), bytes.size()}); }
DetectionReport Describe(const Bytes& bytes) { return DescribeDetection({bytes.data(), bytes.size()}); }

struct Case {
  const char* text;
  const char* codepage;
  int expected;
};

// The texts the letter count alone got wrong, and what each encoding must
// keep getting right.
TEST(Detection, ShortTextsOfEveryEncoding) {
  const Case cases[] = {
      // Windows-1257's quotes, dashes, € and ° are letters in 770.
      {"„Labas“, – pasakė Jonas.\nKaina: 25 € (su PVM), temperatūra 20 °C.\n", "CP1257", 4},
      {"Kaina – 5 €.", "CP1257", 4},
      {"Meniu „Spalvos“ turinys", "CP1257", 4},
      {"Žalgiris", "CP1257", 4},       // a tie with KBL
      {"mūsų šuo", "CP1257", 4},       // a tie with KBL: ų and š are KBL's Ų and Ę
      {"Atverti…", "CP1257", 4},       // … is ą in 770
      {"Ūkis", "ISO-8859-4", 5},       // a tie with Windows-1257 and KBL
      {"Ūkis ir miškas", "ISO-8859-4", 5},
      {"Žiūrėti šaltinį", "ISO-8859-4", 5},
      {"Žiūrėti šaltinį", "ISO-8859-10", 8},
      {"Žiūrėti šaltinį", "CP770", 2},
      {"Žiūrėti šaltinį", "CP773", 3},
      {"Žiūrėti šaltinį", "CP775", 1},
      {"Žiūrėti šaltinį", "CP1257", 4},
      {"Šviesinimas", "CP775", 1},      // Š is Ž in ISO-8859-4
      // After a sentence's end a capital is likelier than ISO-8859-4's ž.
      {"3.17. Šviesinimas ir tamsinimas", "CP775", 1},
      {"Hmm. Šis adresas neatrodo gerai.", "CP775", 1},
      {"Meniu „Spalvos“ turinys", "CP775", 1},  // both quotes are KBL letters
      {"Įmonė", "CP771", 3},
      {"Ąžuolas auga miške.", "CP772", 1},
      // English beside a high byte: the word around it tells é, × and … from
      // 770's ė, š and ą.
      {"Bézier curve", "CP775", 1},
      {"Supersampling is often performed at a range of 2× to 16× the original size.", "CP775", 1},
      {"Select Custom Color…", "CP1257", 4},
      {"Export… and Overwrite…", "CP1257", 4},
      // Too few words to tell the text's language: … and ™ after a name cost
      // alike after any letter, not as rarely as Lithuanian puts them after
      // a "n" or an "I".
      {"File Open…", "CP1257", 4},
      // What follows "…" hardly depends on the sign: a comma after it costs
      // what it costs after any sign, not as rarely as the corpus shows it.
      {"You can access this command from the image menubar through File -> Save As…,", "CP1257", 4},
      {"ECI™", "CP1257", 4},
      // A wholly English text: its high bytes are punctuation, not 770's ą
      // or 775's ģ and Ś, even where the word alone leaves it open.
      {"You will find this command in the image menu under Edit -> Preferences….", "CP1257", 4},
      {"The selection is shrunk by the given amount—the border itself is not changed.", "CP1257", 4},
      // UTF-8 with no Lithuanian letter, and with letters whose second bytes
      // are 770 letters.
      {"Grüße – “quote” €5", "", 7},
      {"ąčė Ė", "", 7},
      {"Šiandien žiema", "", 7},
      {"plain text\n", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Detect(Encode(c.text, c.codepage)), c.expected) << c.text << " in " << c.codepage;
}

TEST(Detection, BytesBeforeTheLetters) {
  const struct {
    const char* name;
    std::string bytes;
    int expected;
  } cases[] = {
      {"empty", "", 0},
      {"byte order mark decides", "\xEF\xBB\xBF\xC0\xE0\xF0", 6},
      // No letter anywhere, yet a sign every Latin entry shares: not ASCII,
      // which would drop it.
      {"degree sign", "20 \xB0" "C", 4},
      // ISO-8859-10 (Šiaulių ūkis žąsys): Š ū ž are its own codes.
      {"ISO-8859-10 letters", "\xAAiauli\xF9 \xBEkis \xBC\xB1sys", 8},
      // Ą ą: the same codes in ISO-8859-4 and ISO-8859-10, read alike.
      {"ISO-8859-4 and -10 alike", "\xA1\xB1", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(Detect({c.bytes.begin(), c.bytes.end()}), c.expected) << c.name;
  // One or two bytes of a byte order mark are no byte order mark.
  for (const std::string cut : {"\xEF", "\xEF\xBB"}) {
    const DetectionReport report = DescribeDetection(AsBytes(cut));
    EXPECT_EQ(report.rule, DetectionRule::kModel) << cut.size();
    EXPECT_NE(report.charset, 6);
  }
}

// Rule 4: entries that read every byte alike are one answer, the lowest.
TEST(Detection, IdenticalReadingsGiveTheLowestIndex) {
  const Case cases[] = {
      {"Čia čia", "CP1257", 4},       // Č č: the same bytes in Windows-1257 and both Latin ones
      {"Čia čia", "ISO-8859-10", 4},
      {"Gerą dieną! Čia ėjome į mokyklą.", "ISO-8859-10", 5},  // letters ISO-8859-4 codes alike
  };
  for (const Case& c : cases) {
    const Bytes bytes = Encode(c.text, c.codepage);
    const DetectionReport report = Describe(bytes);
    EXPECT_EQ(report.charset, c.expected) << c.text << " in " << c.codepage;
    EXPECT_NE(report.runner_up, kIso8859_10) << "an alike reading is no runner-up: " << c.text;
  }
}

// Rule 2 and its guard: a letter count that explains every high byte as its
// winner's letters stands, even where the model leans elsewhere; a winner
// whose letters another entry reads as quotes does not.
TEST(Detection, LetterCountStandsUnlessItsLettersAreSignsElsewhere) {
  // Windows-1257 reads 0xB9 as ¹, a footnote mark the model finds likelier.
  const DetectionReport clean = Describe(Encode("duomenš", "ISO-8859-4"));
  EXPECT_EQ(clean.charset, 5);
  EXPECT_EQ(clean.rule, DetectionRule::kLetters);
  double windows = 0, latin4 = 0;
  for (const CandidateReading& c : clean.candidates) {
    if (c.charset == 4) windows = *c.plausibility;
    if (c.charset == 5) latin4 = *c.plausibility;
  }
  EXPECT_GT(windows, latin4);

  // In 775 „ and “ are KBL's š and Ė: KBL wins the count alone.
  const DetectionReport quoted = Describe(Encode("Meniu „Spalvos“", "CP775"));
  EXPECT_EQ(quoted.candidates[2].letters, 2);
  EXPECT_EQ(quoted.candidates[0].letters, 0);
  EXPECT_EQ(quoted.rule, DetectionRule::kModel);
  EXPECT_EQ(quoted.charset, 1);
}

// Equally plausible readings that read the text otherwise: the one with more
// letters wins, not the lower index. 772's “ after an English word costs
// here what KBL's į costs.
TEST(Detection, EquallyPlausibleReadingsGoToTheOneWithMoreLetters) {
  const DetectionReport report = Describe(Encode(
      "Layer with the selection called ,,Floating Selection\" (Skyrius 4.5, ,,Plaukiojantį\"). "
      "Set the opacity slider in the Layer",
      "CP773"));
  ASSERT_EQ(report.candidates[0].charset, 1);
  ASSERT_EQ(report.candidates[2].charset, 3);
  ASSERT_EQ(report.candidates[0].plausibility, report.candidates[2].plausibility) << "no longer a tie";
  EXPECT_EQ(report.candidates[0].letters, 0);
  EXPECT_EQ(report.candidates[2].letters, 1);
  EXPECT_EQ(report.charset, 3);
  EXPECT_EQ(report.runner_up, 1);
}

TEST(Detection, ReportNamesCandidatesAndDoubt) {
  const DetectionReport unsure = Describe(Encode("Žalgiris", "CP1257"));
  EXPECT_EQ(unsure.charset, 4);
  EXPECT_EQ(unsure.rule, DetectionRule::kModel);
  EXPECT_TRUE(unsure.ambiguous);
  EXPECT_EQ(unsure.runner_up, 3);  // KBL's Č
  EXPECT_GT(unsure.margin, 0);
  EXPECT_LT(unsure.margin, kAmbiguousMargin);
  std::vector<int> charsets;
  for (const CandidateReading& c : unsure.candidates) charsets.push_back(c.charset);
  EXPECT_EQ(charsets, (std::vector<int>{1, 2, 3, 4, 5, 7, 8}));
  EXPECT_EQ(unsure.candidates[2].letters, 1);
  EXPECT_EQ(unsure.candidates[3].letters, 1);
  EXPECT_FALSE(unsure.candidates[5].plausibility.has_value());  // UTF-8

  const DetectionReport sure =
      Describe(Encode("Rytoj žada šiltą ir saulėtą dieną, todėl važiuosime prie ežero.", "CP1257"));
  EXPECT_EQ(sure.charset, 4);
  EXPECT_FALSE(sure.ambiguous);
  EXPECT_GE(sure.margin, kAmbiguousMargin);

  // Decided before the model: never ambiguous, no runner-up.
  const DetectionReport utf8 = Describe(Encode("ą", ""));
  EXPECT_EQ(utf8.rule, DetectionRule::kUtf8);
  EXPECT_FALSE(utf8.ambiguous);
  EXPECT_EQ(utf8.runner_up, -1);
}

// A text whose first eight characters beyond ASCII are well-formed UTF-8 is
// UTF-8 whatever follows (a stray legacy line read as Windows-1257 would turn
// every letter into two signs); seven are not enough, nor eight after an
// ill-formed part. So is a text cut short in its last character after a
// whole one. Cut into pieces anywhere, the answer is the same.
TEST(Detection, TextThatStartsAsUtf8) {
  const std::string seven = "\xC4\x85\xC5\xBEuolas, \xC4\x8D\xC4\x97 \xE2\x80\x9Eo\xE2\x80\x9C \xE2\x82\xAC";
  const std::string eighth = " \xC5\xA1";
  const std::string stray = " \xE0\xFEuolas \xE8\xEB\n";  // "ąžuolas čė" in Windows-1257
  // kModel, kLetters: a single-byte entry, whichever it is.
  const struct {
    const char* what;
    std::string text;
    DetectionRule rule;
  } cases[] = {
      {"eight, then a stray line", seven + eighth + stray, DetectionRule::kUtf8Start},
      {"a four-byte one among the eight", seven + " \xF0\x9F\x98\x80" + stray, DetectionRule::kUtf8Start},
      {"eight, well-formed to the end", seven + eighth, DetectionRule::kUtf8},
      {"seven, then a stray line", seven + stray, DetectionRule::kModel},
      {"a stray line first", stray + seven + eighth + seven, DetectionRule::kModel},
      {"a surrogate among the first", "\xED\xA0\x80" + seven + eighth + stray, DetectionRule::kModel},
      // Cut short in its last character ("…laišką" losing the last byte of ą).
      {"cut in its last character", "Labas, \xC4\x8Dia. A\xC4\x8Di\xC5\xAB u\xC5\xBE lai\xC5\xA1k\xC4", DetectionRule::kUtf8CutAtEnd},
      {"cut in a four-byte one", "\xC5\xBEiema \xF0\x9F\x98", DetectionRule::kUtf8CutAtEnd},
      // No whole sequence before the cut: "Ką" in Windows-1257 (0xE0 leads three bytes).
      {"only a cut one", "K\xE0", DetectionRule::kLetters},
      {"cut, then more", "\xC4\x8Di\xC4 x", DetectionRule::kModel},
      {"ending in a lead and a byte it cannot take", "\xC5\xBEiema \xF0\xE1", DetectionRule::kModel},
  };
  for (const auto& c : cases) {
    const Bytes text(c.text.begin(), c.text.end());
    const DetectionReport report = Describe(text);
    EXPECT_EQ(report.rule, c.rule) << c.what;
    EXPECT_EQ(report.charset == 7, c.rule != DetectionRule::kModel && c.rule != DetectionRule::kLetters) << c.what;
    for (std::size_t cut = 1; cut < text.size(); cut += 3) {
      CharsetDetector detector;
      detector.Feed({text.data(), cut});
      detector.Feed({text.data() + cut, text.size() - cut});
      EXPECT_EQ(detector.Result(), report.charset) << c.what << ", cut at " << cut;
    }
  }
}

TEST(Detection, ScoresCountEveryEntryThatHoldsAByte) {
  const std::string s = "\xC8\xC8\xE8\xC4\x8D";
  const auto scores = ScoreCharsets(AsBytes(s));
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
  for (const auto& c : kCases) EXPECT_EQ(IsWellFormedUtf8(AsBytes(c.bytes)), c.valid) << "case: " << c.bytes;
}

Bytes Repeat(const std::string& utf8, const std::string& codepage, std::size_t size) {
  const Bytes once = Encode(utf8, codepage);
  Bytes text;
  if (once.empty()) return text;  // Encode has reported why
  while (text.size() < size) text.insert(text.end(), once.begin(), once.end());
  return text;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The model stops once one reading leads for good; readings alike so far
// keep it going, so a difference late in a long text still counts.
TEST(Detection, LateDifferenceBetweenAlikeReadingsCounts) {
  const Bytes shared = Repeat("Gerą dieną! Čia ėjome į mokyklą.\n", "ISO-8859-4", 64 * 1024);
  for (const auto& [codepage, expected] : {std::pair{"ISO-8859-4", 5}, std::pair{"ISO-8859-10", 8}}) {
    Bytes text = shared;
    const Bytes tail = Encode("Šiandien šilta.\n", codepage);
    text.insert(text.end(), tail.begin(), tail.end());
    EXPECT_EQ(Detect(text), expected) << codepage;
  }
}

// A reader may stop feeding once the detector is settled: no text that
// follows changes the answer or makes it doubtful. Texts that some tail
// could still turn are not settled.
TEST(Detection, SettledAnswerStandsWhateverFollows) {
  const std::string lithuanian = "„Taip“ – šiandien parduotuvėje nusipirkau duonos, ąžuolas.\n";
  struct Head {
    const char* what;
    Bytes text;
    bool settles;
  };
  const Head heads[] = {
      {"Windows-1257 past the model's first checkpoint", Repeat(lithuanian, "CP1257", 9000), true},
      {"770 past the model's first checkpoint", Repeat(lithuanian, "CP770//TRANSLIT", 9000), true},
      {"a byte order mark", Encode("\xEF\xBB\xBF\xC0", ""), true},
      {"read alike as ISO-8859-4 and ISO-8859-10",
       Repeat("Gerą dieną! Čia ėjome į mokyklą.\n", "ISO-8859-4", 9000), false},
      {"short, several entries' readings left", Encode("Žalgiris", "CP1257"), false},
      {"well-formed UTF-8 so far, fewer characters beyond ASCII than its start needs",
       Encode("Taip, \xC5\xA1iandien ir \xC4\x85\xC5\xBEuolas.\n", ""), false},
      {"UTF-8 from its start", Repeat(lithuanian, "", 9000), true},
      {"UTF-8 from its start, then a stray Windows-1257 line",
       Join(Repeat(lithuanian, "", 2000), Encode(lithuanian, "CP1257")), true},
  };
  const Bytes tails[] = {
      Repeat(lithuanian, "CP770//TRANSLIT", 40000),
      Repeat(lithuanian, "CP1257", 40000),
      Repeat("Šiandien šilta.\n", "ISO-8859-10", 2000),
      Encode(" \xC0 ", ""),
      Encode("\xC4\x85", ""),
  };
  for (const Head& head : heads) {
    CharsetDetector detector;
    detector.Feed({head.text.data(), head.text.size()});
    ASSERT_EQ(detector.Settled(), head.settles) << head.what;
    bool turned = false;
    for (const Bytes& tail : tails) {
      Bytes joined = head.text;
      joined.insert(joined.end(), tail.begin(), tail.end());
      const DetectionReport whole = Describe(joined);
      turned = turned || whole.charset != detector.Result();
      if (!head.settles) continue;
      EXPECT_EQ(whole.charset, detector.Result()) << head.what << ", then " << tail.size() << " bytes";
      EXPECT_FALSE(whole.ambiguous) << head.what;
    }
    EXPECT_EQ(turned, !head.settles) << head.what;
  }
}

bool SameReport(const DetectionReport& a, const DetectionReport& b) {
  if (a.charset != b.charset || a.rule != b.rule || a.runner_up != b.runner_up || a.margin != b.margin ||
      a.ambiguous != b.ambiguous || a.candidates.size() != b.candidates.size())
    return false;
  for (std::size_t i = 0; i < a.candidates.size(); ++i)
    if (a.candidates[i].letters != b.candidates[i].letters ||
        a.candidates[i].plausibility != b.candidates[i].plausibility)
      return false;
  return true;
}

TEST(Detection, PiecesGiveWhatTheWholeGives) {
  std::vector<Bytes> texts;
  for (const char* s : {"\xEF\xBB\xBF\xC0", "Šiandien žiema, ąžuolas – ėglė", "ąčė \xF0\x9F\x98\x80 Ė",
                        "ok \xC4\x85 then cut \xE2\x80", "\xC0 \xC4\x85 \x8D", "\xF0uo", "\xF0"})
    texts.push_back(Encode(s, ""));
  // Words of ASCII letters around high bytes, some longer than the model
  // reads, cut anywhere.
  texts.push_back(Encode("Open as Layers… internationalizations—ąžuolas, Bézier 3×3 end", "CP1257"));
  texts.push_back(Encode("A Bézier spline, 3×3 grid; uncharacteristically„ąžuolas“", "CP775"));
  // Long texts: the model's checkpoints and its early end fall inside pieces.
  texts.push_back(Repeat("„Taip“ – šiandien parduotuvėje nusipirkau duonos.\n", "CP1257", 20000));
  texts.push_back(Repeat("Gerą dieną! Čia ėjome į mokyklą.\n", "ISO-8859-10", 20000));
  // English whose look the model takes from the first bytes: pieces end
  // inside that window, at its end and after it.
  texts.push_back(Repeat("Find it under Edit -> Preferences…. It’s there—", "CP1257", 10000));
  for (const Bytes& text : texts) {
    const DetectionReport whole = Describe(text);
    for (std::size_t piece : {1, 2, 3, 4, 7, 4095, 4097}) {
      CharsetDetector detector;
      for (std::size_t at = 0; at < text.size(); at += piece)
        detector.Feed({text.data() + at, std::min(piece, text.size() - at)});
      EXPECT_EQ(detector.Result(), whole.charset) << text.size() << " bytes in pieces of " << piece;
      EXPECT_TRUE(SameReport(detector.Report(), whole)) << text.size() << " bytes in pieces of " << piece;
      EXPECT_EQ(detector.WellFormedUtf8(), IsWellFormedUtf8({text.data(), text.size()}));
    }
  }
}

}  // namespace
}  // namespace quillmark
