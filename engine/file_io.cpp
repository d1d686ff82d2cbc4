#include "file_io.h"

#include "detection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <filesystem>
#include <vector>

namespace quillmark {
namespace {

bool WriteFully(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t NewFileMode() {
  // The mode an ordinary create would give; umask can only be read by setting it.
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

void IgnoreFileSizeSignal() {
  // A file-size limit must come back as a failed write, not kill the program.
  static const bool done = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)done;
}

}  // namespace

void BufferRelease::operator()(unsigned char* p) const { std::free(p); }

ReadStatus ReadWholeFile(const std::string& path, InputData& data) {
  InputFile file;
  const ReadStatus opened = file.Open(path);
  if (opened != ReadStatus::kOk) return opened;
  const auto size = static_cast<std::size_t>(file.info().st_size);
  ByteBuffer bytes(static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size)));
  if (!bytes) return ReadStatus::kNoMemory;
  std::size_t used = 0;
  const ReadStatus read = file.ForEachPiece([&](const unsigned char* piece, std::size_t n) {
    std::memcpy(bytes.get() + used, piece, n);
    used += n;
    return true;
  });
  if (read != ReadStatus::kOk) return read;
  data.bytes = std::move(bytes);
  data.size = used;
  return ReadStatus::kOk;
}

namespace {
// Large enough that system calls cost little, small enough to stay in cache.
constexpr std::size_t kPieceSize = 256 * 1024;
}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadStatus InputFile::Open(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return ReadStatus::kMissing;
  if (!S_ISREG(st.st_mode)) return ReadStatus::kUnreadable;
  // O_NONBLOCK: should the file have been swapped for a FIFO since the check,
  // opening it must not hang.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kUnreadable;
  if (::fstat(fd_, &info_) != 0 || !S_ISREG(info_.st_mode)) return ReadStatus::kUnreadable;
  buffer_.reset(new (std::nothrow) unsigned char[kPieceSize]);
  return buffer_ ? ReadStatus::kOk : ReadStatus::kNoMemory;
}

bool InputFile::Rewind() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

std::size_t InputFile::ReadPiece(std::size_t left) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), std::min(left, kPieceSize));
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

ReadStatus ReadWholeStream(int fd, InputData& data) {
  // realloc grows large blocks by remapping, so the text is never held twice.
  std::size_t capacity = 1 << 16;
  std::size_t used = 0;
  ByteBuffer bytes(static_cast<unsigned char*>(std::malloc(capacity)));
  if (!bytes) return ReadStatus::kNoMemory;
  for (;;) {
    if (used == capacity) {
      auto* grown = static_cast<unsigned char*>(std::realloc(bytes.get(), capacity * 2));
      if (!grown) return ReadStatus::kNoMemory;
      (void)bytes.release();
      bytes.reset(grown);
      capacity *= 2;
    }
    const ssize_t got = ::read(fd, bytes.get() + used, capacity - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ReadStatus::kUnreadable;
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  data.bytes = std::move(bytes);
  data.size = used;
  return ReadStatus::kOk;
}

int DetectFileCharset(InputFile& file) {
  CharsetDetector detector;
  const ReadStatus read = file.ForEachPiece([&](const unsigned char* data, std::size_t size) {
    detector.Feed(data, size);
    return true;
  });
  return read == ReadStatus::kOk ? detector.Result() : -1;
}

std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t len = ::readlink(current.c_str(), buf.data(), buf.size());
    if (len < 0 || static_cast<std::size_t>(len) >= buf.size()) return current;
    std::string link(buf.data(), static_cast<std::size_t>(len));
    current = link[0] == '/' ? link : DirectoryOf(current) + "/" + link;
  }
  return current;
}

bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Open(const std::string& target, bool create_directories) {
  Abort();
  IgnoreFileSizeSignal();
  if (target.empty()) return false;
  target_ = ResolveLinks(target);
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    // A character device or FIFO (/dev/null, a pipe) has no old content to
    // protect and cannot be replaced by renaming: write into it directly.
    // Anything else, a block device above all, is refused.
    if (!S_ISCHR(existing.st_mode) && !S_ISFIFO(existing.st_mode)) return false;
    // Non-blocking open: a FIFO nobody reads fails at once instead of hanging
    // the window; the writes themselves then block as usual.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ >= 0) {
      const int flags = ::fcntl(fd_, F_GETFL);
      if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd_);
        fd_ = -1;
      }
    }
    direct_ = fd_ >= 0;
    return direct_;
  }
  // A write-protected file stays protected, as it would against a plain open for writing.
  if (::access(target_.c_str(), F_OK) == 0 && ::access(target_.c_str(), W_OK) != 0) return false;
  const std::string dir = DirectoryOf(target_);
  if (create_directories) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
  }
  std::string base = target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
  if (base.empty()) return false;  // a name ending in "/" is a directory
  // Kept short enough that even a 255-byte name leaves room for the suffix.
  if (base.size() > 200) base.resize(200);
  std::string pattern = dir + "/." + base + ".quillmark-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return false;
  temp_.assign(name.data());
  return true;
}

bool AtomicFileWriter::Write(const unsigned char* data, std::size_t size) {
  if (fd_ < 0) return false;
  if (WriteFully(fd_, data, size)) return true;
  Abort();
  return false;
}

bool AtomicFileWriter::Commit(const struct stat* times) {
  if (fd_ < 0) return false;
  if (direct_) {
    const int fd = fd_;
    fd_ = -1;
    direct_ = false;
    return ::close(fd) == 0;
  }
  struct stat existing {};
  const bool replacing = ::stat(target_.c_str(), &existing) == 0;
  // The replaced file's owner (where we may set it) and permission bits carry over.
  if (replacing && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
    (void)::fchown(fd_, existing.st_uid, existing.st_gid);
  bool ok = ::fchmod(fd_, replacing ? (existing.st_mode & 07777) : NewFileMode()) == 0;
  if (ok && times) {
    const struct timespec stamps[2] = {times->st_atim, times->st_mtim};
    ok = ::futimens(fd_, stamps) == 0;
  }
  // close() is where some file systems report a full disk.
  const int fd = fd_;
  fd_ = -1;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    ::unlink(temp_.c_str());
  }
  temp_.clear();
  return ok;
}

void AtomicFileWriter::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  direct_ = false;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool FdSink::Write(const unsigned char* data, std::size_t size) {
  // Standard output may be a file under a size limit too.
  IgnoreFileSizeSignal();
  return WriteFully(fd_, data, size);
}

}  // namespace quillmark
