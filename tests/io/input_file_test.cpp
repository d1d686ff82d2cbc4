#include "input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io_error.h"
#include "temp_tree.h"

namespace quillmark {
namespace {

using testing::TempTree;

std::string ReadAll(InputFile& file, ReadStatus& status) {
  std::string text;
  status = file.ForEachPiece([&](ByteSpan piece) {
    text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  });
  return text;
}

// A file is read more than once (detection, then conversion): what happens
// to it between the reads must never pass unnoticed.
TEST(InputFile, ChangesBetweenReads) {
  const std::string text(600 * 1024, 'a');  // several pieces
  const struct {
    const char* label;
    void (*change)(const std::string& path);
    ReadStatus status;
    int error;
    std::size_t size;
  } cases[] = {
      {"cut in half: the second read fails", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 300 * 1024), 0); },
       ReadStatus::kUnreadable, kFileChanged, 300 * 1024},
      {"removed: the open file is read whole", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); },
       ReadStatus::kOk, 0, 600 * 1024},
  };
  for (const auto& c : cases) {
    TempTree tree;
    tree.File("in.txt", text);
    InputFile file;
    ASSERT_EQ(file.Open(tree.Path("in.txt")), ReadStatus::kOk);
    ReadStatus status;
    EXPECT_EQ(ReadAll(file, status), text);
    c.change(tree.Path("in.txt"));
    EXPECT_EQ(ReadAll(file, status).size(), c.size) << c.label;
    EXPECT_EQ(status, c.status) << c.label;
    EXPECT_EQ(file.error(), c.error) << c.label;
  }
}

TEST(InputFile, WhatCannotBeOpenedSaysWhy) {
  TempTree tree;
  tree.Dir("dir");
  ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    ReadStatus status;
    int error;
  } cases[] = {
      {tree.Path("missing"), ReadStatus::kMissing, ENOENT},
      {tree.Path("dir"), ReadStatus::kMissing, EISDIR},
      {tree.Path("fifo"), ReadStatus::kUnreadable, kNotRegularFile},
      {tree.Path("dir/x/y"), ReadStatus::kMissing, ENOENT},
  };
  for (const auto& c : cases) {
    InputFile file;
    EXPECT_EQ(file.Open(c.path), c.status) << c.path;
    EXPECT_EQ(file.error(), c.error) << c.path;
    int error = 0;
    InputData data;
    EXPECT_EQ(ReadWholeFile(c.path, data, &error), c.status) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  EXPECT_EQ(IoErrorText(kNotRegularFile), "Not a regular file");
  EXPECT_EQ(IoErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace quillmark
