// Replacing the input in place: the new text reaches the disk (fsync) and
// its file is closed before it takes the input's name, so a crash or a
// failing close leaves the old file or the whole new one. Other outputs are
// not synced: a batch rerun would pay a disk flush per file.
//
// fsync and renameat are defined here, so the writer's calls come here
// first (an executable's own definitions go before the C library's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "atomic_writer.h"
#include "temp_tree.h"

namespace {

struct Call {
  std::string what;  // "fsync" or "renameat NAME"
  int fd = -1;       // fsync: its file; renameat: the last file synced
  bool fd_open = false;
};
std::vector<Call> calls;
int last_synced = -1;

}  // namespace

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

    calls.clear();
    last_synced = -1;
    AtomicFileWriter in_place;
    ASSERT_TRUE(in_place.Open(tree.Path("in.txt"), options));
    ASSERT_TRUE(in_place.Write(AsBytes(std::string("new"))));
    ASSERT_TRUE(in_place.Commit(nullptr)) << in_place.error();
    EXPECT_EQ(TempTree::Read(tree.Path("in.txt")), "new");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "fsync");
    EXPECT_EQ(calls[1].what, "renameat in.txt");
    EXPECT_FALSE(calls[1].fd_open) << "the new file is closed before it replaces the input";

    calls.clear();
    AtomicFileWriter other;
    ASSERT_TRUE(other.Open(tree.Path("other.txt"), options));
    ASSERT_TRUE(other.Write(AsBytes(std::string("new"))));
    ASSERT_TRUE(other.Commit(nullptr)) << other.error();
    EXPECT_EQ(TempTree::Read(tree.Path("other.txt")), "new");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "renameat other.txt");
  }
}

}  // namespace
}  // namespace quillmark
