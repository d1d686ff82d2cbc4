#include "input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "io_error.h"

namespace quillmark {
namespace {


ReadStatus Fail(ReadStatus status, int cause, int* error) {
  if (error) *error = cause;
  return status;
}

}  // namespace

void BufferRelease::operator()(unsigned char* p) const { std::free(p); }

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadStatus InputFile::Open(const std::string& path, bool listed_regular) {
  if (!listed_regular) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail(ReadStatus::kMissing, errno, &error_);
    if (S_ISDIR(st.st_mode)) return Fail(ReadStatus::kMissing, EISDIR, &error_);
    if (!S_ISREG(st.st_mode)) return Fail(ReadStatus::kUnreadable, kNotRegularFile, &error_);
  }
  // O_NONBLOCK: should the file have been swapped for a FIFO since the check,
  // opening it must not hang.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) return Fail(errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kUnreadable, errno, &error_);
  if (::fstat(fd_, &info_) != 0) return Fail(ReadStatus::kUnreadable, errno, &error_);
  if (S_ISDIR(info_.st_mode)) return Fail(ReadStatus::kMissing, EISDIR, &error_);
  if (!S_ISREG(info_.st_mode)) return Fail(ReadStatus::kUnreadable, kNotRegularFile, &error_);
  return AllocateBuffer() ? ReadStatus::kOk : Fail(ReadStatus::kNoMemory, ENOMEM, &error_);
}

bool InputFile::AllocateBuffer() {
  // Without a size (/proc) a middle-sized piece; a file that grows while
  // read is still read to its end, in pieces of this size.
  const auto size = static_cast<std::uint64_t>(info_.st_size);
  capacity_ = size == 0 ? 64 * 1024 : static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, size + 1));
  buffer_.reset(new (std::nothrow) unsigned char[capacity_]);
  return buffer_ != nullptr;
}

ReadStatus InputFile::Adopt(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  adopted_ = true;
  whole_size_ = 0;
  at_start_ = false;  // written to: its offset is at the end
  if (::fstat(fd_, &info_) != 0) return Fail(ReadStatus::kUnreadable, errno, &error_);
  capacity_ = kPieceSize;  // adopted empty, before the stream is written to it
  buffer_.reset(new (std::nothrow) unsigned char[capacity_]);
  return buffer_ ? ReadStatus::kOk : Fail(ReadStatus::kNoMemory, ENOMEM, &error_);
}

long InputFile::ReadHead(unsigned char* head, std::size_t size) { return ReadAt(0, head, size, &error_); }

long InputFile::ReadAt(std::uint64_t offset, unsigned char* into, std::size_t size, int* error) const {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd_, into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // A short read of a file whose size says it has no more is its end:
    // no second call just to hear so.
    if (info_.st_size > 0 && offset + got >= static_cast<std::uint64_t>(info_.st_size)) break;
  }
  return static_cast<long>(got);
}

bool SameVersion(const struct stat& then, const struct stat& now) {
  return now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec &&
         now.st_size <= then.st_size;
}

bool StillSameVersion(int fd, const struct stat& then) {
  struct stat now {};
  return fd >= 0 && ::fstat(fd, &now) == 0 && SameVersion(then, now);
}

bool InputFile::Unchanged() const { return adopted_ || StillSameVersion(fd_, info_); }

bool InputFile::Rewind() {
  error_ = 0;
  if (fd_ >= 0 && at_start_) return true;
  if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0) return true;
  error_ = fd_ >= 0 ? errno : EBADF;
  return false;
}

std::size_t InputFile::ReadPiece() {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), capacity_);
    if (got < 0 && errno == EINTR) continue;
    if (got >= 0) return static_cast<std::size_t>(got);
    error_ = errno;
    return 0;
  }
}

ReadStatus ReadWholeFile(const std::string& path, InputData& data, int* error, std::size_t max_size) {
  InputFile file;
  const ReadStatus opened = file.Open(path);
  if (opened != ReadStatus::kOk) return Fail(opened, file.error(), error);
  // The size is a hint: enough for most files at once, never a limit.
  const auto hint = static_cast<std::size_t>(file.info().st_size);
  if (hint > max_size) return Fail(ReadStatus::kTooLarge, kTooLarge, error);
  std::size_t capacity = std::max<std::size_t>(hint + 1, 4096);
  std::size_t used = 0;
  ByteBuffer bytes(static_cast<unsigned char*>(std::malloc(capacity)));
  if (!bytes) return Fail(ReadStatus::kNoMemory, ENOMEM, error);
  bool too_large = false, no_memory = false;
  const ReadStatus read = file.ForEachPiece([&](ByteSpan piece) {
    if (piece.size() > max_size - used) {
      too_large = true;
      return false;
    }
    if (used + piece.size() > capacity) {
      const std::size_t grown = std::max(capacity * 2, used + piece.size());
      auto* moved = static_cast<unsigned char*>(std::realloc(bytes.get(), grown));
      if (!moved) {
        no_memory = true;
        return false;
      }
      (void)bytes.release();
      bytes.reset(moved);
      capacity = grown;
    }
    std::memcpy(bytes.get() + used, piece.data(), piece.size());
    used += piece.size();
    return true;
  });
  if (too_large) return Fail(ReadStatus::kTooLarge, kTooLarge, error);
  if (no_memory) return Fail(ReadStatus::kNoMemory, ENOMEM, error);
  if (read != ReadStatus::kOk) return Fail(read, file.error(), error);
  data.bytes = std::move(bytes);
  data.size = used;
  return ReadStatus::kOk;
}

std::string SpoolDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

int OpenSpoolFile(int* error) {
  // A file-size limit must come back as a failed write, not kill the program.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string directory = SpoolDirectory();
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | O_EXCL, 0600);
  if (fd >= 0) return fd;
  // No unnamed files there: a named one, gone from the directory at once.
  std::string name = directory + "/.quillmark-spool-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return -1;
  }
  ::unlink(name.c_str());
  return fd;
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
