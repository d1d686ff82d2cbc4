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
  void InputNameEdited();    // the input name typed or pasted by the user
  void OpenOutputChanged();  // "Open output file after conversion"
  void OpenInputFile(const std::string& input_filename);

  // The one local file a drag carries, or none: several files, a directory or
  // a remote address is not an input file.
  [[nodiscard]] static std::optional<std::string> DraggedInputFile(const QMimeData* data);

 private:
  // Asks before a conversion that would replace the input file; true to go on.
  bool ConfirmReplacingInput(const std::string& input_filename, const std::string& output_filename);

  TQuillmarkForm& form_;
  Ui::TQuillmarkForm& ui_;
  // The output name last proposed: while the field still holds it, the user
  // has not chosen one, and editing the input name proposes a new one.
  std::string proposed_output_;
};

}  // namespace quillmark
