// The "Batch convert" tab's commands: the directory choosers, the check box
// handler, and starting and stopping a batch run.
#include "quillmark_form.h"
#include "ui_quillmark_form.h"

namespace quillmark {

void TQuillmarkForm::OpenInputDirectoryButtonClick(QObject* /*Sender*/) {
  // Built in issue 5 (batch conversion).
}

void TQuillmarkForm::OpenOutputDirectoryButtonClick(QObject* /*Sender*/) {
  // Built in issue 5 (batch conversion).
}

void TQuillmarkForm::IncludeSubdirectoriesCheckBoxChange(QObject* /*Sender*/) {
  state.include_subdirectories = ui->IncludeSubdirectoriesCheckBox->isChecked();
}

void TQuillmarkForm::StartBatchConversionButtonClick(QObject* /*Sender*/) {
  // Built in issue 5 (batch conversion).
}

void TQuillmarkForm::StopBatchConversionButtonClick(QObject* /*Sender*/) {
  // Built in issue 5 (batch conversion).
}

}  // namespace quillmark
