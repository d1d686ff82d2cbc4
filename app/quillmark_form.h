// The main window: every control (from quillmark_form.ui), every event
// handler, the program-wide state, and the window operations the engine uses.
// Handlers take the object whose event runs them (Sender) and ignore it.
// The single-file commands live in single/single_file_commands.cpp and the
// batch commands in batch/batch_commands.cpp; this file's .cpp holds the
// start-up, the settings at close and the auto-naming list.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "batch_run.h"
#include "engine.h"
#include "quillmark_state.h"
#include "toolkit.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QShowEvent;

namespace Ui {
class TQuillmarkForm;
}

namespace quillmark {

class TQuillmarkForm final : public QWidget, public ConverterWindow {
 public:
  // Builds the window and runs FormCreate with the settings file `ini_filename`.
  explicit TQuillmarkForm(std::string ini_filename, QWidget* parent = nullptr);
  ~TQuillmarkForm() override;
  TQuillmarkForm(const TQuillmarkForm&) = delete;
  TQuillmarkForm& operator=(const TQuillmarkForm&) = delete;

  // "Quillmark.ini" in the running executable's directory.
  [[nodiscard]] static std::string DefaultIniFilename();

  // Window events.
  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormClose(QObject* Sender, QCloseEvent* CloseAction);

  // "Single file" tab (single/single_file_commands.cpp, except the auto-naming list).
  void OutputFileComboBoxChange(QObject* Sender);
  void OpenOutputFileCheckBoxChange(QObject* Sender);
  void OpenInputFileButtonClick(QObject* Sender);
  void ConvertSingleFileButtonClick(QObject* Sender);
  void OpenOutputFileButtonClick(QObject* Sender);
  void InputFileFormatComboBoxChange(QObject* Sender);
  void OutputFileFormatComboBoxChange(QObject* Sender);
  // Sets the input name and proposes the output name, as after "Open input
  // file"; a file dropped onto the window arrives here too.
  void OpenInputFile(const std::string& input_filename);

  // "Batch convert" tab (batch/batch_commands.cpp).
  void IncludeSubdirectoriesCheckBoxChange(QObject* Sender);
  void OpenInputDirectoryButtonClick(QObject* Sender);
  void OpenOutputDirectoryButtonClick(QObject* Sender);
  void StartBatchConversionButtonClick(QObject* Sender);
  void StopBatchConversionButtonClick(QObject* Sender);

  // The program's one way to show a message (through the toolkit layer).
  TModalResult MessageDlgEx(const std::string& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, QWidget* AParent);

  // Converts one file with the encodings selected in the lists, and leaves the
  // charsets used and the number of replaced letters in `state`. After a
  // failure (reported by the engine in a message) both charsets keep their values.
  ConversionResult ConvertLithuanianFile(const std::string& input_filename_string,
                                         const std::string& output_filename_string);

  // The engine's window operations.
  [[nodiscard]] bool SingleFileTabActive() const override;
  [[nodiscard]] int InputCharsetPosition() const override;
  [[nodiscard]] int OutputCharsetPosition() const override;
  [[nodiscard]] std::string InputCharsetEntryText(int position) const override;
  void ClearResults() override;
  void AppendResultLine(const std::string& line) override;
  void ClearOutputText() override;
  void ShowOutputFile(const std::string& path) override;
  void EnableSingleFileButtons() override;
  void SetDefaultCursor() override;
  void ShowMessage(const std::string& message) override;
  // The hourglass while a command runs.
  void SetBusyCursor();

  // The program-wide variables, shared by the handlers.
  QuillmarkState state;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A file dropped from a file manager (single/single_file_commands.cpp).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ConnectHandlers();

  std::unique_ptr<Ui::TQuillmarkForm> ui;
  // The batch tab's run and its stop flag: one run at a time, for the window's life.
  BatchConversion batch_conversion;
};

}  // namespace quillmark
