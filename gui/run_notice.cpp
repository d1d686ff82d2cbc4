/*
 * Measures a batch run from construction to Ended on the toolkit's clock, so a substituted toolkit
 * controls both the time and the notification.
 */
#include "run_notice.h"

#include <QWidget>

#include "toolkit.h"

namespace quillmark {

RunNotice::RunNotice(const QWidget& window) : window_(window), started_(CurrentToolkit().Now()) {}

void RunNotice::Ended(BatchEnd end, int number_of_converted_files) const {
  if (end == BatchEnd::kEndedEarly) return;
  // A run of exactly 10 seconds stays silent; only a longer one passes.
  if (CurrentToolkit().Now() - started_ <= kLongRun) return;
  if (!window_.isVisible() || window_.isActiveWindow()) return;
  const QString summary = end == BatchEnd::kStopped ? tr("Batch conversion stopped") : tr("Batch conversion completed");
  const QString body = tr("Number of converted files: %1").arg(number_of_converted_files);
  CurrentToolkit().NotifyDesktop(summary.toStdString(), body.toStdString());
}

}  // namespace quillmark
