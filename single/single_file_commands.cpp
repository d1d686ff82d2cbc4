// The "Single file" tab's commands, the handlers that keep the program-wide
// state in step with the encoding lists and the check box, and a file dropped
// onto the window. (The auto-naming list's handler is in app/quillmark_form.cpp.)
#include <sys/stat.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <optional>

#include "conversion_report.h"
#include "quillmark_form.h"
#include "ui_quillmark_form.h"

namespace quillmark {
namespace {

constexpr const char* kOpenInputFilter = "All files (*.*)|*.*|Text files (*.txt)|*.txt|XML files (*.xml)|*.xml";
constexpr const char* kSaveOutputFilter = "Text files (*.txt)|*.txt";
constexpr const char* kSaveOutputFilterEFormFiller =
    "ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml|Text files (*.txt)|*.txt";

constexpr const char* kSelectInputFileMessage = "Please select input file.";
constexpr const char* kInputFileMissingMessage = "Input file does not exist.\nPlease select another input file.";

// File names travel as the file system's bytes; the edit fields show them decoded.
std::string PathText(const QLineEdit* edit) { return QFile::encodeName(edit->text()).toStdString(); }

QString PathQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Something is there and it is not a directory.
bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The one local file a drag carries, or none: several files, a directory or
// a remote address is not an input file.
std::optional<std::string> DraggedInputFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  const std::string path = QFile::encodeName(urls.front().toLocalFile()).toStdString();
  if (!IsExistingFile(path)) return std::nullopt;
  return path;
}

}  // namespace

void TQuillmarkForm::OpenInputFile(const std::string& input_filename) {
  ui->InputFileNameEdit->setText(PathQString(input_filename));
  OutputFileComboBoxChange(this);
}

void TQuillmarkForm::OpenInputFileButtonClick(QObject* /*Sender*/) {
  const std::optional<std::string> chosen = CurrentToolkit().ExecuteOpenDialog(this, kOpenInputFilter);
  if (chosen) OpenInputFile(*chosen);
}

void TQuillmarkForm::OpenOutputFileButtonClick(QObject* /*Sender*/) {
  const std::optional<std::string> chosen = CurrentToolkit().ExecuteSaveDialog(
      this, state.eformfiller_enabled ? kSaveOutputFilterEFormFiller : kSaveOutputFilter);
  if (chosen) ui->OutputFileNameEdit->setText(PathQString(*chosen));
}

void TQuillmarkForm::ConvertSingleFileButtonClick(QObject* /*Sender*/) {
  // Both names exactly as the fields hold them: no trimming, relative names
  // taken from the working directory.
  const std::string input_filename = PathText(ui->InputFileNameEdit);
  if (input_filename.empty()) {
    MessageDlgEx(kSelectInputFileMessage, mtInformation, mbOK, this);
    return;
  }
  if (!IsExistingFile(input_filename)) {
    MessageDlgEx(kInputFileMissingMessage, mtInformation, mbOK, this);
    return;
  }
  const std::string output_filename = PathText(ui->OutputFileNameEdit);

  ConversionResult result;
  {
    ui->ConvertSingleFileButton->setEnabled(false);
    ui->OpenInputFileButton->setEnabled(false);
    ui->OpenOutputFileButton->setEnabled(false);
    SetBusyCursor();
    // Buttons and cursor come back however the conversion ends.
    struct Restore {
      TQuillmarkForm& form;
      ~Restore() {
        form.EnableSingleFileButtons();
        form.SetDefaultCursor();
      }
    } restore{*this};
    result = ConvertLithuanianFile(input_filename, output_filename);
  }

  const ConversionReport report = ReportConversion(result);
  if (!report.text.empty()) AppendResultLine(report.text);
  ui->ResultsMemo->moveCursor(QTextCursor::Start);
  ui->ResultsMemo->setFocus();
  ui->OpenInputFileButton->setFocus();
  if (report.open_output && ui->OpenOutputFileCheckBox->isChecked())
    CurrentToolkit().OpenDocument(PathText(ui->OutputFileNameEdit));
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

void TQuillmarkForm::dragEnterEvent(QDragEnterEvent* event) {
  if (DraggedInputFile(event->mimeData())) event->acceptProposedAction();
}

void TQuillmarkForm::dropEvent(QDropEvent* event) {
  const std::optional<std::string> dropped = DraggedInputFile(event->mimeData());
  if (!dropped) return;
  event->acceptProposedAction();
  OpenInputFile(*dropped);
}

}  // namespace quillmark
