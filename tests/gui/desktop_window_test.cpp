// The window as a desktop program: where its settings live when the folder
// beside the executable cannot be written; the keyboard (mnemonics in both
// languages, Enter in the fields, Ctrl+O, Ctrl+Q, F1); the dialogs' starting
// places; the window's place and icon; drops. Started as root, the program
// becomes "nobody" first, so that a read-only folder is read-only.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "form_controls.h"
#include "quillmark_form.h"
#include "run_as_nobody.h"
#include "scripted_toolkit.h"
#include "settings.h"
#include "translations.h"

using quillmark::ScriptedToolkit;
using quillmark::TQuillmarkForm;
using quillmark::testing::Choose;
using quillmark::testing::Control;
using quillmark::testing::ReadFile;
using quillmark::testing::WithoutMnemonic;
using quillmark::testing::WriteFile;

namespace {

// The window shown and active, as shortcuts need it, with a tab in front.
void ShowActive(TQuillmarkForm& form, int tab) {
  // The tab is chosen before the window is shown, so the controls of that page are already visible
  // when the window becomes active. Key events and focus changes sent after this call then reach
  // the page the test means.
  Control<QTabWidget>(form, "QuillmarkPageControl")->setCurrentIndex(tab);
  form.show();
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
}

// The labelled fields and the buttons a user reaches while `tab` is in front:
// the tab's own and the two charset lists below the tabs.
QList<QWidget*> MnemonicControls(const TQuillmarkForm& form, int tab) {
  // The search starts at the form and goes down through every level, so the list follows Qt's
  // order of children and not the order on screen. The callers rely on membership and count, not
  // on the order.
  QList<QWidget*> controls;
  QWidget* page = Control<QTabWidget>(form, "QuillmarkPageControl")->widget(tab);
  for (QWidget* w : form.findChildren<QWidget*>()) {
    // A control on another tab fails both conditions and is left out, since two tabs may use the
    // same letter without a clash. Buttons Qt itself creates for the tab bar are not inside the
    // page either.
    const bool on_page = page->isAncestorOf(w);
    const bool shared = w->objectName() == "InputFileFormatLabel" || w->objectName() == "OutputFileFormatLabel";
    if (!on_page && !shared) continue;
    // QAbstractButton covers push buttons and check boxes alike. Both have a text with a mnemonic
    // and a clicked signal, so the test can treat them the same way.
    if (qobject_cast<QAbstractButton*>(w) != nullptr) controls << w;
    // A label without a buddy has no field to pass the focus to, so it counts as plain text and
    // needs no mnemonic.
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->buddy() != nullptr) controls << w;
  }
  return controls;
}

// Returns the raw text with its "&" still in it, which is what the mnemonic is read from. The
// widget must be a QLabel or a QAbstractButton: the second cast is used without a null check, and
// MnemonicControls collects just these two kinds.
QString Caption(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  return qobject_cast<const QAbstractButton*>(w)->text();
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data is not a test itself: it fills the table for the slot of the same name,
// which then runs once per row. Each test builds its own temporary folder and form, so no settings
// file passes from one to the next.
class DesktopWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void settingsLocation_data();
  void settingsLocation();
  void settingsFallBackToConfigHome();
  void settingsFolderThatCannotBeMadeSaysWhy();
  void settingsBesideAReadOnlyFolderAreReadChangesGoToTheUsersOwn();
  void mnemonicsUniquePerTab_data();
  void mnemonicsUniquePerTab();
  void enterRunsTheTabsCommand_data();
  void enterRunsTheTabsCommand();
  void shortcuts_data();
  void shortcuts();
  void stopWaitsForARun();
  void fileDialogsStartBesideTheFiles_data();
  void fileDialogsStartBesideTheFiles();
  void realDialogsTakeTheStartPlaces();
  void windowPlaceKept_data();
  void windowPlaceKept();
  void windowIconIsTheInstalledOne();
  void dropsByTab_data();
  void dropsByTab();
};

// Each row sets up one combination of folder rights, existing files and XDG_CONFIG_HOME. The paths
// hold placeholders because the temporary folder is not known until the test itself runs;
// settingsLocation fills them in.
void DesktopWindowTest::settingsLocation_data() {
  QTest::addColumn<bool>("writable");      // the executable's folder
  QTest::addColumn<bool>("fileBeside");    // a Quillmark.ini already there
  QTest::addColumn<bool>("ownFile");       // the user's own file already there (in {tmp}/config)
  QTest::addColumn<QString>("configHome"); // XDG_CONFIG_HOME; null: unset; {tmp}: the temporary folder
  QTest::addColumn<QString>("expected");   // {exe}, {tmp}, {home}
  // A default QString is null, and the test turns that into a null pointer, as getenv gives for a
  // variable that is not set.
  const QString unset;
  QTest::newRow("writable folder: beside") << true << false << false << "{tmp}/config" << "{exe}/Quillmark.ini";
  QTest::newRow("writable folder, the user's own too: beside")
      << true << false << true << "{tmp}/config" << "{exe}/Quillmark.ini";
  QTest::newRow("read-only folder with a file: beside")
      << false << true << false << "{tmp}/config" << "{exe}/Quillmark.ini";
  // Differs from the row above just in the user's own file, and that changes the answer: once it
  // exists, it wins over the file in a folder that cannot be written. In a writable folder the
  // same file makes no difference.
  QTest::newRow("read-only folder with a file, the user's own too: the user's")
      << false << true << true << "{tmp}/config" << "{tmp}/config/Quillmark/Quillmark.ini";
  QTest::newRow("read-only folder: config home") << false << false << false << "{tmp}/config"
                                                 << "{tmp}/config/Quillmark/Quillmark.ini";
  QTest::newRow("config home with a trailing /") << false << false << false << "{tmp}/config/"
                                                 << "{tmp}/config/Quillmark/Quillmark.ini";
  QTest::newRow("config home unset: ~/.config")
      << false << false << false << unset << "{home}/.config/Quillmark/Quillmark.ini";
  QTest::newRow("config home empty: ~/.config")
      << false << false << false << "" << "{home}/.config/Quillmark/Quillmark.ini";
  // The XDG base directory rules call for an absolute path here. A relative one would make the
  // settings depend on the folder the program was started from.
  QTest::newRow("config home relative: ignored") << false << false << false << "config"
                                                 << "{home}/.config/Quillmark/Quillmark.ini";
}

void DesktopWindowTest::settingsLocation() {
  QFETCH(bool, writable);
  QFETCH(bool, fileBeside);
  QFETCH(bool, ownFile);
  QFETCH(QString, configHome);
  QFETCH(QString, expected);
  // Root can write whatever the mode bits say, so the read-only rows would test a writable folder
  // and fail for the wrong reason.
  if (!writable && !quillmark::testing::PermissionsApply()) QSKIP("root writes into read-only folders");
  QTemporaryDir tmp;
  const QString exe = tmp.filePath("app");
  QVERIFY(QDir().mkpath(exe));
  // The files have to be written before the chmod below, which would refuse them afterwards.
  if (fileBeside) WriteFile(exe + "/Quillmark.ini", "[Quillmark]\n");
  if (ownFile) {
    QVERIFY(QDir().mkpath(tmp.filePath("config/Quillmark")));
    WriteFile(tmp.filePath("config/Quillmark/Quillmark.ini"), "[Quillmark]\n");
  }
  // 0555 leaves reading and entering the folder but no writing for anyone. A file already in it
  // can still be found and read.
  if (!writable) QCOMPARE(::chmod(QFile::encodeName(exe).constData(), 0555), 0);
  // This folder is not created. The rows that expect ~/.config still get a path below it, so the
  // answer may not depend on the home folder being there.
  const QString home = tmp.filePath("home");
  // The text is taken by value because replace() changes the string it is called on.
  // "{tmp}/config" becomes the temporary folder's path followed by "/config", while the fetched
  // row keeps its placeholders.
  auto fill = [&](QString text) {
    return text.replace("{exe}", exe).replace("{tmp}", tmp.path()).replace("{home}", home);
  };
  // Kept in a variable of its own, so that the pointer passed below stays valid during the call.
  // For the unset row it is filled too but not used, as the null check there looks at configHome.
  const QByteArray config_home = fill(configHome).toUtf8();

  const std::string location = quillmark::SettingsFileLocation(
      exe.toStdString(), configHome.isNull() ? nullptr : config_home.constData(), home.toUtf8().constData());
  QCOMPARE(QString::fromStdString(location), fill(expected));
  QVERIFY(!QFile::exists(fill(expected)) || fileBeside || ownFile);  // choosing creates nothing
  ::chmod(QFile::encodeName(exe).constData(), 0755);
}

// Installed into a folder the user cannot write, the window reads and keeps
// its settings in the user's configuration folder, created at the first save,
// and the About tab tells where.
void DesktopWindowTest::settingsFallBackToConfigHome() {
  // The whole test rests on a folder that refuses writing, so it is skipped where permissions do
  // not hold the process back.
  if (!quillmark::testing::PermissionsApply()) QSKIP("root writes into read-only folders");
  QTemporaryDir tmp;
  const QString exe = tmp.filePath("usr/bin");
  QVERIFY(QDir().mkpath(exe));
  QCOMPARE(::chmod(QFile::encodeName(exe).constData(), 0555), 0);
  const QByteArray config_home = tmp.filePath("config").toUtf8();
  // The home folder given here does not exist and should not matter, since the configuration home
  // is set and absolute. Falling back to it would give a path below /nonexistent and fail the
  // comparison.
  const std::string ini = quillmark::SettingsFileLocation(exe.toStdString(), config_home.constData(), "/nonexistent");
  const QString expected = tmp.filePath("config/Quillmark/Quillmark.ini");
  QCOMPARE(QString::fromStdString(ini), expected);

  ScriptedToolkit toolkit;
  {
    // The block ends the first window's life before its file is examined and before a second
    // window is opened on the same path.
    TQuillmarkForm form(ini);
    // The location is read from the end of the About text, the path last and its heading on the
    // line before. Text added after them would break these two checks, text added earlier would
    // not.
    const QStringList about = Control<QPlainTextEdit>(form, "AboutMemo")->toPlainText().split('\n');
    QCOMPARE(about.last(), expected);
    QCOMPARE(about[about.size() - 2], QStringLiteral("INI file location:"));
    // A changed choice gives the close something to save. The index is what the file stores, so 7
    // here is output_charset_select=7 below.
    Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
    QVERIFY(form.close());
  }
  // A save that fails is reported as a message, so an empty list means that the close wrote its
  // file without complaint.
  QVERIFY(toolkit.messages.empty());
  QCOMPARE(ReadFile(expected), std::optional<QByteArray>("[Quillmark]\noutput_charset_select=7\n"));
  // Hidden and system entries are counted as well, so a temporary or dot file left beside the
  // executable would also be noticed.
  QVERIFY(QDir(exe).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  // The folders it made are the user's alone, as ~/.config should be.
  for (const QString& made : {tmp.filePath("config"), tmp.filePath("config/Quillmark")}) {
    // The braces clear the structure before stat fills it.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(made).constData(), &info), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions with the set-id and
    // sticky bits. 0700 means that the owner may read, write and enter, and group and others may
    // do nothing.
    QCOMPARE(info.st_mode & 07777, 0700u);
  }

  // The next start finds the choice there.
  TQuillmarkForm again(ini);
  QCOMPARE(Control<QComboBox>(again, "OutputFileFormatComboBox")->currentIndex(), 7);
  ::chmod(QFile::encodeName(exe).constData(), 0755);
}

// A configuration folder the user cannot write (a read-only ~/.config): the
// message at close gives that reason, not that the folder below it is missing.
void DesktopWindowTest::settingsFolderThatCannotBeMadeSaysWhy() {
  if (!quillmark::testing::PermissionsApply()) QSKIP("root writes into read-only folders");
  QTemporaryDir tmp;
  const QString exe = tmp.filePath("usr/bin");
  const QString config = tmp.filePath("config");
  QVERIFY(QDir().mkpath(exe));
  QVERIFY(QDir().mkpath(config));
  QCOMPARE(::chmod(QFile::encodeName(exe).constData(), 0555), 0);
  // The folder exists but takes no new entries, so the Quillmark folder below it cannot be made at
  // close. Both chmods come after the mkpath calls, which need to write.
  QCOMPARE(::chmod(QFile::encodeName(config).constData(), 0555), 0);
  const QByteArray config_home = config.toUtf8();
  const std::string ini = quillmark::SettingsFileLocation(exe.toStdString(), config_home.constData(), "/nonexistent");
  ScriptedToolkit toolkit;
  {
    TQuillmarkForm form(ini);
    Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
    // The close is expected to succeed although the settings could not be saved: the user is told
    // and the window still goes away.
    QVERIFY(form.close());
  }
  // One message for one failed save: the missing folder and the file that could not be written are
  // not reported separately.
  QCOMPARE(toolkit.messages.size(), std::size_t{1});
  // Making the folder fails with "Permission denied". Had the code gone on to open the file and
  // reported that instead, the reason would be "No such file or directory", which hides the real
  // cause.
  QCOMPARE(QString::fromStdString(toolkit.messages[0].text),
           "Error: Unable to write settings file:\n" + config + "/Quillmark/Quillmark.ini\nPermission denied");
  ::chmod(QFile::encodeName(exe).constData(), 0755);
  ::chmod(QFile::encodeName(config).constData(), 0755);
}

// Settings set up beside a program in a folder the user cannot write (an
// administrator's, or root's from a first start) are read, and the user's
// changes go to their own file, which is read from then on: not a failure
// at every close.
void DesktopWindowTest::settingsBesideAReadOnlyFolderAreReadChangesGoToTheUsersOwn() {
  if (!quillmark::testing::PermissionsApply()) QSKIP("root writes into read-only folders");
  QTemporaryDir tmp;
  const QString exe = tmp.filePath("opt/quillmark");
  QVERIFY(QDir().mkpath(exe));
  const QString beside = exe + "/Quillmark.ini";
  // The value 3 differs from the 7 chosen later, so the checks can tell which of the two files was
  // read or written.
  WriteFile(beside, "[Quillmark]\noutput_charset_select=3\n");
  QCOMPARE(::chmod(QFile::encodeName(exe).constData(), 0555), 0);
  const QByteArray config_home = tmp.filePath("config").toUtf8();
  const QByteArray old_config_home = qgetenv("XDG_CONFIG_HOME");
  // The form is given just the path beside the program, yet its changes must land in the user's
  // folder. The variable therefore has to name the same temporary folder as the argument passed
  // below, and the old value is put back at the end.
  qputenv("XDG_CONFIG_HOME", config_home);
  const std::string ini = quillmark::SettingsFileLocation(exe.toStdString(), config_home.constData(), "/nonexistent");
  // With no file of the user's own yet, the one beside the program is chosen even though it cannot
  // be written.
  QCOMPARE(QString::fromStdString(ini), beside);

  ScriptedToolkit toolkit;
  {
    TQuillmarkForm form(ini);
    // Shows that the administrator's settings were really read, before the choice is changed.
    QCOMPARE(Control<QComboBox>(form, "OutputFileFormatComboBox")->currentIndex(), 3);
    Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
    QVERIFY(form.close());
  }
  QVERIFY(toolkit.messages.empty());
  const QString own = tmp.filePath("config/Quillmark/Quillmark.ini");
  QCOMPARE(ReadFile(own), std::optional<QByteArray>("[Quillmark]\noutput_charset_select=7\n"));
  // The file beside the program still holds 3: the change went to a copy of the user's own and
  // left the shared settings alone.
  QCOMPARE(ReadFile(beside), std::optional<QByteArray>("[Quillmark]\noutput_charset_select=3\n"));

  // The next start reads the user's own file.
  const std::string next = quillmark::SettingsFileLocation(exe.toStdString(), config_home.constData(), "/nonexistent");
  // The arguments are the same as in the first call. The answer differs because the close above
  // has created the user's file, which now takes precedence.
  QCOMPARE(QString::fromStdString(next), own);
  TQuillmarkForm again(next);
  QCOMPARE(Control<QComboBox>(again, "OutputFileFormatComboBox")->currentIndex(), 7);
  qputenv("XDG_CONFIG_HOME", old_config_home);
  ::chmod(QFile::encodeName(exe).constData(), 0755);
}

void DesktopWindowTest::mnemonicsUniquePerTab_data() {
  QTest::addColumn<bool>("lithuanian");
  QTest::addColumn<int>("tab");
  QTest::addColumn<int>("controls");
  // The expected numbers include the two charset labels below the tabs. About has 2, just those;
  // Single file has 9, so 7 on its page; Batch convert has 10, so 8. A control added to a page
  // changes its number in both languages.
  for (const bool lithuanian : {false, true}) {
    const char* language = lithuanian ? "Lithuanian" : "English";
    QTest::addRow("%s, Single file", language) << lithuanian << 0 << 9;
    QTest::addRow("%s, Batch convert", language) << lithuanian << 1 << 10;
    QTest::addRow("%s, About", language) << lithuanian << 2 << 2;
  }
}

// Every button, check box and field label carries one mnemonic, none shared
// while the tab is in front, and Alt with it reaches its control: a label its
// field, a button its click.
void DesktopWindowTest::mnemonicsUniquePerTab() {
  QFETCH(bool, lithuanian);
  QFETCH(int, tab);
  QFETCH(int, controls);
  // Created before the form, so that the captions are looked up with the translation in place, and
  // kept until the form is gone. With the C locale nothing is loaded and the English texts remain.
  const quillmark::Translations translations(lithuanian ? QLocale(QLocale::Lithuanian) : QLocale::c());
  QCOMPARE(translations.loaded(), lithuanian);
  QTemporaryDir dir;
  ScriptedToolkit toolkit;  // the buttons' dialogs answer "cancel"
  TQuillmarkForm form(dir.filePath("Quillmark.ini").toStdString());
  ShowActive(form, tab);
  // Every field of the tab has its label.
  QWidget* page = Control<QTabWidget>(form, "QuillmarkPageControl")->widget(tab);
  // Collected apart from the labels, so that a field whose label has no buddy is found here by
  // name. The count further down would show merely that something is missing.
  QList<QWidget*> fields;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr) fields << w;
  const QList<QWidget*> found = MnemonicControls(form, tab);
  for (QWidget* field : fields) {
    bool labelled = false;
    for (QWidget* w : found)
      if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->buddy() == field) labelled = true;
    QVERIFY2(labelled, qPrintable(field->objectName()));
  }
  QCOMPARE(found.size(), controls);

  QMap<QString, QString> taken;  // key -> control
  for (QWidget* w : found) {
    const QString caption = Caption(w);
    // Exactly one "&": none would leave the control without a key, and a doubled one, which Qt
    // shows as a literal ampersand, is ruled out too.
    QCOMPARE(caption.count('&'), 1);
    // Qt makes the key from the letter after the "&": a caption "&Open" would give Alt+O.
    const QKeySequence key = QKeySequence::mnemonic(caption);
    QVERIFY2(!key.isEmpty(), qPrintable(caption));
    const QString name = key.toString();
    // The failure names both controls that claim the key, the one at hand and the one recorded
    // earlier.
    QVERIFY2(!taken.contains(name), qPrintable(name + " of " + w->objectName() + " and " + taken.value(name)));
    taken.insert(name, w->objectName());
  }

  // A second pass, after all captions have proved unique. With a shared key Qt would report the
  // shortcut as ambiguous and activate neither control, and the failure here would be harder to
  // read.
  for (QWidget* w : found) {
    if (!w->isEnabled()) continue;  // Stop before a run
    const QKeySequence key = QKeySequence::mnemonic(Caption(w));
    // A key sequence may hold several strokes; a mnemonic has one, so the first element is the
    // whole of it.
    const QKeyCombination combination = key[0];
    auto* button = qobject_cast<QAbstractButton*>(w);
    // Labels have no clicked signal, so the spy exists just for buttons and the pointer stays null
    // otherwise. It has to be connected before the key is sent.
    std::unique_ptr<QSignalSpy> clicked;
    if (button != nullptr) clicked = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
    // The key goes to the form, not to the control, so it has to find its target through the
    // shortcut system as a user's key press does.
    QTest::keyClick(&form, combination.key(), combination.keyboardModifiers());
    if (button != nullptr)
      QTRY_VERIFY2(clicked->count() == 1, qPrintable(w->objectName()));  // an animated click
    else
      QVERIFY2(QApplication::focusWidget() == qobject_cast<QLabel*>(w)->buddy(), qPrintable(w->objectName()));
  }
}

// Both commands check their input first and stop with a message when it is empty. That message
// identifies the command without any conversion taking place.
void DesktopWindowTest::enterRunsTheTabsCommand_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("message");  // which command ran, told by its first check
  const QString convert = QStringLiteral("Please select input file.");
  const QString start = QStringLiteral("Please select input directory.");
  QTest::newRow("input file name") << "InputFileNameEdit" << convert;
  QTest::newRow("output file name") << "OutputFileNameEdit" << convert;
  QTest::newRow("input directory") << "InputDirectoryNameEdit" << start;
  QTest::newRow("output directory") << "OutputDirectoryNameEdit" << start;
  QTest::newRow("extensions") << "FileExtensionsEdit" << start;
}

void DesktopWindowTest::enterRunsTheTabsCommand() {
  QFETCH(QString, field);
  QFETCH(QString, message);
  QTemporaryDir dir;
  ScriptedToolkit toolkit;
  TQuillmarkForm form(dir.filePath("Quillmark.ini").toStdString());
  auto* edit = Control<QLineEdit>(form, field.toLatin1().constData());
  // The page is worked out from the field itself: inside page 1 it is the batch tab, otherwise 0.
  // The table need not repeat it, but a field on the About tab would be taken for one on tab 0.
  const int tab = Control<QTabWidget>(form, "QuillmarkPageControl")->widget(1)->isAncestorOf(edit) ? 1 : 0;
  // The page has to be in front before setFocus, since a field on a hidden page does not receive
  // the focus at once.
  ShowActive(form, tab);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  // The whole list is compared, so Enter must run the right command once and nothing besides it.
  // The size of 2 after the second key shows the same for the keypad.
  QCOMPARE(toolkit.MessageTexts(), std::vector<std::string>{message.toStdString()});
  QTest::keyClick(edit, Qt::Key_Enter);  // the keypad's
  QCOMPARE(toolkit.messages.size(), std::size_t{2});
}

void DesktopWindowTest::shortcuts_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QKeyCombination>("key");
  QTest::addColumn<int>("tabAfter");
  QTest::addColumn<int>("openDialogs");
  QTest::addColumn<QString>("chooser");  // title of a directory chooser asked for
  QTest::addColumn<bool>("closed");
  // The operators combine modifier and key into a QKeyCombination, the type of the column. F1 has
  // no modifier and is converted explicitly in its row.
  const QKeyCombination ctrl_o = Qt::CTRL | Qt::Key_O;
  QTest::newRow("Ctrl+O, Single file: open input file") << 0 << ctrl_o << 0 << 1 << QString() << false;
  // The null QString in the other rows means that no directory chooser is expected; a title means
  // exactly one.
  QTest::newRow("Ctrl+O, Batch: input directory") << 1 << ctrl_o << 1 << 0 << "Select input directory" << false;
  // About has no file of its own to open, so the key moves to the Single file tab, 2 to 0, and
  // opens the dialog there.
  QTest::newRow("Ctrl+O, About: input file") << 2 << ctrl_o << 0 << 1 << QString() << false;
  QTest::newRow("F1: About") << 1 << QKeyCombination(Qt::Key_F1) << 2 << 0 << QString() << false;
  QTest::newRow("Ctrl+Q: closes") << 0 << (Qt::CTRL | Qt::Key_Q) << 0 << 0 << QString() << true;
}

void DesktopWindowTest::shortcuts() {
  QFETCH(int, tab);
  QFETCH(QKeyCombination, key);
  QFETCH(int, tabAfter);
  QFETCH(int, openDialogs);
  QFETCH(QString, chooser);
  QFETCH(bool, closed);
  QTemporaryDir dir;
  const QString ini = dir.filePath("Quillmark.ini");
  ScriptedToolkit toolkit;
  TQuillmarkForm form(ini.toStdString());
  ShowActive(form, tab);
  // Changes a setting before the key is pressed, so that a close has something to write. The
  // file's presence at the end then tells a close from the other shortcuts.
  Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
  QTest::keyClick(&form, key.key(), key.keyboardModifiers());

  QCOMPARE(Control<QTabWidget>(form, "QuillmarkPageControl")->currentIndex(), tabAfter);
  QCOMPARE(toolkit.open_requests.size(), std::size_t(openDialogs));
  QCOMPARE(toolkit.directory_requests.size(), std::size_t(chooser.isNull() ? 0 : 1));
  if (!chooser.isNull()) QCOMPARE(QString::fromStdString(toolkit.directory_requests[0].filter_or_title), chooser);
  QCOMPARE(form.isVisible(), !closed);
  // Closing by the key saves the settings as any close does.
  QCOMPARE(QFile::exists(ini), closed);
}

// The button's state is sampled from inside the run, because before and after it Stop is disabled
// and a look from outside would miss the change.
void DesktopWindowTest::stopWaitsForARun() {
  QTemporaryDir dir;
  ScriptedToolkit toolkit;
  quillmark::testing::BatchWindow w(dir);
  QVERIFY(!w.stop->isEnabled());
  WriteFile(dir.filePath("in/a.txt"), "a");
  w.input->setText(dir.filePath("in"));
  w.output->setText(dir.filePath("out"));
  bool stop_enabled_during_run = false;
  // The toolkit calls this hook when the running batch lets events be processed. If it were never
  // called the flag would stay false and the test fail. Each call overwrites the flag, so the last
  // one counts.
  toolkit.on_process_messages = [&] { stop_enabled_during_run = w.stop->isEnabled(); };
  // The click returns when the run is over, so both checks below can follow without waiting.
  w.start->click();
  QVERIFY(stop_enabled_during_run);
  QVERIFY(!w.stop->isEnabled());
}

void DesktopWindowTest::fileDialogsStartBesideTheFiles_data() {
  QTest::addColumn<QString>("input");   // {tmp}: a folder holding "letters" and "out"; {cwd}: the working directory
  QTest::addColumn<QString>("output");
  QTest::addColumn<QString>("openStart");
  QTest::addColumn<QString>("saveStart");
  QTest::addColumn<QString>("proposed");
  QTest::newRow("nothing named: the dialogs choose") << "" << "" << "" << "" << "";
  QTest::newRow("input and output in their folders")
      << "{tmp}/letters/a.txt" << "{tmp}/out/a_out.txt" << "{tmp}/letters" << "{tmp}/out" << "a_out.txt";
  QTest::newRow("no output yet: beside the input") << "{tmp}/letters/a.txt" << "" << "{tmp}/letters" << "{tmp}/letters"
                                                   << "";
  // Each path is climbed until a folder exists: "{tmp}/out/new/deeper" lacks "deeper" and "new",
  // so the dialog starts in "{tmp}/out". The proposed name is still the last part, "b.txt".
  QTest::newRow("folders not there yet: the nearest one above")
      << "{tmp}/gone/a.txt" << "{tmp}/out/new/deeper/b.txt" << "{tmp}" << "{tmp}/out" << "b.txt";
  // A bare file name has no folder part, so it is taken relative to the working directory, which
  // the test reads at run time.
  QTest::newRow("relative names: the working directory") << "a.txt" << "b.txt" << "{cwd}" << "{cwd}" << "b.txt";
}

void DesktopWindowTest::fileDialogsStartBesideTheFiles() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(QString, openStart);
  QFETCH(QString, saveStart);
  QFETCH(QString, proposed);
  QTemporaryDir tmp;
  QVERIFY(QDir(tmp.path()).mkpath("letters") && QDir(tmp.path()).mkpath("out"));
  auto fill = [&](QString text) { return text.replace("{tmp}", tmp.path()).replace("{cwd}", QDir::currentPath()); };
  ScriptedToolkit toolkit;
  TQuillmarkForm form(tmp.filePath("Quillmark.ini").toStdString());
  // The fields are set directly, without a dialog, so the starting places must come from the texts
  // present when the buttons are clicked.
  Control<QLineEdit>(form, "InputFileNameEdit")->setText(fill(input));
  Control<QLineEdit>(form, "OutputFileNameEdit")->setText(fill(output));
  Control<QPushButton>(form, "OpenInputFileButton")->click();
  Control<QPushButton>(form, "OpenOutputFileButton")->click();

  QCOMPARE(toolkit.open_requests.size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(toolkit.open_requests[0].start_directory), fill(openStart));
  QCOMPARE(toolkit.save_requests.size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(toolkit.save_requests[0].start_directory), fill(saveStart));
  QCOMPARE(QString::fromStdString(toolkit.save_requests[0].proposed_name), proposed);
}

// The Qt dialogs open where they are told, the save dialog with the name
// filled in and its question before replacing a file.
void DesktopWindowTest::realDialogsTakeTheStartPlaces() {
  QTemporaryDir tmp;
  QVERIFY(QDir(tmp.path()).mkpath("letters"));
  WriteFile(tmp.filePath("letters/old_out.txt"), "old");
  // The real toolkit, not the scripted one, so the calls below put up modal dialogs that have to
  // be closed from within.
  quillmark::QtToolkit toolkit;
  QWidget parent;
  // The defaults differ from what is expected later: AnyFile is neither of the modes compared, and
  // false is not the wanted overwrite answer. A dialog that was never inspected therefore cannot
  // pass.
  struct Seen {
    QString directory;
    QStringList selected;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool confirms_overwrite = false;
  };
  // Looks at the dialog once it is up, then cancels it.
  auto inspect = [](Seen& seen) {
    // The timer is queued before the dialog opens and fires in the dialog's own event loop. Set up
    // after the call it would come too late, as the call blocks until the dialog closes. The Seen
    // object is held by reference and has to outlive that call.
    QTimer::singleShot(0, [&seen] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      seen.directory = dialog->directory().absolutePath();
      seen.selected = dialog->selectedFiles();
      seen.mode = dialog->fileMode();
      // Qt asks before replacing a file unless this option is set, so the test is for its absence.
      seen.confirms_overwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      dialog->reject();
    });
  };
  const QString letters = tmp.filePath("letters");

  Seen open;
  inspect(open);
  // Rejecting the dialog makes the call return an empty result, hence the negation here and in the
  // two calls below.
  QVERIFY(!toolkit.ExecuteOpenDialog(&parent, "All files (*.*)|*.*", letters.toStdString()));
  QCOMPARE(open.directory, letters);
  QCOMPARE(open.mode, QFileDialog::ExistingFile);

  Seen save;
  inspect(save);
  // The proposed name is that of a file that exists, the case in which the overwrite question
  // matters.
  QVERIFY(!toolkit.ExecuteSaveDialog(&parent, "Text files (*.txt)|*.txt", letters.toStdString(), "old_out.txt"));
  QCOMPARE(save.directory, letters);
  QCOMPARE(save.selected, QStringList{letters + "/old_out.txt"});
  QVERIFY(save.confirms_overwrite);

  Seen chooser;
  inspect(chooser);
  QVERIFY(!toolkit.SelectDirectory(&parent, "Select input directory", letters.toStdString()));
  QCOMPARE(chooser.directory, letters);
  QCOMPARE(chooser.mode, QFileDialog::Directory);
}

void DesktopWindowTest::windowPlaceKept_data() {
  QTest::addColumn<QByteArray>("before");   // null: no file
  QTest::addColumn<QRect>("shownAt");       // left, top of the frame; inside size
  QTest::addColumn<QRect>("userMovesTo");   // null: the user leaves the window alone
  QTest::addColumn<QByteArray>("after");    // null: no file
  const QByteArray none;
  // A default QRect is null, with width and height 0, and so cannot be mistaken for a real place.
  const QRect untouched;
  // The offscreen screen is 1280 x 1024: the designed 948 x 608 centred.
  const QRect centred(166, 208, 948, 608);
  QTest::newRow("first start, left alone: nothing written") << none << centred << untouched << none;
  QTest::newRow("moved: the place is kept")
      << none << centred << QRect(100, 80, 948, 608)
      << QByteArray("[Quillmark]\nwindow_left=100\nwindow_top=80\nwindow_width=948\nwindow_height=608\n");
  // Just the size changes, yet all four keys are written, the old position 166, 208 among them.
  // The size alone would be half a record, which is not used at the next start.
  QTest::newRow("resized: after the other keys, which keep their order")
      << QByteArray("[Quillmark]\noutput_charset_select=7\nfile_extensions=txt\n") << centred
      << QRect(166, 208, 700, 500)
      << QByteArray("[Quillmark]\noutput_charset_select=7\nfile_extensions=txt\nwindow_left=166\nwindow_top=208\n"
                    "window_width=700\nwindow_height=500\n");
  const QByteArray kept("[Quillmark]\nwindow_left=20\nwindow_top=30\nwindow_width=640\nwindow_height=480\n");
  QTest::newRow("opens where it was left; left alone, the file stays") << kept << QRect(20, 30, 640, 480) << untouched
                                                                     << kept;
  QTest::newRow("moved again: updated in place")
      << kept << QRect(20, 30, 640, 480) << QRect(50, 60, 640, 480)
      << QByteArray("[Quillmark]\nwindow_left=50\nwindow_top=60\nwindow_width=640\nwindow_height=480\n");
  // A left edge of 5000 lies far beyond the 1280 wide screen, so the window would open out of
  // reach. The stored place is ignored but stays in the file while the user moves nothing.
  const QByteArray off_screen("[Quillmark]\nwindow_left=5000\nwindow_top=30\nwindow_width=640\nwindow_height=480\n");
  QTest::newRow("left on a screen no longer there: centred") << off_screen << centred << untouched << off_screen;
  const QByteArray too_large("[Quillmark]\nwindow_left=0\nwindow_top=0\nwindow_width=1400\nwindow_height=1100\n");
  // The 1400 x 1100 in the file does not fit the 1280 x 1024 screen, so the window opens at 1272 x
  // 984. The program's own cut does not count as a change by the user, so the file keeps the
  // larger numbers.
  QTest::newRow("larger than the screen: cut to it") << too_large << QRect(0, 0, 1272, 984) << untouched << too_large;
  const QByteArray half("[Quillmark]\nwindow_left=20\nwindow_top=30\n");
  QTest::newRow("half a record: centred") << half << centred << untouched << half;
}

// The window's place and size are kept once the user has moved or resized it,
// in four keys after all others; a run where the user changed nothing writes
// nothing.
void DesktopWindowTest::windowPlaceKept() {
  QFETCH(QByteArray, before);
  QFETCH(QRect, shownAt);
  QFETCH(QRect, userMovesTo);
  QFETCH(QByteArray, after);
  QTemporaryDir dir;
  const QString ini = dir.filePath("Quillmark.ini");
  if (!before.isNull()) WriteFile(ini, before);
  ScriptedToolkit toolkit;
  TQuillmarkForm form(ini.toStdString());
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // pos() includes the window frame and size() does not, which is the same mixture as in the
  // table. geometry() would give a different corner on a window with a frame.
  QCOMPARE(QRect(form.pos(), form.size()), shownAt);
  if (!userMovesTo.isNull()) {
    form.resize(userMovesTo.size());
    form.move(userMovesTo.topLeft());
    // The window system may apply the move a little later, so the comparison is repeated until it
    // holds or times out. Closing earlier could save the old place.
    QTRY_COMPARE(QRect(form.pos(), form.size()), userMovesTo);
  }
  QVERIFY(form.close());
  QVERIFY(toolkit.messages.empty());
  // A file that does not exist is read as an empty array, which compares equal to the null one the
  // table uses for "no file".
  QCOMPARE(ReadFile(ini).value_or(QByteArray()), after);
}

void DesktopWindowTest::windowIconIsTheInstalledOne() {
  QTemporaryDir dir;
  TQuillmarkForm form(dir.filePath("Quillmark.ini").toStdString());
  const QIcon icon = form.windowIcon();
  QVERIFY(!icon.isNull());
  for (const int size : {16, 32, 48, 256}) {
    // Both %1 are replaced by the one argument, so size 16 gives "16x16.png". The source folder is
    // a string literal from the build, joined to the path when compiled.
    const QImage installed(QStringLiteral(QUILLMARK_SOURCE_DIR "/packaging/icons/%1x%1.png").arg(size));
    QVERIFY(!installed.isNull());
    // The ratio of 1.0 asks for exactly size x size pixels, whatever the screen's scaling. Both
    // images are then brought to one pixel format, so that equal colours have equal values.
    const QImage shown =
        icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected = installed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Compared first because the loop below reads both images at the same coordinates, which must
    // lie inside each.
    QCOMPARE(shown.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) differing += shown.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    QCOMPARE(differing, 0);
  }
}

void DesktopWindowTest::dropsByTab_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QStringList>("dropped");  // {tmp}: a folder holding the folder "texts" and the file "a.txt"
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<int>("tabAfter");
  QTest::addColumn<QString>("inputFile");
  QTest::addColumn<QString>("inputDirectory");
  QTest::addColumn<QString>("outputDirectory");
  // These have to match the texts dropsByTab types into the fields. A row that expects them back
  // says that the drop left that field alone.
  const QString typed_file = QStringLiteral("typed.txt");
  const QString typed_in = QStringLiteral("/typed/in"), typed_out = QStringLiteral("/typed/out");
  // The input gets a trailing slash and the output is its sibling with "_out" added: "texts" gives
  // "texts/" and "texts_out/". The next row shows that a slash already there is not doubled and
  // does not end up before the suffix.
  QTest::newRow("Batch: a folder is the input, the output proposed")
      << 1 << QStringList{"{tmp}/texts"} << true << 1 << typed_file << "{tmp}/texts/" << "{tmp}/texts_out/";
  QTest::newRow("Batch: a folder given with a trailing /")
      << 1 << QStringList{"{tmp}/texts/"} << true << 1 << typed_file << "{tmp}/texts/" << "{tmp}/texts_out/";
  QTest::newRow("Batch: a file is refused") << 1 << QStringList{"{tmp}/a.txt"} << false << 1 << typed_file << typed_in
                                            << typed_out;
  // Both folders exist, so the refusal is due to their number: there is one input field to fill.
  QTest::newRow("Batch: two folders are refused")
      << 1 << QStringList{"{tmp}/texts", "{tmp}"} << false << 1 << typed_file << typed_in << typed_out;
  QTest::newRow("Batch: a missing folder is refused")
      << 1 << QStringList{"{tmp}/gone"} << false << 1 << typed_file << typed_in << typed_out;
  QTest::newRow("Single file: a folder is refused")
      << 0 << QStringList{"{tmp}/texts"} << false << 0 << typed_file << typed_in << typed_out;
  QTest::newRow("Single file: a file is the input") << 0 << QStringList{"{tmp}/a.txt"} << true << 0 << "{tmp}/a.txt"
                                                    << typed_in << typed_out;
  QTest::newRow("About: a file is the input, shown on its tab")
      << 2 << QStringList{"{tmp}/a.txt"} << true << 0 << "{tmp}/a.txt" << typed_in << typed_out;
}

// A refused drag is not accepted when it enters, so the pointer shows that it
// cannot be dropped; dropped anyway, it changes nothing.
void DesktopWindowTest::dropsByTab() {
  QFETCH(int, tab);
  QFETCH(QStringList, dropped);
  QFETCH(bool, accepted);
  QFETCH(int, tabAfter);
  QFETCH(QString, inputFile);
  QFETCH(QString, inputDirectory);
  QFETCH(QString, outputDirectory);
  QTemporaryDir tmp;
  QVERIFY(QDir(tmp.path()).mkpath("texts"));
  WriteFile(tmp.filePath("a.txt"), "a");
  auto fill = [&](QString text) { return text.replace("{tmp}", tmp.path()); };
  QList<QUrl> urls;
  for (const QString& path : dropped) urls << QUrl::fromLocalFile(fill(path));
  // The two events below hold a pointer to this object and do not own it, so it has to stay alive
  // until both have been delivered.
  QMimeData data;
  data.setUrls(urls);

  ScriptedToolkit toolkit;
  TQuillmarkForm form(tmp.filePath("Quillmark.ini").toStdString());
  Control<QTabWidget>(form, "QuillmarkPageControl")->setCurrentIndex(tab);
  Control<QLineEdit>(form, "InputFileNameEdit")->setText("typed.txt");
  Control<QLineEdit>(form, "InputDirectoryNameEdit")->setText("/typed/in");
  Control<QLineEdit>(form, "OutputDirectoryNameEdit")->setText("/typed/out");

  const QPoint centre = form.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Starts the event as refused, so that isAccepted() afterwards reflects what the form did and
  // not an initial state. The drop event below gets the same treatment.
  enter.ignore();
  QCoreApplication::sendEvent(&form, &enter);
  QCOMPARE(enter.isAccepted(), accepted);
  // Sent even after a refused enter, which a desktop would normally not do, so the drop has to
  // make the same decision on its own.
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QCoreApplication::sendEvent(&form, &drop);
  QCOMPARE(drop.isAccepted(), accepted);

  QCOMPARE(Control<QTabWidget>(form, "QuillmarkPageControl")->currentIndex(), tabAfter);
  QCOMPARE(Control<QLineEdit>(form, "InputFileNameEdit")->text(), fill(inputFile));
  QCOMPARE(Control<QLineEdit>(form, "InputDirectoryNameEdit")->text(), fill(inputDirectory));
  QCOMPARE(Control<QLineEdit>(form, "OutputDirectoryNameEdit")->text(), fill(outputDirectory));
  // An accepted folder must also update the remembered directories, not just the visible fields.
  // On the other tabs a drop concerns the input file, and these are not checked.
  if (tab == 1 && accepted) {
    // As after the chooser: the next choosers start there.
    QCOMPARE(QString::fromStdString(form.state.old_input_directory), fill(inputDirectory));
    QCOMPARE(QString::fromStdString(form.state.old_output_directory), fill(outputDirectory));
  }
  // A drop is handled without asking anything: even a refused one brings up no message and no
  // dialog.
  QVERIFY(toolkit.open_requests.empty() && toolkit.directory_requests.empty() && toolkit.messages.empty());
}

int main(int argc, char* argv[]) {
  // This comes before the application object and the first temporary folder, so that everything
  // the tests create belongs to the user they run as. If the change fails the run goes on, and the
  // tests that need real permissions skip themselves.
  if (!quillmark::testing::RunAsNobody()) qWarning("staying root: read-only folders are skipped");
  QApplication application(argc, argv);
  DesktopWindowTest test;
  // qExec returns the number of failed tests, so the process ends with 0 when none failed.
  return QTest::qExec(&test, argc, argv);
}

#include "desktop_window_test.moc"
