#include "atomic_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "input_file.h"
#include "io_error.h"

namespace quillmark {
namespace {

constexpr std::size_t kCopyPiece = 256 * 1024;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void IgnoreFileSizeSignal() {
  // A file-size limit must come back as a failed write, not kill the program.
  static const bool done = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)done;
}

// ---- removing named temporary files on the signals that end a program ------
//
// A handler may only make async-signal-safe calls, so the names live in fixed
// slots: a directory descriptor and a name in it.

struct CleanupSlot {
  // kFree, kFilling (a writer writes the name), kMaking (the name is there
  // and its file is being made) or kMade (naming a file to remove).
  std::atomic<int> state;
  pid_t owner;  // the thread making the file
  int dir_fd;
  char name[256];
};
enum SlotState { kFree, kFilling, kMaking, kMade };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the end");
// A writer holds at most two (its temporary file, a file made through a
// dangling link), and a batch run has a writer per job (at most 1024).
CleanupSlot g_slots[2 * 1024 + 64];
// Set by the handler before it removes what the slots name: a writer that
// claims a slot then makes no file (see ClaimCleanupSlot).
std::atomic<bool> g_ending{false};
// Ctrl+C, kill, a closed terminal, Ctrl+\ (which dumps core as before), a
// closed pipe.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t kCleanupSignalCount = std::size(kCleanupSignals);
struct sigaction g_previous[kCleanupSignalCount];

pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

std::int64_t NowNanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Removes every file the slots name. A file another thread is making is
// waited for (it takes an open or a link; at most two seconds), or it would
// appear after the removal; one this thread was making when the signal came
// is removed at once (it is made or never will be).
void RemoveNamedFiles() {
  const pid_t self = ThisThread();
  const std::int64_t give_up = NowNanoseconds() + 2000000000;
  for (CleanupSlot& slot : g_slots) {
    int state = slot.state.load(std::memory_order_seq_cst);
    while (state == kMaking && slot.owner != self && NowNanoseconds() < give_up)
      state = slot.state.load(std::memory_order_seq_cst);
    if (state == kMaking || state == kMade) ::unlinkat(slot.dir_fd, slot.name, 0);
  }
}

void OnTerminatingSignal(int signal_number) {
  for (std::size_t i = 0; i < kCleanupSignalCount; ++i) {
    if (kCleanupSignals[i] != signal_number) continue;
    const struct sigaction& previous = g_previous[i];
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL) {
      // The program's own handler decides what the signal means.
      for (CleanupSlot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == kMade) ::unlinkat(slot.dir_fd, slot.name, 0);
      previous.sa_handler(signal_number);
      return;
    }
    // The program ends: no writer makes a file from here on.
    g_ending.store(true, std::memory_order_seq_cst);
    RemoveNamedFiles();
    // Die of the signal as if no handler had been there.
    ::sigaction(signal_number, &previous, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal_number);
  }
}

void InstallCleanupHandlers() {
  static const bool done = [] {
    for (std::size_t i = 0; i < kCleanupSignalCount; ++i) {
      if (::sigaction(kCleanupSignals[i], nullptr, &g_previous[i]) != 0) continue;
      // An ignored signal stays ignored (nohup): it ends nothing to clean up after.
      if ((g_previous[i].sa_flags & SA_SIGINFO) == 0 && g_previous[i].sa_handler == SIG_IGN) continue;
      if ((g_previous[i].sa_flags & SA_SIGINFO) != 0) continue;  // not ours to wrap
      struct sigaction action {};
      action.sa_handler = OnTerminatingSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(kCleanupSignals[i], &action, nullptr);
    }
    return true;
  }();
  (void)done;
}

// The cleanup signals held back on this thread for a step that makes a
// file and notes it, or lets go of a note and renames over its file: a
// signal in between would leave the file, or remove the output.
class HoldCleanupSignals {
 public:
  HoldCleanupSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : kCleanupSignals) sigaddset(&held, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~HoldCleanupSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HoldCleanupSignals(const HoldCleanupSignals&) = delete;
  HoldCleanupSignals& operator=(const HoldCleanupSignals&) = delete;

 private:
  sigset_t before_{};
};

constexpr int kNoSlot = -1;   // more writers than slots: that one goes without
constexpr int kEnding = -2;   // the program is ending: make no file

// A slot naming `name` in `dir_fd`, claimed before its file is made (`made`
// false; MadeCleanupFile once it is), or after. The slot is published before
// the end is looked at, and the handler sets the end before it reads the
// slots, so a file being made is either waited for and removed or not made.
int ClaimCleanupSlot(int dir_fd, const std::string& name, bool made = false) {
  for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
    CleanupSlot& slot = g_slots[i];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
    slot.owner = ThisThread();
    slot.dir_fd = dir_fd;
    std::snprintf(slot.name, sizeof slot.name, "%s", name.c_str());
    slot.state.store(made ? kMade : kMaking, std::memory_order_seq_cst);
    if (!made && g_ending.load(std::memory_order_seq_cst)) {
      slot.state.store(kFree, std::memory_order_release);
      return kEnding;
    }
    return i;
  }
  return kNoSlot;
}

void MadeCleanupFile(int index) {
  if (index >= 0) g_slots[index].state.store(kMade, std::memory_order_seq_cst);
}

void ReleaseCleanupSlot(int& index) {
  if (index >= 0) g_slots[index].state.store(kFree, std::memory_order_release);
  index = kNoSlot;
}

// ".NAME.quillmark-XXXXXX", short enough that even a 255-byte name leaves room.
std::string TemporaryName(const std::string& name) {
  // One sequence per thread (its variable's address tells them apart).
  thread_local std::uint64_t state = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
                                     static_cast<std::uint64_t>(std::time(nullptr)) ^
                                     reinterpret_cast<std::uintptr_t>(&state);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string temp;
  temp.reserve(220);
  temp.push_back('.');
  temp.append(name, 0, 200);
  temp.append(".quillmark-");
  for (int i = 0; i < 6; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    temp += kLetters[state % (sizeof kLetters - 1)];
  }
  return temp;
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where the kernel resolved an open descriptor to (procfs), or "" without /proc.
std::string ResolvedPath(int fd) {
  char buffer[4096];
  const ssize_t length = ::readlink(ProcFdPath(fd).c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

// A magic link (/dev/stdout, /dev/fd/N, /proc/PID/fd/N) on the way: the
// kernel says so when asked to resolve the path without them.
bool PassesThroughMagicLink(const std::string& path) {
  struct open_how how {};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    return false;
  }
  if (errno == ENOSYS) return path.rfind("/proc/", 0) == 0 || path.rfind("/dev/", 0) == 0;
  if (errno != ELOOP) return false;
  // ELOOP also for a plain loop: only a path that resolves without the rule is magic.
  const int plain = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (plain < 0) return false;
  ::close(plain);
  return true;
}

bool SharedDirectory(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}

bool IsAclName(const char* name) { return std::strncmp(name, "system.posix_acl_", 17) == 0; }

// Asked once: a program does not change who it is while it writes.
uid_t EffectiveUser() {
  static const uid_t user = ::geteuid();
  return user;
}
gid_t EffectiveGroup() {
  static const gid_t group = ::getegid();
  return group;
}

mode_t CurrentUmask() {
  // The umask can only be read by setting it.
  static const mode_t mask = [] {
    const mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  return mask;
}

// Whether new files in the directory take a default ACL; asked once per
// directory in a row (a batch run writes many files into one) on each thread.
bool HasDefaultAcl(int dir_fd, const struct stat& directory) {
  thread_local dev_t last_device = 0;
  thread_local ino_t last_inode = 0;
  thread_local bool last_answer = false;
  if (directory.st_dev == last_device && directory.st_ino == last_inode && last_inode != 0) return last_answer;
  const ssize_t size = ::getxattr(ProcFdPath(dir_fd).c_str(), "system.posix_acl_default", nullptr, 0);
  // Without /proc the answer is unknown: take it as yes, which costs a call.
  last_answer = size > 0 || (size < 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP);
  last_device = directory.st_dev;
  last_inode = directory.st_ino;
  return last_answer;
}

}  // namespace

void PrepareConcurrentWriters() {
  IgnoreFileSizeSignal();
  InstallCleanupHandlers();
  (void)EffectiveUser();
  (void)EffectiveGroup();
  (void)CurrentUmask();
}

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

bool AtomicFileWriter::Open(const std::string& target, const OutputOptions& options) {
  if (!OpenTarget(target, options)) return false;
  if (options.target_is_input && !replacing_input_) return Fail(kFileChanged);
  return true;
}

bool AtomicFileWriter::OpenTarget(const std::string& target, const OutputOptions& options) {
  Abort();
  error_ = 0;
  IgnoreFileSizeSignal();
  InstallCleanupHandlers();
  if (target.empty()) return Fail(ENOENT);
  if (target.back() == '/') return Fail(EISDIR);  // a name ending in "/" is a directory
  const std::string directory = DirectoryOf(target);
  if (options.create_directories) {
    // Why a directory could not be made (a closed ~/.config: EACCES), not
    // only that the target's is missing after.
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec && ec.value() != EEXIST) return Fail(ec.value());  // EEXIST: a dangling link, found below
  }

  const bool in_open_directory = options.directory_fd >= 0 && !options.create_directories;
  if (in_open_directory && options.directory_is_new && options.unnamed_temporary) {
    fd_ = ::openat(options.directory_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, options.new_file_mode);
    if (fd_ >= 0) {
      dir_fd_ = options.directory_fd;
      borrowed_dir_fd_ = true;
      name_ = NameOf(target);
      new_name_only_ = true;
      return true;
    }
  }

  // The last component as it stands; the directories above it the kernel resolves.
  struct stat named {};
  if ((in_open_directory
           ? ::fstatat(options.directory_fd, NameOf(target).c_str(), &named, AT_SYMLINK_NOFOLLOW)
           : ::lstat(target.c_str(), &named)) != 0) {
    if (errno != ENOENT) return Fail(errno);
    if (in_open_directory) {
      dir_fd_ = options.directory_fd;
      borrowed_dir_fd_ = true;
    } else {
      dir_fd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir_fd_ < 0) return Fail(errno);
    }
    name_ = NameOf(target);
    return CreateTemporary(options.new_file_mode, options.unnamed_temporary);
  }
  if (S_ISDIR(named.st_mode)) return Fail(EISDIR);

  std::string real_path = target;
  if (S_ISLNK(named.st_mode)) {
    struct stat holder {};
    if (::stat(directory.c_str(), &holder) != 0) return Fail(errno);
    if (SharedDirectory(holder) && named.st_uid != EffectiveUser()) return Fail(kForeignLink);
    if (PassesThroughMagicLink(target)) return OpenDirect(target, true, options);
    const int object = ::open(target.c_str(), O_PATH | O_CLOEXEC);
    if (object < 0 && errno != ENOENT) return Fail(errno);  // ELOOP for a loop
    if (object < 0) {
      // A dangling link: the kernel creates the file it names; it is then
      // replaced like any other and removed again if the writing fails.
      const HoldCleanupSignals hold;
      const int created = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, options.new_file_mode);
      if (created < 0) return Fail(errno);
      real_path = ResolvedPath(created);
      ::close(created);
      if (real_path.empty() || real_path[0] != '/') return Fail(ENOENT);
      placeholder_ = true;
      dir_fd_ = ::open(DirectoryOf(real_path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir_fd_ < 0) return Fail(errno);
      name_ = NameOf(real_path);
      placeholder_slot_ = ClaimCleanupSlot(dir_fd_, name_, true);
      replaced_path_ = real_path;
      return CreateTemporary(options.new_file_mode, options.unnamed_temporary);
    }
    struct stat reached {};
    const bool known = ::fstat(object, &reached) == 0;
    if (known && S_ISDIR(reached.st_mode)) {
      ::close(object);
      return Fail(EISDIR);
    }
    if (!known || !S_ISREG(reached.st_mode)) {
      ::close(object);
      return OpenDirect(target, false, options);
    }
    real_path = ResolvedPath(object);
    ::close(object);
    if (real_path.empty() || real_path[0] != '/') return Fail(ENOENT);
    named = reached;
  } else if (!S_ISREG(named.st_mode)) {
    return OpenDirect(target, false, options);
  }

  // Replacing a regular file: in the directory that holds it.
  dir_fd_ = ::open(DirectoryOf(real_path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return Fail(errno);
  name_ = NameOf(real_path);
  replaced_path_ = real_path;
  struct stat holder {};
  if (::fstat(dir_fd_, &holder) != 0) return Fail(errno);
  if (real_path != target) {
    // The name the kernel gave must still be the file looked at: nothing was
    // swapped in between.
    struct stat check {};
    if (::fstatat(dir_fd_, name_.c_str(), &check, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
    if (check.st_dev != named.st_dev || check.st_ino != named.st_ino) return Fail(EAGAIN);
  }
  if (SharedDirectory(holder) && named.st_uid != EffectiveUser()) return Fail(kForeignFile);
  // A write-protected file stays protected, as it would against a plain open
  // for writing. Root may write anything; an owner's bits say it all; others
  // (groups, ACLs) ask the kernel.
  const bool may_write = EffectiveUser() == 0 || (named.st_uid == EffectiveUser() ? (named.st_mode & S_IWUSR) != 0
                                                  : ::faccessat(dir_fd_, name_.c_str(), W_OK, AT_EACCESS) == 0);
  if (!may_write) return Fail(named.st_uid == EffectiveUser() ? EACCES : errno);
  replacing_ = true;
  replaced_ = named;
  replacing_input_ = options.input != nullptr && options.input->st_dev == named.st_dev &&
                     options.input->st_ino == named.st_ino;
  if (replacing_input_ && options.refuse_input) return Fail(kIsTheInput);
  directory_default_acl_ = HasDefaultAcl(dir_fd_, holder);
  // Made with the replaced file's bits where the umask leaves them whole (and
  // no default ACL stands in for it); otherwise private, and set at Commit.
  const mode_t bits = named.st_mode & 0777;
  set_mode_at_commit_ = directory_default_acl_ || (bits & ~CurrentUmask()) != bits;
  return CreateTemporary(set_mode_at_commit_ ? 0600 : bits, options.unnamed_temporary);
}

bool AtomicFileWriter::OpenDirect(const std::string& path, bool through_magic_link, const OutputOptions& options) {
  if (!options.allow_direct) return Fail(kNotRegularFile);
  struct stat reached {};
  if (::stat(path.c_str(), &reached) != 0) return Fail(errno);
  if (S_ISBLK(reached.st_mode)) return Fail(kNotRegularFile);
  if (S_ISDIR(reached.st_mode)) return Fail(EISDIR);
  const bool regular = S_ISREG(reached.st_mode);
  if (!through_magic_link && regular) return Fail(EAGAIN);  // changed since it was looked at
  if (regular && options.input && options.input->st_dev == reached.st_dev && options.input->st_ino == reached.st_ino)
    return Fail(kOutputIsInput);
  // Non-blocking open: a FIFO nobody reads fails at once instead of hanging
  // the window; the writes themselves then block as usual.
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (regular) flags |= O_TRUNC;
  fd_ = ::open(path.c_str(), flags);
  if (fd_ < 0) return Fail(errno);
  const int status = ::fcntl(fd_, F_GETFL);
  if (status < 0 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) != 0) return Fail(errno);
  direct_ = true;
  return true;
}

bool AtomicFileWriter::CreateTemporary(mode_t mode, bool unnamed) {
  if (unnamed) {
    fd_ = ::openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno);
  }
  // No unnamed files here: a named one, removed again whatever happens.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(name_);
    int slot = ClaimCleanupSlot(dir_fd_, name);
    if (slot == kEnding) return Fail(EINTR);
    fd_ = ::openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd_ >= 0) {
      MadeCleanupFile(slot);
      temp_name_ = std::move(name);
      cleanup_slot_ = slot;
      return true;
    }
    const int error = errno;
    ReleaseCleanupSlot(slot);
    if (error != EEXIST) return Fail(error);
  }
  return Fail(EEXIST);
}

bool AtomicFileWriter::Write(ByteSpan bytes) {
  if (fd_ < 0) return false;
  const int error = WriteFully(fd_, bytes);
  return error == 0 || Fail(error);
}

bool AtomicFileWriter::CopyFrom(int in, int* read_error) {
  *read_error = 0;
  if (fd_ < 0) return false;
  struct stat info {};
  if (::fstat(in, &info) != 0) {
    *read_error = errno;
    Abort();
    return false;
  }
  const off_t size = info.st_size;
  off_t done = 0;  // both files agree up to here
  std::unique_ptr<unsigned char[]> piece;
  auto buffer = [&piece] {
    if (!piece) piece.reset(new unsigned char[kCopyPiece]);
    return piece.get();
  };
  // Data ranges in the kernel, holes left as holes. A file whose size says
  // nothing (/proc) or a target that is no file takes the plain way.
  if (!direct_ && size > 0) {
    bool in_kernel = true;
    while (done < size) {
      off_t data = ::lseek(in, done, SEEK_DATA);
      if (data < 0 && errno == ENXIO) data = size;  // only a hole is left
      if (data < 0) break;                          // no SEEK_DATA: copy the rest plainly
      if (data >= size) {
        done = size;
        break;
      }
      off_t hole = ::lseek(in, data, SEEK_HOLE);
      if (hole < 0 || hole > size) hole = size;
      off_t from = data, to = data;
      while (from < hole) {
        ssize_t copied = -1;
        if (in_kernel) {
          copied = ::copy_file_range(in, &from, fd_, &to, static_cast<std::size_t>(hole - from), 0);
          if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                             errno == EBADF || errno == ETXTBSY)) {
            in_kernel = false;
            continue;
          }
          if (copied < 0 && errno == EINTR) continue;
          if (copied < 0) return Fail(errno);  // the writing side: ENOSPC, EFBIG, EIO
        } else {
          copied = ::pread(in, buffer(), std::min<std::size_t>(kCopyPiece, static_cast<std::size_t>(hole - from)),
                           from);
          if (copied < 0 && errno == EINTR) continue;
          if (copied < 0) {
            *read_error = errno;
            Abort();
            return false;
          }
          if (copied > 0) {
            const ssize_t put = ::pwrite(fd_, buffer(), static_cast<std::size_t>(copied), to);
            if (put < 0 && errno != EINTR) return Fail(errno);
            if (put <= 0) continue;
            copied = put;
          }
          from += copied;
          to += copied;
        }
        if (copied == 0) {
          // It ended before the size it said: it changed while read, unless
          // it is still the version it was (a /sys file says 4096 bytes
          // whatever it holds); then what was read is all of it.
          if (StillSameVersion(in, info)) {
            if (::ftruncate(fd_, to) != 0 || ::lseek(fd_, to, SEEK_SET) < 0) return Fail(errno);
            return true;
          }
          *read_error = kFileChanged;
          Abort();
          return false;
        }
      }
      done = hole;
    }
    if (done >= size) {
      // Trailing holes: the length says what the data does not.
      if (::ftruncate(fd_, size) != 0) return Fail(errno);
    }
    if (::lseek(fd_, done, SEEK_SET) < 0) return Fail(errno);
  }
  // The rest to the end of the file, however far that is now.
  for (off_t at = done;;) {
    const ssize_t got = ::pread(in, buffer(), kCopyPiece, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *read_error = errno;
      Abort();
      return false;
    }
    if (got == 0) break;
    const int error = WriteFully(fd_, ByteSpan(buffer(), static_cast<std::size_t>(got)));
    if (error != 0) return Fail(error);
    at += got;
  }
  return true;
}

bool AtomicFileWriter::CarryMetadata() {
  // The group of one's own file. Another user's file gets none of its ids
  // (root's text is never handed to them), unless it is the input itself:
  // its new form is still their text, and root gives it back to them.
  if (replaced_.st_uid == EffectiveUser() && replaced_.st_gid != EffectiveGroup())
    (void)::fchown(fd_, static_cast<uid_t>(-1), replaced_.st_gid);
  else if (replacing_input_ && replaced_.st_uid != EffectiveUser())
    (void)::fchown(fd_, replaced_.st_uid, replaced_.st_gid);
  if (set_mode_at_commit_ && ::fchmod(fd_, replaced_.st_mode & 0777) != 0) return false;
  // Extended attributes, the access ACL among them (set after the bits, so its
  // mask stays the mask). File capabilities belong to the old content.
  char stack_names[4096];
  std::vector<char> heap_names;
  char* names = stack_names;
  ssize_t length = ::llistxattr(replaced_path_.c_str(), stack_names, sizeof stack_names);
  if (length < 0 && errno == ERANGE) {
    const ssize_t needed = ::llistxattr(replaced_path_.c_str(), nullptr, 0);
    if (needed > 0) {
      heap_names.resize(static_cast<std::size_t>(needed));
      names = heap_names.data();
      length = ::llistxattr(replaced_path_.c_str(), names, heap_names.size());
    }
  }
  if (length < 0) length = 0;  // no support for them: nothing to carry
  bool had_acl = false;
  std::vector<char> value;
  for (const char* name = names; name < names + length; name += std::strlen(name) + 1) {
    if (std::strcmp(name, "security.capability") == 0) continue;
    const bool essential = IsAclName(name) || std::strncmp(name, "user.", 5) == 0;
    had_acl |= std::strcmp(name, "system.posix_acl_access") == 0;
    ssize_t size = ::lgetxattr(replaced_path_.c_str(), name, nullptr, 0);
    if (size < 0) {
      if (essential) return false;
      continue;
    }
    value.resize(static_cast<std::size_t>(size) + 1);
    size = ::lgetxattr(replaced_path_.c_str(), name, value.data(), value.size());
    if (size < 0 || ::fsetxattr(fd_, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
      if (essential) return false;
    }
  }
  // An ACL the new file took from its directory's default is no part of the old file.
  if (!had_acl && directory_default_acl_ && ::fremovexattr(fd_, "system.posix_acl_access") != 0 &&
      errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
    return false;
  return true;
}

bool AtomicFileWriter::LinkIntoPlace() {
  if (temp_name_.empty()) {
    const std::string self = ProcFdPath(fd_);
    auto link_as = [&](const std::string& name) {
      if (::linkat(AT_FDCWD, self.c_str(), dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
      if (errno != ENOENT) return errno;
      // No /proc: the privileged way, where it is allowed.
      return ::linkat(fd_, "", dir_fd_, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    };
    // A new name takes the file at once. Linking needs it open, so it is
    // closed after; close() is where some file systems (NFS, FUSE) report a
    // write-back that failed, and the name then goes again.
    if (!replacing_ && !placeholder_) {
      const int error = link_as(name_);
      if (error == 0) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) == 0) return true;
        const int failed = errno;
        ::unlinkat(dir_fd_, name_.c_str(), 0);
        return Fail(failed);
      }
      if (error != EEXIST || new_name_only_) return Fail(error);
    }
    // Over an existing file: a name beside it, then renamed over it.
    for (int attempt = 0;; ++attempt) {
      std::string name = TemporaryName(name_);
      cleanup_slot_ = ClaimCleanupSlot(dir_fd_, name);
      if (cleanup_slot_ == kEnding) return Fail(EINTR);
      const int error = link_as(name);
      if (error == 0) {
        MadeCleanupFile(cleanup_slot_);
        temp_name_ = std::move(name);
        break;
      }
      ReleaseCleanupSlot(cleanup_slot_);
      if (error != EEXIST || attempt == 100) return Fail(error);
    }
  }
  // The input replaced in place may be the only copy: the new text is on the
  // disk before its name is, so a crash leaves the old file or the new one.
  if (replacing_input_ && ::fsync(fd_) != 0) return Fail(errno);
  // close() is where some file systems report a full disk: before the old
  // file goes.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(errno);
  // The input replaced in place must still be the file read, as it was
  // read: text saved over it meanwhile (an editor writes a new file and
  // renames it) or added to it must not give way to the old text's output.
  if (replacing_input_ && !StillTheInput()) return Fail(kFileChanged);
  // From the rename on, the name is the output: a signal must not remove it.
  std::optional<HoldCleanupSignals> hold;
  if (placeholder_slot_ >= 0) hold.emplace();
  ReleaseCleanupSlot(placeholder_slot_);
  if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) != 0) return Fail(errno);
  temp_name_.clear();
  ReleaseCleanupSlot(cleanup_slot_);
  return true;
}

bool AtomicFileWriter::StillTheInput() const {
  struct stat now {};
  return ::fstatat(dir_fd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == replaced_.st_dev &&
         now.st_ino == replaced_.st_ino && SameVersion(replaced_, now);
}

bool AtomicFileWriter::Commit(const struct stat* times) {
  if (fd_ < 0) return false;
  if (!direct_) {
    if (replacing_ && !CarryMetadata()) return Fail(errno);
    if (times) {
      const struct timespec stamps[2] = {times->st_atim, times->st_mtim};
      if (::futimens(fd_, stamps) != 0) return Fail(errno);
    }
    if (!LinkIntoPlace()) return false;
  }
  placeholder_ = false;
  const int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0 && direct_) return Fail(errno);
  Abort();
  return true;
}

void AtomicFileWriter::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  direct_ = false;
  if (!temp_name_.empty()) {
    ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
    temp_name_.clear();
  }
  ReleaseCleanupSlot(cleanup_slot_);
  ReleaseCleanupSlot(placeholder_slot_);
  if (placeholder_) {
    ::unlinkat(dir_fd_, name_.c_str(), 0);
    placeholder_ = false;
  }
  if (dir_fd_ >= 0 && !borrowed_dir_fd_) ::close(dir_fd_);
  dir_fd_ = -1;
  borrowed_dir_fd_ = false;
  new_name_only_ = false;
  replacing_ = false;
  replacing_input_ = false;
  name_.clear();
  replaced_path_.clear();
}

bool FdSink::Write(ByteSpan bytes) {
  // Standard output may be a file under a size limit too.
  IgnoreFileSizeSignal();
  error_ = WriteFully(fd_, bytes);
  return error_ == 0;
}

}  // namespace quillmark
