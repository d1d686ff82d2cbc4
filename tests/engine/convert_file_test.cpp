/*
 * Runs ConvertLithuanianFile on real files and checks what it leaves on disk, what it returns and
 * what it does to the window. The fixture gives a test its own temporary directory and a
 * FakeWindow; the test writes an input, selects two charsets, converts, and reads back the files
 * and the recorded calls. Equal charsets lead to a plain copy, different ones to a conversion, and
 * several tests take both ways. Much of the rest is about the output path: links, devices, FIFOs
 * and failures that must leave the old output whole.
 */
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
#include <vector>

#include "charset_table.h"
#include "engine.h"

namespace fs = std::filesystem;

namespace {

// Records what the engine does to the window.
class FakeWindow : public quillmark::ConverterWindow {
 public:
  bool single_tab = true;
  int input_position = 0;
  int output_position = 6;

  std::vector<std::string> results;
  std::vector<std::string> messages;
  std::vector<std::string> shown_files;
  int clears = 0;
  int buttons_enabled = 0;
  int default_cursor = 0;

  bool SingleFileTabActive() const override { return single_tab; }
  int InputCharsetPosition() const override { return input_position; }
  int OutputCharsetPosition() const override { return output_position; }
  std::string InputCharsetEntryText(int position) const override {
    // A negative position turns into a huge index in the cast, and at() throws for an index past
    // the list, so a wrong position fails the test instead of reading out of bounds.
    return quillmark::kCharsetListEntries.at(static_cast<std::size_t>(position));
  }
  void ClearResults() override {
    // Counted as well as emptied: an empty `results` alone could not tell a cleared list from one
    // that was never touched.
    results.clear();
    ++clears;
  }
  void AppendResultLine(const std::string& line) override { results.push_back(line); }
  // Clearing also forgets the files shown so far, so `shown_files` holds what was shown since the
  // last clear.
  void ClearOutputText() override { shown_files.clear(); }
  void ShowOutputFile(const std::string& path) override { shown_files.push_back(path); }
  void EnableSingleFileButtons() override { ++buttons_enabled; }
  void SetDefaultCursor() override { ++default_cursor; }
  void ShowMessage(const std::string& message) override { messages.push_back(message); }

  // Input positions lie one above the charset number, because the input list has the autodetection
  // entry in front; output positions equal it. Select(4, 7) gives positions 5 and 7.
  void Select(int input_charset, int output_charset) {
    input_position = input_charset + 1;
    output_position = output_charset;
  }
};

class ConvertFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quillmark-engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Errors go into `ec`, so cleaning up never throws out of TearDown. The owner's rights are
    // added back first, as a directory that cannot be written to cannot be emptied.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static void Write(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the test goes on.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Names in the directory, to see that no temporary file is left behind.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // The directory's own order is unspecified; sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  FakeWindow window_;
};

}  // namespace

TEST_F(ConvertFile, ConvertsAndReportsDetection) {
  Write(Path("in.txt"), "\xC0\xFEuolas");  // Windows-1257
  window_.Select(quillmark::kAutodetect, quillmark::kUtf8);
  const auto r = quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("out.txt"));
  EXPECT_FALSE(r.failed);
  // The result carries the detected charset in place of the autodetection that was selected.
  EXPECT_EQ(r.input_charset_select, 4);
  EXPECT_EQ(r.autodetected_charset, 4);
  EXPECT_EQ(r.output_charset_select, 7);
  // Only Ą (\xC0) and ž (\xFE) count as replaced; the ASCII letters pass through unchanged.
  EXPECT_EQ(r.number_of_replaced_letters, 2);
  EXPECT_EQ(Read(Path("out.txt")), "Ąžuolas");
  EXPECT_EQ(window_.results, std::vector<std::string>{
                                 "Autodetected charset: Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13"});
  EXPECT_EQ(window_.shown_files, std::vector<std::string>{Path("out.txt")});
  EXPECT_TRUE(window_.messages.empty());
}

TEST_F(ConvertFile, BatchTabLeavesTheTextAreasAlone) {
  Write(Path("in.txt"), "\xC0");
  window_.single_tab = false;
  window_.Select(quillmark::kAutodetect, quillmark::kUtf8);
  const auto r = quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("out.txt"));
  EXPECT_FALSE(r.failed);
  // Neither text area is touched in this tab, not even cleared, yet the file is converted as
  // usual.
  EXPECT_EQ(window_.clears, 0);
  EXPECT_TRUE(window_.results.empty());
  EXPECT_TRUE(window_.shown_files.empty());
  EXPECT_EQ(Read(Path("out.txt")), "Ą");
}

TEST_F(ConvertFile, SingleByteOutputIsNotShown) {
  Write(Path("in.txt"), "Ą");
  window_.Select(quillmark::kUtf8, quillmark::kWindows1257);
  (void)quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("out.txt"));
  // The text area is left empty for single-byte output, though the file itself is written.
  EXPECT_TRUE(window_.shown_files.empty());
  EXPECT_EQ(Read(Path("out.txt")), "\xC0");
}

TEST_F(ConvertFile, EqualCharsetsCopyWithTimeAndDirectory) {
  // The length is given because the text holds a NUL, at which a plain C string would end. A
  // conversion drops NUL bytes, so finding all 7 bytes in the output shows that they were copied.
  const std::string bytes("\xEF\xBB\xBF\xC4\x85\0x", 7);
  Write(Path("in.txt"), bytes);
  // Access and modification time, far enough in the past that a freshly written file cannot have
  // them by chance.
  const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("in.txt").c_str(), old_times, 0), 0);
  window_.Select(quillmark::kAutodetect, quillmark::kUtf8Bom);  // detected as 6: same
  // A copy creates the missing directories new/dir; a conversion into a missing directory fails,
  // as a later test expects.
  const auto r = quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("new/dir/out.txt"));
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.input_charset_select, 6);
  EXPECT_EQ(r.number_of_replaced_letters, 0);
  EXPECT_TRUE(window_.results.empty()) << "no detection line for a copy";
  EXPECT_TRUE(window_.shown_files.empty());
  EXPECT_EQ(Read(Path("new/dir/out.txt")), bytes);
  struct stat st {};
  ASSERT_EQ(stat(Path("new/dir/out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

TEST_F(ConvertFile, CopyOntoItselfLeavesTheFileIntact) {
  const std::string bytes = "\xC0\xE0 text";
  Write(Path("in.txt"), bytes);
  fs::create_directory(Path("sub"));
  fs::create_symlink(Path("in.txt"), Path("link.txt"));
  window_.Select(quillmark::kWindows1257, quillmark::kWindows1257);
  // Three names for one file: the same path, a detour through a subdirectory, and a link.
  // Comparing path strings would catch only the first, and opening the output with truncation
  // would then empty the input before it was read.
  for (const std::string& out : {Path("in.txt"), Path("sub/../in.txt"), Path("link.txt")}) {
    const auto r = quillmark::ConvertLithuanianFile(window_, Path("in.txt"), out);
    EXPECT_FALSE(r.failed) << out;
    EXPECT_EQ(Read(Path("in.txt")), bytes) << out;
  }
  EXPECT_TRUE(fs::is_symlink(Path("link.txt")));
  EXPECT_TRUE(window_.messages.empty());
}

TEST_F(ConvertFile, ConvertsInPlace) {
  Write(Path("in.txt"), "\xC0\xE0");
  window_.Select(quillmark::kWindows1257, quillmark::kUtf8);
  const auto r = quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("in.txt"));
  EXPECT_FALSE(r.failed);
  // The output is twice as long as the input (2 bytes become 4), so writing over the file while
  // reading it could destroy bytes not yet read.
  EXPECT_EQ(Read(Path("in.txt")), "Ąą");
  EXPECT_EQ(Listing(), std::vector<std::string>{"in.txt"});
}

TEST_F(ConvertFile, OutputLinkIsWrittenThroughAndModeKept) {
  Write(Path("in.txt"), "\xC0");
  Write(Path("target.txt"), "old");
  // 0640 differs from the 0644 that a new file gets under the common umask, so a mode that was not
  // carried over shows up.
  ASSERT_EQ(chmod(Path("target.txt").c_str(), 0640), 0);
  fs::create_symlink("target.txt", Path("out-link.txt"));
  window_.Select(quillmark::kWindows1257, quillmark::kUtf8);
  const auto r = quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("out-link.txt"));
  EXPECT_FALSE(r.failed);
  // Renaming a finished file onto the link's own path would put a regular file in the link's place
  // and leave target.txt old.
  EXPECT_TRUE(fs::is_symlink(Path("out-link.txt")));
  EXPECT_EQ(Read(Path("target.txt")), "Ą");
  struct stat st {};
  ASSERT_EQ(stat(Path("target.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ConvertFile, MissingOrUnreadableInputShowsTheMessage) {
  fs::create_directory(Path("a-directory"));
  // Opening a FIFO for reading normally waits for a writer, and there is none here; the input has
  // to be refused without waiting.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  Write(Path("out.txt"), "keep");
  for (const std::string& in : {Path("missing.txt"), Path("a-directory"), Path("fifo"), std::string()}) {
    // A fresh window for each input, so that exactly one message and one call of each kind can be
    // demanded.
    FakeWindow w;
    w.single_tab = false;  // shown in either tab
    w.Select(quillmark::kWindows1257, quillmark::kUtf8);
    const auto r = quillmark::ConvertLithuanianFile(w, in, Path("out.txt"));
    EXPECT_TRUE(r.failed) << in;
    EXPECT_EQ(w.messages, std::vector<std::string>{"Error: Unable to open input file:\n" + in});
    // The window must become usable again after a failure too: buttons enabled and the cursor
    // reset, once each.
    EXPECT_EQ(w.buttons_enabled, 1);
    EXPECT_EQ(w.default_cursor, 1);
    EXPECT_EQ(Read(Path("out.txt")), "keep");
  }
}

TEST_F(ConvertFile, InvalidCharsetSelectionWritesNothing) {
  Write(Path("in.txt"), "x");
  const struct {
    int input_position, output_position;
  } kBad[] = {{-1, 7}, {9, 7}, {0, -1}, {0, 8}};
  // The rows lie one step outside the valid positions, 0 to 8 for input and 0 to 7 for output. The
  // fields are set directly because Select would shift the input by one.
  for (const auto& bad : kBad) {
    FakeWindow w;
    w.input_position = bad.input_position;
    w.output_position = bad.output_position;
    const auto r = quillmark::ConvertLithuanianFile(w, Path("in.txt"), Path("out.txt"));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(w.messages, std::vector<std::string>{quillmark::kInvalidCharsetMessage});
    EXPECT_EQ(w.buttons_enabled, 1);
    // The selection is refused before the output is created, so not even an empty file may appear.
    EXPECT_FALSE(fs::exists(Path("out.txt")));
  }
}

TEST_F(ConvertFile, WriteFailuresLeaveTheOldOutputAndNoTemporaryFile) {
  Write(Path("in.txt"), std::string(4096, '\xC0'));
  Write(Path("out.txt"), "previous output");
  // Taken before the runs, so that a leftover temporary file or a newly made directory shows as a
  // difference at the end.
  const std::vector<std::string> before = Listing();
  const struct {
    const char* name;
    int input, output;
    std::string out;
  } kCases[] = {
      {"missing directory", 4, 7, Path("no/such/dir/out.txt")},
      {"output names a directory", 4, 7, dir_},
      {"empty output name", 4, 7, ""},
      {"path through a file", 4, 7, Path("in.txt/out.txt")},
      {"copy through a file", 4, 4, Path("in.txt/out.txt")},
  };
  // The row with equal charsets (4, 4) fails on the copying way, the others while converting; both
  // must end in the same message.
  for (const auto& c : kCases) {
    FakeWindow w;
    w.Select(c.input, c.output);
    const auto r = quillmark::ConvertLithuanianFile(w, Path("in.txt"), c.out);
    EXPECT_TRUE(r.failed) << c.name;
    EXPECT_EQ(w.messages, std::vector<std::string>{"Error: Unable to write output file."}) << c.name;
    EXPECT_TRUE(w.shown_files.empty()) << c.name;
  }
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(Read(Path("out.txt")), "previous output");
}

// A file-size limit makes the write fail halfway: the old output must survive whole.
TEST_F(ConvertFile, FileSizeLimitMidWriteKeepsTheOldOutput) {
  // 1 MiB of Ą becomes 2 MiB in UTF-8, far beyond the 64 KiB limit set below, so the write fails
  // after part of the output has gone out.
  Write(Path("in.txt"), std::string(1 << 20, '\xC0'));
  Write(Path("out.txt"), "previous output");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  // Only the soft limit is lowered; it can be raised again up to the hard limit without special
  // rights.
  limited.rlim_cur = 64 * 1024;
  // Writing past this limit also raises SIGXFSZ, which ends the process by default, so the write
  // returns an error only where that signal is ignored or handled.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  for (int output : {7, 3}) {
    window_.Select(4, output);
    const auto r = quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("out.txt"));
    // EXPECT and not ASSERT: returning from here would leave the limit in force for the tests that
    // follow in this process.
    EXPECT_TRUE(r.failed);
  }
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(Read(Path("out.txt")), "previous output");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

TEST_F(ConvertFile, NewOutputGetsTheUsualMode) {
  Write(Path("in.txt"), "a");
  // The umask belongs to the whole process, so it is put back before the first check that could
  // leave the test. With 022 the usual 0666 becomes 0644, whereas a file made by mkstemp would
  // have 0600.
  const mode_t old_mask = umask(022);
  window_.Select(4, 7);
  (void)quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("out.txt"));
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(Path("out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A device is written into, never replaced by a renamed file.
TEST_F(ConvertFile, DeviceOutputIsWrittenNotReplaced) {
  Write(Path("in.txt"), "\xC0");
  // Output 4 equals the input charset and takes the copying way, 7 the converting way; neither may
  // rename a file onto the device.
  for (int output : {4, 7}) {
    window_.Select(4, output);
    const auto r = quillmark::ConvertLithuanianFile(window_, Path("in.txt"), "/dev/null");
    EXPECT_FALSE(r.failed);
  }
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(window_.messages.empty());
}

// Sizes past 2^31 - 1: a sparse file whose only letter lies beyond 2 GiB.
TEST_F(ConvertFile, InputLargerThanTwoGibibytes) {
  // 2^31 + 16 bytes, more than a signed 32-bit size can hold.
  const off_t size = (off_t{1} << 31) + 16;
  {
    std::ofstream f(Path("big.txt"), std::ios::binary);
    // Seeking past the end and writing two bytes leaves a hole before them that reads as NUL bytes
    // and takes hardly any disk space. The inner block closes the stream before the size is
    // checked.
    f.seekp(size - 2);
    f << "\xE0z";
  }
  ASSERT_EQ(fs::file_size(Path("big.txt")), static_cast<std::uintmax_t>(size));
  window_.Select(quillmark::kAutodetect, quillmark::kUtf8);
  const auto r = quillmark::ConvertLithuanianFile(window_, Path("big.txt"), Path("out.txt"));
  EXPECT_FALSE(r.failed);
  // The only byte outside ASCII is the last but one, so detection has to count it from beyond 2
  // GiB to arrive at 4.
  EXPECT_EQ(r.input_charset_select, 4);
  EXPECT_EQ(r.number_of_replaced_letters, 1);
  EXPECT_EQ(Read(Path("out.txt")), "ąz");  // every NUL dropped
}

TEST_F(ConvertFile, ReplacedFileKeepsItsOwner) {
  Write(Path("in.txt"), "\xC0");
  Write(Path("out.txt"), "old");
  // Changing a file's owner normally takes root's rights, so without them the test is skipped. The
  // ids need no matching account.
  if (chown(Path("out.txt").c_str(), 1234, 1234) != 0) GTEST_SKIP() << "needs the right to give files away";
  window_.Select(4, 7);
  ASSERT_FALSE(quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("out.txt")).failed);
  struct stat st {};
  ASSERT_EQ(stat(Path("out.txt").c_str(), &st), 0);
  // A new file renamed over the old one would belong to the user running the test unless the owner
  // is carried over.
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 1234u);
  EXPECT_EQ(Read(Path("out.txt")), "Ą");
}

// A FIFO nobody reads must fail at once, not hang the window.
TEST_F(ConvertFile, FifoOutputWithoutReaderFails) {
  Write(Path("in.txt"), "\xC0");
  // A blocking open for writing would wait here until a reader came; with O_NONBLOCK it fails at
  // once with ENXIO.
  ASSERT_EQ(mkfifo(Path("out.fifo").c_str(), 0600), 0);
  window_.Select(4, 7);
  const auto r = quillmark::ConvertLithuanianFile(window_, Path("in.txt"), Path("out.fifo"));
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(window_.messages, std::vector<std::string>{"Error: Unable to write output file."});
  struct stat st {};
  // The FIFO must still be there: the failure may not lead to a regular file taking its place.
  ASSERT_EQ(lstat(Path("out.fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
