#include "find_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace quillmark {

struct FileTree::Node {
  std::string path;  // as it prefixes the found names ("" for the root "/")
  std::string open_path;
  bool through_link = false;  // reached through a link: may lead anywhere
  bool listed = false;
  bool searchable = false;  // listed (perhaps in part) and not left out
  std::vector<FoundFile> files;
  struct Subdirectory {
    std::string name;
    bool link = false;
    std::unique_ptr<Node> node;  // made when first descended into
  };
  std::vector<Subdirectory> subdirectories;
};

namespace {

// The listing's type where it is certain; links and unknown types are
// followed with stat. A dangling link is no directory.
bool IsDirectory(unsigned char type, const std::string& path) {
  if (type == DT_DIR) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Hidden(const std::string& name) { return name[0] == '.' && name.size() > 1 && name[1] != '.'; }

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string text = real;
  std::free(real);
  return text;
}

}  // namespace

std::string RootOpenPath(const std::string& input_directory) {
  std::string path = input_directory;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

FileTree::FileTree(const std::string& input_directory, SkippedDirectorySink on_skipped, const std::string& excluded)
    : root_(std::make_unique<Node>()), on_skipped_(std::move(on_skipped)) {
  // The root "/" lists as "" + "/" + name; it is opened as "/".
  root_->open_path = RootOpenPath(input_directory);
  root_->path = input_directory == "/" ? "" : root_->open_path;
  struct stat info {};
  if (!excluded.empty() && ::stat(excluded.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    has_excluded_ = true;
    excluded_device_ = info.st_dev;
    excluded_inode_ = info.st_ino;
    excluded_real_path_ = RealPath(excluded);
  }
}

FileTree::~FileTree() = default;

bool FileTree::Excluded(const Node& node, dev_t device, ino_t inode) const {
  if (!has_excluded_) return false;
  if (device == excluded_device_ && inode == excluded_inode_) return true;
  // A directory found by listing lies below its parent, which was not left
  // out; only a link can lead below the excluded directory.
  if (!node.through_link || excluded_real_path_.empty()) return false;
  const std::string real = RealPath(node.open_path);
  return real.size() > excluded_real_path_.size() && real.compare(0, excluded_real_path_.size(), excluded_real_path_) == 0 &&
         (excluded_real_path_ == "/" || real[excluded_real_path_.size()] == '/');
}

void FileTree::List(Node& node) {
  node.listed = true;
  auto skip = [&](SkippedDirectory::Reason reason, int error) {
    if (on_skipped_) on_skipped_(SkippedDirectory{node.open_path, reason, error});
  };
  DIR* dir = opendir(node.open_path.c_str());
  if (dir == nullptr) {
    skip(SkippedDirectory::kUnreadable, errno);
    return;
  }
  struct stat info {};
  if (fstat(dirfd(dir), &info) == 0) {
    if (Excluded(node, info.st_dev, info.st_ino)) {
      closedir(dir);
      skip(SkippedDirectory::kOutputDirectory, 0);
      return;
    }
    if (!searched_.insert({info.st_dev, info.st_ino}).second) {
      closedir(dir);
      skip(SkippedDirectory::kAlreadySearched, 0);
      return;
    }
  }
  node.searchable = true;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = node.path + "/" + name;
    if (IsDirectory(entry->d_type, path)) {
      if (!Hidden(name)) node.subdirectories.push_back({name, entry->d_type != DT_DIR, nullptr});
    } else {
      node.files.push_back(FoundFile{std::move(path), LowerCaseCharacters(name), false, entry->d_type == DT_REG});
    }
    errno = 0;
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) skip(SkippedDirectory::kUnreadable, read_error);
}

void FileTree::Visit(Node& node, const FileMask& mask, bool include_subdirectories, std::vector<FoundFile*>& found,
                     std::vector<Node*>& links) {
  if (!node.listed) List(node);
  if (!node.searchable) return;
  for (FoundFile& file : node.files)
    if (!file.taken && mask.Matches(file.lower_name)) found.push_back(&file);
  if (!include_subdirectories) return;
  for (Node::Subdirectory& sub : node.subdirectories) {
    if (!sub.node) {
      sub.node = std::make_unique<Node>();
      sub.node->path = node.path + "/" + sub.name;
      sub.node->open_path = sub.node->path;
      sub.node->through_link = node.through_link || sub.link;
    }
    if (sub.link)
      links.push_back(sub.node.get());
    else
      Visit(*sub.node, mask, true, found, links);
  }
}

std::vector<FoundFile*> FileTree::Find(const FileMask& mask, bool include_subdirectories) {
  std::vector<FoundFile*> found;
  // The real directories first, the links to directories after: a link to a
  // directory of the tree then finds it searched, and its files keep their
  // own place, whichever name the listing gives first.
  std::vector<Node*> links;
  Visit(*root_, mask, include_subdirectories, found, links);
  for (std::size_t i = 0; i < links.size(); ++i) Visit(*links[i], mask, true, found, links);
  return found;
}

std::vector<std::string> FindAllFiles(const std::string& input_directory, const FileMask& mask,
                                      bool include_subdirectories, const SkippedDirectorySink& on_skipped) {
  FileTree tree(input_directory, on_skipped);
  std::vector<std::string> paths;
  for (const FoundFile* file : tree.Find(mask, include_subdirectories)) paths.push_back(file->path);
  return paths;
}

}  // namespace quillmark
