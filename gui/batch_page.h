// The "Batch convert" tab: the directory choosers, the check box, and
// starting and stopping a batch run over the run of convert/batch_run.h.
#pragma once

#include <optional>
#include <string>

class QMimeData;

namespace Ui {
class TQuillmarkForm;
}

namespace quillmark {

class TQuillmarkForm;

class BatchPage {
 public:
  BatchPage(TQuillmarkForm& form, Ui::TQuillmarkForm& ui) : form_(form), ui_(ui) {}

  void ChooseInputDirectory();   // "Select input directory"
  // `directory` (a chosen or dropped one, without a trailing "/") becomes the
  // input directory, and the output directory is proposed beside it.
  void OpenInputDirectory(const std::string& directory);
  void ChooseOutputDirectory();  // "Select output directory"
  void IncludeSubdirectoriesChanged();
  // "Start conversion": the whole run, to its end or to a stop. A Start that
  // arrives while a run is active (Stop enables it at once) is refused.
  void Start();
  // "Stop": the run ends after the files being converted.
  void Stop();

  [[nodiscard]] bool running() const { return running_; }

  // The one local directory a drag carries, or none.
  [[nodiscard]] static std::optional<std::string> DraggedInputDirectory(const QMimeData* data);

 private:
  TQuillmarkForm& form_;
  Ui::TQuillmarkForm& ui_;
  bool running_ = false;
};

}  // namespace quillmark
