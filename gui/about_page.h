// The "About" tab: the fixed text with the version and the settings file's
// place, written once when the window is built.
#pragma once

#include <string>

class QPlainTextEdit;

namespace quillmark {

class AboutPage {
 public:
  explicit AboutPage(QPlainTextEdit& memo) : memo_(memo) {}

  // Replaces the text by the About lines of this build, ending with
  // `ini_filename`, and shows its start.
  void Fill(const std::string& ini_filename);

 private:
  QPlainTextEdit& memo_;
};

}  // namespace quillmark
