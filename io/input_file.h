// Reading inputs: a file in pieces, as often as needed, without holding it
// whole; a small file or a stream whole.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bytes.h"
#include "io_error.h"

namespace quillmark {

enum class ReadStatus {
  kOk,
  kMissing,     // nothing there, or a directory
  kUnreadable,  // there, but not a regular file, or open/read failed or came up short
  kNoMemory,    // no buffer for it
  kNoSpace,     // no room to hold a stream (ENOSPC, EDQUOT, EFBIG in error())
  kTooLarge,    // larger than the caller accepts
};

// Buffers are malloced, so a stream's can grow in place with realloc.
struct BufferRelease {
  void operator()(unsigned char* p) const;
};
using ByteBuffer = std::unique_ptr<unsigned char[], BufferRelease>;

struct InputData {
  ByteBuffer bytes;
  std::size_t size = 0;
  [[nodiscard]] ByteSpan span() const { return {bytes.get(), size}; }
};

// An input file read in pieces, as often as needed, without holding it whole.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Regular files only: a directory is kMissing, a FIFO or device kUnreadable.
  // A path is looked at before it is opened, so no device is ever opened;
  // `listed_regular` (a directory listing has just said it is a regular
  // file) saves that look: what is opened is checked all the same.
  [[nodiscard]] ReadStatus Open(const std::string& path, bool listed_regular = false);
  // Takes over `fd`, a regular file open for reading (a spool of a stream).
  [[nodiscard]] ReadStatus Adopt(int fd);
  [[nodiscard]] const struct stat& info() const { return info_; }
  [[nodiscard]] int fd() const { return fd_; }
  // Why the last Open or ForEachPiece failed (an IoError value).
  [[nodiscard]] int error() const { return error_; }

  // Hands the file from its start to its end to `consume(ByteSpan)` piece by
  // piece. The size from stat is no limit (a /proc file says 0, a file may
  // grow while read): the end is where reading stops. kUnreadable on a read
  // error, or when this pass ends before an earlier whole pass did (the file
  // became shorter: kFileChanged); kOk also when `consume` asked to stop by
  // returning false (the caller knows why).
  template <class Consume>
  [[nodiscard]] ReadStatus ForEachPiece(Consume&& consume) {
    if (!Rewind()) return ReadStatus::kUnreadable;
    at_start_ = false;
    std::uint64_t read = 0;
    for (;;) {
      const std::size_t got = ReadPiece();
      if (got == 0) break;
      read += got;
      if (!consume(ByteSpan(buffer_.get(), got))) return ReadStatus::kOk;
      // A short read that reaches the size stat gave is the end (saves a
      // call per small file); without a size (/proc) only 0 is.
      if (got < capacity_ && info_.st_size > 0 && read >= static_cast<std::uint64_t>(info_.st_size)) break;
    }
    if (error_ != 0) return ReadStatus::kUnreadable;
    if (read < whole_size_) {
      error_ = kFileChanged;
      return ReadStatus::kUnreadable;
    }
    whole_size_ = read;
    return ReadStatus::kOk;
  }

  // Up to `size` bytes from the start of the file into `head`: how many, or
  // -1 (error() says why).
  [[nodiscard]] long ReadHead(unsigned char* head, std::size_t size);
  // How much ForEachPiece hands over at a time (less only at the end).
  static constexpr std::size_t kPieceSize = 256 * 1024;

  // Up to `size` bytes from `offset` on into `into`, fewer only where the
  // file ends: how many, or -1 with `*error` set. Changes nothing here, so
  // threads may read parts of the file at once.
  [[nodiscard]] long ReadAt(std::uint64_t offset, unsigned char* into, std::size_t size, int* error) const;

  // False when the file is no longer the version it was when opened (see
  // SameVersion): written to meanwhile (cut short, appended to, saved
  // over), so what was read need be no one version of it. An adopted spool
  // is this program's own and always true.
  [[nodiscard]] bool Unchanged() const;

 private:
  bool Rewind();
  bool AllocateBuffer();
  std::size_t ReadPiece();  // 0 at the end or on an error (error_ set)

  int fd_ = -1;
  int error_ = 0;
  bool at_start_ = true;          // just opened: no seek needed before the first pass
  bool adopted_ = false;
  std::uint64_t whole_size_ = 0;  // bytes of the last pass that reached the end
  struct stat info_ {};
  // Pieces of kPieceSize; a smaller file gets a buffer one byte larger than
  // itself, so one read takes it whole and says it ended.
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t capacity_ = 0;
};

// Whether `now`, a later stat of the file `then` describes, is still that
// version of it: the same modification time, and no more bytes. A file
// written to gets a new time; one that says more than it holds (a /sys
// file, a FUSE file whose size was a guess) may show its true, smaller size
// once read, with its time unchanged. The time is as fine as the file
// system keeps it (a second on some, two on FAT): a rewrite of the same
// size within it is not seen.
[[nodiscard]] bool SameVersion(const struct stat& then, const struct stat& now);
// The same for the file open as `fd`, looked at now.
[[nodiscard]] bool StillSameVersion(int fd, const struct stat& then);

// Reads a small file (a settings file) whole, to its end: kTooLarge, without
// reading further, once it holds more than `max_size` bytes. Large inputs go
// through InputFile. `error` receives why it failed.
[[nodiscard]] ReadStatus ReadWholeFile(const std::string& path, InputData& data, int* error = nullptr,
                                       std::size_t max_size = SIZE_MAX);

// An unnamed file in $TMPDIR (else /tmp) that holds a stream for a second
// reading and vanishes with its descriptor: the descriptor (read and write),
// or -1 with `error` set.
[[nodiscard]] int OpenSpoolFile(int* error);
// Where OpenSpoolFile makes its file: $TMPDIR, else /tmp.
[[nodiscard]] std::string SpoolDirectory();

// Reads a stream (a pipe, standard input) to its end.
[[nodiscard]] ReadStatus ReadWholeStream(int fd, InputData& data, int* error = nullptr);

}  // namespace quillmark
