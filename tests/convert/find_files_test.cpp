/*
 * Runs FindAllFiles over real directory trees and checks which files it returns, in what order,
 * and which directories it reports as skipped. Find compiles the mask and gathers both the
 * returned paths and the callback's reports into one Found. Tests compare sets where order is not
 * the point and vectors where it is. The search of an unreadable directory needs a process without
 * root's rights, so under root it runs in a forked child that sends its Found back through a pipe
 * as text.
 */
#include "find_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_tree.h"

namespace quillmark {
namespace {

using testing::TempTree;

// Both lists keep the order in which the search gave them: `files` as returned, `skipped` as the
// callback was called.
struct Found {
  std::vector<std::string> files;
  std::vector<SkippedDirectory> skipped;
};

Found Find(const std::string& directory, const std::string& entry, bool recurse) {
  Found found;
  const auto mask = FileMask::Compile(MaskForEntry(entry));
  EXPECT_TRUE(mask);
  found.files = FindAllFiles(directory, *mask, recurse,
                             [&](const SkippedDirectory& s) { found.skipped.push_back(s); });
  return found;
}

// Drops order and duplicates, so a test that must notice a file found twice also compares sizes.
std::set<std::string> AsSet(const std::vector<std::string>& files) { return {files.begin(), files.end()}; }

// root/ with files, a hidden file, links, a hidden directory, a directory
// whose name starts with two dots, and a link back up (a loop).
class FindAllFilesTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("b.txt");
    tree_.File("A.TXT");
    tree_.File("README");
    tree_.File(".notes.txt");
    tree_.File("other.c");
    tree_.File(".git/objects.txt");
    tree_.File("..odd/y.txt");
    tree_.File("sub/c.txt");
    tree_.File("sub/deep/d.txt");
    // The first argument is the link's target, the second its place. A relative target is resolved
    // from the directory that holds the link, so ".." in sub/back means the root.
    tree_.Link("sub/c.txt", "file-link.txt");
    tree_.Link("nowhere", "dangling.txt");
    tree_.Link("..", "sub/back");   // back to root: a loop
    tree_.Link("sub/deep", "deep-link");  // a second way into sub/deep
    tree_.Dir("dir.txt");           // a directory never counts as a file
  }
  std::string P(const std::string& relative) const { return tree_.Path(relative); }
  TempTree tree_;
};

TEST_F(FindAllFilesTree, WithoutSubdirectoriesTakesFilesLinksAndHiddenFilesOnly) {
  const Found found = Find(tree_.root(), "txt", false);
  EXPECT_EQ(AsSet(found.files),
            (std::set<std::string>{P("b.txt"), P("A.TXT"), P(".notes.txt"), P("file-link.txt"), P("dangling.txt")}));
  // The set above would hide a duplicate; the count does not.
  EXPECT_EQ(found.files.size(), 5u);
  // Without recursion no subdirectory is entered, so none is reported as skipped either, not even
  // the links to directories.
  EXPECT_TRUE(found.skipped.empty());
}

TEST_F(FindAllFilesTree, WithSubdirectoriesSkipsHiddenDirectoriesAndEndsLinkLoops) {
  const Found found = Find(tree_.root(), "txt", true);
  // .git/objects.txt must be missing while ..odd/y.txt must be there: one leading dot hides a
  // directory, two dots followed by more do not.
  std::set<std::string> files = AsSet(found.files);
  EXPECT_EQ(files.size(), found.files.size()) << "a file was found twice";
  // sub/deep is searched once, under its own name, whichever the listing
  // gives first: links are followed after the real tree.
  EXPECT_EQ(files, (std::set<std::string>{P("b.txt"), P("A.TXT"), P(".notes.txt"), P("file-link.txt"),
                                          P("dangling.txt"), P("..odd/y.txt"), P("sub/c.txt"), P("sub/deep/d.txt")}));

  std::set<std::string> again;
  for (const SkippedDirectory& s : found.skipped) {
    EXPECT_EQ(s.reason, SkippedDirectory::kAlreadySearched) << s.path;
    again.insert(s.path);
  }
  // The hidden .git is passed over without a report; only the two links that lead to directories
  // searched under another name are listed.
  EXPECT_EQ(again, (std::set<std::string>{P("sub/back"), P("deep-link")}));
}

// A link beside the directory it names never takes its place, whatever the
// listing order (sixteen pairs: a walk in listing order would let some
// link come first).
TEST(FindAllFiles, RealDirectoriesBeforeLinksToThem) {
  TempTree tree;
  std::vector<std::string> expected_files;
  std::set<std::string> expected_again;
  for (int i = 0; i < 16; ++i) {
    const std::string real = "real" + std::to_string(i);
    tree.File(real + "/f.txt");
    tree.Link(real, "alias" + std::to_string(i));
    expected_files.push_back(tree.Path(real + "/f.txt"));
    expected_again.insert(tree.Path("alias" + std::to_string(i)));
  }
  const Found found = Find(tree.root(), "txt", true);
  EXPECT_EQ(AsSet(found.files), AsSet(expected_files));
  std::set<std::string> again;
  for (const SkippedDirectory& s : found.skipped) again.insert(s.path);
  EXPECT_EQ(again, expected_again);
}

TEST_F(FindAllFilesTree, TrailingSlashOfTheInputIsNotDoubled) {
  // The expected path has a single slash between root and name, whether or not the input ended in
  // one.
  EXPECT_EQ(Find(tree_.root() + "/", "c", true).files, std::vector<std::string>{P("other.c")});
  EXPECT_EQ(Find(tree_.root(), "c", true).files, std::vector<std::string>{P("other.c")});
}

TEST(FindAllFiles, KeepsListingOrderWithFilesBeforeSubdirectories) {
  TempTree tree;
  // Enough names that a sorted result would differ from the listing.
  for (const char* name : {"m", "c", "x", "a", "q", "k", "z", "b"}) {
    // "m", for example, makes m.txt at the top and dm/m1.txt and dm/m2.txt below, so files and
    // subdirectories are mixed in the listing.
    tree.File(std::string(name) + ".txt");
    tree.File(std::string("d") + name + "/" + name + "1.txt");
    tree.File(std::string("d") + name + "/" + name + "2.txt");
  }
  // The expected order from the listing itself, read here independently.
  std::vector<std::string> expected;
  // Subdirectories are set aside until the top level has been listed, since the search gives a
  // directory's own files before it descends. The file system chooses the listing order, so the
  // expectation has to be read from these same directories and cannot be written down.
  std::vector<std::string> subdirectories;
  for (const auto& entry : std::filesystem::directory_iterator(tree.root())) {
    if (entry.is_directory())
      subdirectories.push_back(entry.path().filename().string());
    else
      expected.push_back(tree.Path(entry.path().filename().string()));
  }
  for (const std::string& sub : subdirectories)
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path(sub)))
      expected.push_back(tree.Path(sub + "/" + entry.path().filename().string()));

  EXPECT_EQ(Find(tree.root(), "txt", true).files, expected);
}

TEST(FindAllFiles, FindsNamesThatAreNotUtf8UnderTheirExactBytes) {
  TempTree tree;
  // \xE9 followed by "." is not valid UTF-8. The returned path must still carry that very byte, or
  // the file could not be opened by it.
  tree.File("sub/caf\xE9.txt");
  tree.File("sub/\xC4\x85\xC5\xBEuolas.TXT");
  EXPECT_EQ(AsSet(Find(tree.root(), "txt", true).files),
            (std::set<std::string>{tree.Path("sub/caf\xE9.txt"), tree.Path("sub/\xC4\x85\xC5\xBEuolas.TXT")}));
}

// Exit status with which the child says that it could not become another user; it must differ from
// 0 (result sent) and 4 (result not written whole).
constexpr int kCannotDropRoot = 3;

// Root reads any directory, so the search runs in a child as "nobody" there.
// Sets `unprivileged` false where root cannot become another user.
Found FindAsUnprivileged(const std::string& directory, const std::string& entry, bool& unprivileged) {
  unprivileged = true;
  // Any other user already lacks root's right to read everything, so the search can run in this
  // process.
  if (::geteuid() != 0) return Find(directory, entry, true);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The group has to change first: after setuid the process no longer has the right to change
    // it. access then checks, as the new user, that the tree itself can be reached; if not, the
    // result would say nothing about the locked subdirectory.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::access(directory.c_str(), R_OK | X_OK) != 0)
      ::_exit(kCannotDropRoot);
    const Found found = Find(directory, entry, true);
    // One line for a record: "F path" for a file, "S reason error path" for a skipped directory. A
    // newline in a path would break this, so the trees searched here must have none.
    std::string text;
    for (const std::string& f : found.files) text += "F " + f + "\n";
    for (const SkippedDirectory& s : found.skipped)
      text += "S " + std::to_string(s.reason) + " " + std::to_string(s.error) + " " + s.path + "\n";
    // A short write gives status 4, which the parent reports as a failure. _exit leaves without
    // running the exit handlers or flushing the stdio buffers that the child inherited from the
    // test program.
    const ssize_t written = ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  ::close(pipe_fds[1]);
  // The parent's copy of the write end is closed by now; while it stayed open, read would never
  // see the end of the data.
  std::string text;
  char buffer[4096];
  // The pipe is emptied before waitpid. The other way round, a child with more output than the
  // pipe holds would block in write while the parent waited for it.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Not a failure of the search: the flag lets the caller skip the test. A different nonzero
  // status, or death by a signal, fails the expectation below.
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropRoot) {
    unprivileged = false;
    return {};
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  Found found;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line[0] == 'F') {
      found.files.push_back(line.substr(2));
    } else {
      SkippedDirectory s;
      int reason = 0;
      int consumed = 0;
      // %n stores how many characters were read so far, the blank after the error number included.
      // For "S 0 13 /t/x" that is 7, so the path starts at index 7 and may itself contain blanks.
      std::sscanf(line.c_str(), "S %d %d %n", &reason, &s.error, &consumed);
      s.reason = static_cast<SkippedDirectory::Reason>(reason);
      s.path = line.substr(static_cast<std::size_t>(consumed));
      found.skipped.push_back(s);
    }
  }
  return found;
}

TEST(FindAllFiles, SkipsAndReportsUnreadableSubdirectories) {
  TempTree tree;
  tree.File("a.txt");
  tree.File("locked/hidden-from-us.txt");
  tree.File("open/b.txt");
  ASSERT_EQ(::chmod(tree.Path("locked").c_str(), 0), 0);
  bool unprivileged = false;
  // The mode is put back right after the search and before the checks, because an owner without
  // root's rights could not list the directory to delete its contents.
  const Found found = FindAsUnprivileged(tree.root(), "txt", unprivileged);
  ::chmod(tree.Path("locked").c_str(), 0755);
  if (!unprivileged) GTEST_SKIP() << "root cannot run the search as another user here";

  EXPECT_EQ(AsSet(found.files), (std::set<std::string>{tree.Path("a.txt"), tree.Path("open/b.txt")}));
  // Stops the test here if nothing was reported, since the lines below index the first element.
  ASSERT_EQ(found.skipped.size(), 1u);
  EXPECT_EQ(found.skipped[0].path, tree.Path("locked"));
  EXPECT_EQ(found.skipped[0].reason, SkippedDirectory::kUnreadable);
  EXPECT_EQ(found.skipped[0].error, EACCES);
}

}  // namespace
}  // namespace quillmark
