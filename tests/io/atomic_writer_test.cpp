// The writer's temporary files where the file system has no unnamed ones:
// a named file beside the target, gone after a failure and after the
// signals that end a program, and never left by an ignored signal; and
// writing into a directory the caller holds open.
#include "atomic_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io_error.h"
#include "temp_tree.h"

namespace quillmark {
namespace {

using testing::TempTree;

OutputOptions Named() {
  OutputOptions options;
  options.unnamed_temporary = false;
  return options;
}

// In a child: opens a writer on `target` with a named temporary, writes,
// then raises `signal_number`; when the program lives on, commits "new".
pid_t WriteThenRaise(const std::string& target, int signal_number, bool ignore_first) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const struct rlimit no_core {0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT dumps core: none from a test
  if (ignore_first) std::signal(signal_number, SIG_IGN);
  AtomicFileWriter writer;
  if (!writer.Open(target, Named()) || !writer.Write(AsBytes(std::string("new")))) ::_exit(3);
  ::raise(signal_number);
  ::_exit(writer.Commit(nullptr) ? 0 : 4);
}

TEST(NamedTemporary, GoneAfterTheSignalsThatEndAProgram) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    TempTree tree;
    tree.File("out.txt", "old");
    const pid_t child = WriteThenRaise(tree.Path("out.txt"), signal_number, false);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    EXPECT_EQ(tree.Listing(), std::vector<std::string>{"out.txt"}) << "signal " << signal_number;
    EXPECT_EQ(TempTree::Read(tree.Path("out.txt")), "old");
  }
}

// A batch run with many jobs has as many writers at once: every one's
// temporary file goes (a fixed number of places to note them left the
// rest behind).
TEST(NamedTemporary, ManyWritersAtOnceLeaveNoneAfterASignal) {
  constexpr int kWriters = 40;
  TempTree tree;
  std::vector<std::string> names;
  for (int i = 0; i < kWriters; ++i) {
    names.push_back("out" + std::to_string(i + 100) + ".txt");
    tree.File(names.back(), "old");
  }
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<AtomicFileWriter> writers(kWriters);
    for (int i = 0; i < kWriters; ++i)
      if (!writers[static_cast<std::size_t>(i)].Open(tree.Path(names[static_cast<std::size_t>(i)]), Named()))
        ::_exit(3);
    if (tree.Listing().size() != 2 * kWriters) ::_exit(4);
    ::raise(SIGTERM);
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(tree.Listing(), names);
}

// Through a link to a file not there yet, the writer makes that file first:
// a signal removes it again, as a failure does, instead of leaving it empty.
TEST(NamedTemporary, FileMadeThroughADanglingLinkGoneAfterASignal) {
  TempTree tree;
  std::filesystem::create_symlink("target.txt", tree.Path("out.txt"));
  const pid_t child = WriteThenRaise(tree.Path("out.txt"), SIGTERM, false);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(tree.Listing(), std::vector<std::string>{"out.txt"});
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("out.txt")));
}

// nohup: an ignored SIGHUP stays ignored, and the writing goes on.
TEST(NamedTemporary, IgnoredSignalStaysIgnored) {
  TempTree tree;
  tree.File("out.txt", "old");
  const pid_t child = WriteThenRaise(tree.Path("out.txt"), SIGHUP, true);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(tree.Listing(), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(TempTree::Read(tree.Path("out.txt")), "new");
}

TEST(NamedTemporary, GoneAfterAbortAndInPlaceAfterCommit) {
  TempTree tree;
  tree.File("out.txt", "old");
  {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(tree.Path("out.txt"), Named()));
    ASSERT_TRUE(writer.Write(AsBytes(std::string("half"))));
    EXPECT_EQ(tree.Listing().size(), 2u) << "the named temporary is there while writing";
  }
  EXPECT_EQ(tree.Listing(), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(TempTree::Read(tree.Path("out.txt")), "old");
  for (const char* name : {"out.txt", "new.txt"}) {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(tree.Path(name), Named()));
    ASSERT_TRUE(writer.Write(AsBytes(std::string("whole"))));
    ASSERT_TRUE(writer.Commit(nullptr)) << writer.error();
    EXPECT_EQ(TempTree::Read(tree.Path(name)), "whole");
  }
  EXPECT_EQ(tree.Listing(), (std::vector<std::string>{"new.txt", "out.txt"}));
}

// A /sys file says 4096 bytes whatever it holds: its copy is what it holds,
// not a file that "changed while it was read".
TEST(Copy, FileThatSaysMoreThanItHolds) {
  const char* path = nullptr;
  for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    struct stat info {};
    if (::stat(candidate, &info) == 0 && info.st_size == 4096 && ::access(candidate, R_OK) == 0) path = candidate;
  }
  if (path == nullptr) GTEST_SKIP() << "no /sys file to read here";
  const std::string holds = TempTree::Read(path);
  ASSERT_GT(holds.size(), 0u);
  ASSERT_LT(holds.size(), 4096u);
  TempTree tree;
  const int in = ::open(path, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  AtomicFileWriter writer;
  int read_error = 0;
  ASSERT_TRUE(writer.Open(tree.Path("copy.txt"), OutputOptions{}));
  EXPECT_TRUE(writer.CopyFrom(in, &read_error)) << read_error << " " << writer.error();
  ::close(in);
  ASSERT_TRUE(writer.Commit(nullptr));
  EXPECT_EQ(TempTree::Read(tree.Path("copy.txt")), holds);
}

// A caller writing many files into one directory hands it over open: new
// files are made in it, existing ones replaced as always, nothing is left by
// an abort, and the directory stays the caller's, open.
// A directory held open the way a batch run holds its output directories.
class HeldDirectory {
 public:
  explicit HeldDirectory(const std::string& path) : fd_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~HeldDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  bool open() const { return fd_ >= 0 && ::fcntl(fd_, F_GETFD) != -1; }
  OutputOptions Options() const {
    OutputOptions options;
    options.directory_fd = fd_;
    return options;
  }

 private:
  int fd_;
};

TEST(OpenDirectory, NewAndReplacedFilesGoIntoIt) {
  TempTree tree;
  tree.File("out/old.txt", "old");
  const HeldDirectory directory(tree.Path("out"));
  ASSERT_TRUE(directory.open());
  for (const bool unnamed : {true, false}) {
    OutputOptions options = directory.Options();
    options.unnamed_temporary = unnamed;
    {
      AtomicFileWriter writer;
      ASSERT_TRUE(writer.Open(tree.Path("out/half.txt"), options));
      ASSERT_TRUE(writer.Write(AsBytes(std::string("half"))));
    }
    for (const char* name : {"new.txt", "old.txt"}) {
      AtomicFileWriter writer;
      ASSERT_TRUE(writer.Open(tree.Path("out/") + name, options)) << name;
      ASSERT_TRUE(writer.Write(AsBytes(std::string("whole"))));
      ASSERT_TRUE(writer.Commit(nullptr)) << writer.error();
      EXPECT_EQ(TempTree::Read(tree.Path("out/") + name), "whole");
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("out")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"new.txt", "old.txt"})) << "unnamed " << unnamed;
    EXPECT_TRUE(directory.open()) << "the caller's directory was closed";
    ASSERT_EQ(::unlink(tree.Path("out/new.txt").c_str()), 0);
  }
}

// In a directory the caller has just made nothing is looked up before
// writing; a file that appears there meanwhile is never replaced.
TEST(OpenDirectory, NewDirectoryNeverReplacesWhatAppearedInIt) {
  TempTree tree;
  tree.Dir("made");
  const HeldDirectory directory(tree.Path("made"));
  ASSERT_TRUE(directory.open());
  OutputOptions options = directory.Options();
  options.directory_is_new = true;
  AtomicFileWriter fresh;
  ASSERT_TRUE(fresh.Open(tree.Path("made/a.txt"), options));
  ASSERT_TRUE(fresh.Write(AsBytes(std::string("new"))));
  ASSERT_TRUE(fresh.Commit(nullptr)) << fresh.error();
  EXPECT_EQ(TempTree::Read(tree.Path("made/a.txt")), "new");

  AtomicFileWriter raced;
  ASSERT_TRUE(raced.Open(tree.Path("made/b.txt"), options));
  ASSERT_TRUE(raced.Write(AsBytes(std::string("mine"))));
  tree.File("made/b.txt", "theirs");  // another program was quicker
  EXPECT_FALSE(raced.Commit(nullptr));
  EXPECT_EQ(raced.error(), EEXIST);
  EXPECT_EQ(TempTree::Read(tree.Path("made/b.txt")), "theirs");
  EXPECT_TRUE(directory.open());
}

// Converted in place, the input is replaced only while its name still holds
// it as it was read: text saved over it (an editor writes a new file and
// renames it over the old) or added to it meanwhile stays, and the writing
// fails with kFileChanged, leaving nothing beside it.
TEST(InPlace, InputSavedOverOrWrittenToMeanwhileStays) {
  const auto save_over = [](const TempTree& tree) {
    tree.File("saved.txt", "their new text");
    ASSERT_EQ(::rename(tree.Path("saved.txt").c_str(), tree.Path("in.txt").c_str()), 0);
  };
  const auto append = [](const TempTree& tree) {
    const int fd = ::open(tree.Path("in.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, " and more", 9), 9);
    ::close(fd);
  };
  const auto remove = [](const TempTree& tree) { ASSERT_EQ(::unlink(tree.Path("in.txt").c_str()), 0); };
  const struct {
    const char* label;
    std::function<void(const TempTree&)> before_open, before_commit;
    bool opens, commits;
    std::vector<std::string> listing;
    const char* text;  // what in.txt holds afterwards
  } cases[] = {
      {"untouched: replaced", nullptr, nullptr, true, true, {"in.txt"}, "converted"},
      {"saved over while converting", nullptr, save_over, true, false, {"in.txt"}, "their new text"},
      {"added to while converting", nullptr, append, true, false, {"in.txt"}, "old text and more"},
      {"saved over before the output was opened", save_over, nullptr, false, false, {"in.txt"}, "their new text"},
      {"removed before the output was opened", remove, nullptr, false, false, {}, nullptr},
  };
  for (const bool unnamed : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (unnamed ? ", unnamed temporary" : ", named temporary"));
      TempTree tree;
      tree.File("in.txt", "old text");
      struct stat input {};
      ASSERT_EQ(::stat(tree.Path("in.txt").c_str(), &input), 0);
      if (c.before_open) c.before_open(tree);
      OutputOptions options;
      options.unnamed_temporary = unnamed;
      options.input = &input;
      options.target_is_input = true;
      AtomicFileWriter writer;
      ASSERT_EQ(writer.Open(tree.Path("in.txt"), options), c.opens);
      if (c.opens) {
        ASSERT_TRUE(writer.Write(AsBytes(std::string("converted"))));
        if (c.before_commit) c.before_commit(tree);
        EXPECT_EQ(writer.Commit(nullptr), c.commits);
      }
      if (!c.commits) {
        EXPECT_EQ(writer.error(), kFileChanged);
      }
      EXPECT_EQ(tree.Listing(), c.listing);
      if (c.text != nullptr) {
        EXPECT_EQ(TempTree::Read(tree.Path("in.txt")), c.text);
      }
    }
  }
}

}  // namespace
}  // namespace quillmark
