// The "Single file" tab: choosing the input and output files, the output
// name proposed by the auto-naming list, and converting one file.
#pragma once

#include <optional>
#include <string>

class QMimeData;

namespace Ui {
class TQuillmarkForm;
}

namespace quillmark {

class TQuillmarkForm;

class SingleFilePage {
 public:
  SingleFilePage(TQuillmarkForm& form, Ui::TQuillmarkForm& ui) : form_(form), ui_(ui) {}

  void ChooseInput();   // "Open input file"
  void ChooseOutput();  // "Select output file"
  void Convert();       // "Convert"
  void AutoNameOutput();     // a choice in the auto-naming list
  void OpenOutputChanged();  // "Open output file after conversion"
  void OpenInputFile(const std::string& input_filename);

  // The one local file a drag carries, or none: several files, a directory or
  // a remote address is not an input file.
  [[nodiscard]] static std::optional<std::string> DraggedInputFile(const QMimeData* data);

 private:
  TQuillmarkForm& form_;
  Ui::TQuillmarkForm& ui_;
};

}  // namespace quillmark
