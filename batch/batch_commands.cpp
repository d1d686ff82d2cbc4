// The "Batch convert" tab's commands: the directory choosers, the check box
// handler, and starting and stopping a batch run.
#include <QFile>
#include <optional>

#include "batch_window_view.h"
#include "quillmark_form.h"
#include "ui_quillmark_form.h"

namespace quillmark {
namespace {

constexpr const char* kSelectInputDirectoryTitle = "Select input directory";
constexpr const char* kSelectOutputDirectoryTitle = "Select output directory";

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

QString PathQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

// Before the first choice the chooser opens at exe_filepath, which stays
// empty: the chooser then picks its own place (for a program installed in
// /usr/bin, the executable's directory would hold no text files anyway).
void TQuillmarkForm::OpenInputDirectoryButtonClick(QObject* /*Sender*/) {
  const std::string& start = state.old_input_directory.empty() ? state.exe_filepath : state.old_input_directory;
  const std::optional<std::string> chosen = CurrentToolkit().SelectDirectory(this, kSelectInputDirectoryTitle, start);
  if (!chosen) return;
  // The proposal is a sibling of the input directory ("/" gives "/_out/").
  state.output_directory = *chosen + "_out/";
  state.input_directory = IncludeTrailingPathDelimiter(*chosen);
  state.old_input_directory = state.input_directory;
  ui->InputDirectoryNameEdit->setText(PathQString(state.input_directory));
  state.old_output_directory = state.output_directory;
  ui->OutputDirectoryNameEdit->setText(PathQString(state.output_directory));
}

void TQuillmarkForm::OpenOutputDirectoryButtonClick(QObject* /*Sender*/) {
  const std::string& start = state.old_output_directory.empty() ? state.exe_filepath : state.old_output_directory;
  const std::optional<std::string> chosen = CurrentToolkit().SelectDirectory(this, kSelectOutputDirectoryTitle, start);
  if (!chosen) return;
  // Taken as the chooser gives it; the run accepts it with or without "/".
  state.output_directory = *chosen;
  state.old_output_directory = state.output_directory;
  ui->OutputDirectoryNameEdit->setText(PathQString(state.output_directory));
}

void TQuillmarkForm::IncludeSubdirectoriesCheckBoxChange(QObject* /*Sender*/) {
  state.include_subdirectories = ui->IncludeSubdirectoriesCheckBox->isChecked();
}

// The run keeps its own copies of the directories, so the shared
// input_directory and output_directory stay those of the choosers.
void TQuillmarkForm::StartBatchConversionButtonClick(QObject* /*Sender*/) {
  // A Start that reaches us from inside a run (Stop enables it at once) is refused.
  if (batch_conversion.running()) return;
  state.stop_conversion = false;
  state.number_of_converted_files = 0;
  BatchWindowView view(*this, *ui);
  state.number_of_converted_files = batch_conversion.Start(view).number_of_converted_files;
}

void TQuillmarkForm::StopBatchConversionButtonClick(QObject* /*Sender*/) {
  state.stop_conversion = true;
  BatchWindowView view(*this, *ui);
  batch_conversion.Stop(view);
}

}  // namespace quillmark
