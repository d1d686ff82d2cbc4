// The window as a desktop program: where its settings live when the folder
// beside the executable cannot be written. Started as root, the program
// becomes "nobody" first, so that a read-only folder is read-only.
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "form_controls.h"
#include "quillmark_form.h"
#include "run_as_nobody.h"
#include "scripted_toolkit.h"
#include "settings.h"

using quillmark::ScriptedToolkit;
using quillmark::TQuillmarkForm;
using quillmark::testing::Choose;
using quillmark::testing::Control;
using quillmark::testing::ReadFile;
using quillmark::testing::WriteFile;

class DesktopWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void settingsLocation_data();
  void settingsLocation();
  void settingsFallBackToConfigHome();
};

void DesktopWindowTest::settingsLocation_data() {
  QTest::addColumn<bool>("writable");      // the executable's folder
  QTest::addColumn<bool>("fileBeside");    // a Quillmark.ini already there
  QTest::addColumn<QString>("configHome"); // XDG_CONFIG_HOME; null: unset; {tmp}: the temporary folder
  QTest::addColumn<QString>("expected");   // {exe}, {tmp}, {home}
  const QString unset;
  QTest::newRow("writable folder: beside") << true << false << "{tmp}/config" << "{exe}/Quillmark.ini";
  QTest::newRow("read-only folder with a file: beside") << false << true << "{tmp}/config" << "{exe}/Quillmark.ini";
  QTest::newRow("read-only folder: config home") << false << false << "{tmp}/config"
                                                 << "{tmp}/config/Quillmark/Quillmark.ini";
  QTest::newRow("config home with a trailing /") << false << false << "{tmp}/config/"
                                                 << "{tmp}/config/Quillmark/Quillmark.ini";
  QTest::newRow("config home unset: ~/.config") << false << false << unset << "{home}/.config/Quillmark/Quillmark.ini";
  QTest::newRow("config home empty: ~/.config") << false << false << "" << "{home}/.config/Quillmark/Quillmark.ini";
  QTest::newRow("config home relative: ignored") << false << false << "config"
                                                 << "{home}/.config/Quillmark/Quillmark.ini";
}

void DesktopWindowTest::settingsLocation() {
  QFETCH(bool, writable);
  QFETCH(bool, fileBeside);
  QFETCH(QString, configHome);
  QFETCH(QString, expected);
  if (!writable && !quillmark::testing::PermissionsApply()) QSKIP("root writes into read-only folders");
  QTemporaryDir tmp;
  const QString exe = tmp.filePath("app");
  QVERIFY(QDir().mkpath(exe));
  if (fileBeside) WriteFile(exe + "/Quillmark.ini", "[Quillmark]\n");
  if (!writable) QCOMPARE(::chmod(QFile::encodeName(exe).constData(), 0555), 0);
  const QString home = tmp.filePath("home");
  auto fill = [&](QString text) { return text.replace("{exe}", exe).replace("{tmp}", tmp.path()).replace("{home}", home); };
  const QByteArray config_home = fill(configHome).toUtf8();

  const std::string location = quillmark::SettingsFileLocation(
      exe.toStdString(), configHome.isNull() ? nullptr : config_home.constData(), home.toUtf8().constData());
  QCOMPARE(QString::fromStdString(location), fill(expected));
  QVERIFY(!QFile::exists(fill(expected)) || fileBeside);  // choosing creates nothing
  ::chmod(QFile::encodeName(exe).constData(), 0755);
}

// Installed into a folder the user cannot write, the window reads and keeps
// its settings in the user's configuration folder, created at the first save,
// and the About tab tells where.
void DesktopWindowTest::settingsFallBackToConfigHome() {
  if (!quillmark::testing::PermissionsApply()) QSKIP("root writes into read-only folders");
  QTemporaryDir tmp;
  const QString exe = tmp.filePath("usr/bin");
  QVERIFY(QDir().mkpath(exe));
  QCOMPARE(::chmod(QFile::encodeName(exe).constData(), 0555), 0);
  const QByteArray config_home = tmp.filePath("config").toUtf8();
  const std::string ini = quillmark::SettingsFileLocation(exe.toStdString(), config_home.constData(), "/nonexistent");
  const QString expected = tmp.filePath("config/Quillmark/Quillmark.ini");
  QCOMPARE(QString::fromStdString(ini), expected);

  ScriptedToolkit toolkit;
  {
    TQuillmarkForm form(ini);
    const QStringList about = Control<QPlainTextEdit>(form, "AboutMemo")->toPlainText().split('\n');
    QCOMPARE(about.last(), expected);
    QCOMPARE(about[about.size() - 2], QStringLiteral("INI file location:"));
    Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
    QVERIFY(form.close());
  }
  QVERIFY(toolkit.messages.empty());
  QCOMPARE(ReadFile(expected), std::optional<QByteArray>("[Quillmark]\noutput_charset_select=7\n"));
  QVERIFY(QDir(exe).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

  // The next start finds the choice there.
  TQuillmarkForm again(ini);
  QCOMPARE(Control<QComboBox>(again, "OutputFileFormatComboBox")->currentIndex(), 7);
  ::chmod(QFile::encodeName(exe).constData(), 0755);
}

int main(int argc, char* argv[]) {
  if (!quillmark::testing::RunAsNobody()) qWarning("staying root: read-only folders are skipped");
  QApplication application(argc, argv);
  DesktopWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "desktop_window_test.moc"
