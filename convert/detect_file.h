// Detection over a whole file, read in pieces.
#pragma once

#include "charset_table.h"
#include "detection.h"
#include "input_file.h"

namespace quillmark {

// The charset detected over the whole of `file`; kAutodetect when it could
// not be read (file.error() says why).
[[nodiscard]] int DetectFileCharset(InputFile& file);

}  // namespace quillmark
