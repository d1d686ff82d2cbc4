#include "atomic_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <vector>

#include "io_error.h"

namespace quillmark {
namespace {

// errno of the failed write, or 0 when all was written.
int WriteFully(int fd, ByteSpan bytes) {
  const unsigned char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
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

bool AtomicFileWriter::Fail(int error) {
  error_ = error;
  Abort();
  return false;
}

bool AtomicFileWriter::Open(const std::string& target, bool create_directories) {
  Abort();
  error_ = 0;
  IgnoreFileSizeSignal();
  if (target.empty()) return Fail(ENOENT);
  target_ = ResolveLinks(target);
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return Fail(EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) {
    // A character device or FIFO (/dev/null, a pipe) has no old content to
    // protect and cannot be replaced by renaming: write into it directly.
    // Anything else, a block device above all, is refused.
    if (!S_ISCHR(existing.st_mode) && !S_ISFIFO(existing.st_mode)) return Fail(kNotRegularFile);
    // Non-blocking open: a FIFO nobody reads fails at once instead of hanging
    // the window; the writes themselves then block as usual.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return Fail(errno);
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(errno);
    direct_ = true;
    return true;
  }
  // A write-protected file stays protected, as it would against a plain open for writing.
  if (::access(target_.c_str(), F_OK) == 0 && ::access(target_.c_str(), W_OK) != 0) return Fail(errno);
  const std::string dir = DirectoryOf(target_);
  if (create_directories) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
  }
  std::string base = target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
  if (base.empty()) return Fail(EISDIR);  // a name ending in "/" is a directory
  // Kept short enough that even a 255-byte name leaves room for the suffix.
  if (base.size() > 200) base.resize(200);
  std::string pattern = dir + "/." + base + ".quillmark-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Fail(errno);
  temp_.assign(name.data());
  return true;
}

bool AtomicFileWriter::Write(ByteSpan bytes) {
  if (fd_ < 0) return false;
  const int error = WriteFully(fd_, bytes);
  return error == 0 || Fail(error);
}

bool AtomicFileWriter::Commit(const struct stat* times) {
  if (fd_ < 0) return false;
  if (direct_) {
    const int fd = fd_;
    fd_ = -1;
    direct_ = false;
    return ::close(fd) == 0 || Fail(errno);
  }
  struct stat existing {};
  const bool replacing = ::stat(target_.c_str(), &existing) == 0;
  // The replaced file's owner (where we may set it) and permission bits carry over.
  if (replacing && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
    (void)::fchown(fd_, existing.st_uid, existing.st_gid);
  if (::fchmod(fd_, replacing ? (existing.st_mode & 07777) : NewFileMode()) != 0) return Fail(errno);
  if (times) {
    const struct timespec stamps[2] = {times->st_atim, times->st_mtim};
    if (::futimens(fd_, stamps) != 0) return Fail(errno);
  }
  // close() is where some file systems report a full disk.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
  temp_.clear();
  return true;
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

bool FdSink::Write(ByteSpan bytes) {
  // Standard output may be a file under a size limit too.
  IgnoreFileSizeSignal();
  error_ = WriteFully(fd_, bytes);
  return error_ == 0;
}

}  // namespace quillmark
