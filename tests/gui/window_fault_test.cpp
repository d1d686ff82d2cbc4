// Faults met in the window: outputs that cannot be written, an input that
// vanishes or changes between the check and the read, a settings file that is
// binary garbage or huge, and batch runs over bad masks, a link loop, a closed
// directory and outputs that cannot be written. Each must end with its
// message, the files as they were (bytes and modification times), no
// temporary file, and the window usable again. Started as root, the program
// becomes "nobody" first, so that permission bits count.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <random>

#include "form_controls.h"
#include "quillmark_form.h"
#include "run_as_nobody.h"
#include "scripted_toolkit.h"
#include "tree_snapshot.h"

using quillmark::ScriptedToolkit;
using quillmark::TQuillmarkForm;
using quillmark::testing::BatchWindow;
using quillmark::testing::Choose;
using quillmark::testing::Control;
using quillmark::testing::ReadFile;
using quillmark::testing::WriteFile;

namespace {

// "Ąžuolas - ąžuolas" in Windows-1257 and in UTF-8; 16384 lines of it are
// some 360 KiB, read and written in several pieces.
const QByteArray k1257 = "\xC0\xFEuolas - \xE0\xFEuolas\n";
const QByteArray kUtf8 = "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas\n";
constexpr int kLetterLines = 16384;
const QByteArray kOld = "precious old content\n";

const QString kWriteError = QStringLiteral("Error: Unable to write output file.");
const QString kOpenError = QStringLiteral("Error: Unable to open input file:\n");

const QString kDetected =
    QStringLiteral("Autodetected charset: Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13");
QString Report(int count) { return QStringLiteral("Conversion completed.\nNumber of converted files: %1").arg(count); }
QString MaskEntry(const QString& entry, const QString& reason) { return entry + "\n" + reason; }
// Below the report: "Files not converted: N", then each file's line.
QString NotConverted(const QStringList& lines) {
  return "\nFiles not converted: " + QString::number(lines.size()) + "\n" + lines.join('\n');
}
const QString kUnclosed = QStringLiteral("A character set opened by \"[\" is not closed by \"]\".");

QString Tree(const QString& root, bool directories = true) {
  return QString::fromStdString(quillmark::testing::DescribeTree(root.toStdString(), directories));
}

QString Leftovers(const QString& root) {
  return QString::fromStdString(quillmark::testing::TemporaryFilesBelow(root.toStdString()));
}

QStringList Messages(const ScriptedToolkit& toolkit) {
  QStringList texts;
  for (const auto& m : toolkit.messages) texts << QString::fromStdString(m.text);
  return texts;
}

// "usable" when the user can go on: every button enabled (Stop aside, which
// only a batch run sets) and the default cursor. Otherwise what is wrong.
QString WindowState(const TQuillmarkForm& form) {
  QStringList wrong;
  for (const QPushButton* button : form.findChildren<QPushButton*>())
    if (!button->isEnabled() && button->objectName() != "StopBatchConversionButton")
      wrong << button->objectName() + " disabled";
  if (form.cursor().shape() != Qt::ArrowCursor) wrong << QStringLiteral("cursor not the default");
  return wrong.isEmpty() ? QStringLiteral("usable") : wrong.join("; ");
}

void Chmod(const QString& path, mode_t mode) { QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0); }

// A soft limit on the size of files this program writes, for one scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(qint64 bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    if (bytes <= 0) return;
    struct rlimit limited = saved_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
};

// Runs `action` whenever `watched` receives an event of `type`.
class OnEvent final : public QObject {
 public:
  OnEvent(QObject* watched, QEvent::Type type, std::function<void()> action)
      : type_(type), action_(std::move(action)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == type_) action_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> action_;
};

}  // namespace

class WindowFaultTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void singleFileOutputFaults_data();
  void singleFileOutputFaults();
  void inputChangesBeforeTheRead_data();
  void inputChangesBeforeTheRead();
  void unusableSettingsFile_data();
  void unusableSettingsFile();
  void batchFaults_data();
  void batchFaults();

 private:
  QString D() const { return dir_->path(); }
  QString Expand(QString text) const { return text.replace("{d}", D()); }
  std::string Ini() const { return settings_->filePath("Quillmark.ini").toStdString(); }

  std::unique_ptr<QTemporaryDir> dir_;       // the files converted
  std::unique_ptr<QTemporaryDir> settings_;  // the settings file, apart (never written here)
};

void WindowFaultTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  settings_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid() && settings_->isValid());
}

void WindowFaultTest::cleanup() {
  for (const char* closed : {"/out", "/out/old.txt", "/in/locked"})
    ::chmod(QFile::encodeName(D() + closed).constData(), 0700);
  dir_.reset();
  settings_.reset();
}

// ---- "Single file": outputs that cannot be written ----------------------------

void WindowFaultTest::singleFileOutputFaults_data() {
  QTest::addColumn<QString>("output");  // {d}: the work directory
  QTest::addColumn<bool>("needsPermissions");
  QTest::addColumn<QString>("prepare");
  QTest::addColumn<qint64>("fileSizeLimit");  // 0: none
  QTest::addColumn<int>("inputPosition");     // 0 autodetect, 5 Windows-1257
  QTest::addColumn<QString>("results");
  QTest::addColumn<QString>("reason");

  QTest::newRow("output directory not writable")
      << "{d}/out/new.txt" << true << "close out" << qint64{0} << 5 << "" << "Permission denied";
  QTest::newRow("existing output write-protected")
      << "{d}/out/old.txt" << true << "protect old" << qint64{0} << 5 << "" << "Permission denied";
  QTest::newRow("output directory is a plain file")
      << "{d}/out/old.txt/new.txt" << false << "" << qint64{0} << 5 << "" << "Not a directory";
  QTest::newRow("file-size limit mid-write")
      << "{d}/out/old.txt" << false << "" << qint64{65536} << 5 << "" << "File too large";
  // Detection worked, so its line stays; no completion line follows.
  QTest::newRow("file-size limit mid-write after detection")
      << "{d}/out/old.txt" << false << "" << qint64{65536} << 0 << kDetected << "File too large";
}

void WindowFaultTest::singleFileOutputFaults() {
  QFETCH(QString, output);
  QFETCH(bool, needsPermissions);
  QFETCH(QString, prepare);
  QFETCH(qint64, fileSizeLimit);
  QFETCH(int, inputPosition);
  QFETCH(QString, results);
  QFETCH(QString, reason);
  if (needsPermissions && !quillmark::testing::PermissionsApply()) QSKIP("runs as root: permission bits do not apply");
  WriteFile(D() + "/in.txt", k1257.repeated(kLetterLines));
  WriteFile(D() + "/out/old.txt", kOld);
  if (prepare == "close out") Chmod(D() + "/out", 0555);
  if (prepare == "protect old") Chmod(D() + "/out/old.txt", 0444);
  const QString before = Tree(D());

  ScriptedToolkit toolkit;
  TQuillmarkForm form(Ini());
  Choose(Control<QComboBox>(form, "InputFileFormatComboBox"), inputPosition);
  Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
  Control<QCheckBox>(form, "OpenOutputFileCheckBox")->setChecked(true);
  Control<QLineEdit>(form, "InputFileNameEdit")->setText(D() + "/in.txt");
  Control<QLineEdit>(form, "OutputFileNameEdit")->setText(Expand(output));
  {
    const FileSizeLimit limit(fileSizeLimit);
    Control<QPushButton>(form, "ConvertSingleFileButton")->click();
  }

  QCOMPARE(Messages(toolkit), QStringList{kWriteError + "\n" + Expand(output) + "\n" + reason});
  QCOMPARE(toolkit.messages[0].parent, &form);
  QCOMPARE(Control<QPlainTextEdit>(form, "ResultsMemo")->toPlainText(), results);
  QVERIFY(Control<QPlainTextEdit>(form, "OutputMemo")->toPlainText().isEmpty());
  QVERIFY(toolkit.opened_documents.empty());
  QCOMPARE(WindowState(form), QStringLiteral("usable"));
  QCOMPARE(Leftovers(D()), QString());
  QCOMPARE(Tree(D()), before);
}

// ---- "Single file": the input changes after "Convert" checked it -------------

void WindowFaultTest::inputChangesBeforeTheRead_data() {
  QTest::addColumn<QString>("moment");  // "check": right after the check
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("fails");
  QTest::addColumn<QString>("results");
  QTest::addColumn<QString>("reason");

  QTest::newRow("removed after the check") << "check" << "remove" << true << "" << "No such file or directory";
  QTest::newRow("replaced by a directory after the check") << "check" << "directory" << true << "" << "Is a directory";
  // Nobody writes into the FIFO: the engine must not wait for one.
  QTest::newRow("replaced by a FIFO after the check") << "check" << "fifo" << true << "" << "Not a regular file";
  // A change between detection and conversion is the reader's to notice:
  // tests/io/input_file_test.cpp.
}

void WindowFaultTest::inputChangesBeforeTheRead() {
  QFETCH(QString, moment);
  QFETCH(QString, change);
  QFETCH(bool, fails);
  QFETCH(QString, results);
  QFETCH(QString, reason);
  const QString in = D() + "/in.txt", old = D() + "/out/old.txt";
  WriteFile(in, k1257.repeated(kLetterLines));
  WriteFile(old, kOld);

  ScriptedToolkit toolkit;
  TQuillmarkForm form(Ini());
  Choose(Control<QComboBox>(form, "InputFileFormatComboBox"), 0);
  Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
  Control<QLineEdit>(form, "InputFileNameEdit")->setText(in);
  Control<QLineEdit>(form, "OutputFileNameEdit")->setText(old);
  auto* convert = Control<QPushButton>(form, "ConvertSingleFileButton");
  auto* results_memo = Control<QPlainTextEdit>(form, "ResultsMemo");

  QString after_change;
  const auto make_change = [&] {
    if (!after_change.isNull()) return;
    const QByteArray path = QFile::encodeName(in);
    if (change == "cut") {
      QVERIFY(QFile::resize(in, QFileInfo(in).size() / 2));
    } else {
      QVERIFY(QFile::remove(in));
      if (change == "directory") QVERIFY(QDir().mkdir(in));
      if (change == "fifo") QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    }
    after_change = Tree(D());
  };
  // "Convert" disables itself after its check, just before the engine starts.
  OnEvent after_check(convert, QEvent::EnabledChange, [&] {
    if (moment == "check" && !convert->isEnabled()) make_change();
  });
  convert->click();

  QVERIFY2(!after_change.isNull(), "the change was never made");
  QCOMPARE(Messages(toolkit), fails ? QStringList{kOpenError + in + "\n" + reason} : QStringList{});
  QCOMPARE(results_memo->toPlainText(), results);
  QCOMPARE(WindowState(form), QStringLiteral("usable"));
  QCOMPARE(Leftovers(D()), QString());
  if (fails)
    QCOMPARE(Tree(D()), after_change);
  else
    QCOMPARE(ReadFile(old), std::optional<QByteArray>(kUtf8.repeated(kLetterLines)));
}

// ---- the settings file ------------------------------------------------------------

void WindowFaultTest::unusableSettingsFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("outputPosition");  // what the output list starts with
  // Why a change at close is reported, never written; null: the file is usable.
  QTest::addColumn<QString>("unusable");
  const QString no_settings = QStringLiteral("It holds no settings file's text and is left as it is.");

  QTest::newRow("binary garbage") << "garbage" << 6 << no_settings;
  QTest::newRow("huge: a valid start, then 50 MiB of NUL bytes") << "nul" << 6 << QStringLiteral("File too large");
  // Larger than any settings file of the program: not read, taken as malformed.
  QTest::newRow("huge: 50 MiB of comment lines after the values") << "comments" << 6 << QStringLiteral("File too large");
  QTest::newRow("one byte over 1 MiB, well-formed") << "just over" << 6 << QStringLiteral("File too large");
  QTest::newRow("exactly 1 MiB, well-formed: read") << "just under" << 3 << QString();
  QTest::newRow("a directory in its place") << "directory" << 6 << QStringLiteral("Is a directory");
}

void WindowFaultTest::unusableSettingsFile() {
  QFETCH(QString, kind);
  QFETCH(int, outputPosition);
  QFETCH(QString, unusable);
  const QString path = QString::fromStdString(Ini());
  const QByteArray start = "[Quillmark]\noutput_charset_select=3\n";
  constexpr int kHuge = 50 << 20;
  if (kind == "garbage") {
    std::mt19937 random(6);
    QByteArray bytes(64 * 1024, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    WriteFile(path, bytes);
  } else if (kind == "nul") {
    WriteFile(path, start);
    QVERIFY(QFile::resize(path, kHuge));
  } else if (kind == "comments") {
    const QByteArray line = "; " + QByteArray(97, 'x') + "\n";
    WriteFile(path, start + line.repeated(kHuge / line.size()));
  } else if (kind == "just over" || kind == "just under") {
    const qsizetype size = (1 << 20) + (kind == "just over" ? 1 : 0);
    WriteFile(path, start + ";" + QByteArray(size - start.size() - 2, 'x') + "\n");
    QCOMPARE(QFileInfo(path).size(), size);
  } else {
    QVERIFY(QDir().mkdir(path));
  }
  const QString before = Tree(settings_->path());

  {
    ScriptedToolkit toolkit;
    TQuillmarkForm form(path.toStdString());
    form.show();
    QCOMPARE(Control<QComboBox>(form, "InputFileFormatComboBox")->currentIndex(), 0);
    QCOMPARE(Control<QComboBox>(form, "OutputFileFormatComboBox")->currentIndex(), outputPosition);
    QCOMPARE(Control<QLineEdit>(form, "FileExtensionsEdit")->text(), QStringLiteral("txt;xml;c;h"));
    QCOMPARE(WindowState(form), QStringLiteral("usable"));
    QVERIFY(form.close());
    QCOMPARE(Messages(toolkit), QStringList{});
  }
  QCOMPARE(Tree(settings_->path()), before);
  if (unusable.isNull()) return;

  {
    ScriptedToolkit toolkit;
    TQuillmarkForm form(path.toStdString());
    form.show();
    Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 5);
    QVERIFY(form.close());
    QCOMPARE(Messages(toolkit), QStringList{"Error: Unable to write settings file:\n" + path + "\n" + unusable});
  }
  QCOMPARE(Tree(settings_->path()), before);
  QCOMPARE(Leftovers(settings_->path()), QString());
}

// ---- "Batch convert" --------------------------------------------------------------

void WindowFaultTest::batchFaults_data() {
  QTest::addColumn<QString>("prepare");
  QTest::addColumn<bool>("needsPermissions");
  QTest::addColumn<QString>("extensions");
  QTest::addColumn<bool>("subdirectories");
  QTest::addColumn<qint64>("fileSizeLimit");
  QTest::addColumn<QStringList>("messages");  // {d}: work directory; {removed}: the input removed
  QTest::addColumn<QString>("results");
  QTest::addColumn<bool>("resultsInAnyOrder");  // the order of a directory listing decides
  QTest::addColumn<QStringList>("made");        // outputs converted, below {d}/out; {kept}: the input kept

  // Every bad one is named in one message and nothing runs, not even "*" and "**".
  QTest::newRow("extension list of [ and *")
      << "" << false << "[;*;[[;**;[*;*[;[];[z-a]" << false << qint64{0}
      << QStringList{"Error: invalid file extension masks:\n" + MaskEntry("[", kUnclosed) + "\n" +
                     MaskEntry("[[", kUnclosed) + "\n" + MaskEntry("[*", kUnclosed) + "\n" +
                     MaskEntry("*[", kUnclosed) + "\n" + MaskEntry("[]", "The character set \"[]\" is empty.") +
                     "\n" + MaskEntry("[z-a]", "A range in a character set is written backwards.")}
      << "" << false << QStringList{};
  QTest::newRow("link loop and a closed directory")
      << "loop and closed" << true << "txt" << true << qint64{0} << QStringList{}
      << "Skipped unreadable directory: {d}/in/locked (Permission denied)\n"
         "Skipped directory already searched: {d}/in/sub/up\n" +
             Report(2)
      << true << QStringList{"a.txt", "sub/b.txt"};
  // Files not converted open no dialog; the report names each with its reason.
  QTest::newRow("output directory not writable")
      << "close out" << true << "txt" << false << qint64{0} << QStringList{}
      << Report(0) + NotConverted({"{d}/in/a.txt: unable to write {d}/out/a.txt: Permission denied"}) << false
      << QStringList{};
  QTest::newRow("output subdirectory is a plain file")
      << "file as out/sub" << false << "txt" << true << qint64{0} << QStringList{}
      << Report(1) + NotConverted({"{d}/in/sub/b.txt: unable to write {d}/out/sub/b.txt: Not a directory"}) << false
      << QStringList{"a.txt"};
  // The limit stops the large file halfway; its old output stays.
  QTest::newRow("file-size limit mid-write")
      << "large" << false << "txt" << true << qint64{65536} << QStringList{}
      << Report(2) + NotConverted({"{d}/in/large.txt: unable to write {d}/out/large.txt: File too large"}) << false
      << QStringList{"a.txt", "sub/b.txt"};
  // Found by the search, gone when its turn comes.
  QTest::newRow("input removed during the run")
      << "remove later" << false << "txt" << false << qint64{0} << QStringList{}
      << Report(1) + NotConverted({"{removed}: No such file or directory"}) << false << QStringList{"{kept}"};
  // A binary file is no text: counted and listed, never converted.
  QTest::newRow("binary file skipped")
      << "binary" << false << "txt" << false << qint64{0} << QStringList{}
      << Report(1) + NotConverted({"{d}/in/image.txt: skipped (not a text file)"}) << false << QStringList{"a.txt"};
}

void WindowFaultTest::batchFaults() {
  QFETCH(QString, prepare);
  QFETCH(bool, needsPermissions);
  QFETCH(QString, extensions);
  QFETCH(bool, subdirectories);
  QFETCH(qint64, fileSizeLimit);
  QFETCH(QStringList, messages);
  QFETCH(QString, results);
  QFETCH(bool, resultsInAnyOrder);
  QFETCH(QStringList, made);
  if (needsPermissions && !quillmark::testing::PermissionsApply()) QSKIP("runs as root: permission bits do not apply");
  const QString in = D() + "/in", out = D() + "/out";
  WriteFile(in + "/a.txt", k1257);
  WriteFile(in + "/sub/b.txt", k1257);
  WriteFile(out + "/old.txt", kOld);
  if (prepare == "loop and closed") {
    QVERIFY(QFile::link("..", in + "/sub/up"));
    WriteFile(in + "/locked/c.txt", k1257);
    Chmod(in + "/locked", 0);
  }
  if (prepare == "close out") Chmod(out, 0555);
  if (prepare == "file as out/sub") WriteFile(out + "/sub", kOld);
  if (prepare == "large") {
    WriteFile(in + "/large.txt", k1257.repeated(kLetterLines));
    WriteFile(out + "/large.txt", kOld);
  }
  if (prepare == "remove later") WriteFile(in + "/c.txt", k1257);
  if (prepare == "binary") WriteFile(in + "/image.txt", QByteArray("GIF89a\0\x01\xC0", 9));
  QString input_before = Tree(in);
  const QString output_before = Tree(out, false);

  ScriptedToolkit toolkit;
  BatchWindow w(*settings_);
  w.input->setText(in);
  w.output->setText(out);
  w.extensions->setText(extensions);
  w.subdirectories->setChecked(subdirectories);
  QString removed, kept;
  if (prepare == "remove later") {
    // After the first file, the other one of the two goes.
    toolkit.on_process_messages = [&] {
      if (toolkit.process_messages_calls != 1) return;
      for (const QString name : {"a.txt", "c.txt"}) (QFile::exists(out + "/" + name) ? kept : removed) = name;
      QVERIFY(QFile::remove(in + "/" + removed));
      input_before = Tree(in);
    };
  }
  {
    const FileSizeLimit limit(fileSizeLimit);
    w.start->click();
  }

  for (QString& m : messages) m = Expand(m).replace("{removed}", in + "/" + removed);
  QCOMPARE(Messages(toolkit), messages);
  for (const auto& m : toolkit.messages) QCOMPARE(m.parent, &w.form);
  QStringList shown = w.results->toPlainText().split('\n');
  QStringList expected = Expand(results).replace("{removed}", in + "/" + removed).split('\n');
  if (resultsInAnyOrder) {
    shown.sort();
    expected.sort();
  }
  QCOMPARE(shown, expected);
  QCOMPARE(WindowState(w.form), QStringLiteral("usable"));
  QCOMPARE(w.ButtonsAndCursor(), QStringLiteral("Start enabled, Stop disabled, default cursor"));
  QCOMPARE(Leftovers(D()), QString());
  QCOMPARE(Tree(in), input_before);
  // Made outputs are whole; after them, the output tree is as it was.
  for (QString name : made) {
    name.replace("{kept}", kept);
    QCOMPARE(ReadFile(out + "/" + name), std::optional<QByteArray>(kUtf8));
    QVERIFY(QFile::remove(out + "/" + name));
  }
  QCOMPARE(Tree(out, false), output_before);
}

int main(int argc, char* argv[]) {
  if (!quillmark::testing::RunAsNobody()) qWarning("staying root: permission faults are skipped");
  QApplication application(argc, argv);
  WindowFaultTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_fault_test.moc"
