// Finding the files of one extension entry below the input directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "file_mask.h"

namespace quillmark {

// A directory the search did not look into.
struct SkippedDirectory {
  enum Reason {
    kUnreadable,       // could not be opened or listed; `error` holds the errno
    kAlreadySearched,  // reached again (a link loop or a second link to it)
  };
  std::string path;
  Reason reason = kUnreadable;
  int error = 0;
};

using SkippedDirectorySink = std::function<void(const SkippedDirectory&)>;

// Lists the files below `input_directory` whose names match `mask`.
//
// Every path is `input_directory` as passed, less one trailing "/", then "/",
// then the path below it; names are the listing's bytes, whatever their
// encoding. Order: first the matching files of a directory in the order the
// listing gives them (unsorted), then, with `include_subdirectories`, each of
// its subdirectories in listing order, wholly, before the next.
//
// A "file" is any entry that is not a directory after following links: links
// to files, hidden files (".notes.txt") and dangling links are taken when they
// match. Descending skips hidden directories (a name starting with "." whose
// second character is not "."), follows links to directories, and searches
// every real directory (device and inode) at most once, so link loops end.
// A directory that cannot be opened or read to its end is reported to
// `on_skipped` and left out; the search goes on.
[[nodiscard]] std::vector<std::string> FindAllFiles(const std::string& input_directory, const FileMask& mask,
                                                    bool include_subdirectories,
                                                    const SkippedDirectorySink& on_skipped = {});

}  // namespace quillmark
