// Where the file and directory dialogs start: beside what the fields name now,
// so a user picks the next file next to the last one.
#pragma once

#include <string>

namespace quillmark {

// `path` made absolute against the working directory (as the conversion reads
// a relative name), or, when that is no directory, the nearest folder above it
// that is one; without a trailing "/" (but the root "/"). Empty for an empty path.
[[nodiscard]] std::string NearestExistingDirectory(const std::string& path);

// The folder holding the file `path` names, as NearestExistingDirectory gives
// it; empty for an empty path.
[[nodiscard]] std::string FolderOfFile(const std::string& path);

// The last part of `path`, the name a save dialog proposes; empty when `path`
// is empty or ends in "/".
[[nodiscard]] std::string FileNameOf(const std::string& path);

}  // namespace quillmark
