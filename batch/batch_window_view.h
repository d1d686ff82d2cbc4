// The "Batch convert" tab as the batch run sees it: the run's BatchView on the
// main window's controls. Made for each click; it owns nothing.
#pragma once

#include <string>

#include "batch_run.h"

namespace Ui {
class TQuillmarkForm;
}

namespace quillmark {

class TQuillmarkForm;

class BatchWindowView final : public BatchView {
 public:
  BatchWindowView(TQuillmarkForm& form, Ui::TQuillmarkForm& ui) : form_(form), ui_(ui) {}

  [[nodiscard]] std::string InputDirectoryText() const override;
  [[nodiscard]] std::string OutputDirectoryText() const override;
  [[nodiscard]] std::string FileExtensionsText() const override;
  [[nodiscard]] bool IncludeSubdirectoriesChecked() const override;

  void ShowMessage(const std::string& message) override;
  void SetBusyCursor() override;
  void SetDefaultCursor() override;
  void SetStartButtonEnabled(bool enabled) override;
  void SetStopButtonEnabled(bool enabled) override;
  void ClearOutputText() override;
  void ClearResults() override;
  void SetProgress(int position, const std::string& caption) override;
  void AppendNote(const std::string& line) override;
  void AppendReport(const std::string& text) override;
  void FocusAfterRun() override;
  void ProcessEvents() override;
  ConverterWindow& Converter() override;

 private:
  TQuillmarkForm& form_;
  Ui::TQuillmarkForm& ui_;
};

}  // namespace quillmark
