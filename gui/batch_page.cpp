#include "batch_page.h"

#include <sys/stat.h>

#include <QMimeData>
#include <QUrl>
#include <optional>
#include <string>

#include "batch_run.h"
#include "dialog_start.h"
#include "path_text.h"
#include "quillmark_form.h"
#include "run_notice.h"
#include "ui_quillmark_form.h"
#include "window_texts.h"

namespace quillmark {
namespace {

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

// The run as the window shows it: messages in dialogs, the progress bar and
// label, the Stop flag and the controls read while the run goes on.
class WindowObserver final : public BatchObserver {
 public:
  WindowObserver(TQuillmarkForm& form, Ui::TQuillmarkForm& ui) : form_(form), ui_(ui) {}

  void OnProblem(const BatchProblem& problem) override {
    form_.ShowMessage(WindowTexts::ProblemMessage(problem).toStdString());
  }
  void OnCreatingOutputDirectory(const std::string& output_directory) override {
    // An information with OK alone: the user is told, not asked.
    form_.ShowMessage(WindowTexts::OutputDirectoryAnnouncement(output_directory).toStdString());
  }
  void OnConversionsStarting() override {
    ui_.ConvertProgressLabel->setText(QStringLiteral("0 %"));
    ui_.ConvertProgressBar->setValue(0);
  }
  void OnFileDone(const ConversionRequest& request, const ConversionOutcome& outcome, int progress,
                  const std::string& entry) override {
    // A file not converted opens no dialog: the report lists it at the end.
    if (outcome.failed())
      not_converted_ << WindowTexts::NotConvertedLine(request, outcome);
    else
      form_.ShowConversion(request.output_path, outcome);
    ui_.ConvertProgressBar->setValue(progress);
    ui_.ConvertProgressLabel->setText(WindowTexts::ProgressCaption(progress, entry));
    // Where the window handles its events during a run (a click on Stop
    // arrives here), after each file and while the run waits for the files
    // being converted.
    CurrentToolkit().ProcessMessages();
  }
  void WhileWaiting() override { CurrentToolkit().ProcessMessages(); }
  void OnDirectorySkipped(const SkippedDirectory&) override {}  // listed in the report at the end

  bool ShouldStop() override { return form_.state.stop_conversion; }
  bool IncludeSubdirectories() override { return ui_.IncludeSubdirectoriesCheckBox->isChecked(); }
  void Charsets(int& from, int& to) override { form_.SelectedCharsets(from, to); }

  // The lines of the files not converted, in the order of the run.
  const QStringList& not_converted() const { return not_converted_; }

 private:
  TQuillmarkForm& form_;
  Ui::TQuillmarkForm& ui_;
  QStringList not_converted_;
};

}  // namespace

namespace {

// Where a chooser starts: at the directory its field names (or the nearest
// folder above it that exists), else at the last choice; before any the
// chooser picks its own place (for a program installed in /usr/bin, the
// executable's directory would hold no text files).
std::string ChooserStart(const QLineEdit* field, const std::string& last_choice) {
  const std::string typed = PathText(field);
  return typed.empty() ? last_choice : NearestExistingDirectory(typed);
}

}  // namespace

void BatchPage::ChooseInputDirectory() {
  QuillmarkState& state = form_.state;
  const std::optional<std::string> chosen =
      CurrentToolkit().SelectDirectory(&form_, WindowTexts::InputDirectoryChooserTitle().toStdString(),
                                       ChooserStart(ui_.InputDirectoryNameEdit, state.old_input_directory));
  if (chosen) OpenInputDirectory(*chosen);
}

void BatchPage::OpenInputDirectory(const std::string& directory) {
  QuillmarkState& state = form_.state;
  // The proposal is a sibling of the input directory ("/" gives "/_out/").
  state.output_directory = directory + "_out/";
  state.input_directory = IncludeTrailingPathDelimiter(directory);
  state.old_input_directory = state.input_directory;
  ui_.InputDirectoryNameEdit->setText(PathQString(state.input_directory));
  state.old_output_directory = state.output_directory;
  ui_.OutputDirectoryNameEdit->setText(PathQString(state.output_directory));
}

void BatchPage::ChooseOutputDirectory() {
  QuillmarkState& state = form_.state;
  const std::optional<std::string> chosen =
      CurrentToolkit().SelectDirectory(&form_, WindowTexts::OutputDirectoryChooserTitle().toStdString(),
                                       ChooserStart(ui_.OutputDirectoryNameEdit, state.old_output_directory));
  if (!chosen) return;
  // Taken as the chooser gives it; the run accepts it with or without "/".
  state.output_directory = *chosen;
  state.old_output_directory = state.output_directory;
  ui_.OutputDirectoryNameEdit->setText(PathQString(state.output_directory));
}

std::optional<std::string> BatchPage::DraggedInputDirectory(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  std::string path = PathText(urls.front().toLocalFile());
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // as the chooser gives it
  return path;
}

void BatchPage::IncludeSubdirectoriesChanged() {
  form_.state.include_subdirectories = ui_.IncludeSubdirectoriesCheckBox->isChecked();
}

void BatchPage::Start() {
  if (running_) return;
  running_ = true;
  struct Release {
    bool& running;
    ~Release() { running = false; }
  } release{running_};

  QuillmarkState& state = form_.state;
  state.stop_conversion = false;
  state.number_of_converted_files = 0;
  form_.SetBusyCursor();
  ui_.StartBatchConversionButton->setEnabled(false);
  ui_.StopBatchConversionButton->setEnabled(true);
  ui_.OutputMemo->clear();
  ui_.ResultsMemo->clear();

  // Fields exactly as typed; the run keeps its own copies, so the shared
  // input_directory and output_directory stay those of the choosers.
  BatchRequest request;
  request.input_directory = PathText(ui_.InputDirectoryNameEdit);
  request.output_directory = PathText(ui_.OutputDirectoryNameEdit);
  request.extensions = ui_.FileExtensionsEdit->text().toStdString();
  request.jobs = state.batch_jobs;
  WindowObserver observer(form_, ui_);
  const RunNotice notice(form_);
  const BatchSummary summary = RunBatch(request, observer);
  notice.Ended(summary.end, summary.number_of_converted_files);

  if (summary.end != BatchEnd::kEndedEarly) {
    for (const SkippedDirectory& skipped : summary.skipped)
      form_.AppendResultLine(WindowTexts::SkippedDirectoryNote(skipped).toStdString());
    // The report's line breaks make its lines: the two of the run, then the files not converted
    // and those that lost characters.
    form_.AppendResultLine(
        WindowTexts::BatchReport(summary.end, summary.number_of_converted_files, observer.not_converted(),
                                 summary.lossy)
            .toStdString());
    if (FoundNoFile(summary)) form_.AppendResultLine(WindowTexts::NoFileFound(request.extensions).toStdString());
    ui_.ResultsMemo->moveCursor(QTextCursor::Start);
    ui_.ResultsMemo->setFocus();
    ui_.OpenInputDirectoryButton->setFocus();
  }
  form_.SetDefaultCursor();
  ui_.StopBatchConversionButton->setEnabled(false);
  ui_.StartBatchConversionButton->setEnabled(true);
  state.number_of_converted_files = summary.number_of_converted_files;
}

void BatchPage::Stop() {
  form_.state.stop_conversion = true;
  ui_.StopBatchConversionButton->setEnabled(false);
  // The files in flight finish first (a large one takes seconds): Start
  // comes back with the report, not while a click on it could only be refused.
  if (!running_) ui_.StartBatchConversionButton->setEnabled(true);
}

}  // namespace quillmark
