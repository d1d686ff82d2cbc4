// Paths of the batch run: directory tests and creation, the mirrored output path.
#pragma once

#include <cstddef>
#include <string>

namespace quillmark {

// True exactly when `path` (with or without a trailing "/") names an existing
// directory, also through a link.
[[nodiscard]] bool DirectoryExists(const std::string& path);

// Creates every missing level of `path`; true when it is a directory afterwards.
// Otherwise `error` (when given) gets why: the errno of the level that could
// not be made, or ENOTDIR.
bool ForceDirectories(const std::string& path, int* error = nullptr);

// The directory part of `path`, up to and including its last "/"; "" when it has none.
[[nodiscard]] std::string ExtractFilePath(const std::string& path);

// The output path of a found file: the first `input_directory_length` bytes of
// `found_path` cut off, then a leading "/" of the rest dropped, and that rest
// put below `output_directory` (with one "/" between unless it ends in one).
// "/in/" or "/in" (length 4 or 3) with "/in/x/a.txt" and "/out" or "/out/"
// all give "/out/x/a.txt".
[[nodiscard]] std::string OutputPathFor(const std::string& found_path, std::size_t input_directory_length,
                                        const std::string& output_directory);

}  // namespace quillmark
