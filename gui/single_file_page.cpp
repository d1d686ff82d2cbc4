/*
 * Fills in the input and output names of a single conversion, proposes an output name from the
 * input name, and runs the conversion. The name fields are the meeting point: dialogs and
 * proposals write to them, and Convert reads both names back from them. proposed_output_ keeps the
 * last proposal, so that typing in the input field can tell a proposal from a name the user gave.
 * Convert checks the input, asks before replacing it, converts through the form, then reports and,
 * where wanted, opens the output.
 */
#include "single_file_page.h"

#include <sys/stat.h>

#include <QMimeData>
#include <QUrl>

#include "atomic_writer.h"
#include "auto_naming.h"
#include "path_text.h"
#include "quillmark_form.h"
#include "report.h"
#include "ui_quillmark_form.h"

namespace quillmark {
namespace {

constexpr const char* kOpenInputFilter = "All files (*.*)|*.*|Text files (*.txt)|*.txt|XML files (*.xml)|*.xml";
constexpr const char* kSaveOutputFilter = "Text files (*.txt)|*.txt";
constexpr const char* kSaveOutputFilterEFormFiller =
    "ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml|Text files (*.txt)|*.txt";

constexpr const char* kSelectInputFileMessage = "Please select input file.";
constexpr const char* kInputFileMissingMessage = "Input file does not exist.\nPlease select another input file.";
constexpr const char* kReplaceInputQuestion = "Replace the input file with its converted text?";
constexpr const char* kOutputNotOpenedMessage = "The output file was written but could not be opened:\n";  // + path

// Something is there and it is not a directory.
bool IsExistingFile(const std::string& path) {
  // stat follows symbolic links, so a link to a directory is refused and a link whose target is
  // gone counts as missing.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A position outside the list leaves the selection as it is.
void SelectPosition(QComboBox* list, int position) {
  // Qt would take -1 as "nothing selected" and clear the list's choice, hence the test at both
  // ends.
  if (position >= 0 && position < list->count()) list->setCurrentIndex(position);
}

}  // namespace

std::optional<std::string> SingleFilePage::DraggedInputFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  // Exactly one URL is taken; the local test comes before toLocalFile, which gives an empty string
  // for a remote address.
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  const std::string path = PathText(urls.front().toLocalFile());
  if (!IsExistingFile(path)) return std::nullopt;
  return path;
}

// Replaces the output name whenever the naming rule gives one, even a name the user typed;
// InputNameEdited is the variant that spares it.
void SingleFilePage::AutoNameOutput() {
  QuillmarkState& state = form_.state;
  const AutoNamingOutcome outcome =
      AutoNaming(PathText(ui_.InputFileNameEdit), ui_.OutputFileComboBox->currentIndex(),
                 ui_.OutputFileComboBox->count(), state.output_charset_select);
  if (outcome.output_name) {
    ui_.OutputFileNameEdit->setText(PathQString(*outcome.output_name));
    proposed_output_ = *outcome.output_name;
  }
  // Stored before the list moves: SelectPosition takes its position from this value, and
  // setCurrentIndex may signal the change at once to listeners that read the state.
  state.output_charset_select = outcome.output_charset_select;
  if (outcome.select_output_list) SelectPosition(ui_.OutputFileFormatComboBox, state.output_charset_select);
  state.autofilenaming_charset_select = outcome.autofilenaming_charset_select;
}

// Compares the output field with the last proposal. Both start out empty, so an untouched field
// gets a name; a field cleared after a proposal differs from it and stays empty. The charset parts
// of the outcome are ignored, so typing never moves the charset list.
void SingleFilePage::InputNameEdited() {
  // A name the user typed or chose is theirs; only a proposal follows the input.
  if (PathText(ui_.OutputFileNameEdit) != proposed_output_) return;
  const AutoNamingOutcome outcome =
      AutoNaming(PathText(ui_.InputFileNameEdit), ui_.OutputFileComboBox->currentIndex(),
                 ui_.OutputFileComboBox->count(), form_.state.output_charset_select);
  if (!outcome.output_name) return;
  ui_.OutputFileNameEdit->setText(PathQString(*outcome.output_name));
  proposed_output_ = *outcome.output_name;
}

void SingleFilePage::OpenOutputChanged() {
  form_.state.open_file_after_conversion_select = ui_.OpenOutputFileCheckBox->isChecked();
}

void SingleFilePage::OpenInputFile(const std::string& input_filename) {
  ui_.InputFileNameEdit->setText(PathQString(input_filename));
  AutoNameOutput();
}

void SingleFilePage::ChooseInput() {
  const std::optional<std::string> chosen = CurrentToolkit().ExecuteOpenDialog(&form_, kOpenInputFilter);
  if (chosen) OpenInputFile(*chosen);
}

void SingleFilePage::ChooseOutput() {
  const std::optional<std::string> chosen = CurrentToolkit().ExecuteSaveDialog(
      &form_, form_.state.eformfiller_enabled ? kSaveOutputFilterEFormFiller : kSaveOutputFilter);
  // proposed_output_ is left alone, so a chosen name that differs from it is kept when the input
  // name is edited later.
  if (chosen) ui_.OutputFileNameEdit->setText(PathQString(*chosen));
}

void SingleFilePage::Convert() {
  // Both names exactly as the fields hold them: no trimming, relative names
  // taken from the working directory.
  const std::string input_filename = PathText(ui_.InputFileNameEdit);
  if (input_filename.empty()) {
    form_.ShowMessage(kSelectInputFileMessage);
    return;
  }
  if (!IsExistingFile(input_filename)) {
    form_.ShowMessage(kInputFileMissingMessage);
    return;
  }
  const std::string output_filename = PathText(ui_.OutputFileNameEdit);
  // Asked before anything is disabled, so a refusal can simply return with the window unchanged.
  if (!ConfirmReplacingInput(input_filename, output_filename)) return;

  ConversionOutcome outcome;
  {
    ui_.ConvertSingleFileButton->setEnabled(false);
    ui_.OpenInputFileButton->setEnabled(false);
    ui_.OpenOutputFileButton->setEnabled(false);
    form_.SetBusyCursor();
    // Buttons and cursor come back however the conversion ends.
    struct Restore {
      TQuillmarkForm& form;
      ~Restore() {
        form.EnableSingleFileButtons();
        form.SetDefaultCursor();
      }
    } restore{form_};
    // The scope closes right after this call, so buttons and cursor are restored before the report
    // and any message box. The focus below depends on it too, as Qt gives none to a disabled
    // button.
    outcome = form_.ConvertLithuanianFile(input_filename, output_filename);
  }

  const ConversionReport report = ReportConversion(outcome);
  if (!report.text.empty()) form_.AppendResultLine(report.text);
  ui_.ResultsMemo->moveCursor(QTextCursor::Start);
  ui_.ResultsMemo->setFocus();
  ui_.OpenInputFileButton->setFocus();
  // The tests run left to right: the document is handed to the desktop only when the report allows
  // it and the box is ticked, and the message appears only if that fails.
  if (report.open_output && ui_.OpenOutputFileCheckBox->isChecked() &&
      !CurrentToolkit().OpenDocument(output_filename))
    form_.ShowMessage(kOutputNotOpenedMessage + output_filename);
}

bool SingleFilePage::ConfirmReplacingInput(const std::string& input_filename, const std::string& output_filename) {
  struct stat input {};
  // An input that cannot be examined, or an output that is another file, needs no question.
  if (::stat(input_filename.c_str(), &input) != 0 || !SameFile(input, output_filename)) return true;
  // Equal encodings copy, and a copy onto the input leaves it as it is.
  int from = kAutodetect, to = kAutodetect;
  form_.SelectedCharsets(from, to);
  if (from == to) return true;
  // Only Yes goes on; No or a box closed in another way cancels the conversion.
  return form_.MessageDlgEx(kReplaceInputQuestion, mtConfirmation, mbYes | mbNo, &form_) == mrYes;
}

}  // namespace quillmark
