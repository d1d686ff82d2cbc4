// Everything the window does that is modal or reaches outside the window:
// message boxes, file and directory dialogs, handing a file to the desktop,
// desktop notifications, processing pending events, and the clock. The window
// and its commands call only this layer, so tests install a scripted toolkit
// and run without a display.
#pragma once

#include <chrono>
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
  // The file chosen in an open dialog (first filter preselected) that starts
  // in `start_directory`, or none when cancelled. An empty start leaves the
  // place to the dialog (the working directory).
  virtual std::optional<std::string> ExecuteOpenDialog(QWidget* parent, const std::string& filter,
                                                       const std::string& start_directory) = 0;
  // The same for a save dialog, with `proposed_name` filled in; it adds no
  // extension, and asks before a chosen existing file is replaced.
  virtual std::optional<std::string> ExecuteSaveDialog(QWidget* parent, const std::string& filter,
                                                       const std::string& start_directory,
                                                       const std::string& proposed_name) = 0;
  // The chosen directory as an absolute path without a trailing "/" (the root
  // is "/"), or none when cancelled. An empty start leaves the place to the chooser.
  virtual std::optional<std::string> SelectDirectory(QWidget* parent, const std::string& title,
                                                     const std::string& start_directory) = 0;
  // Hands a file to the desktop's default application (never through a
  // shell); false when none could be started for it.
  virtual bool OpenDocument(const std::string& path) = 0;
  // Handles every pending event of the window, clicks included, then returns.
  virtual void ProcessMessages() = 0;
  // A desktop notification from the program (freedesktop Notifications over
  // the session bus); false, and nothing shown, when there is no bus.
  virtual bool NotifyDesktop(const std::string& summary, const std::string& body) = 0;
  // The time on a clock that only moves forward, for how long a run took.
  [[nodiscard]] virtual std::chrono::steady_clock::time_point Now() = 0;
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
  std::optional<std::string> ExecuteOpenDialog(QWidget* parent, const std::string& filter,
                                               const std::string& start_directory) override;
  std::optional<std::string> ExecuteSaveDialog(QWidget* parent, const std::string& filter,
                                               const std::string& start_directory,
                                               const std::string& proposed_name) override;
  std::optional<std::string> SelectDirectory(QWidget* parent, const std::string& title,
                                             const std::string& start_directory) override;
  bool OpenDocument(const std::string& path) override;
  void ProcessMessages() override;
  bool NotifyDesktop(const std::string& summary, const std::string& body) override;
  std::chrono::steady_clock::time_point Now() override;
};

// The name of the program's desktop entry and icon, which the window and its
// notifications carry.
inline constexpr const char* kDesktopEntryName = "org.quillmark.Quillmark";

// A filter as Qt's file dialog takes it: "Name (patterns);;Name (patterns)".
// The name stays as given, its own "(*.*)" too, for the dialog shows names
// without the patterns Qt reads from the last parentheses; there "*.*"
// becomes "*", since Qt would otherwise show only names that contain a dot.
[[nodiscard]] std::string QtFileDialogFilter(const std::string& filter);

}  // namespace quillmark
