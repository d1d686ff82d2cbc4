/*
 * Maps each found input file to its place below the output directory and creates the directories
 * needed for it.
 */
#include "batch_paths.h"

#include <sys/stat.h>

namespace quillmark {

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  // Each level in turn, from the first; levels that exist are passed over.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (path[slash - 1] == '/') continue;  // "a//b"
    mkdir(path.substr(0, slash).c_str(), 0777);
  }
  // The results of mkdir are ignored because an existing level fails too; the final check alone
  // decides.
  mkdir(path.c_str(), 0777);
  return DirectoryExists(path);
}

std::string ExtractFilePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// With "/in" (length 3), "/in/a/b.txt" leaves "/a/b.txt"; its slash is dropped and "/out" gives
// "/out/a/b.txt". `found_path` must begin with the input directory exactly as measured.
std::string OutputPathFor(const std::string& found_path, std::size_t input_directory_length,
                          const std::string& output_directory) {
  std::string below = input_directory_length < found_path.size() ? found_path.substr(input_directory_length) : "";
  if (!below.empty() && below.front() == '/') below.erase(0, 1);
  std::string out = output_directory;
  if (out.empty() || out.back() != '/') out += '/';
  return out + below;
}

}  // namespace quillmark
