// The "Batch convert" tab: the directory choosers, the check box, and
// starting and stopping a batch run over the run of convert/batch_run.h.
#pragma once

namespace Ui {
class TQuillmarkForm;
}

namespace quillmark {

class TQuillmarkForm;

class BatchPage {
 public:
  BatchPage(TQuillmarkForm& form, Ui::TQuillmarkForm& ui) : form_(form), ui_(ui) {}

  void ChooseInputDirectory();   // "Select input directory"
  void ChooseOutputDirectory();  // "Select output directory"
  void IncludeSubdirectoriesChanged();
  // "Start conversion": the whole run, to its end or to a stop. A Start that
  // arrives while a run is active (Stop enables it at once) is refused.
  void Start();
  // "Stop": the run ends after its current file.
  void Stop();

  [[nodiscard]] bool running() const { return running_; }

 private:
  TQuillmarkForm& form_;
  Ui::TQuillmarkForm& ui_;
  bool running_ = false;
};

}  // namespace quillmark
