// Everything the window does that is modal or reaches outside the window:
// message boxes, file and directory dialogs, handing a file to the desktop,
// and processing pending events. The window and its commands call only this
// layer, so tests install a scripted toolkit and run without a display.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace quillmark {

// Message types, buttons and results, named as the window code names them.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbClose = 1u << 7,
  mbHelp = 1u << 8,
};
using TMsgDlgButtons = unsigned;  // a set of TMsgDlgBtn

enum TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrClose, mrHelp };

// Filters are written as "Name|patterns|Name|patterns", patterns separated by ";".
// Names and paths are UTF-8 (paths: the file system's bytes).
class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // A modal message box, kept above all windows and centred over `AParent`;
  // returns when the user has closed it.
  virtual TModalResult MessageDlgEx(const std::string& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                                    QWidget* AParent) = 0;
  // The file chosen in an open dialog (first filter preselected), or none when cancelled.
  virtual std::optional<std::string> ExecuteOpenDialog(QWidget* parent, const std::string& filter) = 0;
  // The same for a save dialog; it adds no extension and asks nothing about overwriting.
  virtual std::optional<std::string> ExecuteSaveDialog(QWidget* parent, const std::string& filter) = 0;
  // The chosen directory as an absolute path without a trailing "/" (the root
  // is "/"), or none when cancelled. An empty start leaves the place to the chooser.
  virtual std::optional<std::string> SelectDirectory(QWidget* parent, const std::string& title,
                                                     const std::string& start_directory) = 0;
  // Hands a file to the desktop's default application (never through a
  // shell); false when none could be started for it.
  virtual bool OpenDocument(const std::string& path) = 0;
  // Handles every pending event of the window, clicks included, then returns.
  virtual void ProcessMessages() = 0;
};

// The toolkit in use: the real one unless a test has installed another.
[[nodiscard]] Toolkit& CurrentToolkit();
// Installs `toolkit` (nullptr: the real one again) and returns the one it replaces.
Toolkit* InstallToolkit(Toolkit* toolkit);

// The Qt dialogs, QDesktopServices and the event loop.
class QtToolkit final : public Toolkit {
 public:
  TModalResult MessageDlgEx(const std::string& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                            QWidget* AParent) override;
  std::optional<std::string> ExecuteOpenDialog(QWidget* parent, const std::string& filter) override;
  std::optional<std::string> ExecuteSaveDialog(QWidget* parent, const std::string& filter) override;
  std::optional<std::string> SelectDirectory(QWidget* parent, const std::string& title,
                                             const std::string& start_directory) override;
  bool OpenDocument(const std::string& path) override;
  void ProcessMessages() override;
};

// A filter as Qt's file dialog takes it: "Name (patterns);;Name (patterns)".
// A name's own "(...)" is replaced by its patterns, and "*.*" becomes "*",
// since Qt would otherwise show only names that contain a dot.
[[nodiscard]] std::string QtFileDialogFilter(const std::string& filter);

}  // namespace quillmark
