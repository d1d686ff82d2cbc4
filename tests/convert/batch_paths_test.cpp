/*
 * Checks the path helpers on two levels: cutting and joining are compared as plain strings, with
 * no file system involved, while testing for and creating directories runs against a temporary
 * tree. Paths are handled as bytes, so names that are not valid UTF-8 must come through unchanged.
 */
#include "batch_paths.h"

#include <gtest/gtest.h>

#include "temp_tree.h"

namespace quillmark {
namespace {

TEST(OutputPath, MirrorsThePathBelowTheInputDirectory) {
  const struct {
    const char* input_directory;
    const char* found;
    const char* output_directory;
    const char* expected;
  } cases[] = {
      {"/data/in/", "/data/in/a.txt", "/data/out/", "/data/out/a.txt"},
      {"/data/in", "/data/in/a.txt", "/data/out", "/data/out/a.txt"},
      {"/data/in/", "/data/in/x/y/b.txt", "/data/out", "/data/out/x/y/b.txt"},
      {"/data/in", "/data/in/x/y/b.txt", "/data/out/", "/data/out/x/y/b.txt"},
      {"/", "/a.txt", "/out", "/out/a.txt"},
      {"in", "in/sub/caf\xE9.txt", "out", "out/sub/caf\xE9.txt"},
      // The cut counts bytes: a UTF-8 directory name is cut whole.
      {"/d\xC4\x85/", "/d\xC4\x85/\xC5\xBE.txt", "/o", "/o/\xC5\xBE.txt"},
  };
  for (const auto& c : cases) {
    // The cut is the length of the input directory as spelled: "/data/in" (8) leaves "/a.txt",
    // "/data/in/" (9) leaves "a.txt", and both must join with exactly one slash.
    EXPECT_EQ(OutputPathFor(c.found, std::string(c.input_directory).size(), c.output_directory), c.expected)
        << c.input_directory << " | " << c.found << " | " << c.output_directory;
  }
}

TEST(OutputPath, DirectoryPartKeepsTheLastSlash) {
  EXPECT_EQ(ExtractFilePath("/out/x/a.txt"), "/out/x/");
  EXPECT_EQ(ExtractFilePath("/a.txt"), "/");
  EXPECT_EQ(ExtractFilePath("out/"), "out/");
  // Without a slash the directory part is empty, not ".", and DirectoryExists is false for an
  // empty path.
  EXPECT_EQ(ExtractFilePath("a.txt"), "");
}

TEST(OutputPath, DirectoriesAreTestedAndCreatedWithAllParents) {
  testing::TempTree tree;
  tree.File("file");
  EXPECT_TRUE(DirectoryExists(tree.root()));
  EXPECT_TRUE(DirectoryExists(tree.root() + "/"));
  EXPECT_FALSE(DirectoryExists(tree.Path("file")));
  EXPECT_FALSE(DirectoryExists(""));

  EXPECT_TRUE(ForceDirectories(tree.Path("a/b//c/")));
  EXPECT_TRUE(DirectoryExists(tree.Path("a/b/c")));
  EXPECT_TRUE(ForceDirectories(tree.Path("a/b/c")));  // already there
  // A plain file stands where a parent directory is needed, so creation must report failure.
  EXPECT_FALSE(ForceDirectories(tree.Path("file/sub")));
}

}  // namespace
}  // namespace quillmark
