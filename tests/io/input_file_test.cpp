#include "input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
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

// A file is read more than once (detection, then conversion), and its
// output is put in place after the last read: what happens to it meanwhile
// must never pass unnoticed.
TEST(InputFile, ChangesBetweenReads) {
  const std::string text(600 * 1024, 'a');  // several pieces
  const struct {
    const char* label;
    void (*change)(const std::string& path);
    ReadStatus status;
    int error;
    std::size_t size;
    bool unchanged;
  } cases[] = {
      {"cut in half: the second read fails", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 300 * 1024), 0); },
       ReadStatus::kUnreadable, kFileChanged, 300 * 1024, false},
      {"appended to: read to its new end, no longer as opened",
       [](const std::string& p) {
         std::ofstream(p, std::ios::app) << "more";
       },
       ReadStatus::kOk, 0, 600 * 1024 + 4, false},
      {"removed: the open file is read whole", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); },
       ReadStatus::kOk, 0, 600 * 1024, true},
  };
  for (const auto& c : cases) {
    TempTree tree;
    tree.File("in.txt", text);
    InputFile file;
    ASSERT_EQ(file.Open(tree.Path("in.txt")), ReadStatus::kOk);
    ReadStatus status;
    EXPECT_EQ(ReadAll(file, status), text);
    EXPECT_TRUE(file.Unchanged());
    c.change(tree.Path("in.txt"));
    EXPECT_EQ(ReadAll(file, status).size(), c.size) << c.label;
    EXPECT_EQ(status, c.status) << c.label;
    EXPECT_EQ(file.error(), c.error) << c.label;
    EXPECT_EQ(file.Unchanged(), c.unchanged) << c.label;
  }
}

// The size from stat is a hint: a file that grows while read is read to its
// new end, and a /proc file that says 0 is read whole.
TEST(InputFile, ReadsToTheEndWhateverTheSizeSaid) {
  TempTree tree;
  tree.File("grows.txt", std::string(300 * 1024, 'a'));
  InputFile file;
  ASSERT_EQ(file.Open(tree.Path("grows.txt")), ReadStatus::kOk);
  std::string text;
  bool grown = false;
  const ReadStatus status = file.ForEachPiece([&](ByteSpan piece) {
    text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    if (!grown) {
      grown = true;
      std::ofstream(tree.Path("grows.txt"), std::ios::app | std::ios::binary) << std::string(100 * 1024, 'b');
    }
    return true;
  });
  EXPECT_EQ(status, ReadStatus::kOk);
  EXPECT_EQ(text, std::string(300 * 1024, 'a') + std::string(100 * 1024, 'b'));

  InputFile proc;
  ASSERT_EQ(proc.Open("/proc/self/status"), ReadStatus::kOk);
  EXPECT_EQ(proc.info().st_size, 0);
  ReadStatus proc_status;
  EXPECT_EQ(ReadAll(proc, proc_status).rfind("Name:", 0), 0u);
  EXPECT_EQ(proc_status, ReadStatus::kOk);
}

// A small file read whole stops at its limit: from the size when it tells,
// by reading when it does not (/proc).
TEST(ReadWholeFile, LargerThanTheLimitIsTooLarge) {
  TempTree tree;
  tree.File("settings.ini", std::string(1000, 'x'));
  InputData data;
  int error = 0;
  EXPECT_EQ(ReadWholeFile(tree.Path("settings.ini"), data, &error, 1000), ReadStatus::kOk);
  EXPECT_EQ(data.size, 1000u);
  EXPECT_EQ(ReadWholeFile(tree.Path("settings.ini"), data, &error, 999), ReadStatus::kTooLarge);
  EXPECT_EQ(error, kTooLarge);
  EXPECT_EQ(ReadWholeFile("/proc/self/status", data, &error, 16), ReadStatus::kTooLarge);
  EXPECT_EQ(ReadWholeFile("/proc/self/status", data, &error), ReadStatus::kOk);
  EXPECT_GT(data.size, 16u);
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
    // A listing that said "regular file" and has gone stale changes nothing:
    // what is opened is checked (and a FIFO opened so does not wait).
    InputFile listed;
    EXPECT_EQ(listed.Open(c.path, true), c.status) << c.path << " (listed)";
    EXPECT_EQ(listed.error(), c.error) << c.path << " (listed)";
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
