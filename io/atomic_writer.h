// Writing outputs: an existing file is replaced only by a complete new one.
#pragma once

#include <sys/stat.h>

#include <string>

#include "transcode.h"

namespace quillmark {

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
  [[nodiscard]] bool Write(ByteSpan bytes) override;
  // Gives the new file the replaced file's permission bits (or the usual ones
  // for a new file), the modification time `times` when given, and moves it
  // into place.
  [[nodiscard]] bool Commit(const struct stat* times);
  void Abort();

  // The open temporary file (or device), for a writer that writes it
  // itself; -1 when not open. Commit and Abort still belong to this object.
  [[nodiscard]] int fd() const { return fd_; }

  // Why the last Open, Write or Commit failed (an IoError value).
  [[nodiscard]] int error() const { return error_; }

 private:
  bool Fail(int error);

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
  bool direct_ = false;  // writing straight into a device or FIFO
};

// Writes chunks straight to a descriptor, such as standard output.
class FdSink final : public ChunkSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  [[nodiscard]] bool Write(ByteSpan bytes) override;
  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

// Follows symbolic links at `path` to the name of the file they end at (which
// need not exist). Gives up after 40 links, returning the path reached.
[[nodiscard]] std::string ResolveLinks(const std::string& path);

// True when both name one existing file (also through links or another spelling).
[[nodiscard]] bool SameFile(const struct stat& a, const std::string& path);

}  // namespace quillmark
