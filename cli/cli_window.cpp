/*
 * Looks up charset entry texts for the engine and passes its result lines and messages to their
 * streams.
 */
#include "cli_window.h"

#include "charset_table.h"

namespace quillmark::cli {

std::string CliWindow::InputCharsetEntryText(int position) const {
  // Position kCharsetCount is valid, because autodetection occupies position 0.
  if (position < 0 || position > kCharsetCount) return {};
  return kCharsetListEntries[static_cast<std::size_t>(position)];
}

void CliWindow::AppendResultLine(const std::string& line) {
  if (report_) *report_ << line << '\n';
}

void CliWindow::ShowMessage(const std::string& message) { messages_ << message << std::endl; }

}  // namespace quillmark::cli
