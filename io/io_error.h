// Why a file could not be read or written: an errno value, or one of the
// failures below that the system has no errno for. Front ends turn it into
// their own words; IoErrorText gives the English ones.
#pragma once

#include <string>

namespace quillmark {

enum IoErrorCode : int {
  kNotRegularFile = -1,   // a FIFO, device or socket where a file is needed
  kFileChanged = -2,      // the file became shorter while it was read
  kForeignFile = -3,      // another user's file in a shared (sticky, world-writable) directory: not replaced
  kForeignLink = -4,      // another user's link in a shared directory: not followed
  kOutputIsInput = -5,    // written directly (through a descriptor), the output would overwrite the input
  kTooLarge = -6,         // larger than the reader accepts
  kInInputTree = -7,      // a batch output whose directory the run reads its input from: not written
  kIsTheInput = -8,       // an output that is its input file itself, where that is refused
};

// strerror for an errno value, a fixed text for the codes above.
[[nodiscard]] std::string IoErrorText(int error);

// A file name as a message line shows it: control characters escaped (\n,
// \r, \t, \xHH; the C1 controls of UTF-8 as \xc2\xHH), so a name cannot
// split a line or send a terminal escape sequences, and bytes that are no
// part of well-formed UTF-8 as \xHH; other characters as they are.
[[nodiscard]] std::string ShownPath(const std::string& path);

}  // namespace quillmark
