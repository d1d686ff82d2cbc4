// Reading a whole input file and replacing an output file only when the new
// content is complete.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>

#include "transcode.h"

namespace quillmark {

enum class ReadStatus {
  kOk,
  kMissing,     // nothing there, or a directory
  kUnreadable,  // there, but not a regular file, or open/read failed or came up short
  kNoMemory,    // no buffer for the whole file
};

// Buffers are malloced, so a stream's can grow in place with realloc.
struct BufferRelease {
  void operator()(unsigned char* p) const;
};
using ByteBuffer = std::unique_ptr<unsigned char[], BufferRelease>;

struct InputData {
  ByteBuffer bytes;
  std::size_t size = 0;
};

// Reads a small file (a settings file) whole; large inputs go through InputFile.
[[nodiscard]] ReadStatus ReadWholeFile(const std::string& path, InputData& data);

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

  // Hands the file from its start to `consume(data, size)` piece by piece,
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
      if (!consume(static_cast<const unsigned char*>(buffer_.get()), got)) break;
    }
    return ReadStatus::kOk;
  }

 private:
  bool Rewind();
  std::size_t ReadPiece(std::size_t left);  // 0 on error or early end

  int fd_ = -1;
  struct stat info_ {};
  std::unique_ptr<unsigned char[]> buffer_;
};
// Reads a stream (a pipe, standard input) to its end.
[[nodiscard]] ReadStatus ReadWholeStream(int fd, InputData& data);

// The charset detected over the whole of `file`, read in pieces; -1 when it
// could not be read.
[[nodiscard]] int DetectFileCharset(InputFile& file);

// Writes into a temporary file beside the target and renames it over the
// target on Commit. Until then, and if anything fails, the target is as it
// was; the temporary file is removed on failure and on destruction. A target
// that is a character device or FIFO is written directly.
class AtomicFileWriter final : public ChunkSink {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter() override;

  // A target that is a symbolic link is written through to the file it names.
  // With create_directories, missing directories of the target are created.
  [[nodiscard]] bool Open(const std::string& target, bool create_directories);
  [[nodiscard]] bool Write(const unsigned char* data, std::size_t size) override;
  // Gives the new file the replaced file's permission bits (or the usual ones
  // for a new file), the modification time `times` when given, and moves it
  // into place.
  [[nodiscard]] bool Commit(const struct stat* times);
  void Abort();

  const std::string& resolved_target() const { return target_; }

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool direct_ = false;  // writing straight into a device or FIFO
};

// Writes chunks straight to a descriptor, such as standard output.
class FdSink final : public ChunkSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  [[nodiscard]] bool Write(const unsigned char* data, std::size_t size) override;

 private:
  int fd_;
};

// Follows symbolic links at `path` to the name of the file they end at (which
// need not exist). Gives up after 40 links, returning the path reached.
[[nodiscard]] std::string ResolveLinks(const std::string& path);

// True when both paths name one existing file (also through links or another spelling).
[[nodiscard]] bool SameFile(const struct stat& a, const std::string& path);

}  // namespace quillmark
