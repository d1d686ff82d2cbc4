// The "Single file" tab's commands and the handlers that keep the program-wide
// state in step with the encoding lists and the check box. (The auto-naming
// list's handler is in app/quillmark_form.cpp.)
#include "quillmark_form.h"
#include "ui_quillmark_form.h"

namespace quillmark {

void TQuillmarkForm::OpenInputFileButtonClick(QObject* /*Sender*/) {
  // Built in issue 4 (single-file conversion).
}

void TQuillmarkForm::ConvertSingleFileButtonClick(QObject* /*Sender*/) {
  // Built in issue 4 (single-file conversion).
}

void TQuillmarkForm::OpenOutputFileButtonClick(QObject* /*Sender*/) {
  // Built in issue 4 (single-file conversion).
}

void TQuillmarkForm::InputFileFormatComboBoxChange(QObject* /*Sender*/) {
  state.input_charset_select = ui->InputFileFormatComboBox->currentIndex() - 1;
}

void TQuillmarkForm::OutputFileFormatComboBoxChange(QObject* /*Sender*/) {
  state.output_charset_select = ui->OutputFileFormatComboBox->currentIndex();
}

void TQuillmarkForm::OpenOutputFileCheckBoxChange(QObject* /*Sender*/) {
  state.open_file_after_conversion_select = ui->OpenOutputFileCheckBox->isChecked();
}

}  // namespace quillmark
