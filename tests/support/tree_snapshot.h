// What a directory tree holds, as text: after a failed conversion the test
// compares it with the text from before, so any changed byte, changed
// modification time, half-written output or temporary file left behind shows
// up as a differing line. Plain C++, for GoogleTest and Qt Test alike.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

namespace quillmark::testing {

// One line per entry below `root` (links not followed, unreadable directories
// passed over), sorted by path: the path relative to `root`, the kind, and for
// a file its size, modification time to the nanosecond and a hash of its bytes.
// Without `directories` the lines of directories are left out (a batch run
// makes output directories, which is no fault).
inline std::string DescribeTree(const std::string& root, bool directories = true) {
  namespace fs = std::filesystem;
  std::set<std::string> lines;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    std::string line = path.substr(root.size()) + " ";
    if (S_ISDIR(info.st_mode)) {
      if (!directories) continue;
      line += "directory";
    } else if (S_ISLNK(info.st_mode)) {
      line += "link -> " + fs::read_symlink(it->path(), ec).string();
    } else if (S_ISREG(info.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      std::uint64_t hash = 14695981039346656037u;  // FNV-1a
      char piece[1 << 16];
      while (in.read(piece, sizeof piece) || in.gcount() > 0)
        for (std::streamsize i = 0; i < in.gcount(); ++i)
          hash = (hash ^ static_cast<unsigned char>(piece[i])) * 1099511628211u;
      line += "file " + std::to_string(info.st_size) + " bytes, modified " + std::to_string(info.st_mtim.tv_sec) +
              "." + std::to_string(info.st_mtim.tv_nsec) + ", hash " + std::to_string(hash);
    } else {
      line += "other";
    }
    lines.insert(line);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Paths below `root` that carry the engine's temporary-file mark (".<name>.quillmark-XXXXXX").
inline std::string TemporaryFilesBelow(const std::string& root) {
  namespace fs = std::filesystem;
  std::string found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().find(".quillmark-") != std::string::npos) found += it->path().string() + "\n";
  return found;
}

}  // namespace quillmark::testing
