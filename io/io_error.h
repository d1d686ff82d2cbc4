// Why a file could not be read or written: an errno value, or one of the
// failures below that the system has no errno for. Front ends turn it into
// their own words; IoErrorText gives the English ones.
#pragma once

#include <string>

namespace quillmark {

enum IoErrorCode : int {
  kNotRegularFile = -1,  // a FIFO, device or socket where a file is needed
  kFileChanged = -2,     // the file became shorter while it was read
};

// strerror for an errno value, a fixed text for the codes above.
[[nodiscard]] std::string IoErrorText(int error);

}  // namespace quillmark
