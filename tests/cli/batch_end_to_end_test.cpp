// quillmark-convert --batch run as a script would: a real tree in a temporary
// directory, captured standard streams, real exit codes.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_tree.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

// The path is a string literal put in by a macro, so the tests run whichever executable the build
// names.
constexpr const char* kTool = QUILLMARK_CONVERT_PATH;

// "ąž" in Windows-1257 and in UTF-8.
const std::string k1257 = "\xE0\xFE";
// Two bytes in Windows-1257 become four here, so a file that was merely copied cannot pass for a
// converted one.
const std::string kUtf8 = "\xC4\x85\xC5\xBE";

// The whole standard output of a run in which no file failed. A failure adds lines after it, so
// the tests compare for equality and append those lines themselves.
std::string Report(int count) {
  return "Conversion completed.\nNumber of converted files: " + std::to_string(count) + "\n";
}

using quillmark::testing::Outcome;

class BatchTool : public ::testing::Test {
 protected:
  // A plain join that keeps a trailing slash: Path("in/") ends in "/in/", and the messages are
  // expected to quote it that way.
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
  // An output stream creates no directories, so the parents come first. The temporary stream
  // closes at the end of its statement, which puts the bytes in the file before the tool starts.
  void File(const std::string& relative, const std::string& bytes = k1257) const {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) { return quillmark::testing::ReadFile(path); }
  // lstat does not follow links, so even a dangling symbolic link counts as existing.
  static bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  }

  // Takes its own copy of the arguments, because "--batch" has to be inserted in front of them.
  Outcome Run(std::vector<std::string> args) const {
    args.insert(args.begin(), "--batch");
    return quillmark::testing::RunTool(kTool, args);
  }

  quillmark::testing::TempTree tree_;
  // Members are initialised in declaration order, so tree_ must stay above this line, whose
  // initialiser calls it.
  const std::string& dir_ = tree_.root();
};

TEST_F(BatchTool, ConvertsTheTreeIntoANewOutputDirectory) {
  File("in/a.txt");
  File("in/B.XML");
  File("in/notes.md");                // not in the default list
  File("in/sub/deeper/caf\xE9.c");  // a name that is not UTF-8
  File("in/.git/hidden.txt");
  // Neither "out" nor "new" exists yet, so the tool has to create both levels, yet it reports only
  // the full path, once.
  const std::string out = Path("out/new");
  const Outcome run = Run({"-f", "1257", "-t", "utf-8", "-r", Path("in/"), out});

  EXPECT_EQ(run.status, 0) << run.err;
  // The three are a.txt, B.XML (the extension matches in either case) and the .c file two levels
  // down, reached through -r. notes.md and everything under .git stay out of the count.
  EXPECT_EQ(run.out, Report(3));
  EXPECT_EQ(run.err, "quillmark-convert: creating directory " + out + "\n");
  for (const char* name : {"a.txt", "B.XML", "sub/deeper/caf\xE9.c"}) EXPECT_EQ(Read(out + "/" + name), kUtf8) << name;
  EXPECT_FALSE(Exists(out + "/notes.md"));
  EXPECT_FALSE(Exists(out + "/.git"));
  EXPECT_EQ(Read(Path("in/a.txt")), k1257) << "the input must stay as it was";
}

TEST_F(BatchTool, ExtensionsAndSubdirectoryOption) {
  File("in/a.txt");
  File("in/b.md");
  File("in/sub/c.md");
  fs::create_directories(Path("out"));
  Outcome run = Run({"-t", "utf-8", "-e", "md", Path("in"), Path("out")});
  EXPECT_EQ(run.status, 0) << run.err;
  // Only b.md counts: a.txt has another extension, and sub/c.md is not reached without -r.
  EXPECT_EQ(run.out, Report(1));
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(Exists(Path("out/sub")));

  // The value is attached to -e, and "TXT" must match a.txt. The output directory still holds b.md
  // from the first run; it is converted again and counted, which with a.txt and sub/c.md makes
  // three.
  run = Run({"-t", "utf-8", "-emd;TXT", "-r", Path("in"), Path("out")});
  EXPECT_EQ(run.out, Report(3));
  EXPECT_EQ(Read(Path("out/sub/c.md")), kUtf8);
}

// A run that finds no file says so, with a hint where the extensions look
// written as masks or lists of another kind; it is no failure.
TEST_F(BatchTool, ExtensionsThatMatchNoFileAreSaid) {
  File("in/a.txt");
  fs::create_directories(Path("out"));
  const std::string hint = " (extensions are written without their dot and separated by \";\", as in -e \"txt;md\")";
  // The first three values hold a star, a dot or a comma and earn the hint. "md" is well formed
  // and gets none, and -r changes the wording to "in its tree".
  const struct {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {{"-e", "*.txt"}, "no file ends in one of the extensions \"*.txt\"" + hint},
      {{"-e", ".txt"}, "no file ends in one of the extensions \".txt\"" + hint},
      {{"-e", "txt,xml"}, "no file ends in one of the extensions \"txt,xml\"" + hint},
      {{"-e", "md"}, "no file ends in one of the extensions \"md\""},
      {{"-r", "-e", "md"}, "no file in its tree ends in one of the extensions \"md\""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-t", "utf-8"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The directories go last, after the options of the case.
    args.insert(args.end(), {Path("in"), Path("out")});
    const Outcome run = Run(args);
    EXPECT_EQ(run.status, 0) << c.err;
    EXPECT_EQ(run.out, Report(0));
    EXPECT_EQ(run.err, "quillmark-convert: " + Path("in") + ": " + c.err + "\n");
  }
}

TEST_F(BatchTool, FailuresSetTheExitStatus) {
  File("in/a.txt");
  // The target is looked up beside the link, where no "gone" exists. The name matches the
  // extensions but opening it fails, even for root, whom permission bits would not stop.
  fs::create_symlink("gone", Path("in/dangling.txt"));
  fs::create_directories(Path("out"));
  // All cases share one tree. Status 2 marks wrong usage, status 1 a run that was refused or met a
  // failure. An unreadable input directory still prints a report of zero files, while bad
  // extensions or equal directories print none.
  const struct {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"a file the engine cannot read", {"-f", "1257", "-t", "utf-8", Path("in"), Path("out")}, 1,
       Report(1) + "Files not converted: 1\n" + Path("in/dangling.txt") + ": No such file or directory\n", ""},
      {"extensions that are no mask: nothing runs", {"-t", "utf-8", "-e", "txt;[tx;[z-a]", Path("in"), Path("out")}, 1,
       "",
       "quillmark-convert: invalid extension '[tx': A character set opened by \"[\" is not closed by \"]\".\n"
       "quillmark-convert: invalid extension '[z-a]': A range in a character set is written backwards.\n"},
      {"the output directory is the input directory", {"-t", "utf-8", Path("in"), Path("in/")}, 1, "",
       "quillmark-convert: " + Path("in/") + ": the output directory is the input directory\n"},
      {"a missing input directory", {"-t", "utf-8", Path("none"), Path("out")}, 1, Report(0),
       "quillmark-convert: " + Path("none") + ": No such file or directory\n"},
      {"an input directory that is a file", {"-t", "utf-8", Path("in/a.txt"), Path("out")}, 1, Report(0),
       "quillmark-convert: " + Path("in/a.txt") + ": Not a directory\n"},
      {"no output charset", {Path("in"), Path("out")}, 2, "",
       "quillmark-convert: the output charset is missing (-t TO); try 'quillmark-convert --batch --help'\n"},
      {"one directory", {"-t", "utf-8", Path("in")}, 2, "",
       "quillmark-convert: --batch expects INPUT_DIR and OUTPUT_DIR, got 1 argument; "
       "try 'quillmark-convert --batch --help'\n"},
      {"unknown charset", {"-t", "koi8", Path("in"), Path("out")}, 2, "",
       "quillmark-convert: unknown charset 'koi8'; closest known names: kbl, utf-8, ascii (see --list); "
       "try 'quillmark-convert --batch --help'\n"},
      {"unknown option", {"-t", "utf-8", "-x", Path("in"), Path("out")}, 2, "",
       "quillmark-convert: unknown option '-x' after --batch; try 'quillmark-convert --batch --help'\n"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message; the EXPECT checks let the remaining cases run.
    SCOPED_TRACE(c.label);
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
