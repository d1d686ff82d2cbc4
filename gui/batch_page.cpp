#include "batch_page.h"

#include <optional>
#include <string>

#include "batch_run.h"
#include "path_text.h"
#include "quillmark_form.h"
#include "ui_quillmark_form.h"

namespace quillmark {
namespace {

constexpr const char* kSelectInputDirectoryTitle = "Select input directory";
constexpr const char* kSelectOutputDirectoryTitle = "Select output directory";

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

// The run as the window shows it: messages in dialogs, the progress bar and
// label, the Stop flag and the controls read while the run goes on.
class WindowObserver final : public BatchObserver {
 public:
  WindowObserver(TQuillmarkForm& form, Ui::TQuillmarkForm& ui) : form_(form), ui_(ui) {}

  void OnProblem(const BatchProblem& problem) override { form_.ShowMessage(ProblemMessage(problem)); }
  void OnCreatingOutputDirectory(const std::string& output_directory) override {
    // An information with OK alone: the user is told, not asked.
    form_.ShowMessage(OutputDirectoryAnnouncement(output_directory));
  }
  void OnConversionsStarting() override {
    ui_.ConvertProgressLabel->setText(QStringLiteral("0 %"));
    ui_.ConvertProgressBar->setValue(0);
  }
  void OnFileDone(const ConversionRequest& request, const ConversionOutcome& outcome, int progress,
                  const std::string& entry) override {
    // A file not converted opens no dialog: the report lists it at the end.
    if (!outcome.failed()) form_.ShowConversion(request.output_path, outcome);
    ui_.ConvertProgressBar->setValue(progress);
    ui_.ConvertProgressLabel->setText(Utf8(ProgressCaption(progress, entry)));
    // The only place the window handles its events during a run: a click on
    // Stop arrives here.
    CurrentToolkit().ProcessMessages();
  }
  void OnDirectorySkipped(const SkippedDirectory&) override {}  // listed in the report at the end

  bool ShouldStop() override { return form_.state.stop_conversion; }
  bool IncludeSubdirectories() override { return ui_.IncludeSubdirectoriesCheckBox->isChecked(); }
  void Charsets(int& from, int& to) override { form_.SelectedCharsets(from, to); }

 private:
  TQuillmarkForm& form_;
  Ui::TQuillmarkForm& ui_;
};

}  // namespace

// Before the first choice the chooser opens where it likes (for a program
// installed in /usr/bin, the executable's directory would hold no text files).
void BatchPage::ChooseInputDirectory() {
  QuillmarkState& state = form_.state;
  const std::optional<std::string> chosen =
      CurrentToolkit().SelectDirectory(&form_, kSelectInputDirectoryTitle, state.old_input_directory);
  if (!chosen) return;
  // The proposal is a sibling of the input directory ("/" gives "/_out/").
  state.output_directory = *chosen + "_out/";
  state.input_directory = IncludeTrailingPathDelimiter(*chosen);
  state.old_input_directory = state.input_directory;
  ui_.InputDirectoryNameEdit->setText(PathQString(state.input_directory));
  state.old_output_directory = state.output_directory;
  ui_.OutputDirectoryNameEdit->setText(PathQString(state.output_directory));
}

void BatchPage::ChooseOutputDirectory() {
  QuillmarkState& state = form_.state;
  const std::optional<std::string> chosen =
      CurrentToolkit().SelectDirectory(&form_, kSelectOutputDirectoryTitle, state.old_output_directory);
  if (!chosen) return;
  // Taken as the chooser gives it; the run accepts it with or without "/".
  state.output_directory = *chosen;
  state.old_output_directory = state.output_directory;
  ui_.OutputDirectoryNameEdit->setText(PathQString(state.output_directory));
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
  WindowObserver observer(form_, ui_);
  const BatchSummary summary = RunBatch(request, observer);

  if (summary.end != BatchEnd::kEndedEarly) {
    for (const SkippedDirectory& skipped : summary.skipped) form_.AppendResultLine(SkippedDirectoryNote(skipped));
    // The report's "\n"s make its lines: the two of the run, then the files not converted.
    form_.AppendResultLine(BatchReport(summary));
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
  ui_.StartBatchConversionButton->setEnabled(true);
}

}  // namespace quillmark
