// Reading inputs: a file in pieces, as often as needed, without holding it
// whole; a small file or a stream whole.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>

#include "bytes.h"

namespace quillmark {

enum class ReadStatus {
  kOk,
  kMissing,     // nothing there, or a directory
  kUnreadable,  // there, but not a regular file, or open/read failed or came up short
  kNoMemory,    // no buffer for it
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
  [[nodiscard]] ReadStatus Open(const std::string& path);
  [[nodiscard]] const struct stat& info() const { return info_; }
  // Why the last Open or ForEachPiece failed (an IoError value).
  [[nodiscard]] int error() const { return error_; }

  // Hands the file from its start to `consume(ByteSpan)` piece by piece,
  // exactly as many bytes as the size it had when opened. kUnreadable on a
  // read error or when the file has become shorter; kOk also when `consume`
  // asked to stop by returning false (the caller knows why).
  template <class Consume>
  [[nodiscard]] ReadStatus ForEachPiece(Consume&& consume) {
    if (!Rewind()) return ReadStatus::kUnreadable;
    for (std::size_t left = static_cast<std::size_t>(info_.st_size); left > 0;) {
      const std::size_t got = ReadPiece(left);
      if (got == 0) return ReadStatus::kUnreadable;
      left -= got;
      if (!consume(ByteSpan(buffer_.get(), got))) break;
    }
    return ReadStatus::kOk;
  }

 private:
  bool Rewind();
  std::size_t ReadPiece(std::size_t left);  // 0 on error or early end

  int fd_ = -1;
  int error_ = 0;
  struct stat info_ {};
  std::unique_ptr<unsigned char[]> buffer_;
};

// Reads a small file (a settings file) whole; large inputs go through
// InputFile. `error` receives why it failed.
[[nodiscard]] ReadStatus ReadWholeFile(const std::string& path, InputData& data, int* error = nullptr);

// Reads a stream (a pipe, standard input) to its end.
[[nodiscard]] ReadStatus ReadWholeStream(int fd, InputData& data, int* error = nullptr);

}  // namespace quillmark
