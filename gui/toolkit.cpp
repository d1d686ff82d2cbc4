/*
 * Implements the layer through which the window reaches dialogs, the desktop, the event loop and
 * the clock. Callers ask CurrentToolkit for the object in use, which is the Qt one until
 * InstallToolkit puts another in its place. The file dialogs share two conversions:
 * QtFileDialogFilter rewrites the "Name|patterns" filter for Qt, and PathOrCancel turns Qt's empty
 * answer into "none". Paths go in through PathQString and come back through PathText.
 */
#include "toolkit.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <vector>

#include "message_dialog.h"
#include "path_text.h"

namespace quillmark {
namespace {

// Null stands for the real toolkit. The pointer is not owned: whoever installs a toolkit must keep
// it alive until another is installed.
Toolkit* installed = nullptr;

// Keeps empty parts: "a||b" gives "a", "" and "b", and an empty text gives one empty part, so the
// result is never empty.
std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(delimiter, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Strips spaces only; a text of nothing but spaces becomes empty, which QtFileDialogFilter then
// drops.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string IncludeTrailingSlash(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + "/";
}

std::optional<std::string> PathOrCancel(const QString& chosen) {
  if (chosen.isEmpty()) return std::nullopt;
  return PathText(chosen);
}

}  // namespace

Toolkit& CurrentToolkit() {
  // Built on the first call, whichever toolkit is installed, and kept until the program ends.
  static QtToolkit real;
  return installed != nullptr ? *installed : real;
}

Toolkit* InstallToolkit(Toolkit* toolkit) {
  // Taken before the change, and never null: with nothing installed it is the real toolkit's
  // address. Passing it back to InstallToolkit therefore restores the earlier state.
  Toolkit* previous = &CurrentToolkit();
  installed = toolkit;
  return previous;
}

// Takes the parts in pairs. "Text files (*.txt)|*.txt" becomes "Text files (*.txt) (*.txt)", and
// "C|*.c; *.h" becomes "C (*.c *.h)".
std::string QtFileDialogFilter(const std::string& filter) {
  const std::vector<std::string> parts = Split(filter, '|');
  std::string result;
  // The bound i + 1 drops a last name that has no patterns, and makes an empty filter, split into
  // one part, give an empty result.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    const std::string& name = parts[i];
    std::string patterns;
    for (const std::string& pattern : Split(parts[i + 1], ';')) {
      const std::string p = Trimmed(pattern) == "*.*" ? "*" : Trimmed(pattern);
      if (p.empty()) continue;
      patterns += (patterns.empty() ? "" : " ") + p;
    }
    if (!result.empty()) result += ";;";
    result += name + " (" + patterns + ")";
  }
  return result;
}

TModalResult QtToolkit::MessageDlgEx(const std::string& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                                     QWidget* AParent) {
  return ShowMessageDialog(AMsg, ADlgType, AButtons, AParent);
}

std::optional<std::string> QtToolkit::ExecuteOpenDialog(QWidget* parent, const std::string& filter,
                                                        const std::string& start_directory) {
  return PathOrCancel(QFileDialog::getOpenFileName(parent, QString(), PathQString(start_directory),
                                                   QString::fromStdString(QtFileDialogFilter(filter)), nullptr,
                                                   QFileDialog::HideNameFilterDetails));
}

std::optional<std::string> QtToolkit::ExecuteSaveDialog(QWidget* parent, const std::string& filter,
                                                        const std::string& start_directory,
                                                        const std::string& proposed_name) {
  // A start naming a file opens its folder with the name filled in.
  std::string start = start_directory;
  // "/home/a" or "/home/a/" with "x.txt" both give "/home/a/x.txt"; with no start directory the
  // name stands alone.
  if (!proposed_name.empty()) start = start.empty() ? proposed_name : IncludeTrailingSlash(start) + proposed_name;
  return PathOrCancel(QFileDialog::getSaveFileName(parent, QString(), PathQString(start),
                                                   QString::fromStdString(QtFileDialogFilter(filter)), nullptr,
                                                   QFileDialog::HideNameFilterDetails));
}

std::optional<std::string> QtToolkit::SelectDirectory(QWidget* parent, const std::string& title,
                                                      const std::string& start_directory) {
  std::optional<std::string> chosen = PathOrCancel(QFileDialog::getExistingDirectory(
      parent, QString::fromStdString(title), PathQString(start_directory)));
  // The size test keeps the root directory "/" from becoming an empty path.
  if (chosen && chosen->size() > 1 && chosen->back() == '/') chosen->pop_back();
  return chosen;
}

bool QtToolkit::OpenDocument(const std::string& path) {
  // Made absolute first, since a file URL cannot carry a name relative to the working directory.
  const QString file = QFileInfo(PathQString(path)).absoluteFilePath();
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Handlers of waiting events run inside this call, so a caller must expect its own state to have
// changed when it returns.
void QtToolkit::ProcessMessages() { QCoreApplication::processEvents(); }

bool QtToolkit::NotifyDesktop(const std::string& summary, const std::string& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage notify =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  const QString entry = QString::fromLatin1(kDesktopEntryName);
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's default).
  notify << QCoreApplication::applicationName() << 0U << entry << QString::fromUtf8(summary) << QString::fromUtf8(body)
         << QStringList() << QVariantMap{{QStringLiteral("desktop-entry"), entry}} << -1;
  // Sent without waiting for the answer: a bus without a notification
  // server must not hold up the window.
  return bus.send(notify);
}

std::chrono::steady_clock::time_point QtToolkit::Now() { return std::chrono::steady_clock::now(); }

}  // namespace quillmark
