// The main window: every control (from quillmark_form.ui), every event
// handler, the program-wide state. The handlers of the two working tabs are
// one-line forwarders to the tab's page class: SingleFilePage
// (single_file_page.cpp) and BatchPage (batch_page.cpp); AboutPage
// (about_page.cpp) fills the About tab. This file's .cpp holds the start-up,
// the settings at close, and the window's side of one conversion.
// Handlers take the object whose event runs them (Sender) and ignore it.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "batch_page.h"
#include "convert_file.h"
#include "placement.h"
#include "quillmark_state.h"
#include "single_file_page.h"
#include "toolkit.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QShowEvent;

namespace Ui {
class TQuillmarkForm;
}

namespace quillmark {

// The output text area shows at most this much of a UTF-8 output, then this line.
inline constexpr qsizetype kOutputShownBytes = 1024 * 1024;
inline constexpr const char* kOutputNotShownLine = "[The rest of the output file is not shown.]";

class TQuillmarkForm final : public QWidget {
 public:
  // Builds the window and runs FormCreate with the settings file `ini_filename`.
  explicit TQuillmarkForm(std::string ini_filename, QWidget* parent = nullptr);
  ~TQuillmarkForm() override;
  TQuillmarkForm(const TQuillmarkForm&) = delete;
  TQuillmarkForm& operator=(const TQuillmarkForm&) = delete;

  // The settings file of the running executable (SettingsFileLocation).
  [[nodiscard]] static std::string DefaultIniFilename();

  // Window events.
  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormClose(QObject* Sender, QCloseEvent* CloseAction);

  // "Single file" tab.
  void OutputFileComboBoxChange(QObject* /*Sender*/) { single_file_page_.AutoNameOutput(); }
  // The input name typed or pasted (not set by the program).
  void InputFileNameEditChange(QObject* /*Sender*/) { single_file_page_.InputNameEdited(); }
  void OpenOutputFileCheckBoxChange(QObject* /*Sender*/) { single_file_page_.OpenOutputChanged(); }
  void OpenInputFileButtonClick(QObject* /*Sender*/) { single_file_page_.ChooseInput(); }
  void ConvertSingleFileButtonClick(QObject* /*Sender*/) { single_file_page_.Convert(); }
  void OpenOutputFileButtonClick(QObject* /*Sender*/) { single_file_page_.ChooseOutput(); }
  // Sets the input name and proposes the output name, as after "Open input
  // file"; a file dropped onto the window arrives here too.
  void OpenInputFile(const std::string& input_filename) { single_file_page_.OpenInputFile(input_filename); }

  // The encoding lists below the tabs.
  void InputFileFormatComboBoxChange(QObject* Sender);
  void OutputFileFormatComboBoxChange(QObject* Sender);

  // "Batch convert" tab.
  void IncludeSubdirectoriesCheckBoxChange(QObject* /*Sender*/) { batch_page_.IncludeSubdirectoriesChanged(); }
  void OpenInputDirectoryButtonClick(QObject* /*Sender*/) { batch_page_.ChooseInputDirectory(); }
  void OpenOutputDirectoryButtonClick(QObject* /*Sender*/) { batch_page_.ChooseOutputDirectory(); }
  void StartBatchConversionButtonClick(QObject* /*Sender*/) { batch_page_.Start(); }
  void StopBatchConversionButtonClick(QObject* /*Sender*/) { batch_page_.Stop(); }

  // The program's one way to show a message (through the toolkit layer).
  TModalResult MessageDlgEx(const std::string& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, QWidget* AParent);
  // An information message with the single button OK over this window.
  void ShowMessage(const std::string& message);

  // Converts one file with the encodings selected in the lists and shows the
  // outcome (ShowConversion); leaves the charsets used and the number of
  // replaced letters in `state`. After a failure both charsets keep their values.
  ConversionOutcome ConvertLithuanianFile(const std::string& input_filename_string,
                                          const std::string& output_filename_string);
  // The window's side of a conversion, whichever tab ran it: while the
  // "Single file" tab is active the text areas are cleared and receive the
  // "Autodetected charset: " line and a UTF-8 output's text (a regular file
  // only, its first kOutputShownBytes, then kOutputNotShownLine); a failure shows
  // its message (and, unless the output was unwritable, gives back the
  // single-file buttons and the default cursor).
  void ShowConversion(const std::string& output_filename, const ConversionOutcome& outcome);
  // The charsets selected in the two lists (from: position - 1).
  void SelectedCharsets(int& from, int& to) const;

  [[nodiscard]] bool SingleFileTabActive() const;
  void AppendResultLine(const std::string& line);
  void EnableSingleFileButtons();
  // The hourglass while a command runs, and back.
  void SetBusyCursor();
  void SetDefaultCursor();

  // The program-wide variables, shared by the handlers.
  QuillmarkState state;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A file dropped from a file manager opens as the input file; a directory
  // dropped on "Batch convert" becomes the input directory.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ConnectHandlers();
  // Enter in a field runs its tab's command; Ctrl+O, Ctrl+Q and F1.
  void ConnectKeys();
  void ShowOutputFile(const std::string& path);

  std::unique_ptr<Ui::TQuillmarkForm> ui;
  // Where the settings file says the user left the window, and where the
  // program put it when showing it: a window found elsewhere at close has
  // been moved or resized by its user, and its new place is kept.
  std::optional<WindowRect> remembered_place_;
  std::optional<WindowRect> placed_;
  // The extension list as the field was given it: a field left so keeps the
  // stored bytes, which need not be UTF-8.
  QString extensions_shown_;
  SingleFilePage single_file_page_;
  BatchPage batch_page_;
};

}  // namespace quillmark
