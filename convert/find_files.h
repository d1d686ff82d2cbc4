// Finding the files of the extension entries below the input directory.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "file_mask.h"

namespace quillmark {

// A directory the search did not look into.
struct SkippedDirectory {
  enum Reason {
    kUnreadable,       // could not be opened or listed; `error` holds the errno
    kAlreadySearched,  // reached again (a link loop or a second link to it)
    kOutputDirectory,  // the run's output directory, or a link into it: outputs, not inputs
  };
  std::string path;
  Reason reason = kUnreadable;
  int error = 0;
};

using SkippedDirectorySink = std::function<void(const SkippedDirectory&)>;

// A file the search found.
struct FoundFile {
  std::string path;           // as FindAllFiles gives it
  std::u32string lower_name;  // the name lower-cased, as masks match it
  bool taken = false;         // for the caller: already handled in this run
  bool regular = false;       // the listing said a regular file (not a link, not a device)
};

// The tree below an input directory for one batch run: each directory is
// listed at most once however many searches run over it, so a run with many
// extension entries walks the tree once.
//
// Every path is `input_directory` as passed, less one trailing "/", then "/",
// then the path below it; names are the listing's bytes, whatever their
// encoding. Order: first the matching files of a directory in the order the
// listing gives them (unsorted), then, with subdirectories, each of its
// subdirectories in listing order, wholly, before the next; links to
// directories are followed after the whole real tree (in the order met), so
// a link to a directory of the tree never takes its place.
//
// A "file" is any entry that is not a directory after following links: links
// to files, hidden files (".notes.txt") and dangling links are taken when they
// match. Descending skips hidden directories (a name starting with "." whose
// second character is not "."), follows links to directories, and searches
// every real directory (device and inode) at most once, so link loops end.
// The excluded directory (the batch output), and anything reached through a
// link that lies below it, is never searched; it is reported as such
// (kOutputDirectory) where the walk meets it. A directory
// that cannot be opened or read to its end is reported to `on_skipped` and
// left out; the search goes on. Each directory is reported at most once.
// The path under which the walk opens, and reports, `input_directory`
// itself: without one trailing "/", "/" as it is.
[[nodiscard]] std::string RootOpenPath(const std::string& input_directory);

class FileTree {
 public:
  // `excluded`: a directory path to leave out, or "" for none.
  FileTree(const std::string& input_directory, SkippedDirectorySink on_skipped, const std::string& excluded = {});
  ~FileTree();
  FileTree(const FileTree&) = delete;
  FileTree& operator=(const FileTree&) = delete;

  // The files whose names match `mask` and that are not yet taken, in the
  // order above; they stay owned by the tree, which keeps them (and their
  // `taken` marks) for the run.
  [[nodiscard]] std::vector<FoundFile*> Find(const FileMask& mask, bool include_subdirectories);

  // Whether the directory (device, inode) is one the searches so far have listed.
  [[nodiscard]] bool Searched(dev_t device, ino_t inode) const { return searched_.count({device, inode}) != 0; }

 private:
  struct Node;
  void List(Node& node);
  // Links to directories met are added to `links`, not visited.
  void Visit(Node& node, const FileMask& mask, bool include_subdirectories, std::vector<FoundFile*>& found,
             std::vector<Node*>& links);
  bool Excluded(const Node& node, dev_t device, ino_t inode) const;

  std::unique_ptr<Node> root_;
  SkippedDirectorySink on_skipped_;
  bool has_excluded_ = false;
  dev_t excluded_device_ = 0;
  ino_t excluded_inode_ = 0;
  std::string excluded_real_path_;
  std::set<std::pair<dev_t, ino_t>> searched_;
};

// One search over a fresh tree: the files below `input_directory` whose names
// match `mask`, as FileTree describes.
[[nodiscard]] std::vector<std::string> FindAllFiles(const std::string& input_directory, const FileMask& mask,
                                                    bool include_subdirectories,
                                                    const SkippedDirectorySink& on_skipped = {});

}  // namespace quillmark
