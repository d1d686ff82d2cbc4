// The main window: its controls as designed, the start-up from the settings
// file, the settings written at close, the auto-naming list, placement,
// keyboard order, resizing, the About text and the engine's window operations.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>
#include <sys/types.h>

#include "about_build_info.h"
#include "about_text.h"
#include "form_controls.h"
#include "placement.h"
#include "quillmark_form.h"
#include "scripted_toolkit.h"
#include "settings.h"

using quillmark::ScriptedToolkit;
using quillmark::TQuillmarkForm;
using quillmark::testing::Choose;
using quillmark::testing::Control;
using quillmark::testing::ReadFile;
using quillmark::testing::WithoutMnemonic;
using quillmark::testing::WriteFile;

namespace {

// The expected entries of the input list, in order. Positions here drive the rest of the tests:
// the output list is the same without entry 0, so "UTF-8" is position 8 for input and 7 for
// output. The state keeps the input choice as position minus 1, which makes autodetection -1 and
// gives a charset the same number in both lists. The entry starting with "772" is one item written
// as two joined literals.
const QStringList kInputItems = {
    "Autodetect Lithuanian charset",
    "ASCII",
    "772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters) ; 774 / Lithuanian Standard LST "
    "1283:1993 (Lithuanian and English characters) ; 775 (Microsoft)",
    "770 / IBM Baltic / Lithuanian Standard RST 1095-89",
    "771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 Lithuanian (mix of 771 and 775)",
    "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13",
    "Latin-4 / ISO-8859-4",
    "UTF-8 BOM (byte order mark)",
    "UTF-8",
    "Latin-6 / ISO-8859-10",
};
// The third scheme appears only in the eFormFiller mode; a normal window is compared with the
// first two. The tests address the schemes by position, so the order counts as well.
const QStringList kSchemeItems = {"filename + _out + original file extention", "filename + _out.txt",
                                  "filename + .ffdata (ABBYY eFormFiller format)"};

// Copies the texts out in list order, so that a whole list is compared at once and a missing,
// extra or swapped entry fails.
QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// Gives 0 when stat fails, which stands for "no file". A file newly created at the path then
// differs from before (0 to some number), and so does one that was built beside the old file and
// took over its name, while an untouched file keeps its number.
ino_t InodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// What the user does in the window between opening and closing it. A value of -1 leaves the
// control alone; for the two boxes 0 unticks and 1 ticks, so "unticked by the user" differs from
// "not touched". The extensions need a null string for the same purpose, since an empty one would
// be a cleared field.
struct Changes {
  int input_position = -1;
  int output_position = -1;
  int open_file = -1;
  int subdirectories = -1;
  QString extensions;  // null: untouched
};

}  // namespace

// QtTest carries the values of a data column in a QVariant, so both types must be known to Qt's
// meta-type system before addColumn and QFETCH can use them. The macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(Changes)

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest finds the tests by their being private slots. A slot whose name ends in _data is not
  // run as a test: it fills the table for the slot of the same name without the ending, which then
  // runs once per row. Renaming one of a pair without the other breaks the link.
  void firstStartWithoutSettingsFile();
  void installedProgramKeepsNoSettingsBesideIt();
  void settingsBesideAProgramInAFolderNamedInAnotherCharset();
  void controlsAsDesigned_data();
  void controlsAsDesigned();
  void storedValuesShown_data();
  void storedValuesShown();
  void eFormFillerMode();
  void settingsWrittenAtClose_data();
  void settingsWrittenAtClose();
  void settingsFoldersInAnotherUsersHomeStayOpen();
  void autoNamingListProposesAndCouples();
  void windowCentredOnScreen();
  void tabOrder_data();
  void tabOrder();
  void resizing_data();
  void resizing();
  void aboutText();
  void aboutTextOnlineAddress_data();
  void aboutTextOnlineAddress();
  void engineWindowOperations();

 private:
  // Shared by the tests that only look at a window with default settings. They put no file at this
  // path; tests that need a settings file, or that write one, make a folder of their own so that
  // no row sees what another left.
  QTemporaryDir dir_;
  QString Ini() const { return dir_.filePath("Quillmark.ini"); }
};

// A program installed into /usr/bin keeps no settings beside it, not even
// root's (which may write there): /usr belongs to the package manager, and a
// file left there would be every other user's and outlive the package.
void MainWindowTest::installedProgramKeepsNoSettingsBesideIt() {
  // Asks both for the place to read from and for the place to save to. The two must agree, or
  // settings saved at one close would not be found at the next start.
  QTemporaryDir dir;
  // This folder is never created: the location is expected to be named all the same. The last
  // argument of the calls is a path that must not show up in any result.
  const std::string config = dir.filePath("config").toStdString();
  const std::string own = config + "/Quillmark/Quillmark.ini";
  for (const char* installed : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    // QSKIP leaves the whole test function, so the checks on the portable folder further down are
    // passed over too.
    if (QFile::exists(QString(installed) + "/Quillmark.ini")) QSKIP("a settings file lies in a system folder here");
    QCOMPARE(quillmark::SettingsFileLocation(installed, config.c_str(), "/nonexistent"), own);
    QCOMPARE(quillmark::SettingsSaveTarget(std::string(installed) + "/Quillmark.ini", config.c_str(), "/nonexistent"), own);
  }
  // A folder of one's own, writable, keeps its file.
  const std::string portable = dir.filePath("portable").toStdString();
  // The folder is made before the questions are asked, so that it is there and can be written to.
  // The file itself need not exist: its path is expected although nothing was put there.
  QVERIFY(QDir().mkpath(QString::fromStdString(portable)));
  QCOMPARE(quillmark::SettingsFileLocation(portable, config.c_str(), "/nonexistent"), portable + "/Quillmark.ini");
  QCOMPARE(quillmark::SettingsSaveTarget(portable + "/Quillmark.ini", config.c_str(), "/nonexistent"),
           portable + "/Quillmark.ini");
}

// A program in a folder whose name is no UTF-8 ("laiškas" in Windows-1257):
// its folder is found by the bytes of its name. Qt's answer for it is empty,
// which took the settings from whatever folder the program was started in.
void MainWindowTest::settingsBesideAProgramInAFolderNamedInAnotherCharset() {
  QTemporaryDir dir;
  // The name is built as bytes in a std::string, because a QString could not carry the lone F0
  // byte through unchanged. The escape ends after F0, as the k behind it is no hexadecimal digit.
  const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/lai\xF0kas";
  QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
  const std::string link = QFile::encodeName(dir.path()).toStdString() + "/exe";
  // The link points to a program that is never created. The directory therefore has to come from
  // the text of the link, cut at its last slash; an answer that needs the target to exist would
  // fail here.
  QCOMPARE(::symlink((folder + "/quillmark").c_str(), link.c_str()), 0);
  QCOMPARE(quillmark::ExecutableDirectory(link.c_str()), folder);
  QCOMPARE(quillmark::SettingsFileLocation(folder, "/config", "/nonexistent"), folder + "/Quillmark.ini");
  // Not known at all: the user's own file, never one in the current folder.
  QCOMPARE(quillmark::ExecutableDirectory((link + "-missing").c_str()), std::string());
  // With no program folder the path is put together from the configuration folder: "/config" gives
  // "/config/Quillmark/Quillmark.ini". Simply joining the empty folder and the file name would
  // give a path in the root folder or the current one.
  QCOMPARE(quillmark::SettingsFileLocation("", "/config", "/nonexistent"), std::string("/config/Quillmark/Quillmark.ini"));
  // Qt cannot remove a name that is no UTF-8.
  ::unlink(link.c_str());
  ::rmdir(folder.c_str());
}

// With no file at the path each setting has to fall back to its default. The test checks the
// controls first and the state behind them afterwards, because the two use different numbers for
// the input charset.
void MainWindowTest::firstStartWithoutSettingsFile() {
  QTemporaryDir dir;
  const QString ini = dir.filePath("Quillmark.ini");
  TQuillmarkForm form(ini.toStdString());

  QCOMPARE(Control<QTabWidget>(form, "QuillmarkPageControl")->currentWidget(),
           Control<QWidget>(form, "TabSheetSingle"));
  auto* input = Control<QComboBox>(form, "InputFileFormatComboBox");
  auto* output = Control<QComboBox>(form, "OutputFileFormatComboBox");
  auto* schemes = Control<QComboBox>(form, "OutputFileComboBox");
  QCOMPARE(Items(input), kInputItems);
  // The output list leaves out autodetection, as there is nothing to detect when writing. That
  // shifts its positions by one against the input list.
  QCOMPARE(Items(output), kInputItems.mid(1));
  QCOMPARE(Items(schemes), kSchemeItems.mid(0, 2));
  QCOMPARE(input->currentText(), QStringLiteral("Autodetect Lithuanian charset"));
  QCOMPARE(output->currentText(), QStringLiteral("UTF-8 BOM (byte order mark)"));
  QCOMPARE(schemes->currentIndex(), 0);
  QVERIFY(!Control<QCheckBox>(form, "OpenOutputFileCheckBox")->isChecked());
  QVERIFY(!Control<QCheckBox>(form, "IncludeSubdirectoriesCheckBox")->isChecked());
  QCOMPARE(Control<QLineEdit>(form, "FileExtensionsEdit")->text(), QStringLiteral("txt;xml;c;h"));
  for (const char* empty : {"InputFileNameEdit", "OutputFileNameEdit", "InputDirectoryNameEdit",
                            "OutputDirectoryNameEdit"})
    QVERIFY2(Control<QLineEdit>(form, empty)->text().isEmpty(), empty);
  QVERIFY(Control<QPlainTextEdit>(form, "ResultsMemo")->toPlainText().isEmpty());
  QVERIFY(Control<QPlainTextEdit>(form, "OutputMemo")->toPlainText().isEmpty());
  QCOMPARE(Control<QLabel>(form, "ConvertProgressLabel")->text(), QStringLiteral("0 %"));
  QCOMPARE(Control<QProgressBar>(form, "ConvertProgressBar")->value(), 0);
  QCOMPARE(Control<QProgressBar>(form, "ConvertProgressBar")->maximum(), 100);
  // Stop waits for a run.
  for (QWidget* control : form.findChildren<QWidget*>())
    QVERIFY2(control->isEnabled() == (control->objectName() != "StopBatchConversionButton"),
             qPrintable(control->objectName()));

  // Position 0 of the input list, autodetection, is -1 in the state. The output default 6 is
  // "UTF-8 BOM", entry 7 of the input items less the one left out.
  QCOMPARE(form.state.input_charset_select, -1);
  QCOMPARE(form.state.output_charset_select, 6);
  QCOMPARE(form.state.autofilenaming_charset_select, 0);
  QCOMPARE(form.state.ini_filename, ini.toStdString());
  QVERIFY(!QFile::exists(ini));  // reading never creates the file
}

void MainWindowTest::controlsAsDesigned_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("caption");
  const QString none;
  // The caption has two kinds of nothing: "" demands an empty text, while nullptr means that the
  // text is not compared in this test. Lists, the progress bar, the tab control and the About area
  // use nullptr; the last one has its contents compared in aboutText.
  struct Row {
    const char* name;
    const char* kind;
    const char* caption;
  };
  const Row rows[] = {
      {"InputFileNameLabel", "QLabel", "Input filename"},
      {"InputFileNameEdit", "QLineEdit", ""},
      {"OutputFileNameLabel", "QLabel", "Output filename"},
      {"OutputFileNameEdit", "QLineEdit", ""},
      {"OutpuFileAutoNameLabel", "QLabel", "Output file auto-naming"},
      {"OutputFileComboBox", "QComboBox", nullptr},
      {"OpenOutputFileCheckBox", "QCheckBox", "Open output file after conversion"},
      {"OpenInputFileButton", "QPushButton", "Open input file"},
      {"ConvertSingleFileButton", "QPushButton", "Convert"},
      {"OpenOutputFileButton", "QPushButton", "Select output file"},
      {"InputDirectoryNameLabel", "QLabel", "Input directory"},
      {"InputDirectoryNameEdit", "QLineEdit", ""},
      {"OutputDirectoryNameLabel", "QLabel", "Output directory"},
      {"OutputDirectoryNameEdit", "QLineEdit", ""},
      {"IncludeSubdirectoriesCheckBox", "QCheckBox", "Include subdirectories"},
      {"FileExtensionsLabel", "QLabel",
       "File extensions for conversion (as for example: txt;c;h;  * means any extension)"},
      {"FileExtensionsEdit", "QLineEdit", "txt;xml;c;h"},
      {"ConvertProgressLabel", "QLabel", "0 %"},
      {"ConvertProgressBar", "QProgressBar", nullptr},
      {"OpenInputDirectoryButton", "QPushButton", "Select input directory"},
      {"OpenOutputDirectoryButton", "QPushButton", "Select output directory"},
      {"StartBatchConversionButton", "QPushButton", "Start conversion"},
      {"StopBatchConversionButton", "QPushButton", "Stop"},
      {"AboutMemo", "QPlainTextEdit", nullptr},
      {"InputFileFormatLabel", "QLabel", "Input file charset"},
      {"InputFileFormatComboBox", "QComboBox", nullptr},
      {"OutputFileFormatLabel", "QLabel", "Output file charset"},
      {"OutputFileFormatComboBox", "QComboBox", nullptr},
      {"ResultsMemo", "QPlainTextEdit", ""},
      {"OutputMemo", "QPlainTextEdit", ""},
      {"QuillmarkPageControl", "QTabWidget", nullptr},
      {"TabSheetSingle", "QWidget", "Single file"},
      {"TabSheetBatchConvert", "QWidget", "Batch convert"},
      {"TabSheetAbout", "QWidget", "About"},
  };
  // The row carries the control's object name, so a failure names the control. A nullptr caption
  // must become a null QString here, since fromUtf8("") gives an empty one that is not null, and
  // the test tells the two apart.
  for (const Row& row : rows)
    QTest::newRow(row.name) << row.name << row.kind << (row.caption ? QString::fromUtf8(row.caption) : none);
}

void MainWindowTest::controlsAsDesigned() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, caption);
  TQuillmarkForm form(Ini().toStdString());
  QCOMPARE(form.windowTitle(), QStringLiteral("Quillmark"));
  // The designed size in pixels, without a window frame. The tests for centring and resizing
  // calculate from the same 948 by 608, so a changed design size has to be changed there too.
  QCOMPARE(form.size(), QSize(948, 608));

  QWidget* control = form.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  // Compares the exact class name, not just what the control inherits. A control replaced by a
  // subclass with its own Q_OBJECT fails here, even though a qobject_cast to the base class would
  // still succeed.
  QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
  // Only the null caption stops here; an empty one goes on and is compared. Using isEmpty instead
  // would silently drop the checks on the edit fields and on the two result areas.
  if (caption.isNull()) return;
  // Each cast gives null for a control of another class, so the checks that do not fit the row's
  // control are passed over. Labels and buttons are compared through WithoutMnemonic, which lets
  // the table hold plain captions.
  if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(WithoutMnemonic(label->text()), caption);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) QCOMPARE(WithoutMnemonic(button->text()), caption);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) QCOMPARE(edit->text(), caption);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    QCOMPARE(memo->toPlainText(), caption);
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  }
  // The rows of kind QWidget are the three pages. A page has no text of its own; its caption is
  // that of its tab, found through the page's index in the tab control.
  if (kind == "QWidget") {
    auto* pages = Control<QTabWidget>(form, "QuillmarkPageControl");
    QCOMPARE(pages->tabText(pages->indexOf(control)), caption);
  }
}

// The columns for the lists hold positions, not stored numbers. For the output and the naming
// scheme the two are the same; for the input the position is the stored number plus 1, so a stored
// 7 is expected at position 8. The column "schemes" is the number of entries, 2 unless the
// eFormFiller mode is on.
void MainWindowTest::storedValuesShown_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<int>("input");
  QTest::addColumn<int>("output");
  QTest::addColumn<int>("schemes");
  QTest::addColumn<int>("scheme");
  QTest::addColumn<bool>("openFile");
  QTest::addColumn<bool>("subdirectories");
  QTest::addColumn<QString>("extensions");

  QTest::newRow("input 7, output 0") << QByteArray("[Quillmark]\ninput_charset_select=7\noutput_charset_select=0\n")
                                     << 8 << 0 << 2 << 0 << false << false << "txt;xml;c;h";
  // Stored numbers keep their meaning: 5 is still ISO-8859-4, 8 is the new ISO-8859-10.
  QTest::newRow("input 5, output 8") << QByteArray("[Quillmark]\ninput_charset_select=5\noutput_charset_select=8\n")
                                     << 6 << 8 << 2 << 0 << false << false << "txt;xml;c;h";
  // Gives each key a value other than its default, so that a key which is not read shows up: input
  // 2 stands at position 3, output 4 at position 4.
  QTest::newRow("every key") << QByteArray(
                                    "[Quillmark]\ninput_charset_select=2\noutput_charset_select=4\n"
                                    "autofilenaming_charset_select=1\nopen_file_after_conversion_select=1\n"
                                    "file_extensions=md;TXT\ninclude_subdirectories=1\n")
                             << 3 << 4 << 2 << 1 << true << true << "md;TXT";
  // Section and key names match in any case, blanks around the name and the value are dropped, and
  // a carriage return before the line end is not part of the value. The output key is absent, so
  // its default 6 is expected.
  QTest::newRow("names in any case, blanks ignored")
      << QByteArray("[QUILLMARK]\n  Input_Charset_Select =  2 \r\nFILE_EXTENSIONS =  txt;c  \r\n") << 3 << 6 << 2 << 0
      << false << false << "txt;c";
  // Numbers are compared by value, not by spelling. "-0" is 0, which is ASCII at position 1; it
  // must not be taken for the -1 that means autodetection.
  QTest::newRow("06 is 6, 0 with sign") << QByteArray("[Quillmark]\noutput_charset_select=06\ninput_charset_select=-0\n")
                                        << 1 << 6 << 2 << 0 << false << false << "txt;xml;c;h";
  // A word, an empty value and "1.0" are all refused as numbers, and each key falls back to its
  // own default. "1.0" must not be read as 1 up to the point, or the second scheme would be
  // chosen.
  QTest::newRow("no whole numbers") << QByteArray(
                                           "[Quillmark]\ninput_charset_select=two\noutput_charset_select=\n"
                                           "autofilenaming_charset_select=1.0\n")
                                    << 0 << 6 << 2 << 0 << false << false << "txt;xml;c;h";
  // The highest charset number is 8, so 9 is out of range, and the output has no -1. Scheme 2
  // exists only in the eFormFiller mode, which is off here, so it falls back to 0 as well.
  QTest::newRow("numbers out of range") << QByteArray(
                                               "[Quillmark]\ninput_charset_select=9\noutput_charset_select=-1\n"
                                               "autofilenaming_charset_select=2\n")
                                        << 0 << 6 << 2 << 0 << false << false << "txt;xml;c;h";
  // The number is 2 to the power of 32 plus 5. Cut down to 32 bits it would become 5, a valid
  // choice, and the list would show ISO-8859-4; the default 6 proves that the overflow is noticed.
  QTest::newRow("number too large") << QByteArray("[Quillmark]\noutput_charset_select=4294967301\n") << 0 << 6 << 2
                                    << 0 << false << false << "txt;xml;c;h";
  // The switches follow a looser rule than the numbers: "1abc" turns one on, although a charset
  // number written like this would be refused.
  QTest::newRow("first character 1 is true, 'true' is false")
      << QByteArray("[Quillmark]\nopen_file_after_conversion_select=1abc\ninclude_subdirectories=true\n") << 0 << 6
      << 2 << 0 << true << false << "txt;xml;c;h";
  // A key that is present with nothing behind it counts for the text: the user cleared the field.
  // Only a missing key brings back "txt;xml;c;h", unlike the numbers, where an empty value gives
  // the default.
  QTest::newRow("empty text stays empty") << QByteArray("[Quillmark]\nfile_extensions=\n") << 0 << 6 << 2 << 0
                                          << false << false << "";
  QTest::newRow("other section ignored") << QByteArray("[Other]\ninput_charset_select=5\n") << 0 << 6 << 2 << 0
                                         << false << false << "txt;xml;c;h";
  // The mode switch follows the first-character rule too. The two entries in the scheme list show
  // that the mode is off.
  QTest::newRow("eFormFiller=true is off") << QByteArray("[Quillmark]\neFormFiller=true\n") << 0 << 6 << 2 << 0
                                           << false << false << "txt;xml;c;h";
  // One NUL byte spoils the whole file: the valid input number before it is ignored too. The byte
  // is added as a QByteArray of length 1, because a literal with the NUL inside would end there
  // when turned into a QByteArray.
  QTest::newRow("malformed: NUL byte") << QByteArray("[Quillmark]\ninput_charset_select=5\n") + QByteArray(1, '\0') + "x=1\n" << 0 << 6
                                       << 2 << 0 << false << false << "txt;xml;c;h";
  // The error in the first line also discards the well-formed section below it: its output number
  // 2 is not taken, and the default 6 is expected.
  QTest::newRow("malformed: unclosed section")
      << QByteArray("[Quillmark\ninput_charset_select=5\n[Quillmark]\noutput_charset_select=2\n") << 0 << 6 << 2 << 0
      << false << false << "txt;xml;c;h";
}

void MainWindowTest::storedValuesShown() {
  QFETCH(QByteArray, ini);
  QFETCH(int, input);
  QFETCH(int, output);
  QFETCH(int, schemes);
  QFETCH(int, scheme);
  QFETCH(bool, openFile);
  QFETCH(bool, subdirectories);
  QFETCH(QString, extensions);
  // A new folder for each row, so the file written here is the only one the window can find.
  QTemporaryDir dir;
  const QString path = dir.filePath("Quillmark.ini");
  WriteFile(path, ini);

  TQuillmarkForm form(path.toStdString());
  QCOMPARE(Control<QComboBox>(form, "InputFileFormatComboBox")->currentIndex(), input);
  QCOMPARE(Control<QComboBox>(form, "OutputFileFormatComboBox")->currentIndex(), output);
  QCOMPARE(Control<QComboBox>(form, "OutputFileComboBox")->count(), schemes);
  QCOMPARE(Control<QComboBox>(form, "OutputFileComboBox")->currentIndex(), scheme);
  QCOMPARE(Control<QCheckBox>(form, "OpenOutputFileCheckBox")->isChecked(), openFile);
  QCOMPARE(Control<QCheckBox>(form, "IncludeSubdirectoriesCheckBox")->isChecked(), subdirectories);
  QCOMPARE(Control<QLineEdit>(form, "FileExtensionsEdit")->text(), extensions);
  // The same choice seen from the state: one less than the list position. With position 0 this is
  // -1, autodetection.
  QCOMPARE(form.state.input_charset_select, input - 1);
  QCOMPARE(form.state.output_charset_select, output);
  QCOMPARE(form.state.autofilenaming_charset_select, scheme);
  QCOMPARE(form.state.open_file_after_conversion_select, openFile);
  QCOMPARE(form.state.include_subdirectories, subdirectories);
  // Compares the bytes, so that even a harmless rewrite, such as 06 turned into 6 or a changed
  // line end, would be noticed.
  QCOMPARE(*ReadFile(path), ini);  // reading changes nothing
}

// The file stores input 5, output 2 and scheme 0, and the window must show none of them. The mode
// sets 771 at input position 4 (state 3), UTF-8 at output position 7 and the third scheme, which
// it also adds to the list.
void MainWindowTest::eFormFillerMode() {
  QTemporaryDir dir;
  const QString path = dir.filePath("Quillmark.ini");
  // The stored choices are overruled by the mode.
  WriteFile(path, "[Quillmark]\ninput_charset_select=5\noutput_charset_select=2\nautofilenaming_charset_select=0\n"
                  "eFormFiller=1\n");
  TQuillmarkForm form(path.toStdString());

  QCOMPARE(Control<QComboBox>(form, "InputFileFormatComboBox")->currentText(), kInputItems[4]);
  QCOMPARE(Items(Control<QComboBox>(form, "OutputFileComboBox")), kSchemeItems);
  QCOMPARE(Control<QComboBox>(form, "OutputFileComboBox")->currentIndex(), 2);
  QCOMPARE(Control<QComboBox>(form, "OutputFileFormatComboBox")->currentText(), QStringLiteral("UTF-8"));
  // The scheme set by the mode at start-up proposes no file name; that takes a choice in the list,
  // as autoNamingListProposesAndCouples shows.
  QVERIFY(Control<QLineEdit>(form, "OutputFileNameEdit")->text().isEmpty());
  QVERIFY(form.state.eformfiller_enabled);
  QCOMPARE(form.state.input_charset_select, 3);
  QCOMPARE(form.state.output_charset_select, 7);
  QCOMPARE(form.state.autofilenaming_charset_select, 2);

  // The About text does not depend on the mode (only on the settings path).
  TQuillmarkForm normal(path.toStdString() + ".other");
  const QStringList about = Control<QPlainTextEdit>(form, "AboutMemo")->toPlainText().split('\n');
  const QStringList normal_about = Control<QPlainTextEdit>(normal, "AboutMemo")->toPlainText().split('\n');
  // The last line is the path of the settings file, which differs between the two windows, so it
  // is left out of the comparison on both sides.
  QCOMPARE(about.mid(0, about.size() - 1), normal_about.mid(0, normal_about.size() - 1));
}

// Each row gives the file before, the user's changes, and the exact bytes expected afterwards. The
// rule behind the table: a key is written only if the window's value differs from what was read
// from the file, or from the default where the file has no such key. If no key differs, the file
// is not touched at all.
void MainWindowTest::settingsWrittenAtClose_data() {
  QTest::addColumn<QString>("place");  // "none", "file", "fifo", or "not a directory"
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<Changes>("changes");
  QTest::addColumn<std::optional<QByteArray>>("after");  // none: no file (or untouched)
  // Whether the path leads to another file afterwards, judged by the inode number. It is true for
  // a newly created file too, and it tells a file left alone from one rewritten with the same
  // bytes.
  QTest::addColumn<bool>("replaced");
  QTest::addColumn<QString>("failure");  // the reason below the message; null: no message
  const std::optional<QByteArray> no_file;
  const QByteArray nothing;
  // Builds a Changes in one expression, so that a row names only the fields it alters and the
  // others keep their "untouched" values.
  auto changes = [](auto&& set) {
    Changes c;
    set(c);
    return c;
  };

  QTest::newRow("no file, nothing changed") << "none" << nothing << Changes{} << no_file << false << QString();
  // Only the changed key goes into the new file. Values still at their defaults are not written,
  // so the file holds nothing that the user did not choose.
  QTest::newRow("no file, output to UTF-8")
      << "none" << nothing << changes([](Changes& c) { c.output_position = 7; })
      << std::optional<QByteArray>("[Quillmark]\noutput_charset_select=7\n") << true << QString();
  QTest::newRow("06 equals 6: file untouched")
      << "file" << QByteArray("[Quillmark]\noutput_charset_select=06\n") << Changes{}
      << std::optional<QByteArray>("[Quillmark]\noutput_charset_select=06\n") << false << QString();
  // The stored "true" reads as off, so the box starts unticked. Ticking it is a real change and
  // puts the 1 that will be read as on in place of the word.
  QTest::newRow("'true' reads false: ticked box rewrites it")
      << "file" << QByteArray("[Quillmark]\ninclude_subdirectories=true\n")
      << changes([](Changes& c) { c.subdirectories = 1; })
      << std::optional<QByteArray>("[Quillmark]\ninclude_subdirectories=1\n") << true << QString();
  QTest::newRow("case of the extensions counts")
      << "file" << QByteArray("[Quillmark]\nfile_extensions=TXT;XML;C;H\n")
      << changes([](Changes& c) { c.extensions = "txt;xml;c;h"; })
      << std::optional<QByteArray>("[Quillmark]\nfile_extensions=txt;xml;c;h\n") << true << QString();
  // Going back to a default writes the default's number; the key is not removed. Here 3 becomes 6
  // and 1 becomes 0, each in its old place.
  QTest::newRow("default written back, key kept")
      << "file" << QByteArray("[Quillmark]\noutput_charset_select=3\nopen_file_after_conversion_select=1\n")
      << changes([](Changes& c) {
           c.output_position = 6;
           c.open_file = 0;
         })
      << std::optional<QByteArray>("[Quillmark]\noutput_charset_select=6\nopen_file_after_conversion_select=0\n")
      << true << QString();
  // A changed line keeps the spelling of its key but loses the blanks around the equals sign. Keys
  // that were missing follow the existing ones in a fixed order, not in the order of the changes:
  // the input (position 3, stored as 2) comes before the open-file switch.
  QTest::newRow("keys keep place and spelling, new keys at the end")
      << "file"
      << QByteArray("[quillmark]\nInclude_Subdirectories = 0\nfile_extensions=c\nOUTPUT_charset_select=0\n")
      << changes([](Changes& c) {
           c.open_file = 1;
           c.extensions = "c;h";
           c.subdirectories = 1;
           c.output_position = 5;
           c.input_position = 3;
         })
      << std::optional<QByteArray>(
             "[quillmark]\nInclude_Subdirectories=1\nfile_extensions=c;h\nOUTPUT_charset_select=5\n"
             "input_charset_select=2\nopen_file_after_conversion_select=1\n")
      << true << QString();
  // The new key goes directly below the last key of its section, before the comments that follow,
  // and takes the file's carriage return and line feed. The text at the end, which is no key and
  // has no line end, stays as it is.
  QTest::newRow("comments, other sections and line ends kept")
      << "file"
      << QByteArray("; settings of the office PC\r\n[Quillmark]\r\noutput_charset_select=3\r\n"
                    "# tried 0 first\r\n\r\n; the next one is not ours\r\n[Other]\r\nx = 1\r\nfree text")
      << changes([](Changes& c) {
           c.output_position = 4;
           c.open_file = 1;
         })
      << std::optional<QByteArray>(
             "; settings of the office PC\r\n[Quillmark]\r\noutput_charset_select=4\r\n"
             "open_file_after_conversion_select=1\r\n# tried 0 first\r\n\r\n; the next one is not ours\r\n"
             "[Other]\r\nx = 1\r\nfree text")
      << true << QString();
  // The last line has no line end, so one must be added first. Without it the new section header
  // would be glued to "x=1" and become part of that value.
  QTest::newRow("section added after text without a last line end")
      << "file" << QByteArray("[Other]\nx=1") << changes([](Changes& c) { c.subdirectories = 1; })
      << std::optional<QByteArray>("[Other]\nx=1\n[Quillmark]\ninclude_subdirectories=1\n") << true << QString();
  // Stored bytes the field cannot show as they are, or only in part, stay
  // as they are while the field is left alone.
  QTest::newRow("extensions that are no UTF-8, untouched")
      << "file" << QByteArray("[Quillmark]\nfile_extensions=txt;lai\xF0kas\n") << Changes{}
      << std::optional<QByteArray>("[Quillmark]\nfile_extensions=txt;lai\xF0kas\n") << false << QString();
  // A field that shows only part of a long list must not cause the shortened text to be saved. The
  // 40000 characters are well past the 32767 named in the row.
  const QByteArray long_list = "[Quillmark]\nfile_extensions=" + QByteArray(40000, 'e') + "\n";
  QTest::newRow("extension list beyond 32767 characters, untouched")
      << "file" << long_list << Changes{} << std::optional<QByteArray>(long_list) << false << QString();
  // The mark stands directly before the bracket. It must not hide the section from the reader,
  // which would add a second one at the end, and it must survive the rewriting.
  QTest::newRow("byte order mark before the section")
      << "file" << QByteArray("\xEF\xBB\xBF[Quillmark]\noutput_charset_select=3\n")
      << changes([](Changes& c) { c.output_position = 7; })
      << std::optional<QByteArray>("\xEF\xBB\xBF[Quillmark]\noutput_charset_select=7\n") << true << QString();
  // A line break written into the value would start a new line in the file: here "[x]" would open
  // another section and "y=1" would become a key in it. Dropping the breaks keeps it all in one
  // value.
  QTest::newRow("line breaks dropped from text")
      << "none" << nothing << changes([](Changes& c) { c.extensions = "txt\r\n[x]\ny=1"; })
      << std::optional<QByteArray>("[Quillmark]\nfile_extensions=txt[x]y=1\n") << true << QString();
  // Read as the defaults, which the lists then show: no change of the user's,
  // so nothing is written (in a directory that cannot be written, no message).
  QTest::newRow("numbers out of range read as defaults, file untouched")
      << "file"
      << QByteArray("[Quillmark]\ninput_charset_select=9\noutput_charset_select=-1\nautofilenaming_charset_select=2\n")
      << Changes{}
      << std::optional<QByteArray>(
             "[Quillmark]\ninput_charset_select=9\noutput_charset_select=-1\nautofilenaming_charset_select=2\n")
      << false << QString();
  // The window shows autodetection for the refused 9, yet the 9 stays in the file, because only
  // the output was changed. What counts is the value as it was read, not the text in the file.
  QTest::newRow("numbers out of range, then a real change: only that key")
      << "file" << QByteArray("[Quillmark]\ninput_charset_select=9\noutput_charset_select=-1\n")
      << changes([](Changes& c) { c.output_position = 7; })
      << std::optional<QByteArray>("[Quillmark]\ninput_charset_select=9\noutput_charset_select=7\n") << true << QString();
  // The user changes nothing, but the mode's own values count as changes: input 3 and scheme 2
  // differ from the defaults and are added. Output 7 is already stored, and the switch itself
  // keeps its line.
  QTest::newRow("eFormFiller values stored, switch kept")
      << "file" << QByteArray("[Quillmark]\noutput_charset_select=7\neFormFiller=1\n") << Changes{}
      << std::optional<QByteArray>(
             "[Quillmark]\noutput_charset_select=7\neFormFiller=1\ninput_charset_select=3\n"
             "autofilenaming_charset_select=2\n")
      << true << QString();
  QTest::newRow("malformed file, nothing changed")
      << "file" << QByteArray("[Quillmark\noutput_charset_select=2\n") << Changes{}
      << std::optional<QByteArray>("[Quillmark\noutput_charset_select=2\n") << false << QString();
  // A change that cannot be saved must be reported, because it would be lost otherwise. The
  // malformed file is not replaced, as that could destroy text which the program did not
  // understand.
  QTest::newRow("malformed file kept, change reported")
      << "file" << QByteArray("[Quillmark\noutput_charset_select=2\n")
      << changes([](Changes& c) { c.output_position = 5; })
      << std::optional<QByteArray>("[Quillmark\noutput_charset_select=2\n") << false
      << QStringLiteral("It holds no settings file's text and is left as it is.");
  // Opening a FIFO for reading in the usual way waits until somebody writes to it. The program
  // therefore has to notice the kind of file before it reads, or the window would hang at start-up
  // or at closing.
  QTest::newRow("unreadable file, change reported")
      << "fifo" << nothing << changes([](Changes& c) { c.output_position = 5; }) << no_file << false
      << QStringLiteral("Not a regular file");
  QTest::newRow("unwritable directory, nothing changed")
      << "not a directory" << nothing << Changes{} << no_file << false << QString();
  QTest::newRow("unwritable directory, change reported")
      << "not a directory" << nothing << changes([](Changes& c) { c.subdirectories = 1; }) << no_file << false
      << QStringLiteral("Not a directory");
}

// Each row prepares the place, opens a window, makes the changes through the controls and closes
// it. The file, its inode number, the messages and any leftovers are then checked together,
// because a saving that failed halfway could look right in one of them alone.
void MainWindowTest::settingsWrittenAtClose() {
  QFETCH(QString, place);
  QFETCH(QByteArray, before);
  QFETCH(Changes, changes);
  QFETCH(std::optional<QByteArray>, after);
  QFETCH(bool, replaced);
  QFETCH(QString, failure);

  QTemporaryDir dir;
  QString path = dir.filePath("Quillmark.ini");
  if (place == "file") WriteFile(path, before);
  if (place == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  if (place == "not a directory") {
    // Unwritable also for root: the settings "directory" is a plain file.
    WriteFile(dir.filePath("plain"), "x");
    path = dir.filePath("plain/Quillmark.ini");
  }
  // Taken before the window is built, so that a file replaced at start-up would count as well as
  // one replaced at closing.
  const ino_t inode_before = InodeOf(path);

  // Collects the messages the window shows, so that they can be compared. It is set up before the
  // window and outlives it, as locals are destroyed in reverse order.
  ScriptedToolkit toolkit;
  TQuillmarkForm form(path.toStdString());
  form.show();
  if (changes.input_position >= 0) Choose(Control<QComboBox>(form, "InputFileFormatComboBox"), changes.input_position);
  if (changes.output_position >= 0)
    Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), changes.output_position);
  if (changes.open_file >= 0) Control<QCheckBox>(form, "OpenOutputFileCheckBox")->setChecked(changes.open_file == 1);
  if (changes.subdirectories >= 0)
    Control<QCheckBox>(form, "IncludeSubdirectoriesCheckBox")->setChecked(changes.subdirectories == 1);
  if (!changes.extensions.isNull()) Control<QLineEdit>(form, "FileExtensionsEdit")->setText(changes.extensions);

  // Closing must succeed in every row, including those where saving fails: a settings file that
  // cannot be written is reported but does not keep the user in the program.
  QVERIFY(form.close());
  QVERIFY(!form.isVisible());

  // The FIFO is not read, since with no writer at the other end the read could wait forever. Its
  // row relies on the inode number and the message instead.
  if (place != "fifo") QCOMPARE(ReadFile(path), after);
  QCOMPARE(InodeOf(path) != inode_before, replaced);
  if (!failure.isNull()) {
    QCOMPARE(toolkit.messages.size(), std::size_t{1});
    // The message names the full path and puts the reason on a line of its own. For the plain file
    // used as a folder the reason is the system's text, "Not a directory".
    QCOMPARE(toolkit.messages[0].text, "Error: Unable to write settings file:\n" + path.toStdString() + "\n" +
                                           failure.toStdString());
    QCOMPARE(toolkit.messages[0].type, quillmark::mtInformation);
    QCOMPARE(toolkit.messages[0].buttons, quillmark::TMsgDlgButtons{quillmark::mbOK});
    QCOMPARE(toolkit.messages[0].parent, &form);
  } else {
    QVERIFY(toolkit.messages.empty());
  }
  // No temporary file left behind.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".quillmark-").size(), 0);
}

void MainWindowTest::autoNamingListProposesAndCouples() {
  QTemporaryDir dir;
  const QString path = dir.filePath("Quillmark.ini");
  // The mode is switched on for its third scheme, and it starts with UTF-8 at output position 7.
  // The first choice below depends on that starting position.
  WriteFile(path, "[Quillmark]\neFormFiller=1\n");
  TQuillmarkForm form(path.toStdString());
  auto* schemes = Control<QComboBox>(form, "OutputFileComboBox");
  auto* output = Control<QComboBox>(form, "OutputFileFormatComboBox");
  auto* output_name = Control<QLineEdit>(form, "OutputFileNameEdit");
  Control<QLineEdit>(form, "InputFileNameEdit")->setText("/data/letters/report.xml");
  // Typing the input name proposes nothing yet.
  QVERIFY(output_name->text().isEmpty());

  // Choosing a scheme proposes the output name from the input name: the first scheme puts "_out"
  // before the old extension, the second replaces the extension by ".txt" as well. Leaving the
  // ABBYY scheme also moves the output away from UTF-8, from 7 to 6.
  Choose(schemes, 0);
  QCOMPARE(output_name->text(), QStringLiteral("/data/letters/report_out.xml"));
  QCOMPARE(output->currentIndex(), 6);  // away from UTF-8
  Choose(schemes, 1);
  QCOMPARE(output_name->text(), QStringLiteral("/data/letters/report_out.txt"));
  QCOMPARE(output->currentIndex(), 6);
  // The output is set to 3 by hand first, so that the jump to 7 can only come from the scheme.
  // This direction has no condition: the third scheme sets UTF-8 whatever was chosen before.
  Choose(output, 3);
  Choose(schemes, 2);
  QCOMPARE(output_name->text(), QStringLiteral("/data/letters/report.ffdata"));
  QCOMPARE(output->currentIndex(), 7);
  QCOMPARE(form.state.output_charset_select, 7);
  Choose(output, 3);
  Choose(schemes, 0);
  QCOMPARE(output->currentIndex(), 3);  // only UTF-8 is moved
  QCOMPARE(form.state.autofilenaming_charset_select, 0);

  // With two entries the output encoding is never touched.
  TQuillmarkForm plain(dir.filePath("plain.ini").toStdString());
  // The same steps as above without the mode: UTF-8 is chosen, then another scheme. Here 7 must
  // stay, because the coupling belongs to the list with three entries.
  Choose(Control<QComboBox>(plain, "OutputFileFormatComboBox"), 7);
  Choose(Control<QComboBox>(plain, "OutputFileComboBox"), 1);
  QCOMPARE(Control<QComboBox>(plain, "OutputFileFormatComboBox")->currentIndex(), 7);
  QCOMPARE(plain.state.autofilenaming_charset_select, 1);
}

void MainWindowTest::windowCentredOnScreen() {
  TQuillmarkForm form(Ini().toStdString());
  form.show();
  // Read before the platform gets a say: a window manager (or the offscreen
  // platform's simulated frame) may still move the window afterwards.
  const QPoint shown_at = form.pos();
  // The whole screen is used, not the area left free by panels. The expected point is worked out
  // by the program's own function from the designed size, so this test checks that the window uses
  // it, not the arithmetic inside.
  const QRect screen = form.screen()->geometry();
  const quillmark::ScreenPoint at = quillmark::CentreOnScreen(screen.width(), screen.height(), 948, 608);
  QCOMPARE(shown_at, QPoint(at.left, at.top));
}

void MainWindowTest::tabOrder_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QStringList>("order");
  // The two read-only text areas below are no stops.
  const QStringList shared = {"InputFileFormatComboBox", "OutputFileFormatComboBox", "qt_tabwidget_tabbar"};
  QTest::newRow("Single file") << 0
                               << (QStringList{"InputFileNameEdit", "OutputFileNameEdit", "OutputFileComboBox",
                                               "OpenOutputFileCheckBox", "OpenInputFileButton",
                                               "ConvertSingleFileButton", "OpenOutputFileButton"}
                                   << shared << "InputFileNameEdit");
  QTest::newRow("Batch convert") << 1
                                 << (QStringList{"InputDirectoryNameEdit", "OutputDirectoryNameEdit",
                                                 "IncludeSubdirectoriesCheckBox", "FileExtensionsEdit",
                                                 "StartBatchConversionButton",  // Stop: disabled until a run
                                                 "OpenInputDirectoryButton", "OpenOutputDirectoryButton"}
                                     << shared << "InputDirectoryNameEdit");
  QTest::newRow("About") << 2 << (QStringList{"AboutMemo"} << shared << "AboutMemo");
}

void MainWindowTest::tabOrder() {
  QFETCH(int, tab);
  QFETCH(QStringList, order);
  TQuillmarkForm form(Ini().toStdString());
  form.show();
  // Only the active window has a focus widget, so the test waits for activation before it asks for
  // one.
  QApplication::setActiveWindow(&form);
  QVERIFY(QTest::qWaitForWindowActive(&form));
  // The page must come to the front before the focus is set, because a control on a hidden page
  // cannot take it.
  Control<QTabWidget>(form, "QuillmarkPageControl")->setCurrentIndex(tab);
  Control<QWidget>(form, order.first().toLatin1().constData())->setFocus();
  QTRY_VERIFY(QApplication::focusWidget() != nullptr);

  QStringList visited{QApplication::focusWidget()->objectName()};
  // One key press fewer than there are names, since the first is the starting point: "Single file"
  // has 11 names and needs 10 presses. Each press goes to the control that has the focus at that
  // moment, so one wrong stop shifts everything after it.
  for (int i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(visited, order);
}

// The two flags say whether a control takes up the window's extra width and extra height. Width is
// shared by many, but the whole extra height goes to the lower text area alone; a second control
// marked as growing would have to take part of the same 150 pixels.
void MainWindowTest::resizing_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("widens");
  QTest::addColumn<bool>("grows");
  const struct {
    const char* name;
    bool widens;
    bool grows;
  } rows[] = {
      {"QuillmarkPageControl", true, false},     {"InputFileNameEdit", true, false},
      {"OutputFileNameEdit", true, false},       {"OutputFileComboBox", false, false},
      {"OpenInputFileButton", false, false},     {"InputDirectoryNameEdit", true, false},
      {"OutputDirectoryNameEdit", true, false},  {"FileExtensionsEdit", false, false},
      {"ConvertProgressBar", true, false},       {"StopBatchConversionButton", false, false},
      {"AboutMemo", true, false},                {"InputFileFormatComboBox", true, false},
      {"OutputFileFormatComboBox", true, false}, {"ResultsMemo", true, false},
      {"OutputMemo", true, true},
  };
  for (const auto& row : rows) QTest::newRow(row.name) << row.name << row.widens << row.grows;
}

void MainWindowTest::resizing() {
  QFETCH(QString, name);
  QFETCH(bool, widens);
  QFETCH(bool, grows);
  TQuillmarkForm form(Ini().toStdString());
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QWidget* control = Control<QWidget>(form, name.toLatin1().constData());
  // Hidden tabs lay out only when shown.
  auto* pages = Control<QTabWidget>(form, "QuillmarkPageControl");
  // Brings the page that holds the control to the front. A control outside the pages, such as
  // ResultsMemo, and the tab control itself have no page as an ancestor, so the current tab then
  // stays.
  for (int i = 0; i < pages->count(); ++i)
    if (pages->widget(i)->isAncestorOf(control)) pages->setCurrentIndex(i);
  // Lets the layout of the page just shown take effect. Sizes measured earlier could be those from
  // before the layout, and the differences below would be wrong.
  QCoreApplication::processEvents();
  const QSize before = control->size();

  form.resize(948 + 200, 608 + 150);
  QCoreApplication::processEvents();
  // Waits for the new size, 948 + 200 by 608 + 150, because a platform may apply it with a delay.
  // The control is measured only after that.
  QTRY_COMPARE(form.size(), QSize(1148, 758));
  // A control that does not widen must keep its width exactly. The test therefore fails both when
  // a control misses the extra space and when it takes some it should not have.
  QCOMPARE(control->width(), before.width() + (widens ? 200 : 0));
  QCOMPARE(control->height(), before.height() + (grows ? 150 : 0));
}

void MainWindowTest::aboutText() {
  // The path need not exist: the window shows it on the last line just as it was given, without
  // making the folder or the file.
  TQuillmarkForm form("/home/user/apps/Quillmark.ini");
  // The whole text, line by line. The two addresses are set when the program is built, so they are
  // taken from the same macros here. Without an online address three lines go: the sentence, the
  // address and the blank line after it.
  QStringList expected = {
      "Quillmark v. 2.0",
      "",
      "\u201CQuillmark\u201D",
      QUILLMARK_MAKER_ADDRESS,
      "",
      "Before UTF-8 character encoding adoption, Lithuanians had used different character encodings which were "
      "incompatible between each other.",
      "\u201CQuillmark\u201D converts between legacy character encodings and modern UTF-8.",
      "",
      "\u201CQuillmark\u201D converts between:",
      "\u2022 ASCII;",
      "\u2022 772/774/775;",
      "\u2022 770 (IBM Baltic);",
      "\u2022 771/773/KBL;",
      "\u2022 Windows-1257/Baltic-RIM/Latin-7/ISO-8859-13;",
      "\u2022 Latin-4/ISO-8859-4;",
      "\u2022 Latin-6/ISO-8859-10;",
      "\u2022 UTF-8;",
      "\u2022 UTF-8 BOM.",
      "",
      "Online version of \"Quillmark\" (HTML5 + JavaScript) is available at the address:",
      QUILLMARK_ONLINE_ADDRESS,
      "",
      "Last updated: 2021-07-04",
      "",
      "INI file location:",
      "/home/user/apps/Quillmark.ini",
  };
  // Without an online address its sentence is left out.
  if (QStringLiteral(QUILLMARK_ONLINE_ADDRESS).isEmpty())
    expected.remove(expected.indexOf(QStringLiteral(
                        "Online version of \"Quillmark\" (HTML5 + JavaScript) is available at the address:")),
                    3);
  auto* about = Control<QPlainTextEdit>(form, "AboutMemo");
  QCOMPARE(about->toPlainText().split('\n'), expected);
  QVERIFY(about->isReadOnly());
}

void MainWindowTest::aboutTextOnlineAddress_data() {
  QTest::addColumn<QString>("address");
  QTest::addColumn<QStringList>("tail");  // the lines from the list of charsets' end on
  // The lines that follow the online part in both cases. Comparing up to the last one shows that
  // leaving the sentence out takes nothing else away and leaves no double blank line.
  const QStringList settings = {"Last updated: 2021-07-04", "", "INI file location:", "/apps/Quillmark.ini"};
  QTest::newRow("given") << "https://example.org/quillmark"
                         << (QStringList{"\u2022 UTF-8 BOM.", "",
                                         "Online version of \"Quillmark\" (HTML5 + JavaScript) is available at the "
                                         "address:",
                                         "https://example.org/quillmark", ""}
                             << settings);
  QTest::newRow("none: the sentence left out") << "" << (QStringList{"\u2022 UTF-8 BOM.", ""} << settings);
}

void MainWindowTest::aboutTextOnlineAddress() {
  QFETCH(QString, address);
  QFETCH(QStringList, tail);
  QStringList lines;
  // Calls the function behind the About text directly. The window has its online address fixed at
  // build time, so only this way can one build test both the text with an address and the text
  // without it.
  for (const std::string& line :
       quillmark::AboutLines("2.0", "https://example.org", address.toStdString(), "/apps/Quillmark.ini"))
    lines << QString::fromStdString(line);
  const qsizetype end_of_list = lines.indexOf(QStringLiteral("\u2022 UTF-8 BOM."));
  // indexOf gives -1 for a missing line. Checking this first keeps the comparison of the tail from
  // starting at a meaningless place.
  QVERIFY(end_of_list > 0);
  QCOMPARE(lines.mid(end_of_list), tail);
  QCOMPARE(lines[3], QStringLiteral("https://example.org"));
}

// The engine reaches the window only through these operations; a conversion
// run through the window shows that each one works on the right control.
void MainWindowTest::engineWindowOperations() {
  QTemporaryDir dir;
  ScriptedToolkit toolkit;
  TQuillmarkForm form(dir.filePath("Quillmark.ini").toStdString());
  auto* results = Control<QPlainTextEdit>(form, "ResultsMemo");
  auto* output_text = Control<QPlainTextEdit>(form, "OutputMemo");
  const QString in = dir.filePath("in.txt"), out = dir.filePath("out.txt");
  // The bytes E0 and FE are the first two letters; the rest is ASCII and is the same in all the
  // charsets used here. The u ends the second escape, as it is no hexadecimal digit.
  WriteFile(in, "\xE0\xFEuolas\n");  // "ąžuolas" in Windows-1257
  Choose(Control<QComboBox>(form, "InputFileFormatComboBox"), 5);
  Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
  // A line left from earlier work. It has to be gone after the conversion, which shows that the
  // run clears the results area through the window.
  form.AppendResultLine("from before");

  const quillmark::ConversionOutcome result = form.ConvertLithuanianFile(in.toStdString(), out.toStdString());
  QVERIFY(!result.failed());
  QCOMPARE(*ReadFile(out), QByteArray("\xC4\x85\xC5\xBEuolas\n"));
  QCOMPARE(output_text->toPlainText(), QStringLiteral("\u0105\u017Euolas\n"));
  QVERIFY(results->toPlainText().isEmpty());
  // Only the letters that had to be changed are counted: E0 became C4 85 and FE became C5 BE,
  // which makes two. The ASCII letters and the line end do not count.
  QCOMPARE(form.state.number_of_replaced_letters, qint64{2});
  QCOMPARE(form.state.input_charset_select, 4);
  QCOMPARE(form.state.output_charset_select, 7);

  // Autodetection reports the entry text of the input list.
  Choose(Control<QComboBox>(form, "InputFileFormatComboBox"), 0);
  // The file now starts with a byte order mark, EF BB BF, by which the charset can be recognised.
  // It is entry 7 of the input list, and the state gets its number 6 in place of the -1 for
  // autodetection.
  WriteFile(in, "\xEF\xBB\xBF\xC4\x85\n");
  QVERIFY(!form.ConvertLithuanianFile(in.toStdString(), out.toStdString()).failed());
  QCOMPARE(results->toPlainText(), "Autodetected charset: " + kInputItems[7]);
  QCOMPARE(form.state.input_charset_select, 6);

  // On another tab the text areas are left alone.
  Control<QTabWidget>(form, "QuillmarkPageControl")->setCurrentIndex(1);
  QVERIFY(!form.SingleFileTabActive());
  QVERIFY(!form.ConvertLithuanianFile(in.toStdString(), out.toStdString()).failed());
  QCOMPARE(results->toPlainText(), "Autodetected charset: " + kInputItems[7]);

  // A missing input: the message over the window, the buttons and cursor restored.
  for (const char* name : {"ConvertSingleFileButton", "OpenInputFileButton", "OpenOutputFileButton"})
    Control<QPushButton>(form, name)->setEnabled(false);
  form.SetBusyCursor();
  QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
  const std::string missing = dir.filePath("missing.txt").toStdString();
  QVERIFY(form.ConvertLithuanianFile(missing, out.toStdString()).failed());
  // Compares the whole list of messages, so the failure has to be reported exactly once. None of
  // the earlier conversions may have shown one either.
  QCOMPARE(toolkit.MessageTexts(),
           std::vector<std::string>{"Error: Unable to open input file:\n" + missing + "\nNo such file or directory"});
  QCOMPARE(toolkit.messages[0].parent, &form);
  for (const char* name : {"ConvertSingleFileButton", "OpenInputFileButton", "OpenOutputFileButton"})
    QVERIFY2(Control<QPushButton>(form, name)->isEnabled(), name);
  QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
  QCOMPARE(form.state.input_charset_select, 6);  // kept after a failure
}

// Root saving settings into another user's home (a window started with
// sudo -E) makes no folder there that shuts the user out: only folders in
// the program's own user's are made private.
void MainWindowTest::settingsFoldersInAnotherUsersHomeStayOpen() {
  // Without root both the chown below and the situation under test are impossible, so the test is
  // skipped and not failed.
  if (::geteuid() != 0) QSKIP("only root can write into another user's folder");
  constexpr uid_t kUser = 1234;
  QTemporaryDir home;
  QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), kUser, kUser), 0);
  // Neither "config" nor "Quillmark" exists yet, so the save at closing has to create both inside
  // a folder that belongs to someone else.
  const QString path = home.filePath("config/Quillmark/Quillmark.ini");
  ScriptedToolkit toolkit;
  {
    TQuillmarkForm form(path.toStdString());
    Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
    QVERIFY(form.close());
  }
  QVERIFY(toolkit.messages.empty());
  QCOMPARE(ReadFile(path), std::optional<QByteArray>("[Quillmark]\noutput_charset_select=7\n"));
  struct stat info {};
  QCOMPARE(::stat(QFile::encodeName(home.filePath("config")).constData(), &info), 0);
  // The octal mask 0055 is read and search permission for the group and for others. A folder made
  // private with mode 0700 gives 0 here. The home's owner needs these bits if the new folder
  // belongs to root.
  QCOMPARE(info.st_mode & 0055, 0055u);
}

// Provides main with a QApplication, which must exist before any window is built. The included
// .moc file is needed because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
