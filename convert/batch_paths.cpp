/*
 * Answers directory questions from the file system and builds paths by cutting and joining
 * strings; file system errors come back as return values, and ForceDirectories takes its verdict
 * from DirectoryExists.
 */
#include "batch_paths.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace quillmark {

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool ForceDirectories(const std::string& path, int* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Asked afresh because create_directories also returns false when the directory was already
  // there.
  if (DirectoryExists(path)) return true;
  // EEXIST: a file in the way of a level, which is "Not a directory" to the user.
  if (error != nullptr)
    *error = ec && ec.category() == std::generic_category() && ec.value() != EEXIST ? ec.value() : ENOTDIR;
  return false;
}

std::string ExtractFilePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string OutputPathFor(const std::string& found_path, std::size_t input_directory_length,
                          const std::string& output_directory) {
  // substr throws for a start past the end, so a length reaching or passing the end gives an empty
  // rest instead.
  std::string below = input_directory_length < found_path.size() ? found_path.substr(input_directory_length) : "";
  if (!below.empty() && below.front() == '/') below.erase(0, 1);
  std::string out = output_directory;
  if (out.empty() || out.back() != '/') out += '/';
  return out + below;
}

}  // namespace quillmark
