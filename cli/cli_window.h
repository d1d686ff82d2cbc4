// The engine's view of the "window" when it runs from the command line: the
// charsets come from the options, result lines go to a stream, messages to
// standard error, and the window-only operations do nothing.
#pragma once

#include <ostream>
#include <string>

#include "engine.h"

namespace quillmark::cli {

class CliWindow final : public ConverterWindow {
 public:
  // `from` is -1..7 (-1 autodetects), `to` 0..7. `report` receives the result
  // lines; nullptr keeps them quiet.
  CliWindow(int from, int to, std::ostream* report, std::ostream& messages)
      : from_(from), to_(to), report_(report), messages_(messages) {}

  // The engine writes its result lines only for the single-file page.
  [[nodiscard]] bool SingleFileTabActive() const override { return true; }
  [[nodiscard]] int InputCharsetPosition() const override { return from_ + 1; }
  [[nodiscard]] int OutputCharsetPosition() const override { return to_; }
  [[nodiscard]] std::string InputCharsetEntryText(int position) const override;

  void ClearResults() override {}
  void AppendResultLine(const std::string& line) override;
  void ClearOutputText() override {}
  void ShowOutputFile(const std::string&) override {}
  void EnableSingleFileButtons() override {}
  void SetDefaultCursor() override {}
  void ShowMessage(const std::string& message) override;

 private:
  int from_;
  int to_;
  std::ostream* report_;
  std::ostream& messages_;
};

}  // namespace quillmark::cli
