/*
 * Resolves the paths the fields name into places a dialog can open, looking at the disk but
 * changing nothing on it. FolderOfFile drops the last part and leaves the climb to
 * NearestExistingDirectory.
 */
#include "dialog_start.h"

#include <filesystem>
#include <system_error>

namespace quillmark {
namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string NearestExistingDirectory(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return {};
  std::filesystem::path at(WithoutTrailingSlash(absolute.lexically_normal().string()));
  // A failed check also counts as no directory, so the climb goes on; the root, its own parent,
  // ends it.
  while (!std::filesystem::is_directory(at, ec)) {
    if (at == at.parent_path()) return {};
    at = at.parent_path();
  }
  return at.string();
}

std::string FolderOfFile(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(path, ec);
  if (ec) return {};
  return NearestExistingDirectory(file.parent_path().string());
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quillmark
