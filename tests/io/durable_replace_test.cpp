// Replacing the input in place: the new text reaches the disk (fsync) and
// its file is closed before it takes the input's name, so a crash or a
// failing close leaves the old file or the whole new one. Other outputs are
// not synced: a batch rerun would pay a disk flush per file.
//
// fsync, renameat and close are defined here, so the writer's calls come
// here first (an executable's own definitions go before the C library's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <sstream>

#include "atomic_writer.h"
#include "commands.h"
#include "temp_tree.h"

namespace {

struct Call {
  std::string what;  // "fsync" or "renameat NAME"
  int fd = -1;       // fsync: its file; renameat: the last file synced
  bool fd_open = false;
};
std::vector<Call> calls;
int last_synced = -1;
int close_fails_with = 0;  // the next close() closes, then reports this error

}  // namespace

extern "C" int close(int fd) {
  const int result = static_cast<int>(::syscall(SYS_close, fd));
  if (close_fails_with == 0) return result;
  errno = close_fails_with;
  close_fails_with = 0;
  return -1;
}

extern "C" int fsync(int fd) {
  calls.push_back({"fsync", fd, true});
  last_synced = fd;
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  calls.push_back({std::string("renameat ") + to, last_synced, last_synced >= 0 && ::fcntl(last_synced, F_GETFD) != -1});
  return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, 0));
}

namespace quillmark {
namespace {

using testing::TempTree;

// Replaces `path` with "new" through the writer, the calls recorded afresh.
::testing::AssertionResult Replace(const std::string& path, const OutputOptions& options) {
  calls.clear();
  last_synced = -1;
  AtomicFileWriter writer;
  if (!writer.Open(path, options) || !writer.Write(AsBytes(std::string("new"))) || !writer.Commit(nullptr))
    return ::testing::AssertionFailure() << path << ": " << writer.error();
  return ::testing::AssertionSuccess();
}

TEST(DurableReplace, TheInputIsSyncedAndClosedBeforeItIsReplaced) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    TempTree tree;
    tree.File("in.txt", "old");
    tree.File("other.txt", "old");
    struct stat input {};
    ASSERT_EQ(::stat(tree.Path("in.txt").c_str(), &input), 0);
    OutputOptions options;
    options.input = &input;
    options.unnamed_temporary = unnamed;

    ASSERT_TRUE(Replace(tree.Path("in.txt"), options));
    EXPECT_EQ(TempTree::Read(tree.Path("in.txt")), "new");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "fsync");
    EXPECT_EQ(calls[1].what, "renameat in.txt");
    EXPECT_FALSE(calls[1].fd_open) << "the new file is closed before it replaces the input";

    ASSERT_TRUE(Replace(tree.Path("other.txt"), options));
    EXPECT_EQ(TempTree::Read(tree.Path("other.txt")), "new");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "renameat other.txt");
  }
}

// A new file whose close() fails (a write-back NFS or FUSE reports there)
// is no output: the name it was given goes again, and the writer fails.
TEST(DurableReplace, ANewFileWhoseCloseFailsIsRemoved) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    TempTree tree;
    OutputOptions options;
    options.unnamed_temporary = unnamed;
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(tree.Path("new.txt"), options));
    ASSERT_TRUE(writer.Write(AsBytes(std::string("new"))));
    close_fails_with = EIO;
    EXPECT_FALSE(writer.Commit(nullptr));
    close_fails_with = 0;
    EXPECT_EQ(writer.error(), EIO);
    EXPECT_EQ(tree.Listing(), std::vector<std::string>{});
  }
}

// Several inputs into one output that is one of them: the same.
TEST(DurableReplace, AnInputNamedAsTheOutputOfSeveralIsSynced) {
  for (const bool into_input : {true, false}) {
    TempTree tree;
    tree.File("a.txt", "\xE0");
    tree.File("b.txt", "\xFE");
    std::ostringstream out, err;
    calls.clear();
    last_synced = -1;
    const std::string output = tree.Path(into_input ? "a.txt" : "c.txt");
    ASSERT_EQ(cli::RunCommandLine({"-q", "-f", "4", "-t", "7", "-o", output, tree.Path("a.txt"), tree.Path("b.txt")},
                                  out, err, false),
              0)
        << err.str();
    EXPECT_EQ(TempTree::Read(output), "\xC4\x85\xC5\xBE");
    std::vector<std::string> what;
    for (const Call& call : calls) what.push_back(call.what);
    if (into_input)
      EXPECT_EQ(what, (std::vector<std::string>{"fsync", "renameat a.txt"}));
    else
      EXPECT_EQ(what, std::vector<std::string>{});  // a new file: linked into place, no rename
  }
}

}  // namespace
}  // namespace quillmark
