/*
 * Puts each About line into the memo as its own paragraph, so empty strings show as blank lines.
 */
#include "about_page.h"

#include <QPlainTextEdit>

#include "about_text.h"
#include "path_text.h"

namespace quillmark {

void AboutPage::Fill(const std::string& ini_filename) {
  memo_.clear();
  for (const std::string& line : AboutLinesOfThisBuild(ini_filename)) memo_.appendPlainText(Utf8(line));
  memo_.moveCursor(QTextCursor::Start);
}

}  // namespace quillmark
