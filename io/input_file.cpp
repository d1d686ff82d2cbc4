#include "input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "io_error.h"

namespace quillmark {
namespace {

// Large enough that system calls cost little, small enough to stay in cache.
constexpr std::size_t kPieceSize = 256 * 1024;

ReadStatus Fail(ReadStatus status, int cause, int* error) {
  if (error) *error = cause;
  return status;
}

}  // namespace

void BufferRelease::operator()(unsigned char* p) const { std::free(p); }

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadStatus InputFile::Open(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail(ReadStatus::kMissing, errno, &error_);
  if (S_ISDIR(st.st_mode)) return Fail(ReadStatus::kMissing, EISDIR, &error_);
  if (!S_ISREG(st.st_mode)) return Fail(ReadStatus::kUnreadable, kNotRegularFile, &error_);
  // O_NONBLOCK: should the file have been swapped for a FIFO since the check,
  // opening it must not hang.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return Fail(errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kUnreadable, errno, &error_);
  if (::fstat(fd_, &info_) != 0) return Fail(ReadStatus::kUnreadable, errno, &error_);
  if (!S_ISREG(info_.st_mode)) return Fail(ReadStatus::kUnreadable, kNotRegularFile, &error_);
  buffer_.reset(new (std::nothrow) unsigned char[kPieceSize]);
  return buffer_ ? ReadStatus::kOk : Fail(ReadStatus::kNoMemory, ENOMEM, &error_);
}

bool InputFile::Rewind() {
  if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0) return true;
  error_ = fd_ >= 0 ? errno : EBADF;
  return false;
}

std::size_t InputFile::ReadPiece(std::size_t left) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), std::min(left, kPieceSize));
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) return static_cast<std::size_t>(got);
    error_ = got == 0 ? kFileChanged : errno;
    return 0;
  }
}

ReadStatus ReadWholeFile(const std::string& path, InputData& data, int* error) {
  InputFile file;
  const ReadStatus opened = file.Open(path);
  if (opened != ReadStatus::kOk) return Fail(opened, file.error(), error);
  const auto size = static_cast<std::size_t>(file.info().st_size);
  ByteBuffer bytes(static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size)));
  if (!bytes) return Fail(ReadStatus::kNoMemory, ENOMEM, error);
  std::size_t used = 0;
  const ReadStatus read = file.ForEachPiece([&](ByteSpan piece) {
    std::memcpy(bytes.get() + used, piece.data(), piece.size());
    used += piece.size();
    return true;
  });
  if (read != ReadStatus::kOk) return Fail(read, file.error(), error);
  data.bytes = std::move(bytes);
  data.size = used;
  return ReadStatus::kOk;
}

ReadStatus ReadWholeStream(int fd, InputData& data, int* error) {
  // realloc grows large blocks by remapping, so the text is never held twice.
  std::size_t capacity = 1 << 16;
  std::size_t used = 0;
  ByteBuffer bytes(static_cast<unsigned char*>(std::malloc(capacity)));
  if (!bytes) return Fail(ReadStatus::kNoMemory, ENOMEM, error);
  for (;;) {
    if (used == capacity) {
      auto* grown = static_cast<unsigned char*>(std::realloc(bytes.get(), capacity * 2));
      if (!grown) return Fail(ReadStatus::kNoMemory, ENOMEM, error);
      (void)bytes.release();
      bytes.reset(grown);
      capacity *= 2;
    }
    const ssize_t got = ::read(fd, bytes.get() + used, capacity - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(ReadStatus::kUnreadable, errno, error);
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  data.bytes = std::move(bytes);
  data.size = used;
  return ReadStatus::kOk;
}

}  // namespace quillmark
