// Runs the built quillmark-convert as a script would: real files in a
// temporary directory, real standard streams, real exit codes.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmark_version.h"
#include "temp_tree.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTool = QUILLMARK_CONVERT_PATH;

// Text fixtures. "Ąžuolas – ąžuolas" in UTF-8 and in Windows-1257.
const std::string kOakUtf8 = "\xC4\x84\xC5\xBEuolas \xE2\x80\x93 \xC4\x85\xC5\xBEuolas";
const std::string kOak1257 = "\xC0\xFEuolas - \xE0\xFEuolas";
const std::string kOakAscii = "Azuolas - azuolas";
const std::string kBom = "\xEF\xBB\xBF";
// Ten letters in IBM 770 (čėęįšųūžą Ž) and the same in UTF-8.
const std::string kTen770 = "\x87\x82\x8A\x8D\x9E\x97\x96\x91\x85 \x92.";
const std::string kTenUtf8 =
    "\xC4\x8D\xC4\x97\xC4\x99\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB\xC5\xBE\xC4\x85 \xC5\xBD.";
const std::string kWindows1257Entry = "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13";

// „Labas“, – pasakė Jonas. Kaina: 25 € (su PVM), 20 °C. in UTF-8, in Windows-1257 (from it and into
// it, where the en dash becomes '-'), and in ASCII.
const std::string kPriceUtf8 = "„Labas“, – pasakė Jonas. Kaina: 25 € (su PVM), 20 °C.\n";
const std::string kPrice1257 = "\x84Labas\x93, \x96 pasak\xEB Jonas. Kaina: 25 \x80 (su PVM), 20 \xB0" "C.\n";
const std::string kPrice1257FromUtf8 = "\x84Labas\x93, - pasak\xEB Jonas. Kaina: 25 \x80 (su PVM), 20 \xB0" "C.\n";
const std::string kPriceAscii = "Labas, - pasake Jonas. Kaina: 25  (su PVM), 20 C.\n";
// "Šiaulių ūkis žąsys" in ISO-8859-10.
const std::string kFarm8859_10 = "\xAAiauli\xF9 \xBEkis \xBC\xB1sys\n";

const std::string kSkipped = "Input and output charsets are the same. Conversion skipped.\n";
std::string Completed(int count) {
  return "Conversion completed.\nNumber of replaced letters: " + std::to_string(count) + "\n";
}
std::string Completed(int count, int not_converted) {
  return Completed(count) + "Characters not converted: " + std::to_string(not_converted) + "\n";
}

using quillmark::testing::Outcome;
using quillmark::testing::ReadFile;
using quillmark::testing::RunSetup;
using quillmark::testing::WriteFile;

class ConvertTool : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return dir_ / name; }
  std::string Fixture(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name).string();
  }

  Outcome Run(const std::vector<std::string>& args, const RunSetup& setup = {}) const {
    return quillmark::testing::RunTool(kTool, args, setup);
  }

  // Names in the directory, to spot leftovers.
  std::vector<std::string> Listing() const { return tree_.Listing(); }

  quillmark::testing::TempTree tree_;
  const fs::path dir_ = tree_.root();
};

// ---- conversions: bytes written and the lines reported ---------------------

struct ConversionCase {
  const char* label;
  std::vector<std::string> charset_args;
  std::string input;
  std::string expected_output;
  std::string expected_stdout;
};

const ConversionCase kConversions[] = {
    {"utf-8 to 1257, dash to hyphen", {"-f", "utf-8", "-t", "1257"}, kOakUtf8, kOak1257, Completed(4)},
    {"detected utf-8 to ascii", {"-t", "ASCII"}, kOakUtf8, kOakAscii,
     "Autodetected charset: UTF-8\n" + Completed(4)},
    {"detected 1257 to utf-8", {"-t", "utf-8"}, kOak1257, "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas",
     "Autodetected charset: " + kWindows1257Entry + "\n" + Completed(4)},
    // Each letter is counted once: ten letters report 10, not 20 or 5.
    {"770 to utf-8 counts each letter once", {"-f", "cp770", "-t", "7"}, kTen770, kTenUtf8, Completed(10)},
    {"770 to kbl", {"-f", "2", "-t", "kbl"}, kTen770, "\xDF\xF3\xF1\xF5\xF7\xF9\xFB\xFD\xDD \xFC.", Completed(10)},
    // Adding the mark replaces no letter, so no line at all.
    {"utf-8 to utf-8-bom", {"-f", "utf-8", "-t", "utf-8-bom"}, kOakUtf8, kBom + kOakUtf8, ""},
    {"letterless text reports nothing", {"-f", "1257", "-t", "utf-8"}, "plain text\n", "plain text\n", ""},
    // Equal charsets copy byte for byte, NUL and stray bytes included.
    {"same charset by two names", {"-f", "KBL", "-t", "773"}, std::string("a\0\xDC\x81z", 5),
     std::string("a\0\xDC\x81z", 5), kSkipped},
    {"detected bom equals output", {"-t", "utf-8-bom"}, kBom + kOakUtf8, kBom + kOakUtf8, kSkipped},
    // Every character both encodings hold converts; the rest is counted.
    {"1257 to utf-8 keeps quotes, dash, euro, degree", {"-f", "1257", "-t", "utf-8"}, kPrice1257, kPriceUtf8,
     Completed(1)},
    {"utf-8 to 1257 keeps them too", {"-f", "utf-8", "-t", "1257"}, kPriceUtf8 + "ä", kPrice1257FromUtf8 + "\xE4",
     Completed(1)},
    {"utf-8 to iso-8859-4 lacks the euro and quotes", {"-f", "utf-8", "-t", "iso-8859-4"}, kPriceUtf8,
     "Labas, - pasak\xEC Jonas. Kaina: 25  (su PVM), 20 \xB0" "C.\n", Completed(1, 3)},
    {"ascii output holds only ascii", {"-f", "1257", "-t", "ascii"}, kPrice1257, kPriceAscii, Completed(1, 4)},
    {"detected iso-8859-10", {"-t", "utf-8"}, kFarm8859_10, "Šiaulių ūkis žąsys\n",
     "Autodetected charset: Latin-6 / ISO-8859-10\n" + Completed(5)},
    // 0x89 is ‰ in Windows-1257; 0x81 is nothing there (and a control in ISO-8859-13).
    {"binary bytes dropped and counted", {"-f", "1257", "-t", "utf-8"},
     std::string("\x89PNG\r\n\x1A\n\0\0\x81", 11), "‰PNG\r\n\x1A\n", Completed(0, 3)},
};

TEST_F(ConvertTool, ConversionTable) {
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(c.label);
    const std::string input = Fixture("in.txt", c.input);
    std::vector<std::string> args = c.charset_args;
    args.push_back(input);
    args.push_back(Path("out.txt").string());
    const Outcome run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.expected_stdout);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(Path("out.txt")), c.expected_output);
    EXPECT_EQ(ReadFile(input), c.input) << "the input must stay as it was";
    fs::remove(Path("out.txt"));
  }
}

// Written to standard output, as a user tries it: nothing lost, the lines on standard error.
TEST_F(ConvertTool, TypographyAndIso8859_10ReachStandardOutputWhole) {
  Outcome run = Run({"-f", "1257", "-t", "utf-8", Fixture("a.txt", kPrice1257), "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kPriceUtf8);
  EXPECT_EQ(run.err, Completed(1));
  run = Run({"-t", "7", Fixture("l6.txt", kFarm8859_10), "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Šiaulių ūkis žąsys\n");
  EXPECT_EQ(run.err, "Autodetected charset: Latin-6 / ISO-8859-10\n" + Completed(5));
}

TEST_F(ConvertTool, QuietWritesTheSameOutputWithoutLines) {
  const std::string input = Fixture("in.txt", kOak1257);
  const Outcome run = Run({"-q", "-t", "utf-8", input, Path("out.txt").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(Path("out.txt")), "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas");
}

// With "-" as OUTPUT standard output carries only the converted bytes; the
// result lines move to standard error.
TEST_F(ConvertTool, StandardInputToStandardOutput) {
  RunSetup setup;
  setup.stdin_path = Fixture("in.txt", kOakUtf8);
  Outcome run = Run({"-t", "1257", "-", "-"}, setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOak1257);
  EXPECT_EQ(run.err, "Autodetected charset: UTF-8\n" + Completed(4));

  run = Run({"-q", "-f", "7", "-t", "6", "-", "-"}, setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBom + kOakUtf8);
  EXPECT_EQ(run.err, "");

  // Standard input into a file, and a file out to standard output.
  run = Run({"-t", "ascii", "-", Path("out.txt").string()}, setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Autodetected charset: UTF-8\n" + Completed(4));
  EXPECT_EQ(ReadFile(Path("out.txt")), kOakAscii);
  run = Run({"-f", "1257", "-t", "1257", Fixture("b.txt", kOak1257), "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOak1257);
  EXPECT_EQ(run.err, kSkipped);
}

// ---- --detect ---------------------------------------------------------------

TEST_F(ConvertTool, DetectPrintsOneLinePerFileAndGoesOnAfterAFailure) {
  const std::string a = Fixture("a.txt", kOak1257);
  const std::string b = Fixture("b.txt", kOakUtf8);
  const std::string empty = Fixture("empty.txt", "");
  const std::string missing = Path("missing.txt").string();
  const std::string directory = dir_.string();
  const Outcome run = Run({"--detect", a, missing, b, directory, empty});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, a + ": 4 " + kWindows1257Entry + "\n" + b + ": 7 UTF-8\n" + empty + ": 0 ASCII\n");
  EXPECT_EQ(run.err, "quillmark-convert: " + missing + ": No such file or directory\nquillmark-convert: " + directory +
                         ": Is a directory\n");

  RunSetup setup;
  setup.stdin_path = Fixture("bom.txt", kBom + "x");
  const Outcome piped = Run({"--detect", "-"}, setup);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, "-: 6 UTF-8 BOM (byte order mark)\n");
}

// ---- wrong usage and the informational commands -----------------------------

TEST_F(ConvertTool, WrongUsageExitsTwoWithAOneLineHint) {
  const std::string input = Fixture("in.txt", kOakUtf8);
  const std::string output = Path("out.txt").string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {input, output},
      {"-t", "utf8", input, output},
      {"-t", "auto", input, output},
      {"-f", "9", "-t", "7", input, output},
      {"-t", "7", input},
      {"-t", "7", input, output, output},
      {"-t", "7", "--quiet", input, output},
      {"--detect"},
      {"--list", "extra"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    const Outcome run = Run(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos);
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(ConvertTool, InformationalCommands) {
  Outcome run = Run({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("quillmark-convert ") + QUILLMARK_VERSION + "\n");
  run = Run({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage:\n  quillmark-convert [-f FROM] -t TO [-q] INPUT OUTPUT\n", 0), 0u) << run.out;
  run = Run({"--list"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("4  1257, windows-1257, cp1257, iso-8859-13, latin-7  " + kWindows1257Entry + "\n"),
            std::string::npos)
      << run.out;
}

// ---- files that cannot be read or written -----------------------------------

TEST_F(ConvertTool, MissingInputExitsOneAndWritesNothing) {
  const std::string missing = Path("missing.txt").string();
  const Outcome run = Run({"-f", "1257", "-t", "utf-8", missing, Path("out.txt").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "") << "no completion lines after a failure";
  EXPECT_EQ(run.err, "quillmark-convert: " + missing + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(ConvertTool, OutputInAMissingDirectoryExitsOne) {
  const std::string input = Fixture("in.txt", kOakUtf8);
  const std::string output = Path("no/such/dir/out.txt").string();
  const Outcome run = Run({"-t", "1257", input, output});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Autodetected charset: UTF-8\n");
  EXPECT_EQ(run.err, "quillmark-convert: " + output + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(Path("no")));
}

// A write that fails halfway (here: a file-size limit below the output's
// size) must leave an existing output exactly as it was and no stray file.
TEST_F(ConvertTool, FailedWriteLeavesExistingOutputUntouched) {
  std::string big;
  while (big.size() < 64 * 1024) big += kOak1257 + "\n";
  const std::string input = Fixture("in.txt", big);
  const std::string output = Fixture("out.txt", "precious old content\n");
  RunSetup setup;
  setup.file_size_limit = 4096;
  const Outcome run = Run({"-f", "1257", "-t", "utf-8", input, output}, setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quillmark-convert: " + output + ": File too large\n");
  EXPECT_EQ(ReadFile(output), "precious old content\n");
  EXPECT_EQ(ReadFile(input), big);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

TEST_F(ConvertTool, FullStandardOutputExitsOne) {
  RunSetup setup;
  setup.stdout_path = "/dev/full";
  const Outcome run = Run({"-q", "-f", "1257", "-t", "utf-8", Fixture("in.txt", kOak1257), "-"}, setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quillmark-convert: -: No space left on device\n");
}

}  // namespace
