#include "find_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <utility>

namespace quillmark {
namespace {

class Walker {
 public:
  Walker(const FileMask& mask, bool include_subdirectories, const SkippedDirectorySink& on_skipped)
      : mask_(mask), recurse_(include_subdirectories), on_skipped_(on_skipped) {}

  // `directory` is the path as it will prefix the found names (no trailing "/"
  // except for the root, which is "").
  void Search(const std::string& directory, const std::string& open_path) {
    DIR* dir = opendir(open_path.c_str());
    if (dir == nullptr) {
      Skip(open_path, SkippedDirectory::kUnreadable, errno);
      return;
    }
    struct stat info {};
    if (fstat(dirfd(dir), &info) == 0 && !searched_.insert({info.st_dev, info.st_ino}).second) {
      closedir(dir);
      Skip(open_path, SkippedDirectory::kAlreadySearched, 0);
      return;
    }

    std::vector<std::string> subdirectories;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = directory + "/" + name;
      if (IsDirectory(entry->d_type, path)) {
        if (recurse_ && !(name[0] == '.' && name.size() > 1 && name[1] != '.')) subdirectories.push_back(name);
      } else if (mask_.Matches(name)) {
        found_.push_back(path);
      }
      errno = 0;
    }
    const int read_error = errno;
    closedir(dir);
    if (read_error != 0) Skip(open_path, SkippedDirectory::kUnreadable, read_error);

    for (const std::string& name : subdirectories) {
      const std::string path = directory + "/" + name;
      Search(path, path);
    }
  }

  std::vector<std::string> TakeFound() { return std::move(found_); }

 private:
  // The listing's type where it is certain; links and unknown types are
  // followed with stat. A dangling link is no directory.
  static bool IsDirectory(unsigned char type, const std::string& path) {
    if (type == DT_DIR) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  void Skip(const std::string& path, SkippedDirectory::Reason reason, int error) {
    if (on_skipped_) on_skipped_(SkippedDirectory{path, reason, error});
  }

  const FileMask& mask_;
  const bool recurse_;
  const SkippedDirectorySink& on_skipped_;
  std::set<std::pair<dev_t, ino_t>> searched_;
  std::vector<std::string> found_;
};

}  // namespace

std::vector<std::string> FindAllFiles(const std::string& input_directory, const FileMask& mask,
                                      bool include_subdirectories, const SkippedDirectorySink& on_skipped) {
  std::string prefix = input_directory;
  if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  Walker walker(mask, include_subdirectories, on_skipped);
  // The root "/" lists as "" + "/" + name; it is opened as "/".
  walker.Search(prefix, prefix.empty() ? input_directory : prefix);
  return walker.TakeFound();
}

}  // namespace quillmark
