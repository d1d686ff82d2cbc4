#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>

#include "charset_table.h"
#include "convert_file.h"
#include "detection.h"
#include "transcode.h"
#include "io_error.h"
#include "report.h"
#include "temp_tree.h"

namespace fs = std::filesystem;

namespace {

quillmark::ConversionRequest Request(const std::string& in, const std::string& out, int from, int to) {
  quillmark::ConversionRequest request;
  request.input_path = in;
  request.output_path = out;
  request.from = from;
  request.to = to;
  return request;
}

class ConvertOneFile : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return tree_.Path(name); }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) { return quillmark::testing::TempTree::Read(path); }
  // Names in the directory, to see that no temporary file is left behind.
  std::vector<std::string> Listing() const { return tree_.Listing(); }

  quillmark::testing::TempTree tree_;
  const std::string& dir_ = tree_.root();
};

using quillmark::ConversionError;
using quillmark::ConvertFile;

}  // namespace

TEST_F(ConvertOneFile, ConvertsAndReportsDetection) {
  Write(Path("in.txt"), "\xC0\xFEuolas");  // Windows-1257
  const auto r = ConvertFile(Request(Path("in.txt"), Path("out.txt"), quillmark::kAutodetect, quillmark::kUtf8));
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.input_charset, 4);
  EXPECT_EQ(r.autodetected_charset, 4);
  EXPECT_EQ(r.output_charset, 7);
  EXPECT_EQ(r.replaced_letters, 2);
  EXPECT_EQ(Read(Path("out.txt")), "Ąžuolas");
  EXPECT_EQ(quillmark::AutodetectedLine(r),
            "Autodetected charset: Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13");
  EXPECT_EQ(quillmark::ReportConversion(r).text, "Conversion completed.\nNumber of replaced letters: 2");
}

// A file is detected while it is converted from the first piece's leading
// charset, and converted again only when the whole text says otherwise. Every
// way through must give what detecting first and converting then gives: the
// same bytes, counts and detection, also where the answer changes after the
// first piece (256 KiB) or a character is cut by the piece's end. After a
// first piece of UTF-8 the rest is only checked for well-formed UTF-8 (into
// a single-byte charset by the decoding alone), so an ill-formed byte or a
// sequence cut by the file's end must still be found, either way. Once the
// detector is settled the rest is not read for detection at all.
TEST_F(ConvertOneFile, DetectingWhileConvertingEqualsDetectingFirst) {
  constexpr std::size_t kPiece = 256 * 1024;
  const std::string w1257 = "\xC0\xFEuolas \xE0\xFEuolas \x96 \xF0iandien \xFEiem\xE0.\n";
  const std::string utf8 = "Ąžuolas ąžuolas – šiandien žiemą.\n";
  auto repeat = [](const std::string& text, std::size_t size) {
    std::string out;
    while (out.size() < size) out += text;
    return out;
  };
  auto ascii_then = [&](const std::string& tail) { return repeat("plain words\n", kPiece + 1000) + tail; };
  // UTF-8 whose two-byte "ą" starts at the last byte of the first piece.
  std::string cut = repeat("a", kPiece - 1) + "\xC4\x85" + utf8;
  const struct {
    const char* name;
    std::string text;
    int to;
    bool strict;
  } kCases[] = {
      {"the first piece decides", repeat(w1257, 3 * kPiece), quillmark::kUtf8, false},
      {"ASCII first, Windows-1257 after the first piece", ascii_then(repeat(w1257, 5000)), quillmark::kUtf8, false},
      {"UTF-8 first, then a byte no UTF-8 has", repeat(utf8, kPiece + 10) + "\xE0" + utf8, quillmark::kLst1284, false},
      {"first the output's own charset, then not", repeat(utf8, kPiece + 10) + "\xE0" + utf8, quillmark::kUtf8, false},
      {"first another charset, then the output's own", ascii_then(w1257), quillmark::kWindows1257, false},
      {"a character cut by the first piece's end", cut, quillmark::kWindows1257, false},
      {"strict, and the final answer drops characters", ascii_then(repeat(w1257, 100)), quillmark::kAscii, true},
      {"strict, and nothing is dropped", ascii_then(utf8), quillmark::kWindows1257, true},
      {"a byte order mark, then a byte no UTF-8 has", "\xEF\xBB\xBF" + repeat(utf8, kPiece + 10) + "\xE0" + utf8,
       quillmark::kWindows1257, false},
      {"UTF-8 cut by the file's end", repeat(utf8, kPiece + 10) + "\xE2\x80", quillmark::kIso8859_4, false},
      {"UTF-8 first, then a byte no UTF-8 has, given a byte order mark", repeat(utf8, kPiece + 10) + "\xE0" + utf8,
       quillmark::kUtf8Bom, false},
      {"UTF-8 cut by the file's end, given a byte order mark", repeat(utf8, kPiece + 10) + "\xE2\x80",
       quillmark::kUtf8Bom, false},
      {"UTF-8 throughout, into a single-byte charset", repeat(utf8, 3 * kPiece), quillmark::kKbl, false},
      // The detector settles within the first piece and reads no further.
      {"Windows-1257 settled, then UTF-8", repeat(w1257, kPiece + 10) + repeat(utf8, 2 * kPiece), quillmark::kUtf8,
       false},
      {"Windows-1257 settled, then bytes no entry explains", repeat(w1257, kPiece + 10) + repeat("\x81\x9D\xFF", 5000),
       quillmark::kUtf8, false},
      // UTF-8 from its start, a stray Windows-1257 line at the end; large
      // enough for the two threads where the machine has a core to spare.
      {"UTF-8 from its start, then a stray line", repeat(utf8, 40 * kPiece) + w1257, quillmark::kWindows1257, false},
      {"UTF-8 from its start, then a stray line, into UTF-8", repeat(utf8, 40 * kPiece) + w1257, quillmark::kUtf8,
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const quillmark::DetectionReport detected = quillmark::DescribeDetection(quillmark::AsBytes(c.text));
    struct : quillmark::ChunkSink {
      std::string bytes;
      bool Write(quillmark::ByteSpan piece) override {
        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return true;
      }
    } expected;
    const quillmark::TranscodeResult counts = quillmark::Transcode(
        quillmark::AsBytes(c.text), quillmark::Encoding(detected.charset), quillmark::Encoding(c.to), expected);
    Write(Path("in.txt"), c.text);
    Write(Path("out.txt"), "old");
    quillmark::ConversionRequest request = Request(Path("in.txt"), Path("out.txt"), quillmark::kAutodetect, c.to);
    request.strict = c.strict;
    const auto r = ConvertFile(request);

    EXPECT_EQ(r.autodetected_charset, detected.charset);
    EXPECT_EQ(r.input_charset, detected.charset);
    EXPECT_EQ(r.detection_ambiguous, detected.ambiguous);
    EXPECT_EQ(r.detection_runner_up, detected.ambiguous ? detected.runner_up : quillmark::kAutodetect);
    const bool copy = detected.charset == c.to;
    EXPECT_EQ(r.replaced_letters, copy ? 0 : counts.replaced_letters);
    EXPECT_EQ(r.not_converted, copy ? 0 : counts.not_converted);
    if (c.strict && counts.not_converted > 0) {
      EXPECT_EQ(r.error.kind, ConversionError::kNotConverted);
      EXPECT_EQ(r.error.not_converted, counts.not_converted);
      EXPECT_EQ(Read(Path("out.txt")), "old");
    } else {
      EXPECT_FALSE(r.failed()) << quillmark::FailureLine(r.error);
      EXPECT_TRUE(Read(Path("out.txt")) == expected.bytes) << "the output differs";
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "out.txt"}));
  }
}

// An unsure detection carries its runner-up; a sure one none. ISO-8859-10
// (Šiaulių ūkis in its codes) is detected and converted as itself.
TEST_F(ConvertOneFile, DetectionDoubtAndEveryDetectedCharsetConverts) {
  Write(Path("unsure.txt"), "\xDE" "algiris\n");  // Windows-1257's Ž, KBL's Č
  const auto unsure = ConvertFile(Request(Path("unsure.txt"), Path("out.txt"), quillmark::kAutodetect, quillmark::kUtf8));
  EXPECT_EQ(unsure.autodetected_charset, 4);
  EXPECT_TRUE(unsure.detection_ambiguous);
  EXPECT_EQ(unsure.detection_runner_up, 3);

  Write(Path("sure.txt"), "\xC0\xFEuolas \xE0\xFEuolas \x96 \xF0iandien \xFEiem\xE0.\n");
  const auto sure = ConvertFile(Request(Path("sure.txt"), Path("out.txt"), quillmark::kAutodetect, quillmark::kUtf8));
  EXPECT_EQ(sure.autodetected_charset, 4);
  EXPECT_FALSE(sure.detection_ambiguous);
  EXPECT_EQ(sure.detection_runner_up, quillmark::kAutodetect);

  Write(Path("latin6.txt"), "\xAA" "iauli\xF9 \xBEkis\n");
  const auto latin6 = ConvertFile(Request(Path("latin6.txt"), Path("out.txt"), quillmark::kAutodetect, quillmark::kUtf8));
  EXPECT_FALSE(latin6.failed());
  EXPECT_EQ(latin6.autodetected_charset, quillmark::kIso8859_10);
  EXPECT_EQ(Read(Path("out.txt")), "Šiaulių ūkis\n");
}

// What the output cannot hold is dropped, counted and reported after the
// letters, also when no letter was replaced.
TEST_F(ConvertOneFile, ReportsWhatWasNotConverted) {
  const struct {
    const char* name;
    std::string in;
    int from, to;
    std::string out;
    std::int64_t letters, not_converted;
    const char* report;
  } kCases[] = {
      {"quotes, dash, euro and degree kept", "„Labas“, – pasakė. 25 €, 20 °C.", 7, 4,
       "\x84Labas\x93, - pasak\xEB. 25 \x80, 20 \xB0" "C.", 1, 0,
       "Conversion completed.\nNumber of replaced letters: 1"},
      {"euro lacking in ISO-8859-4", "Ąžuolas 5 €", 7, 5, "\xA1\xBEuolas 5 ", 2, 1,
       "Conversion completed.\nNumber of replaced letters: 2\nCharacters not converted: 1"},
      {"no letter, only dropped bytes", std::string("a\0b\x81", 4), 4, 7, "ab", 0, 2,
       "Conversion completed.\nNumber of replaced letters: 0\nCharacters not converted: 2"},
      {"nothing to report", "abc", 4, 7, "abc", 0, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Write(Path("in.txt"), c.in);
    const auto r = ConvertFile(Request(Path("in.txt"), Path("out.txt"), c.from, c.to));
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(Read(Path("out.txt")), c.out);
    EXPECT_EQ(r.replaced_letters, c.letters);
    EXPECT_EQ(r.not_converted, c.not_converted);
    EXPECT_EQ(quillmark::ReportConversion(r).text, c.report);
    EXPECT_TRUE(quillmark::ReportConversion(r).open_output);
  }
}

// One code page exactly: all of its characters convert, where its list entry
// keeps only those its code pages agree on; a page into its own entry copies.
TEST_F(ConvertOneFile, ExactCodePages) {
  using quillmark::CodePage;
  Write(Path("in.txt"), "\x86\xA6\xB5");  // Жж Ą in 772; å ć Ą and more in 774 and 775
  auto request = Request(Path("in.txt"), Path("out.txt"), quillmark::kLst1284, quillmark::kUtf8);
  auto r = ConvertFile(request);
  EXPECT_EQ(Read(Path("out.txt")), "Ą");
  EXPECT_EQ(r.not_converted, 2);
  request.from_code_page = CodePage::kCp772;
  r = ConvertFile(request);
  EXPECT_EQ(Read(Path("out.txt")), "ЖжĄ");
  EXPECT_EQ(r.replaced_letters, 1);
  EXPECT_EQ(r.not_converted, 0);
  EXPECT_EQ(r.input_charset, quillmark::kLst1284);
  EXPECT_EQ(r.input_code_page, CodePage::kCp772);
  EXPECT_EQ(quillmark::AutodetectedLine(r), "") << "an exact page is never detected";

  // Into exactly Windows-1257 an en dash stays one; into the entry it becomes '-'.
  Write(Path("in.txt"), "a – b");
  request = Request(Path("in.txt"), Path("out.txt"), quillmark::kUtf8, quillmark::kWindows1257);
  r = ConvertFile(request);
  EXPECT_EQ(Read(Path("out.txt")), "a - b");
  request.to_code_page = CodePage::kWindows1257;
  r = ConvertFile(request);
  EXPECT_EQ(Read(Path("out.txt")), "a \x96 b");

  // Detected as the entry of the output's code page, and converted: the
  // detection is told (0xB4 reads ´ in Windows-1257 and “ in ISO-8859-13).
  Write(Path("in.txt"), "\xE0\xFEuolas \xB4");
  request = Request(Path("in.txt"), Path("out.txt"), quillmark::kAutodetect, quillmark::kWindows1257);
  request.to_code_page = CodePage::kWindows1257;
  r = ConvertFile(request);
  EXPECT_FALSE(r.copied());
  EXPECT_EQ(r.not_converted, 1);
  EXPECT_EQ(quillmark::AutodetectedLine(r), "Autodetected charset: Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13");

  // A page into its own entry is the same text; two pages of one entry are not.
  Write(Path("in.txt"), "\x86\xB0");
  request = Request(Path("in.txt"), Path("out.txt"), quillmark::kAutodetect, quillmark::kLst1284);
  request.from_code_page = CodePage::kCp772;
  r = ConvertFile(request);
  EXPECT_TRUE(r.copied());
  EXPECT_EQ(Read(Path("out.txt")), "\x86\xB0");
  request.to_code_page = CodePage::kCp775;
  r = ConvertFile(request);
  EXPECT_FALSE(r.copied());
  EXPECT_EQ(Read(Path("out.txt")), "\xB0");  // ░ in both; Ж has no place in 775
  EXPECT_EQ(r.not_converted, 1);
}

// Strict: when anything would be dropped nothing is written, the old output
// stays, and the failure names the count; with nothing dropped it converts.
TEST_F(ConvertOneFile, StrictWritesNothingWhenACharacterWouldBeLost) {
  Write(Path("out.txt"), "previous output");
  const std::vector<std::string> listing = {"in.txt", "out.txt"};
  Write(Path("in.txt"), "Ąžuolas € Ж\xC4");
  auto request = Request(Path("in.txt"), Path("out.txt"), quillmark::kUtf8, quillmark::kIso8859_4);
  request.strict = true;
  auto r = ConvertFile(request);
  EXPECT_EQ(r.error.kind, ConversionError::kNotConverted);
  EXPECT_EQ(r.error.not_converted, 3);
  EXPECT_EQ(r.error.path, Path("out.txt"));
  EXPECT_EQ(quillmark::FailureLine(r.error), Path("out.txt") + ": nothing written: 3 characters would not be converted");
  EXPECT_EQ(quillmark::ReportConversion(r).text, "");
  EXPECT_EQ(Read(Path("out.txt")), "previous output");
  EXPECT_EQ(Listing(), listing);

  // Into a stream (standard output): counted before anything is written.
  const int stream = open(Path("stream.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(stream, 0);
  request.output_fd = stream;
  r = ConvertFile(request);
  close(stream);
  EXPECT_EQ(r.error.kind, ConversionError::kNotConverted);
  EXPECT_EQ(Read(Path("stream.txt")), "");

  Write(Path("in.txt"), "Ąžuolas – 5 °C");
  request.output_fd = -1;
  r = ConvertFile(request);
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(Read(Path("out.txt")), "\xA1\xBEuolas - 5 \xB0" "C");
  // A copy loses nothing, so strict changes nothing there.
  request.to = quillmark::kUtf8;
  EXPECT_TRUE(ConvertFile(request).copied());
}

TEST_F(ConvertOneFile, EqualCharsetsCopyWithTimeAndDirectory) {
  const std::string bytes("\xEF\xBB\xBF\xC4\x85\0x", 7);
  Write(Path("in.txt"), bytes);
  const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("in.txt").c_str(), old_times, 0), 0);
  // Detected as UTF-8 with byte order mark: the same charset as the output.
  const auto r = ConvertFile(Request(Path("in.txt"), Path("new/dir/out.txt"), quillmark::kAutodetect, quillmark::kUtf8Bom));
  EXPECT_FALSE(r.failed());
  EXPECT_TRUE(r.copied());
  EXPECT_EQ(r.input_charset, 6);
  EXPECT_EQ(r.replaced_letters, 0);
  EXPECT_EQ(quillmark::AutodetectedLine(r), "") << "no detection line for a copy";
  EXPECT_EQ(quillmark::ReportConversion(r).text, "Input and output charsets are the same. Conversion skipped.");
  EXPECT_FALSE(quillmark::ReportConversion(r).open_output);
  EXPECT_EQ(Read(Path("new/dir/out.txt")), bytes);
  struct stat st {};
  ASSERT_EQ(stat(Path("new/dir/out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST_F(ConvertOneFile, CopyOntoItselfLeavesTheFileIntact) {
  const std::string bytes = "\xC0\xE0 text";
  Write(Path("in.txt"), bytes);
  fs::create_directory(Path("sub"));
  fs::create_symlink(Path("in.txt"), Path("link.txt"));
  for (const std::string& out : {Path("in.txt"), Path("sub/../in.txt"), Path("link.txt")}) {
    const auto r = ConvertFile(Request(Path("in.txt"), out, quillmark::kWindows1257, quillmark::kWindows1257));
    EXPECT_FALSE(r.failed()) << out;
    EXPECT_EQ(Read(Path("in.txt")), bytes) << out;
  }
  EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
}

TEST_F(ConvertOneFile, ConvertsInPlace) {
  Write(Path("in.txt"), "\xC0\xE0");
  const auto r = ConvertFile(Request(Path("in.txt"), Path("in.txt"), quillmark::kWindows1257, quillmark::kUtf8));
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(Read(Path("in.txt")), "Ąą");
  EXPECT_EQ(Listing(), std::vector<std::string>{"in.txt"});
}

TEST_F(ConvertOneFile, OutputLinkIsWrittenThroughAndModeKept) {
  Write(Path("in.txt"), "\xC0");
  Write(Path("target.txt"), "old");
  ASSERT_EQ(chmod(Path("target.txt").c_str(), 0640), 0);
  fs::create_symlink("target.txt", Path("out-link.txt"));
  const auto r = ConvertFile(Request(Path("in.txt"), Path("out-link.txt"), quillmark::kWindows1257, quillmark::kUtf8));
  EXPECT_FALSE(r.failed());
  EXPECT_TRUE(fs::is_symlink(Path("out-link.txt")));
  EXPECT_EQ(Read(Path("target.txt")), "Ą");
  struct stat st {};
  ASSERT_EQ(stat(Path("target.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Every failure names its file and says why, for the window's message and the
// command line's line alike.
TEST_F(ConvertOneFile, MissingOrUnreadableInputIsAnErrorValue) {
  fs::create_directory(Path("a-directory"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  Write(Path("out.txt"), "keep");
  const struct {
    std::string in;
    int error;
    const char* reason;
  } cases[] = {
      {Path("missing.txt"), ENOENT, "No such file or directory"},
      {Path("a-directory"), EISDIR, "Is a directory"},
      {Path("fifo"), quillmark::kNotRegularFile, "Not a regular file"},
      {"", ENOENT, "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto r = ConvertFile(Request(c.in, Path("out.txt"), quillmark::kWindows1257, quillmark::kUtf8));
    EXPECT_TRUE(r.failed()) << c.in;
    EXPECT_EQ(r.error.kind, ConversionError::kInputUnreadable) << c.in;
    EXPECT_EQ(r.error.path, c.in);
    EXPECT_EQ(r.error.error, c.error) << c.in;
    EXPECT_EQ(quillmark::FailureMessage(r.error), "Error: Unable to open input file:\n" + c.in + "\n" + c.reason);
    EXPECT_EQ(quillmark::FailureLine(r.error), c.in + ": " + c.reason);
    EXPECT_EQ(quillmark::ReportConversion(r).text, "") << "a failure never reads as a success";
    EXPECT_EQ(Read(Path("out.txt")), "keep");
  }
}

TEST_F(ConvertOneFile, InvalidCharsetSelectionWritesNothing) {
  Write(Path("in.txt"), "x");
  const struct {
    int from, to;
  } kBad[] = {{-2, 7}, {9, 7}, {-1, -1}, {-1, 9}};
  for (const auto& bad : kBad) {
    const auto r = ConvertFile(Request(Path("in.txt"), Path("out.txt"), bad.from, bad.to));
    EXPECT_EQ(r.error.kind, ConversionError::kInvalidCharset);
    EXPECT_EQ(quillmark::FailureMessage(r.error), quillmark::kInvalidCharsetMessage);
    EXPECT_FALSE(fs::exists(Path("out.txt")));
  }
}

TEST_F(ConvertOneFile, WriteFailuresLeaveTheOldOutputAndNoTemporaryFile) {
  Write(Path("in.txt"), std::string(4096, '\xC0'));
  Write(Path("out.txt"), "previous output");
  const std::vector<std::string> before = Listing();
  const struct {
    const char* name;
    int from, to;
    std::string out;
    int error;
    std::string message;  // the window's
  } kCases[] = {
      {"missing directory", 4, 7, Path("no/such/dir/out.txt"), ENOENT,
       "Error: Unable to write output file.\n" + Path("no/such/dir/out.txt") + "\nNo such file or directory"},
      {"output names a directory", 4, 7, dir_, EISDIR,
       "Error: Unable to write output file.\n" + dir_ + "\nIs a directory"},
      {"empty output name", 4, 7, "", ENOENT, "Error: Unable to write output file.\nNo such file or directory"},
      {"path through a file", 4, 7, Path("in.txt/out.txt"), ENOTDIR,
       "Error: Unable to write output file.\n" + Path("in.txt/out.txt") + "\nNot a directory"},
      {"copy through a file", 4, 4, Path("in.txt/out.txt"), ENOTDIR,
       "Error: Unable to write output file.\n" + Path("in.txt/out.txt") + "\nNot a directory"},
  };
  for (const auto& c : kCases) {
    const auto r = ConvertFile(Request(Path("in.txt"), c.out, c.from, c.to));
    EXPECT_EQ(r.error.kind, ConversionError::kOutputUnwritable) << c.name;
    EXPECT_EQ(r.error.path, c.out) << c.name;
    EXPECT_EQ(r.error.error, c.error) << c.name;
    EXPECT_EQ(quillmark::FailureMessage(r.error), c.message) << c.name;
  }
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(Read(Path("out.txt")), "previous output");
}

// A file-size limit makes the write fail halfway: the old output must survive whole.
TEST_F(ConvertOneFile, FileSizeLimitMidWriteKeepsTheOldOutput) {
  Write(Path("in.txt"), std::string(1 << 20, '\xC0'));
  Write(Path("out.txt"), "previous output");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  for (int output : {7, 3}) {
    const auto r = ConvertFile(Request(Path("in.txt"), Path("out.txt"), 4, output));
    EXPECT_EQ(r.error.kind, ConversionError::kOutputUnwritable);
    EXPECT_EQ(r.error.error, EFBIG);
  }
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(Read(Path("out.txt")), "previous output");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

TEST_F(ConvertOneFile, NewOutputGetsTheUsualMode) {
  Write(Path("in.txt"), "a");
  const mode_t old_mask = umask(022);
  (void)ConvertFile(Request(Path("in.txt"), Path("out.txt"), 4, 7));
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(Path("out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A device is written into, never replaced by a renamed file.
TEST_F(ConvertOneFile, DeviceOutputIsWrittenNotReplaced) {
  Write(Path("in.txt"), "\xC0");
  for (int output : {4, 7}) EXPECT_FALSE(ConvertFile(Request(Path("in.txt"), "/dev/null", 4, output)).failed());
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Sizes past 2^31 - 1: a sparse file whose only letter lies beyond 2 GiB.
TEST_F(ConvertOneFile, InputLargerThanTwoGibibytes) {
  const off_t size = (off_t{1} << 31) + 16;
  {
    std::ofstream f(Path("big.txt"), std::ios::binary);
    f.seekp(size - 2);
    f << "\xE0z";
  }
  ASSERT_EQ(fs::file_size(Path("big.txt")), static_cast<std::uintmax_t>(size));
  const auto r = ConvertFile(Request(Path("big.txt"), Path("out.txt"), quillmark::kAutodetect, quillmark::kUtf8));
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.input_charset, 4);
  EXPECT_EQ(r.replaced_letters, 1);
  EXPECT_EQ(Read(Path("out.txt")), "ąz");  // every NUL dropped
}

// Root's text is never handed to another user: a replaced file of theirs
// becomes the writer's, with its permission bits and without their group.
TEST_F(ConvertOneFile, ReplacedFileOfAnotherUserIsNotGivenBackToThem) {
  Write(Path("in.txt"), "\xC0");
  Write(Path("out.txt"), "old");
  ASSERT_EQ(chmod(Path("out.txt").c_str(), 0640), 0);
  if (chown(Path("out.txt").c_str(), 1234, 1234) != 0) GTEST_SKIP() << "needs the right to give files away";
  ASSERT_FALSE(ConvertFile(Request(Path("in.txt"), Path("out.txt"), 4, 7)).failed());
  struct stat st {};
  ASSERT_EQ(stat(Path("out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_gid, getegid());
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Read(Path("out.txt")), "Ą");
}

// A FIFO nobody reads must fail at once, not hang the window.
TEST_F(ConvertOneFile, FifoOutputWithoutReaderFails) {
  Write(Path("in.txt"), "\xC0");
  ASSERT_EQ(mkfifo(Path("out.fifo").c_str(), 0600), 0);
  const auto r = ConvertFile(Request(Path("in.txt"), Path("out.fifo"), 4, 7));
  EXPECT_EQ(r.error.kind, ConversionError::kOutputUnwritable);
  EXPECT_EQ(r.error.error, ENXIO);
  struct stat st {};
  ASSERT_EQ(lstat(Path("out.fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A file written to while it is converted (cut short, added to) gives an
// output that is no version of it: the conversion fails, naming the input.
// The output here is a narrow pipe, so the conversion waits in its first
// write, after its first piece was read, while the file changes.
TEST_F(ConvertOneFile, InputWrittenToWhileConvertedFails) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "\xC0\xFEuolas\n";  // 1.6 MB of Windows-1257
  const struct {
    const char* label;
    int from;
    bool cut;
    bool as_standard_input;
  } cases[] = {
      {"cut short", quillmark::kWindows1257, true, false},
      {"added to", quillmark::kWindows1257, false, false},
      {"cut short, autodetected", quillmark::kAutodetect, true, false},
      {"added to, read as standard input", quillmark::kWindows1257, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Write(Path("in.txt"), text);
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    ASSERT_GT(::fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096), 0);
    std::thread reader([&] {
      char byte;
      ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1);
      if (c.cut) ASSERT_EQ(::truncate(Path("in.txt").c_str(), 1000), 0);
      else std::ofstream(Path("in.txt"), std::ios::binary | std::ios::app) << "more";
      char rest[65536];
      while (::read(pipe_fds[0], rest, sizeof rest) > 0) {
      }
    });
    auto request = Request(Path("in.txt"), "-", c.from, quillmark::kUtf8);
    request.output_fd = pipe_fds[1];
    if (c.as_standard_input) request.input_fd = ::open(Path("in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const auto r = ConvertFile(request);
    ::close(pipe_fds[1]);
    if (c.as_standard_input) ::close(request.input_fd);
    reader.join();
    ::close(pipe_fds[0]);
    EXPECT_EQ(r.error.kind, ConversionError::kInputUnreadable);
    EXPECT_EQ(quillmark::FailureLine(r.error), Path("in.txt") + ": The file changed while it was read");
  }
}
