#include "io_error.h"

#include <cstring>

namespace quillmark {

std::string IoErrorText(int error) {
  switch (error) {
    case kNotRegularFile:
      return "Not a regular file";
    case kFileChanged:
      return "The file changed while it was read";
    case kForeignFile:
      return "Another user's file in a shared directory: not replaced";
    case kForeignLink:
      return "Another user's link in a shared directory: not followed";
    case kOutputIsInput:
      return "The output is the input file itself, reached through a descriptor";
    case kTooLarge:
      return "File too large";
    case kInInputTree:
      return "In an input directory of this run";
    case kIsTheInput:
      return "It is the input file itself";
    default:
      return std::strerror(error);
  }
}

std::string ShownPath(const std::string& path) {
  std::string shown;
  shown.reserve(path.size());
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const auto b = static_cast<unsigned char>(c);
    // U+0080..U+009F in UTF-8: C1 controls (U+009B starts an escape sequence in xterm).
    if (b == 0xC2 && i + 1 < path.size() && (static_cast<unsigned char>(path[i + 1]) & 0xE0) == 0x80) {
      const auto next = static_cast<unsigned char>(path[++i]);
      shown += "\\xc2\\x";
      shown += kHex[next >> 4];
      shown += kHex[next & 15];
      continue;
    }
    if (b >= 0x20 && b != 0x7F) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += "\\x";
      shown += kHex[b >> 4];
      shown += kHex[b & 15];
    }
  }
  return shown;
}

}  // namespace quillmark
