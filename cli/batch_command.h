// quillmark-convert --batch: the batch run of the window's "Batch convert" tab
// without a window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quillmark::cli {

// `args` starts with "--batch":
//   --batch [-f FROM] -t TO [-e EXTENSIONS] [-r] INPUT_DIR OUTPUT_DIR
// Messages go to `err`, the two report lines to `out`. With `progress` a
// progress line is kept up to date on `err` (meant for a terminal).
// Exit status: 0 all converted, 1 a file failed or a directory was missing,
// could not be created or read, or an extension was no valid mask, 2 wrong usage.
int RunBatchCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress);

}  // namespace quillmark::cli
