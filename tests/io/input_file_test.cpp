#include "input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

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

constexpr std::size_t kPiece = 256 * 1024;

// Bytes whose order shows: a piece handed on twice or out of turn changes the text.
std::string NumberedText(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i / 4096 + i) % 26);
  return text;
}

// Reading ahead hands on what reading in turn does: every piece in the
// file's order, to `ahead` on the reading thread first, then to `consume`
// on the caller's; a stop on either side ends it where reading in turn would
// (kOk). A small file (or any, on one processor) is read in turn on the
// caller's thread alone.
TEST(InputFile, ReadingAheadHandsOnWhatReadingInTurnDoes) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  ASSERT_EQ(::sched_getaffinity(0, sizeof cpus, &cpus), 0);
  const bool one_processor = CPU_COUNT(&cpus) == 1;
  const std::size_t large = InputFile::kReadAheadFrom + 3 * kPiece + 123;
  const struct {
    const char* label;
    std::size_t size;
    int ahead_stops_at;    // piece index, -1: never
    int consume_stops_at;  // after taking this piece, -1: never
    bool on_the_caller;    // `ahead` runs on the calling thread
  } kCases[] = {
      {"large, whole", large, -1, -1, false},
      {"large, ahead stops at the third piece", large, 2, -1, false},
      {"large, consume stops after the second piece", large, -1, 1, false},
      {"large, consume stops after the last piece", large, -1, static_cast<int>(large / kPiece), false},
      {"small, whole", InputFile::kReadAheadFrom - 1, -1, -1, true},
      {"small, ahead stops at the second piece", InputFile::kReadAheadFrom - 1, 1, -1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    const std::string text = NumberedText(c.size);
    tree.File("in.txt", text);
    InputFile file;
    ASSERT_EQ(file.Open(tree.Path("in.txt")), ReadStatus::kOk);

    // Reading in turn, as the reference.
    std::string want;
    int piece = 0;
    ASSERT_EQ(file.ForEachPiece([&](ByteSpan bytes) {
      if (piece == c.ahead_stops_at) return false;
      want.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return piece++ != c.consume_stops_at;
    }),
              ReadStatus::kOk);

    const std::thread::id caller = std::this_thread::get_id();
    std::string seen_ahead, consumed;
    std::atomic<std::size_t> ahead_bytes{0};
    bool ahead_on_caller = true;
    int ahead_piece = 0, consume_piece = 0;
    const ReadStatus status = file.ForEachPieceAhead(
        [&](ByteSpan bytes) {
          ahead_on_caller = std::this_thread::get_id() == caller;
          if (ahead_piece++ == c.ahead_stops_at) return false;
          seen_ahead.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          ahead_bytes += bytes.size();
          return true;
        },
        [&](ByteSpan bytes) {
          consumed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          EXPECT_GE(ahead_bytes.load(), consumed.size()) << "consumed before `ahead` saw it";
          return consume_piece++ != c.consume_stops_at;
        });
    EXPECT_EQ(status, ReadStatus::kOk);
    EXPECT_EQ(file.error(), 0);
    EXPECT_TRUE(consumed == want) << consumed.size() << " bytes consumed, " << want.size() << " expected";
    EXPECT_EQ(text.compare(0, seen_ahead.size(), seen_ahead), 0) << "`ahead` saw other bytes";
    EXPECT_GE(seen_ahead.size(), consumed.size());
    EXPECT_EQ(ahead_on_caller, c.on_the_caller || one_processor);
  }
}

// A file cut while it is read ahead, and a read that fails on the reading
// thread, come back as reading in turn reports them: a first pass ends
// where the file does, a later one that comes up short is kFileChanged, a
// failed read gives its errno.
TEST(InputFile, ReadingAheadReportsChangesAndErrorsAsInTurn) {
  const std::size_t size = InputFile::kReadAheadFrom + 3 * kPiece;
  const std::string text = NumberedText(size);
  for (const bool whole_pass_before : {false, true}) {
    SCOPED_TRACE(whole_pass_before ? "cut on a later pass" : "cut on the first pass");
    TempTree tree;
    tree.File("in.txt", text);
    InputFile file;
    ASSERT_EQ(file.Open(tree.Path("in.txt")), ReadStatus::kOk);
    ReadStatus status;
    if (whole_pass_before) {
      ASSERT_EQ(ReadAll(file, status), text);
    }
    std::string consumed;
    status = file.ForEachPieceAhead([](ByteSpan) { return true; },
                                    [&](ByteSpan bytes) {
                                      // The reader is at most kAheadPieces pieces ahead of this.
                                      if (consumed.empty()) {
                                        EXPECT_EQ(::truncate(tree.Path("in.txt").c_str(), kPiece), 0);
                                      }
                                      consumed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                                      return true;
                                    });
    EXPECT_LE(consumed.size(), InputFile::kAheadPieces * kPiece);
    // What a read racing the cut returns is the kernel's affair (ext4 may
    // give zeros); only its first piece, read before the cut, is certain.
    EXPECT_EQ(text.compare(0, kPiece, consumed, 0, kPiece), 0);
    EXPECT_EQ(status, whole_pass_before ? ReadStatus::kUnreadable : ReadStatus::kOk);
    EXPECT_EQ(file.error(), whole_pass_before ? kFileChanged : 0);
  }

  // A descriptor open for writing only: every read fails with EBADF.
  TempTree tree;
  tree.File("in.txt", text);
  for (const bool ahead : {false, true}) {
    InputFile file;
    const int fd = ::open(tree.Path("in.txt").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(file.Adopt(fd), ReadStatus::kOk);
    bool handed_on = false;
    auto take = [&](ByteSpan) {
      handed_on = true;
      return true;
    };
    const ReadStatus status = ahead ? file.ForEachPieceAhead(take, take) : file.ForEachPiece(take);
    EXPECT_EQ(status, ReadStatus::kUnreadable) << ahead;
    EXPECT_EQ(file.error(), EBADF) << ahead;
    EXPECT_FALSE(handed_on) << ahead;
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
