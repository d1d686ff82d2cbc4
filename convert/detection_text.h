// What detection tells its user: the entry text of a detected charset, the
// line of `quillmark-convert --detect`, and the longer forms of `--detect -v`
// and `--detect --json`.
#pragma once

#include <string>

#include "detection.h"

namespace quillmark {

// "PATH: INDEX ENTRY-TEXT\n".
[[nodiscard]] std::string DetectionLine(const std::string& path, int charset);

// The line above, then "  rule: ..." naming the rule that decided, one line
// per candidate ("  INDEX letters N plausibility P", P in bits with two
// decimals, none for UTF-8), and when the detection is ambiguous
// "  ambiguous; also possible: INDEX ENTRY-TEXT (M bits less plausible)".
[[nodiscard]] std::string DetectionVerboseText(const std::string& path, const DetectionReport& report);

// The same as one JSON object on one line, ending in "\n":
// {"file":PATH,"charset":N,"entry":TEXT,"rule":NAME,"ambiguous":BOOL,
//  "runner_up":N|null,"margin":BITS,"candidates":[{"charset":N,"letters":N,
//  "plausibility":BITS|null},...]}. Bytes of the path that are no UTF-8 are
// written as U+FFFD.
[[nodiscard]] std::string DetectionJsonLine(const std::string& path, const DetectionReport& report);

}  // namespace quillmark
