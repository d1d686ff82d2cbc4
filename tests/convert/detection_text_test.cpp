// The longer forms of --detect: what -v prints and the JSON line, for a
// report made here and for a real detection.
#include "detection_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

// Filled in by hand, so the expected texts below depend on formatting alone. The margin has to
// agree with the candidates: charset 4 at -14.75 lies 9.50 above charset 3 at -24.25. Charset 7
// has a letter count but no plausibility, which the verbose text leaves out and the JSON line
// writes as null.
DetectionReport Unsure() {
  DetectionReport report;
  report.charset = 4;
  report.rule = DetectionRule::kModel;
  report.candidates = {{1, 0, -41.0}, {2, 0, -41.0}, {3, 1, -24.25},          {4, 1, -14.75},
                       {5, 1, -27.25}, {7, 0, std::nullopt}, {8, 0, -37.5}};
  report.runner_up = 3;
  report.margin = 9.5;
  report.ambiguous = true;
  return report;
}

TEST(DetectionText, VerboseNamesRuleCandidatesAndDoubt) {
  // The whole output is compared, so line order, indentation and the two decimals (9.5 comes out
  // as 9.50) are fixed too.
  EXPECT_EQ(DetectionVerboseText("l.txt", Unsure()),
            "l.txt: 4 Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13\n"
            "  rule: model of Lithuanian text\n"
            "  1 letters 0 plausibility -41.00\n"
            "  2 letters 0 plausibility -41.00\n"
            "  3 letters 1 plausibility -24.25\n"
            "  4 letters 1 plausibility -14.75\n"
            "  5 letters 1 plausibility -27.25\n"
            "  7 letters 0\n"
            "  8 letters 0 plausibility -37.50\n"
            "  ambiguous; also possible: 3 771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 "
            "Lithuanian (mix of 771 and 775) (9.50 bits less plausible)\n");
  // Just the flag changes; runner-up and margin stay set, so the doubt line must hang on
  // `ambiguous` and not on their presence.
  DetectionReport sure = Unsure();
  sure.ambiguous = false;
  const std::string text = DetectionVerboseText("l.txt", sure);
  EXPECT_EQ(text.find("ambiguous"), std::string::npos);
  // The first line is the plain --detect line.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), DetectionLine("l.txt", 4));
}

TEST(DetectionText, JsonIsOneObjectPerLine) {
  EXPECT_EQ(DetectionJsonLine("l.txt", Unsure()),
            "{\"file\":\"l.txt\",\"charset\":4,\"entry\":\"Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13\","
            "\"rule\":\"model of Lithuanian text\",\"ambiguous\":true,\"runner_up\":3,\"margin\":9.50,\"candidates\":["
            "{\"charset\":1,\"letters\":0,\"plausibility\":-41.00},{\"charset\":2,\"letters\":0,\"plausibility\":-41.00},"
            "{\"charset\":3,\"letters\":1,\"plausibility\":-24.25},{\"charset\":4,\"letters\":1,\"plausibility\":-14.75},"
            "{\"charset\":5,\"letters\":1,\"plausibility\":-27.25},{\"charset\":7,\"letters\":0,\"plausibility\":null},"
            "{\"charset\":8,\"letters\":0,\"plausibility\":-37.50}]}\n");
}

TEST(DetectionText, JsonPathsAlwaysParse) {
  DetectionReport ascii;
  const struct {
    std::string path;
    std::string written;
  } cases[] = {
      {"a \"b\"\\c.txt", "\"a \\\"b\\\"\\\\c.txt\""},
      {"tab\there\n", "\"tab\\u0009here\\u000A\""},
      {"ąžuolas.txt", "\"ąžuolas.txt\""},
      {"\xE0\xE8.txt", "\"\\uFFFD\\uFFFD.txt\""},  // Windows-1257 bytes in a name
      {"cut\xC4", "\"cut\\uFFFD\""},
  };
  for (const auto& c : cases) {
    const std::string line = DetectionJsonLine(c.path, ascii);
    EXPECT_EQ(line.substr(0, line.find(",\"charset\"")), "{\"file\":" + c.written) << c.path;
  }
}

// A real detection of a punctuated Windows-1257 sentence, through the same text.
TEST(DetectionText, ReportOfARealText) {
  // In Windows-1257 \x84 and \x93 are the quotation marks, \x96 is the dash and \xEB is ė.
  const std::string text = "\x84Labas\x93, \x96 pasak\xEB Jonas.\n";  // Windows-1257
  const DetectionReport report = DescribeDetection(AsBytes(text));
  const std::string verbose = DetectionVerboseText("-", report);
  EXPECT_EQ(verbose.substr(0, verbose.find('\n')), "-: 4 Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13");
  // The leading newline ties the match to the start of a line, and the search text stops before
  // the number, so this check does not pin the model's score.
  EXPECT_NE(verbose.find("\n  2 letters 1 plausibility "), std::string::npos);  // the dash is 770's ū
}

}  // namespace
}  // namespace quillmark
