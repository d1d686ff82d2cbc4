/*
 * Forwards each call of a batch run to the main window. Messages, the cursor and message
 * processing go through the form or the toolkit, while buttons, fields, memos and progress are set
 * directly on the controls. Fields are read anew on every call, so an edit made between two calls
 * shows in the second. Text bound for the progress label and the results memo is decoded from
 * UTF-8 here.
 */
#include "batch_window_view.h"

#include <QFile>

#include "quillmark_form.h"
#include "toolkit.h"
#include "ui_quillmark_form.h"

namespace quillmark {
namespace {

// Directory fields hold file-system bytes; nothing is trimmed.
std::string PathText(const QLineEdit* edit) { return QFile::encodeName(edit->text()).toStdString(); }

// The length is passed along, so a NUL byte inside the text does not cut it short.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.c_str(), static_cast<int>(text.size())); }

}  // namespace

std::string BatchWindowView::InputDirectoryText() const { return PathText(ui_.InputDirectoryNameEdit); }

std::string BatchWindowView::OutputDirectoryText() const { return PathText(ui_.OutputDirectoryNameEdit); }

// Yields UTF-8, unlike the directory fields, which go through the file name encoding.
std::string BatchWindowView::FileExtensionsText() const { return ui_.FileExtensionsEdit->text().toStdString(); }

bool BatchWindowView::IncludeSubdirectoriesChecked() const { return ui_.IncludeSubdirectoriesCheckBox->isChecked(); }

void BatchWindowView::ShowMessage(const std::string& message) { form_.ShowMessage(message); }

// Both set the window's own cursor (no override stack), so repeating them is harmless.
void BatchWindowView::SetBusyCursor() { form_.SetBusyCursor(); }

void BatchWindowView::SetDefaultCursor() { form_.SetDefaultCursor(); }

void BatchWindowView::SetStartButtonEnabled(bool enabled) { ui_.StartBatchConversionButton->setEnabled(enabled); }

void BatchWindowView::SetStopButtonEnabled(bool enabled) { ui_.StopBatchConversionButton->setEnabled(enabled); }

void BatchWindowView::ClearOutputText() { ui_.OutputMemo->clear(); }

void BatchWindowView::ClearResults() { ui_.ResultsMemo->clear(); }

void BatchWindowView::SetProgress(int position, const std::string& caption) {
  ui_.ConvertProgressBar->setValue(position);
  ui_.ConvertProgressLabel->setText(Utf8(caption));
}

void BatchWindowView::AppendNote(const std::string& line) { ui_.ResultsMemo->appendPlainText(Utf8(line)); }

// The report's "\n" makes two lines in the memo.
void BatchWindowView::AppendReport(const std::string& text) { ui_.ResultsMemo->appendPlainText(Utf8(text)); }

// Scrolls the results back to their first line; of the two focus calls the later one counts, so
// the keyboard ends on the button.
void BatchWindowView::FocusAfterRun() {
  ui_.ResultsMemo->moveCursor(QTextCursor::Start);
  ui_.ResultsMemo->setFocus();
  ui_.OpenInputDirectoryButton->setFocus();
}

void BatchWindowView::ProcessEvents() { CurrentToolkit().ProcessMessages(); }

ConverterWindow& BatchWindowView::Converter() { return form_; }

}  // namespace quillmark
