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
// A sentence in IBM 770 (Mūsų šuo žiūrėjo į ežerą., nine letters) and in
// UTF-8; detection reads it as 770.
const std::string kDog770 = "M\x96s\x97 \x9Euo \x91i\x96r\x82jo \x8D e\x91" "er\x85.";
const std::string kDogUtf8 =
    "M\xC5\xABs\xC5\xB3 \xC5\xA1uo \xC5\xBEi\xC5\xABr\xC4\x97jo \xC4\xAF e\xC5\xBE" "er\xC4\x85.";
const std::string kWindows1257Entry = "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13";

// „Labas“, – pasakė Jonas. Kaina: 25 € (su PVM), 20 °C. in UTF-8, in Windows-1257 (from it and into
// it, where the en dash becomes '-'), and in ASCII.
const std::string kPriceUtf8 = "„Labas“, – pasakė Jonas. Kaina: 25 € (su PVM), 20 °C.\n";
const std::string kPrice1257 = "\x84Labas\x93, \x96 pasak\xEB Jonas. Kaina: 25 \x80 (su PVM), 20 \xB0" "C.\n";
const std::string kPrice1257FromUtf8 = "\x84Labas\x93, - pasak\xEB Jonas. Kaina: 25 \x80 (su PVM), 20 \xB0" "C.\n";
const std::string kPriceAscii = "Labas, - pasake Jonas. Kaina: 25  (su PVM), 20 C.\n";
// "Šiaulių ūkis žąsys" in ISO-8859-10.
const std::string kFarm8859_10 = "\xAAiauli\xF9 \xBEkis \xBC\xB1sys\n";

const std::string kCompleted = "Conversion completed.\n";
const std::string kSkipped = "Input and output charsets are the same. Conversion skipped.\n";
std::string Completed(int count) {
  return kCompleted + "Number of replaced letters: " + std::to_string(count) + "\n";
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
  std::string expected_lines;  // on standard error
};

const ConversionCase kConversions[] = {
    // The entry stands for several code pages: the dash becomes "-"; the
    // code page alone has an en dash of its own (0x96).
    {"utf-8 to the 1257 entry, dash to hyphen", {"-f", "utf-8", "-t", "4"}, kOakUtf8, kOak1257, Completed(4)},
    {"utf-8 to windows-1257 exactly keeps the dash", {"-f", "utf-8", "-t", "windows-1257"}, kOakUtf8,
     "\xC0\xFEuolas \x96 \xE0\xFEuolas", Completed(4)},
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
    {"same charset by two names", {"-f", "KBL", "-t", "3"}, std::string("a\0\xDC\x81z", 5),
     std::string("a\0\xDC\x81z", 5), kSkipped},
    {"detected bom equals output", {"-t", "utf-8-bom"}, kBom + kOakUtf8, kBom + kOakUtf8, kSkipped},
    // Every character both encodings hold converts; the rest is counted.
    {"1257 to utf-8 keeps quotes, dash, euro, degree", {"-f", "1257", "-t", "utf-8"}, kPrice1257, kPriceUtf8,
     Completed(1)},
    {"utf-8 to the 1257 entry keeps them too", {"-f", "utf-8", "-t", "4"}, kPriceUtf8 + "ä", kPrice1257FromUtf8 + "\xE4",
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
    EXPECT_EQ(run.out, "") << "standard output carries only data";
    EXPECT_EQ(run.err, c.expected_lines);
    EXPECT_EQ(ReadFile(Path("out.txt")), c.expected_output);
    EXPECT_EQ(ReadFile(input), c.input) << "the input must stay as it was";
    fs::remove(Path("out.txt"));
  }
}

// A long text (the portable loops switch to a table of byte pairs after
// 16 MiB) converts to the same bytes and counts with the portable loops as
// with the best kernels of this processor; the pieces cut its units at odd
// and even places.
TEST_F(ConvertTool, LongTextConvertsAlikeWithEveryKernelSet) {
  const std::string unit = kPrice1257 + std::string("\0\x81", 2);  // NUL and a byte without a character
  constexpr int kUnits = 420000;  // about 21 MiB
  std::string input, expected;
  input.reserve(unit.size() * kUnits);
  expected.reserve(kPriceUtf8.size() * kUnits);
  for (int i = 0; i < kUnits; ++i) {
    input += unit;
    expected += kPriceUtf8;
  }
  const std::string in = Fixture("long.txt", input);
  for (const char* kernels : {"portable", ""}) {
    SCOPED_TRACE(*kernels ? kernels : "best");
    ::setenv("QUILLMARK_KERNELS", kernels, 1);
    const Outcome run = Run({"-f", "1257", "-t", "utf-8", in, Path("out.txt").string()});
    ::unsetenv("QUILLMARK_KERNELS");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, Completed(kUnits, 2 * kUnits));
    EXPECT_TRUE(ReadFile(Path("out.txt")) == expected) << "the output differs";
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

// Standard output carries only the converted bytes, whichever way it is
// named; the result lines go to standard error.
TEST_F(ConvertTool, StandardInputToStandardOutput) {
  RunSetup setup;
  setup.stdin_path = Fixture("in.txt", kOakUtf8);
  Outcome run = Run({"-t", "4", "-", "-"}, setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOak1257);
  EXPECT_EQ(run.err, "Autodetected charset: UTF-8\n" + Completed(4));

  run = Run({"-q", "-f", "7", "-t", "6", "-", "-"}, setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBom + kOakUtf8);
  EXPECT_EQ(run.err, "");

  // No operand at all: standard input to standard output, as iconv does.
  run = Run({"-qt4"}, setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOak1257);
  EXPECT_EQ(run.err, "");

  // Standard input into a file, and a file out to standard output.
  run = Run({"-t", "ascii", "-", Path("out.txt").string()}, setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Autodetected charset: UTF-8\n" + Completed(4));
  EXPECT_EQ(ReadFile(Path("out.txt")), kOakAscii);
  run = Run({"-f", "1257", "-t", "1257", Fixture("b.txt", kOak1257), "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOak1257);
  EXPECT_EQ(run.err, kSkipped);
}

// INPUT alone, "-o -" and "-o FILE" are three ways to say where the output goes.
TEST_F(ConvertTool, OutputAsOperandOptionOrStandardOutput) {
  const std::string input = Fixture("in.txt", kOakUtf8);
  const std::string lines = "Autodetected charset: UTF-8\n" + Completed(4);
  Outcome run = Run({"-t", "4", input});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOak1257);
  EXPECT_EQ(run.err, lines);

  run = Run({"--to-code=4", "--output", "-", input});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOak1257);
  EXPECT_EQ(run.err, lines);

  run = Run({"-t", "4", "-o", Path("out.txt").string(), input});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, lines);
  EXPECT_EQ(ReadFile(Path("out.txt")), kOak1257);
  EXPECT_EQ(ReadFile(input), kOakUtf8);
}

// Several inputs go one after another into one output, each read in its own
// charset; the result lines say which input they belong to.
TEST_F(ConvertTool, SeveralInputsIntoOneOutput) {
  const std::string a = Fixture("a.txt", kOak1257 + "\n");
  const std::string b = Fixture("b.txt", kDog770 + "\n");
  const std::string c = Fixture("c.txt", kBom + kOakUtf8 + "\n");
  const std::string expected = "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas\n" + kDogUtf8 + "\n" + kOakUtf8 + "\n";
  const std::string lines = a + ": Autodetected charset: " + kWindows1257Entry + "\n" + a +
                            ": Conversion completed.\n" + a + ": Number of replaced letters: 4\n" + b +
                            ": Autodetected charset: 770 / IBM Baltic / Lithuanian Standard RST 1095-89\n" + b +
                            ": Conversion completed.\n" + b + ": Number of replaced letters: 9\n" + c +
                            ": Autodetected charset: UTF-8 BOM (byte order mark)\n";
  Outcome run = Run({"-t", "utf-8", "-o", Path("all.txt").string(), a, b, c});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, lines);
  EXPECT_EQ(ReadFile(Path("all.txt")), expected);

  run = Run({"-q", "-t", "utf-8", "-o", "-", a, b, c});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");

  // A byte order mark is written once, at the start, whatever the inputs hold.
  run = Run({"-q", "-t", "utf-8-bom", "-o", "-", c, a, c});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBom + kOakUtf8 + "\n\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas\n" + kOakUtf8 + "\n");
}

// One input that fails: standard output gets the others, a file output is
// not written at all (an old one stays), and the exit status is 1.
TEST_F(ConvertTool, SeveralInputsWithOneMissing) {
  const std::string a = Fixture("a.txt", kOak1257);
  const std::string missing = Path("missing.txt").string();
  const std::string b = Fixture("b.txt", kOak1257);
  const std::string output = Fixture("all.txt", "old\n");
  const std::string utf8 = "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas";
  Outcome run = Run({"-q", "-f", "1257", "-t", "utf-8", "-o", output, a, missing, b});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quillmark-convert: " + missing + ": No such file or directory\nquillmark-convert: " + output +
                         ": not written, as an input failed\n");
  EXPECT_EQ(ReadFile(output), "old\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.txt", "all.txt", "b.txt"})) << "no temporary file left";

  run = Run({"-f", "1257", "-t", "utf-8", "-o", "-", a, missing, b});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, utf8 + utf8);
  EXPECT_EQ(run.err, a + ": " + kCompleted + a + ": Number of replaced letters: 4\n" +
                         "quillmark-convert: " + missing + ": No such file or directory\n" + b + ": " +
                         kCompleted + b + ": Number of replaced letters: 4\n");
}

// Strict, of several inputs the one that would lose characters is named,
// and nothing of it is written: a file output not at all, standard output
// gets the others.
TEST_F(ConvertTool, SeveralInputsStrictNamesTheInputThatWouldLoseCharacters) {
  const std::string a = Fixture("a.txt", kOakUtf8 + "\n");
  const std::string lossy = Fixture("lossy.txt", "\xE2\x98\x83 \xD0\x96\n");  // "☃ Ж": none in Windows-1257
  const std::string output = Fixture("all.txt", "old\n");
  Outcome run = Run({"-q", "-s", "-f", "utf-8", "-t", "1257", "-o", output, a, lossy, a});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quillmark-convert: " + lossy + ": nothing written: 2 characters would not be converted\n" +
                         "quillmark-convert: " + output + ": not written, as an input failed\n");
  EXPECT_EQ(ReadFile(output), "old\n");
  run = Run({"-q", "-s", "-f", "utf-8", "-t", "1257", "-o", "-", a, lossy, a});
  EXPECT_EQ(run.status, 1);
  const std::string oak = "\xC0\xFEuolas \x96 \xE0\xFEuolas\n";  // the code page keeps its dash
  EXPECT_EQ(run.out, oak + oak);
  EXPECT_EQ(run.err, "quillmark-convert: " + lossy + ": nothing written: 2 characters would not be converted\n");
}

// ---- --in-place ---------------------------------------------------------------

// Each file onto itself, each detected on its own; a file that fails stays as
// it was and the others go on; a file named twice is converted once.
TEST_F(ConvertTool, InPlaceConvertsEachFileAndGoesOnAfterAFailure) {
  const std::string a = Fixture("a.txt", kOak1257);
  const std::string b = Fixture("b.txt", kDog770);
  const std::string c = Fixture("c.txt", kOakUtf8);
  const std::string missing = Path("missing.txt").string();
  const std::string directory = Path("dir").string();
  fs::create_directory(directory);
  fs::create_symlink("a.txt", Path("link.txt"));
  fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const Outcome run = Run({"-t", "utf-8", "-i", a, missing, b, directory, c, Path("link.txt").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, a + ": Autodetected charset: " + kWindows1257Entry + "\n" + a + ": Conversion completed.\n" + a +
                         ": Number of replaced letters: 4\n" + "quillmark-convert: " + missing +
                         ": No such file or directory\n" + b +
                         ": Autodetected charset: 770 / IBM Baltic / Lithuanian Standard RST 1095-89\n" + b +
                         ": Conversion completed.\n" + b + ": Number of replaced letters: 9\n" +
                         "quillmark-convert: " + directory + ": Is a directory\n" + c +
                         ": Input and output charsets are the same. Conversion skipped.\n" + Path("link.txt").string() +
                         ": the same file as " + a + ", converted once\n");
  EXPECT_EQ(ReadFile(a), "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas");
  EXPECT_EQ(ReadFile(b), kDogUtf8);
  EXPECT_EQ(ReadFile(c), kOakUtf8);
  EXPECT_EQ(fs::status(a).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "dir", "link.txt"}));
}

// A hard link still holds the old text once its other name is replaced, so it
// is converted in turn; a file that failed is not tried again under another name.
TEST_F(ConvertTool, InPlaceConvertsHardLinksAndTriesAFailedFileOnce) {
  const std::string a = Fixture("a.txt", kOak1257);
  const std::string h = Path("h.txt").string();
  fs::create_hard_link(a, h);
  Outcome run = Run({"-f", "1257", "-t", "utf-8", "-i", a, h});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, a + ": Conversion completed.\n" + a + ": Number of replaced letters: 4\n" + h +
                         ": Conversion completed.\n" + h + ": Number of replaced letters: 4\n");
  EXPECT_EQ(ReadFile(a), "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas");
  EXPECT_EQ(ReadFile(h), ReadFile(a));

  const std::string s = Fixture("s.txt", "\xE2\x98\x83 x");
  run = Run({"-s", "-f", "utf-8", "-t", "1257", "-i", s, s});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quillmark-convert: " + s + ": nothing written: 1 character would not be converted\n" + s +
                         ": the same file as " + s + ", not tried again\n");
  EXPECT_EQ(ReadFile(s), "\xE2\x98\x83 x");
}

// A UTF-16 file (Notepad's "Unicode") read as a single-byte charset would be
// replaced by its remains: left as it is, as a batch run leaves it, and the
// next file is converted.
TEST_F(ConvertTool, InPlaceLeavesAFileThatIsNoTextAsItIs) {
  static constexpr char kUtf16[] = "\xFF\xFE\x04\x01\x7E\x01u\0o\0l\0a\0s\0\r\0\n\0";
  const std::string utf16(kUtf16, sizeof kUtf16 - 1);
  const std::string u = Fixture("u.txt", utf16);
  const std::string a = Fixture("a.txt", kOak1257);
  const Outcome run = Run({"-q", "-t", "utf-8", "-i", u, a});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quillmark-convert: " + u + ": skipped (not a text file)\n");
  EXPECT_EQ(ReadFile(u), utf16);
  EXPECT_EQ(ReadFile(a), "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas");
  // Named as its own output, the same; also as the output of several inputs.
  const Outcome named = Run({"-q", "-t", "utf-8", u, u});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, "quillmark-convert: " + u + ": skipped (not a text file)\n");
  EXPECT_EQ(ReadFile(u), utf16);
  const Outcome several = Run({"-q", "-f", "1257", "-t", "utf-8", "-o", u, u, a});
  EXPECT_EQ(several.status, 1);
  EXPECT_EQ(several.err, "quillmark-convert: " + u + ": skipped (not a text file)\nquillmark-convert: " + u +
                             ": not written, as an input failed\n");
  EXPECT_EQ(ReadFile(u), utf16);
  // Already in the output charset, it would not change: left as it is
  // without a word, as a file without NUL bytes is.
  static constexpr char kNulUtf8[] = "Labas \xC4\x85\0 x\n";
  const std::string nul_utf8(kNulUtf8, sizeof kNulUtf8 - 1);
  const std::string z = Fixture("z.txt", nul_utf8);
  const Outcome same = Run({"-t", "utf-8", "-i", z});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.err, "Input and output charsets are the same. Conversion skipped.\n");
  EXPECT_EQ(ReadFile(z), nul_utf8);
  // Standard input taken from it, given a charset or detecting one.
  RunSetup from_itself;
  from_itself.stdin_path = u;
  for (const char* from : {"1257", "auto"}) {
    const Outcome piped = Run({"-q", "-f", from, "-t", "utf-8", "-", u}, from_itself);
    EXPECT_EQ(piped.status, 1) << from;
    EXPECT_EQ(piped.err, "quillmark-convert: -: skipped (not a text file)\n") << from;
    EXPECT_EQ(ReadFile(u), utf16) << from;
    const Outcome among = Run({"-q", "-f", from, "-t", "utf-8", "-o", u, a, "-"}, from_itself);
    EXPECT_EQ(among.status, 1) << from;
    EXPECT_EQ(ReadFile(u), utf16) << from;
  }
}

// With -f every file is taken in that charset, not detected; one file needs
// no prefix on its lines.
TEST_F(ConvertTool, InPlaceWithAGivenCharset) {
  const std::string a = Fixture("a.txt", kTen770);
  Outcome run = Run({"--in-place", "-f", "kbl", "-t", "utf-8", a});
  EXPECT_EQ(run.status, 0);
  // No byte of the 770 text is a KBL letter or a character both KBL code pages agree on.
  EXPECT_EQ(run.err, kCompleted + "Number of replaced letters: 0\nCharacters not converted: 10\n");
  EXPECT_EQ(ReadFile(a), " .");

  const std::string b = Fixture("b.txt", kOak1257);
  run = Run({"-i", "-f", "1257", "-t", "utf-8-bom", b});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kCompleted + "Number of replaced letters: 4\n");
  EXPECT_EQ(ReadFile(b), kBom + "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas");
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

TEST_F(ConvertTool, DetectVerboseAndJsonSayHowSure) {
  const std::string a = Fixture("a.txt", kOak1257);
  const std::string unsure = Fixture("unsure.txt", "\xDE" "algiris\n");  // Windows-1257's Ž, KBL's Č
  const Outcome verbose = Run({"--detect", "-v", a, unsure});
  EXPECT_EQ(verbose.status, 0);
  // Each file: its plain line, the rule, seven candidates, and for the unsure
  // one the runner-up.
  const std::string& out = verbose.out;
  EXPECT_EQ(out.rfind(a + ": 4 " + kWindows1257Entry + "\n  rule: ", 0), 0u) << out;
  const std::size_t second = out.find(unsure + ": 4 " + kWindows1257Entry + "\n");
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, second).find("ambiguous"), std::string::npos);
  EXPECT_NE(out.find("  ambiguous; also possible: 3 ", second), std::string::npos) << out;
  EXPECT_NE(out.find("  7 letters 0\n", second), std::string::npos);

  const Outcome json = Run({"--detect", "--json", a, unsure});
  EXPECT_EQ(json.status, 0);
  const std::size_t line_end = json.out.find('\n');
  ASSERT_NE(line_end, std::string::npos);
  EXPECT_EQ(json.out.rfind("{\"file\":\"" + a + "\",\"charset\":4,", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("\"ambiguous\":false", 0), std::string::npos);
  EXPECT_NE(json.out.find("{\"file\":\"" + unsure + "\",\"charset\":4,", line_end), std::string::npos);
  EXPECT_NE(json.out.find("\"ambiguous\":true,\"runner_up\":3,", line_end), std::string::npos) << json.out;
  EXPECT_EQ(json.out.back(), '\n');
  EXPECT_EQ(json.out.find('\n', line_end + 1), json.out.size() - 1);

  // Converting it says so too, as the window does.
  const Outcome converted = Run({"-t", "utf-8", unsure, Path("out.txt").string()});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.err, "Autodetected charset: " + kWindows1257Entry +
                               "\nDetection uncertain; also possible: 771 / KBL / Baltic Amadeus (Lithuanian and Russian "
                               "characters) ; 773 Lithuanian (mix of 771 and 775)\n" + Completed(1));

  // The options belong to --detect alone.
  EXPECT_EQ(Run({"-v", "-t", "7", a, Path("out.txt").string()}).status, 2);
}

// ---- wrong usage and the informational commands -----------------------------

TEST_F(ConvertTool, WrongUsageExitsTwoWithAOneLineHint) {
  const std::string input = Fixture("in.txt", kOakUtf8);
  const std::string output = Path("out.txt").string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {input, output},
      {"-t", "utf9", input, output},
      {"-t", "auto", input, output},
      {"-f", "9", "-t", "7", input, output},
      {"-t", "7", input, output, output},
      {"-t", "7", "--quiet=1", input, output},
      {"-t", "7", "-i", input, "-o", output},
      {"-t", "7", "-i", "-"},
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
  EXPECT_EQ(run.out.rfind("Usage:\n  quillmark-convert [-f FROM] -t TO [-s] [-q] [INPUT [OUTPUT]]\n", 0), 0u) << run.out;
  EXPECT_EQ(Run({"-h"}).out, run.out);
  run = Run({"--list"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\n4  windows-1257  "), std::string::npos) << run.out;
  EXPECT_EQ(Run({"-l"}).out, run.out);
}

// ---- files that cannot be read or written -----------------------------------

TEST_F(ConvertTool, MissingInputExitsOneAndWritesNothing) {
  const std::string missing = Path("missing.txt").string();
  const Outcome run = Run({"-f", "1257", "-t", "utf-8", missing, Path("out.txt").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quillmark-convert: " + missing + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(Path("out.txt")));
}

// A missing directory is an error for every pair of charsets, the copy for
// equal ones included, and however the output is named; nothing is created.
TEST_F(ConvertTool, OutputInAMissingDirectoryExitsOne) {
  const std::string input = Fixture("in.txt", kOakUtf8);
  const std::string output = Path("no/such/dir/out.txt").string();
  const std::string missing = "quillmark-convert: " + output + ": No such file or directory\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-t", "1257", input, output}, "Autodetected charset: UTF-8\n" + missing},
      {{"-t", "utf-8", input, output}, missing},
      {{"-f", "utf-8", "-t", "utf-8", input, output}, missing},
      {{"-q", "-f", "1257", "-t", "1257", "-o", output, input}, missing},
      {{"-q", "-t", "utf-8", "-o", output, input, input}, missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[3]);
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(fs::exists(Path("no")));
  }
}

// Every failure is one line: "quillmark-convert: PATH: reason", the reason
// in the system's words; the result lines before it stay on standard error.
TEST_F(ConvertTool, FailureMessagesNameThePathAndTheReason) {
  const std::string input = Fixture("in.txt", kOak1257);
  fs::create_directory(Path("dir"));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-t", "7", Path("missing.txt").string()},
       "quillmark-convert: " + Path("missing.txt").string() + ": No such file or directory\n"},
      {{"-t", "7", Path("dir").string()}, "quillmark-convert: " + Path("dir").string() + ": Is a directory\n"},
      {{"-t", "7", Path("in.txt/x").string()},
       "quillmark-convert: " + Path("in.txt/x").string() + ": Not a directory\n"},
      {{"-f", "1257", "-t", "7", input, Path("dir").string()},
       "quillmark-convert: " + Path("dir").string() + ": Is a directory\n"},
      {{"-q", "-f", "1257", "-t", "7", input, Path("in.txt/out").string()},
       "quillmark-convert: " + Path("in.txt/out").string() + ": Not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(ReadFile(input), kOak1257);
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

// A file name holding control characters cannot split a message line or
// send the terminal an escape sequence, and names in a legacy charset do not
// all show as the same replacement signs: such bytes are shown escaped, in the
// messages, the result lines, the --detect line and a batch report.
TEST_F(ConvertTool, ControlCharactersAndStrayBytesInNamesAreShownEscaped) {
  const std::string name =
      "a\x1B[31mred\nConversion completed.\r\x7F\xC2\x9B" "2J\xC2\xA7\xE0\xFE\xE2\x82x\xC0\xAF\xE2\x82\xAC.txt";
  const std::string shown =
      "a\\x1b[31mred\\nConversion completed.\\r\\x7f\\xc2\\x9b2J\xC2\xA7\\xe0\\xfe\\xe2\\x82x\\xc0\\xaf\xE2\x82\xAC.txt";
  const std::string in = Fixture(name, kOak1257);
  const std::string dir = dir_.string() + "/";

  Outcome run = Run({"-f", "1257", "-t", "utf-8", in, dir + "missing/" + name});
  EXPECT_EQ(run.err, "quillmark-convert: " + dir + "missing/" + shown + ": No such file or directory\n");
  run = Run({"-f", "1257", "-t", "utf-8", "-o", "-", in, in});
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(dir + shown + ": Conversion completed.\n"), std::string::npos) << run.err;
  run = Run({"--detect", in});
  EXPECT_EQ(run.out, dir + shown + ": 4 Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13\n");
  fs::create_directory(Path("out"));
  fs::create_directory(Path("out/" + name));  // the output's name taken by a directory
  run = Run({"--batch", "-f", "1257", "-t", "utf-8", "-e", "txt", dir_.string(), Path("out").string()});
  EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n" + dir + shown + ": unable to write " + dir + "out/" + shown + ": "), std::string::npos)
      << run.out;
  // What was typed, quoted in a usage error, likewise.
  run = Run({"-t", "7\x1B[1m", in, "out"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("unknown charset '7\\x1b[1m'"), std::string::npos) << run.err;
}

// Whatever goes to a full standard output, the converted text or the lines
// of --detect, a batch report or the help: said, and exit status 1.
TEST_F(ConvertTool, FullStandardOutputExitsOne) {
  RunSetup setup;
  setup.stdout_path = "/dev/full";
  const std::string in = Fixture("in.txt", kOak1257);
  const std::string out = Path("out").string();
  const std::vector<std::string> commands[] = {
      {"-q", "-f", "1257", "-t", "utf-8", in, "-"},
      {"--detect", in},
      {"--detect", "--json", in},
      {"--batch", "-f", "1257", "-t", "utf-8", "-e", "txt", dir_.string(), out},
      {"--help"},
  };
  for (const std::vector<std::string>& args : commands) {
    const Outcome run = Run(args, setup);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_NE(run.err.find("quillmark-convert: -: No space left on device\n"), std::string::npos) << args[0] << run.err;
  }
}

}  // namespace
