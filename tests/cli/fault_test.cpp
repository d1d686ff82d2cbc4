// Faults met by quillmark-convert end to end: outputs that cannot be written
// (a closed directory, a file in the way, a full device, a file-size limit),
// inputs that are no regular file, extension lists of "[" and "*", a tree
// with a link loop and a closed directory. Every run must end with its
// message and exit status, the input tree as it was to the byte and the
// nanosecond, no half-written output and no temporary file. Started as root,
// the program becomes "nobody" first, so that permission bits count.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_as_nobody.h"
#include "temp_tree.h"
#include "tool_run.h"
#include "tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using quillmark::testing::DescribeTree;
using quillmark::testing::Outcome;
using quillmark::testing::ReadFile;
using quillmark::testing::RunSetup;
using quillmark::testing::WriteFile;

std::string tool = QUILLMARK_CONVERT_PATH;  // a copy once the program runs as "nobody"

// "Ąžuolas - ąžuolas" in Windows-1257 and in UTF-8.
const std::string k1257 = "\xC0\xFEuolas - \xE0\xFEuolas\n";
const std::string kUtf8 = "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas\n";
const std::string kOld = "precious old content\n";

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// A file's failure: the tool, the path and the reason on one line.
std::string Fails(const std::string& path, const char* reason) {
  return "quillmark-convert: " + path + ": " + reason + "\n";
}
std::string Report(int count) {
  return "Conversion completed.\nNumber of converted files: " + std::to_string(count) + "\n";
}
// The lines below the report: "Files not converted: N", then each file's.
std::string NotConverted(const std::vector<std::string>& lines) {
  std::string text = "Files not converted: " + std::to_string(lines.size()) + "\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}
std::string MaskError(const std::string& entry, const std::string& reason) {
  return "quillmark-convert: invalid extension '" + entry + "': " + reason + "\n";
}
const std::string kUnclosed = "A character set opened by \"[\" is not closed by \"]\".";

// Every case starts from the same work directory {d}:
//   in/letter.txt  Windows-1257 text of some 360 KiB (read in several pieces)
//   in/sub/b.txt   a small Windows-1257 text
//   in/dir/        an empty directory
//   out/old.txt    an existing output
struct FaultCase {
  const char* name;
  bool needs_permissions;  // means something only where permission bits apply
  void (*prepare)(const std::string& d);
  std::vector<std::string> args;  // "{d}" stands for the work directory
  rlim_t file_size_limit;
  int status;
  std::string out;  // "{d}" as above
  std::string err;
  bool err_lines_in_any_order;               // the order of a directory listing decides
  std::map<std::string, std::string> made;  // outputs created, below {d}/out, with their content
};

std::string Expand(std::string text, const std::string& d) {
  for (std::size_t at; (at = text.find("{d}")) != std::string::npos;) text.replace(at, 3, d);
  return text;
}

std::string SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

void Chmod(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }
void Fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }
void Link(const std::string& target, const std::string& path) { fs::create_directory_symlink(target, path); }

const FaultCase kCases[] = {
    // ---- one file -----------------------------------------------------------
    {"OutputDirectoryNotWritable", true, [](const std::string& d) { Chmod(d + "/out", 0555); },
     {"-f", "1257", "-t", "utf-8", "{d}/in/letter.txt", "{d}/out/new.txt"}, RLIM_INFINITY, 1, "",
     Fails("{d}/out/new.txt", "Permission denied"), false, {}},
    {"WriteProtectedOutput", true, [](const std::string& d) { Chmod(d + "/out/old.txt", 0444); },
     {"-f", "1257", "-t", "utf-8", "{d}/in/letter.txt", "{d}/out/old.txt"}, RLIM_INFINITY, 1, "",
     Fails("{d}/out/old.txt", "Permission denied"), false, {}},
    {"OutputDirectoryIsAPlainFile", false, [](const std::string&) {},
     {"-f", "1257", "-t", "utf-8", "{d}/in/letter.txt", "{d}/out/old.txt/new.txt"}, RLIM_INFINITY, 1, "",
     Fails("{d}/out/old.txt/new.txt", "Not a directory"), false, {}},
    {"DiskFull", false, [](const std::string&) {},
     {"-f", "1257", "-t", "utf-8", "{d}/in/letter.txt", "/dev/full"}, RLIM_INFINITY, 1, "",
     Fails("/dev/full", "No space left on device"), false, {}},
    {"InputIsADirectory", false, [](const std::string&) {}, {"-t", "utf-8", "{d}/in/dir", "{d}/out/new.txt"},
     RLIM_INFINITY, 1, "", Fails("{d}/in/dir", "Is a directory"), false, {}},
    // Nobody writes into the FIFO: opening it for reading must not wait for one.
    {"InputIsAFifo", false, [](const std::string& d) { Fifo(d + "/in/pipe"); },
     {"-t", "utf-8", "{d}/in/pipe", "{d}/out/new.txt"}, RLIM_INFINITY, 1, "", Fails("{d}/in/pipe", "Not a regular file"), false, {}},
    {"DetectOnAFifo", false, [](const std::string& d) { Fifo(d + "/in/pipe"); }, {"--detect", "{d}/in/pipe"},
     RLIM_INFINITY, 1, "", Fails("{d}/in/pipe", "Not a regular file"), false, {}},

    // ---- --batch ------------------------------------------------------------
    // Every bad one is named in one message, and nothing runs, not even "*" and "**".
    {"BatchMasksOfBracketsAndStars", false, [](const std::string&) {},
     {"--batch", "-f", "1257", "-t", "utf-8", "-e", "[;*;[[;**;[*;*[;[];[z-a]", "{d}/in", "{d}/out/new"},
     RLIM_INFINITY, 1, "",
     MaskError("[", kUnclosed) + MaskError("[[", kUnclosed) + MaskError("[*", kUnclosed) + MaskError("*[", kUnclosed) +
         MaskError("[]", "The character set \"[]\" is empty.") +
         MaskError("[z-a]", "A range in a character set is written backwards."),
     false, {}},
    {"BatchLinkLoop", false, [](const std::string& d) { Link("..", d + "/in/sub/up"); },
     {"--batch", "-f", "1257", "-t", "utf-8", "-r", "-e", "txt", "{d}/in", "{d}/out"}, RLIM_INFINITY, 0, Report(2),
     "Skipped directory already searched: {d}/in/sub/up\n", false,
     {{"letter.txt", Repeated(kUtf8, 16384)}, {"sub/b.txt", kUtf8}}},
    {"BatchLinkLoopAndUnreadableDirectory", true,
     [](const std::string& d) {
       Link("..", d + "/in/sub/up");
       fs::create_directory(d + "/in/locked");
       WriteFile(d + "/in/locked/c.txt", k1257);
       Chmod(d + "/in/locked", 0);
     },
     {"--batch", "-f", "1257", "-t", "utf-8", "-r", "-e", "txt", "{d}/in", "{d}/out"}, RLIM_INFINITY, 1, Report(2),
     "Skipped unreadable directory: {d}/in/locked (Permission denied)\n"
     "Skipped directory already searched: {d}/in/sub/up\n",
     true, {{"letter.txt", Repeated(kUtf8, 16384)}, {"sub/b.txt", kUtf8}}},
    // The input directory itself closed: named as skipped, with no talk of
    // extensions, which are not at fault.
    {"BatchInputDirectoryUnreadable", true, [](const std::string& d) { Chmod(d + "/in", 0); },
     {"--batch", "-f", "1257", "-t", "utf-8", "-r", "-e", "txt", "{d}/in", "{d}/out"}, RLIM_INFINITY, 1, Report(0),
     "Skipped unreadable directory: {d}/in (Permission denied)\n", false, {}},
    // A closed directory below it leaves the hint about mistyped extensions,
    // as the input directory itself was read.
    {"BatchMistypedExtensionBesideAnUnreadableDirectory", true,
     [](const std::string& d) {
       fs::create_directory(d + "/in/locked");
       Chmod(d + "/in/locked", 0);
     },
     {"--batch", "-f", "1257", "-t", "utf-8", "-r", "-e", ".txt", "{d}/in", "{d}/out"}, RLIM_INFINITY, 1, Report(0),
     "Skipped unreadable directory: {d}/in/locked (Permission denied)\n"
     "quillmark-convert: {d}/in: no file in its tree ends in one of the extensions \".txt\" (extensions are written "
     "without their dot and separated by \";\", as in -e \"txt;md\")\n",
     false, {}},
    {"BatchOutputDirectoryNotWritable", true, [](const std::string& d) { Chmod(d + "/out", 0555); },
     {"--batch", "-f", "1257", "-t", "utf-8", "-e", "txt", "{d}/in", "{d}/out"}, RLIM_INFINITY, 1,
     Report(0) + NotConverted({"{d}/in/letter.txt: unable to write {d}/out/letter.txt: Permission denied"}), "", false,
     {}},
    {"BatchOutputDirectoryBelowAPlainFile", false, [](const std::string&) {},
     {"--batch", "-f", "1257", "-t", "utf-8", "{d}/in", "{d}/out/old.txt/o"}, RLIM_INFINITY, 1, "",
     "quillmark-convert: creating directory {d}/out/old.txt/o\n"
     "quillmark-convert: {d}/out/old.txt/o: cannot create directory: Not a directory\n", false, {}},
    {"BatchOutputDirectoryInAClosedDirectory", true, [](const std::string& d) { Chmod(d + "/out", 0555); },
     {"--batch", "-f", "1257", "-t", "utf-8", "{d}/in", "{d}/out/new/deeper"}, RLIM_INFINITY, 1, "",
     "quillmark-convert: creating directory {d}/out/new/deeper\n"
     "quillmark-convert: {d}/out/new/deeper: cannot create directory: Permission denied\n", false, {}},
    {"BatchOutputSubdirectoryIsAPlainFile", false, [](const std::string& d) { WriteFile(d + "/out/sub", kOld); },
     {"--batch", "-f", "1257", "-t", "utf-8", "-r", "-e", "txt", "{d}/in", "{d}/out"}, RLIM_INFINITY, 1,
     Report(1) + NotConverted({"{d}/in/sub/b.txt: unable to write {d}/out/sub/b.txt: Not a directory"}), "", false,
     {{"letter.txt", Repeated(kUtf8, 16384)}}},
    // The limit stops the large file halfway; its old output stays, the small one converts.
    {"BatchFileSizeLimitMidWrite", false, [](const std::string& d) { WriteFile(d + "/out/letter.txt", kOld); },
     {"--batch", "-f", "1257", "-t", "utf-8", "-r", "-e", "txt", "{d}/in", "{d}/out"}, 64 * 1024, 1,
     Report(1) + NotConverted({"{d}/in/letter.txt: unable to write {d}/out/letter.txt: File too large"}), "", false,
     {{"sub/b.txt", kUtf8}}},
};

// Names the case in test listings (CTest shows it in place of the number).
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class ToolFault : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    fs::create_directories(d_ + "/in/sub");
    fs::create_directories(d_ + "/in/dir");
    fs::create_directories(d_ + "/out");
    WriteFile(d_ + "/in/letter.txt", Repeated(k1257, 16384));
    WriteFile(d_ + "/in/sub/b.txt", k1257);
    WriteFile(d_ + "/out/old.txt", kOld);
  }

  quillmark::testing::TempTree tree_;
  const std::string& d_ = tree_.root();
};

TEST_P(ToolFault, EndsWithItsMessageAndChangesNothingElse) {
  const FaultCase& c = GetParam();
  if (c.needs_permissions && !quillmark::testing::PermissionsApply())
    GTEST_SKIP() << "runs as root: permission bits do not apply";
  c.prepare(d_);
  const std::string input_before = DescribeTree(d_ + "/in");
  const std::string output_before = DescribeTree(d_ + "/out", false);

  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Expand(arg, d_));
  RunSetup setup;
  setup.file_size_limit = c.file_size_limit;
  setup.timeout_seconds = 60;
  const Outcome run = quillmark::testing::RunTool(tool, args, setup);

  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.out, Expand(c.out, d_));
  if (c.err_lines_in_any_order)
    EXPECT_EQ(SortedLines(run.err), SortedLines(Expand(c.err, d_)));
  else
    EXPECT_EQ(run.err, Expand(c.err, d_));
  EXPECT_EQ(quillmark::testing::TemporaryFilesBelow(d_), "");
  EXPECT_EQ(DescribeTree(d_ + "/in"), input_before) << "the input changed";
  // Made outputs are whole; after them, the output tree is as it was.
  for (const auto& [name, content] : c.made) {
    EXPECT_EQ(ReadFile(d_ + "/out/" + name), content) << name;
    fs::remove(d_ + "/out/" + name);
  }
  EXPECT_EQ(DescribeTree(d_ + "/out", false), output_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolFault, ::testing::ValuesIn(kCases));

// Standard output redirected to a file under a size limit: a write error with
// its message and status, not death by SIGXFSZ. The stream keeps what fitted.
TEST(ToolStandardOutput, FileSizeLimitIsAWriteError) {
  quillmark::testing::TempTree tree;
  const std::string& d = tree.root();
  WriteFile(d + "/in.txt", Repeated(k1257, 16384));
  RunSetup setup;
  setup.stdout_path = d + "/stdout.txt";
  setup.file_size_limit = 64 * 1024;
  setup.timeout_seconds = 60;
  const Outcome run = quillmark::testing::RunTool(tool, {"-q", "-f", "1257", "-t", "utf-8", d + "/in.txt", "-"}, setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Fails("-", "File too large"));
  const std::string written = ReadFile(setup.stdout_path);
  EXPECT_EQ(written.size(), 64u * 1024);
  EXPECT_EQ(Repeated(kUtf8, 16384).compare(0, written.size(), written), 0) << "not the start of the conversion";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programs{tool};
  if (!quillmark::testing::RunAsNobody(programs)) std::fprintf(stderr, "note: staying root\n");
  tool = programs.front();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
