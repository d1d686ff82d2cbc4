// Writing outputs: an existing file is replaced only by a complete new one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "transcode.h"

namespace quillmark {

struct OutputOptions {
  bool create_directories = false;  // missing directories of the target are created
  // Permission bits of a new output, before the umask (or the directory's
  // default ACL) applies: a private input's output stays private.
  mode_t new_file_mode = 0666;
  // The input being read: refused as a target that would be written in place.
  const struct stat* input = nullptr;
  // False: a named temporary file even where the file system has unnamed
  // ones, as on those that have none (for tests of that way).
  bool unnamed_temporary = true;
  // False: a target that would be written directly (see below) is not
  // opened at all; Open fails with kNotRegularFile and nothing has happened.
  // For a writer that may still change its mind about what to write.
  bool allow_direct = true;
  // The target's directory, already open (O_PATH, by a caller writing many
  // files into it), or -1. The target's last component is then looked up
  // and a new file created in it; the caller keeps it open until the writer
  // is done. Ignored with create_directories.
  int directory_fd = -1;
  // With directory_fd: the caller made that directory in this run, so the
  // target is not looked up first. It is linked into place as a new file;
  // should a file of its name have appeared meanwhile, Commit fails with
  // EEXIST and changes nothing. (Where the file system has no unnamed
  // temporary files, the target is looked up as always.)
  bool directory_is_new = false;
  // The target found to be `input` (through a link, say) is refused with
  // kIsTheInput instead of replaced.
  bool refuse_input = false;
  // The target is the input itself (a conversion in place): found to be
  // another file, or none, the input was saved over or removed since it was
  // opened, and kFileChanged is returned instead of replacing that file.
  bool target_is_input = false;
};

// Writes a new file beside the target and moves it over the target on Commit.
// Until then, and if anything fails, the target is as it was.
//
// Paths are resolved by the kernel alone, so its link and sticky-directory
// protections apply. A target that is a link is written through to the file
// it names; a link loop is an error. In a shared directory (sticky and
// world-writable) a file or link of another user is refused (kForeignFile,
// kForeignLink). The new file is unnamed (O_TMPFILE) until it is linked into
// place, so an interrupted run leaves nothing; where the file system cannot do
// that, a named temporary ".NAME.quillmark-XXXXXX" is used and removed on
// failure, on destruction and on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE.
//
// A replaced file's permission bits (setuid and setgid cleared), group (when
// the file was the writer's own), ACL and extended attributes carry over; the
// owner is never changed. A new file gets OutputOptions::new_file_mode.
//
// Written directly instead, with no temporary file: a character device, a
// FIFO (opened without waiting for a reader: none gives ENXIO), and whatever
// is reached through a magic link (/dev/stdout, /dev/fd/N, /proc/self/fd/N),
// such as a pipe or an unlinked file; a regular file reached that way is
// truncated first. A block device is refused (kNotRegularFile).
class AtomicFileWriter final : public ChunkSink {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter() override;

  [[nodiscard]] bool Open(const std::string& target, const OutputOptions& options);
  [[nodiscard]] bool Open(const std::string& target, bool create_directories) {
    OutputOptions options;
    options.create_directories = create_directories;
    return Open(target, options);
  }
  [[nodiscard]] bool Write(ByteSpan bytes) override;
  // Copies the whole of `in` (a regular file, from its start to its end,
  // whatever its size said) in place of writes: in the kernel where it can,
  // leaving holes as holes. False with error() for a write failure, or with
  // *read_error set (an IoError value) when `in` could not be read.
  [[nodiscard]] bool CopyFrom(int in, int* read_error);
  // Carries the metadata over (see above), gives the file the modification
  // time `times` when given, and moves it into place.
  [[nodiscard]] bool Commit(const struct stat* times);
  void Abort();

  // The open new file (or device), for a writer that writes it itself; -1
  // when not open. Commit and Abort still belong to this object.
  [[nodiscard]] int fd() const { return fd_; }

  // Why the last Open, Write, CopyFrom or Commit failed (an IoError value).
  [[nodiscard]] int error() const { return error_; }

 private:
  bool Fail(int error);
  bool OpenTarget(const std::string& target, const OutputOptions& options);
  bool StillTheInput() const;
  bool OpenDirect(const std::string& path, bool through_magic_link, const OutputOptions& options);
  bool CreateTemporary(mode_t mode, bool unnamed);
  bool LinkIntoPlace();
  bool CarryMetadata();

  std::string replaced_path_;  // a path to the replaced file, for its extended attributes
  std::string name_;           // the target's name in dir_fd_
  std::string temp_name_;      // a named temporary in dir_fd_ (empty: none, or unnamed)
  struct stat replaced_ {};
  int dir_fd_ = -1;
  int fd_ = -1;
  int error_ = 0;
  int cleanup_slot_ = -1;
  bool replacing_ = false;
  bool replacing_input_ = false;  // the file replaced is the input being read
  bool set_mode_at_commit_ = false;     // the new file was made private: its bits come at Commit
  bool directory_default_acl_ = false;  // the new file may have taken an ACL it must not keep
  bool placeholder_ = false;  // an empty file made through a dangling link, removed on failure
  int placeholder_slot_ = -1;  // and on the signals that end the program, till it is replaced
  bool direct_ = false;       // writing straight into the target
  bool borrowed_dir_fd_ = false;  // dir_fd_ is the caller's: not closed here
  bool new_name_only_ = false;    // linked into place as a new name, never over a file
};

// Writers may work on several threads at once once this has run: it does
// beforehand what the first writer would otherwise do (reading the umask sets
// it for an instant, which must not happen while another thread creates a
// file; the signal handlers).
void PrepareConcurrentWriters();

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

// errno of the failed write, or 0 when all was written.
[[nodiscard]] int WriteFully(int fd, ByteSpan bytes);

// True when both name one existing file (also through links or another spelling).
[[nodiscard]] bool SameFile(const struct stat& a, const std::string& path);

}  // namespace quillmark
