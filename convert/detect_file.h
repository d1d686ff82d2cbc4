// Detection over a whole file, read in pieces.
#pragma once

#include <optional>

#include "charset_table.h"
#include "detection.h"
#include "input_file.h"

namespace quillmark {

// The detection over the whole of `file`; none when it could not be read
// (file.error() says why).
[[nodiscard]] std::optional<DetectionReport> DetectFile(InputFile& file);

// The charset detected over the whole of `file`; kAutodetect when it could
// not be read.
[[nodiscard]] int DetectFileCharset(InputFile& file);

}  // namespace quillmark
