// A desktop notification when a long batch run ends while the user works in
// another window, so that the end does not pass unnoticed.
#pragma once

#include <QCoreApplication>
#include <chrono>

#include "batch_run.h"

class QWidget;

namespace quillmark {

class RunNotice {
  Q_DECLARE_TR_FUNCTIONS(RunNotice)

 public:
  // Runs that take longer than this are worth a notification.
  static constexpr std::chrono::seconds kLongRun{10};

  // Notes when the run of `window` starts (on the toolkit's clock).
  explicit RunNotice(const QWidget& window);

  // After the run: when it took longer than kLongRun, went through or was
  // stopped, and `window` is shown but not the active window, notifies the
  // desktop of the number of converted files. Nothing for a run that ended at
  // its first checks (it has shown its message), nor without a session bus.
  void Ended(BatchEnd end, int number_of_converted_files) const;

 private:
  const QWidget& window_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace quillmark
