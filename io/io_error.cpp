#include "io_error.h"

#include <cstring>

namespace quillmark {

std::string IoErrorText(int error) {
  switch (error) {
    case kNotRegularFile:
      return "Not a regular file";
    case kFileChanged:
      return "The file changed while it was read";
    default:
      return std::strerror(error);
  }
}

}  // namespace quillmark
