// Detection over a whole file, read in pieces.
#pragma once

#include <optional>

#include "charset_table.h"
#include "detection.h"
#include "input_file.h"

namespace quillmark {

// The detection over the whole of `file`; none when it could not be read
// (file.error() says why). With `answer_only`, reading stops once the rest
// cannot change the answer (CharsetDetector::Settled): the charset and
// whether it is ambiguous are the whole file's, the candidates' letter
// counts and plausibilities only those of what was read.
[[nodiscard]] std::optional<DetectionReport> DetectFile(InputFile& file, bool answer_only = false);

// The charset detected over the whole of `file`, reading no more of it than
// that needs; kAutodetect when it could not be read.
[[nodiscard]] int DetectFileCharset(InputFile& file);

}  // namespace quillmark
