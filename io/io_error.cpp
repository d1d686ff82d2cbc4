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
    default:
      return std::strerror(error);
  }
}

}  // namespace quillmark
