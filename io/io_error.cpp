/*
 * Turns a failure code into an English sentence, and a file name into text that fits on one
 * message line. The two functions share no state and work on their arguments alone. The name is
 * walked byte by byte, with whole UTF-8 characters copied and everything unprintable or malformed
 * spelled out.
 */
#include "io_error.h"

#include <cstring>

#include "kernels.h"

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
    // errno values are positive and the codes above negative, so the two cannot collide in one
    // int.
    default:
      return std::strerror(error);
  }
}

std::string ShownPath(const std::string& path) {
  std::string shown;
  shown.reserve(path.size());
  static const char kHex[] = "0123456789abcdef";
  const auto escape = [&](unsigned char b) {
    shown += "\\x";
    shown += kHex[b >> 4];
    shown += kHex[b & 15];
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (b >= 0x80) {
      // A well-formed sequence shows as its character, unless it is a C1
      // control (U+009B starts an escape sequence in xterm); any other byte
      // (a name in Windows-1257, say) as \xHH, so two names never look alike.
      const std::size_t length = kernels::SequenceLength(b);
      // The length check comes first, so path[i + k] below stays inside the name even when it ends
      // in mid-character.
      bool whole = length > 1 && i + length <= path.size();
      for (std::size_t k = 1; whole && k < length; ++k) {
        const auto next = static_cast<unsigned char>(path[i + k]);
        whole = k == 1 ? next >= kernels::SecondLow(b) && next <= kernels::SecondHigh(b) : (next & 0xC0) == 0x80;
      }
      if (!whole) {
        // Only the lead byte is escaped; the next round looks at the following byte afresh, as it
        // may start a character of its own.
        escape(b);
      } else if (b == 0xC2 && static_cast<unsigned char>(path[i + 1]) < 0xA0) {
        escape(b);
        escape(static_cast<unsigned char>(path[i + 1]));
      } else {
        shown.append(path, i, length);
      }
      // The loop's own ++i steps over the last byte.
      if (whole) i += length - 1;
    } else if (b >= 0x20 && b != 0x7F) {
      shown += static_cast<char>(b);
    } else if (b == '\n') {
      shown += "\\n";
    } else if (b == '\r') {
      shown += "\\r";
    } else if (b == '\t') {
      shown += "\\t";
    } else {
      escape(b);
    }
  }
  return shown;
}

}  // namespace quillmark
