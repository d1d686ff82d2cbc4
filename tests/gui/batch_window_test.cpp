// The "Batch convert" tab in the window: the directory choosers, and a batch
// run driven through the buttons with scripted dialogs. What the run does
// with files and masks is the batch core's and is tested there; here it is
// what the window shows and how clicks during a run reach it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "batch_run.h"
#include "form_controls.h"
#include "quillmark_form.h"
#include "scripted_toolkit.h"

using quillmark::ScriptedToolkit;
using quillmark::TQuillmarkForm;
using quillmark::testing::BatchWindow;
using quillmark::testing::Control;
using quillmark::testing::WriteFile;

namespace {

// "ąž" in Windows-1257 and in UTF-8.
const QByteArray k1257("\xE0\xFE");
const QByteArray kUtf8("\xC4\x85\xC5\xBE");

const QString kRunning = QStringLiteral("Start disabled, Stop enabled, busy cursor");
const QString kStopRequested = QStringLiteral("Start disabled, Stop disabled, busy cursor");
const QString kIdle = QStringLiteral("Start enabled, Stop disabled, default cursor");

QString Report(int count) { return QStringLiteral("Conversion completed.\nNumber of converted files: %1").arg(count); }
QString Stopped(int count) { return QStringLiteral("Conversion stopped.\nNumber of converted files: %1").arg(count); }

QString Progress(int percent, const QString& entry) {
  return QStringLiteral("Conversion progress: %1 % of \"%2\" extension files").arg(percent).arg(entry);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

using Requests = QList<QPair<QString, QString>>;  // chooser title, starting directory

Requests RequestsOf(const ScriptedToolkit& toolkit) {
  Requests requests;
  for (const auto& r : toolkit.directory_requests)
    requests << qMakePair(QString::fromStdString(r.filter_or_title), QString::fromStdString(r.start_directory));
  return requests;
}

}  // namespace

class BatchWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void inputChoiceProposesOutput_data();
  void inputChoiceProposesOutput();
  void choosersStartAtTheFieldsDirectoryAndCancelChangesNothing();
  void checksAndTheirMessages_data();
  void checksAndTheirMessages();
  void runShowsProgressAndReportsOnTheBatchTab();
  void stopDuringTheThirdOfTenFilesReportsThree();
  void secondStartDuringARunIsRefused();
  void changesDuringARunTakeEffectWhereTheyShould();
  void closingTheWindowDuringARunStopsIt();
  void runOnTwoWorkersReportsAsOneAfterAnother();
  void runThatFindsNoFileSaysSo();

 private:
  QTemporaryDir dir_;
};

void BatchWindowTest::inputChoiceProposesOutput_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::newRow("directory") << "/data/texts" << "/data/texts/" << "/data/texts_out/";
  QTest::newRow("name with a space") << "/data/my texts" << "/data/my texts/" << "/data/my texts_out/";
  QTest::newRow("root") << "/" << "/" << "/_out/";
}

void BatchWindowTest::inputChoiceProposesOutput() {
  QFETCH(QString, chosen);
  QFETCH(QString, input);
  QFETCH(QString, output);
  ScriptedToolkit toolkit;
  BatchWindow w(dir_);
  w.output->setText("/typed/out");  // replaced by the proposal
  toolkit.directory_answers.push_back(chosen.toStdString());
  w.choose_input->click();

  QCOMPARE(RequestsOf(toolkit), (Requests{{"Select input directory", ""}}));
  QCOMPARE(w.input->text(), input);
  QCOMPARE(w.output->text(), output);
  const quillmark::QuillmarkState& s = w.form.state;
  QCOMPARE(QString::fromStdString(s.input_directory), input);
  QCOMPARE(QString::fromStdString(s.old_input_directory), input);
  QCOMPARE(QString::fromStdString(s.output_directory), output);
  QCOMPARE(QString::fromStdString(s.old_output_directory), output);
}

// Before any choice both choosers get an empty start (they pick their own
// place). Afterwards each starts at the directory its field names, or the
// nearest folder above it that exists, and with an empty field at its last
// choice or proposal. Cancelling changes nothing.
void BatchWindowTest::choosersStartAtTheFieldsDirectoryAndCancelChangesNothing() {
  ScriptedToolkit toolkit;
  BatchWindow w(dir_);
  quillmark::QuillmarkState& s = w.form.state;
  const QString root = dir_.path();
  QVERIFY(QDir(root).mkpath("texts/2003"));

  toolkit.directory_answers = {std::string("/data/out")};
  w.choose_output->click();
  QCOMPARE(w.output->text(), QStringLiteral("/data/out"));  // no "/" appended
  QCOMPARE(s.output_directory, std::string("/data/out"));
  QCOMPARE(s.old_output_directory, std::string("/data/out"));
  QVERIFY(s.old_input_directory.empty());

  toolkit.directory_answers = {(root + "/texts").toStdString()};
  w.choose_input->click();
  QCOMPARE(w.output->text(), root + "/texts_out/");

  auto cancel_both = [&] {
    const auto before = std::vector<std::string>{s.input_directory, s.output_directory, s.old_input_directory,
                                                 s.old_output_directory};
    const QString input = w.input->text(), output = w.output->text();
    toolkit.directory_answers = {std::nullopt, std::nullopt};
    w.choose_output->click();
    w.choose_input->click();
    QCOMPARE(w.input->text(), input);
    QCOMPARE(w.output->text(), output);
    QCOMPARE((std::vector<std::string>{s.input_directory, s.output_directory, s.old_input_directory,
                                       s.old_output_directory}),
             before);
  };
  cancel_both();  // the proposed output is not there yet: its parent
  w.input->setText(root + "/texts/2003/");
  w.output->setText(root + "/gone/deeper");
  cancel_both();
  w.input->clear();
  w.output->clear();
  cancel_both();

  QCOMPARE(RequestsOf(toolkit), (Requests{{"Select output directory", ""},
                                          {"Select input directory", ""},
                                          {"Select output directory", root},
                                          {"Select input directory", root + "/texts"},
                                          {"Select output directory", root},
                                          {"Select input directory", root + "/texts/2003"},
                                          {"Select output directory", root + "/texts_out/"},
                                          {"Select input directory", root + "/texts/"}}));
  QVERIFY(toolkit.messages.empty());
}

// Texts use {in} for an existing input directory holding a.txt and {out} for
// an existing directory that also holds the plain file "file".
void BatchWindowTest::checksAndTheirMessages_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QString>("results");
  QTest::addColumn<QString>("label");  // "previous": left as it was
  QTest::addColumn<QString>("converted");

  const QString announce = "Output directory\n{out}/new/deeper\ndoes not exist.\nThe directory will be created.";
  QTest::newRow("input empty") << "" << "{out}/o" << QStringList{"Please select input directory."} << ""
                               << "previous" << "";
  QTest::newRow("input missing, checked before the output")
      << "{in}/none" << "" << QStringList{"Error: input directory\n{in}/none\ndoes not exist"} << Report(0)
      << "previous" << "";
  QTest::newRow("input read as typed, not trimmed")
      << "{in} " << "{out}" << QStringList{"Error: input directory\n{in} \ndoes not exist"} << Report(0)
      << "previous" << "";
  QTest::newRow("output empty") << "{in}" << "" << QStringList{"Please select output directory."} << ""
                                << "previous" << "";
  QTest::newRow("output missing: announced, created, used")
      << "{in}" << "{out}/new/deeper" << QStringList{announce} << Report(1) << Progress(100, "txt")
      << "{out}/new/deeper/a.txt";
  QTest::newRow("output cannot be created")
      << "{in}" << "{out}/file/o"
      << QStringList{"Output directory\n{out}/file/o\ndoes not exist.\nThe directory will be created.",
                     "Error: failed to create\n{out}/file/o\ndirectory."}
      << "" << "previous" << "";
}

void BatchWindowTest::checksAndTheirMessages() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(QStringList, messages);
  QFETCH(QString, results);
  QFETCH(QString, label);
  QFETCH(QString, converted);
  QTemporaryDir root;
  const QString in = root.filePath("in"), out = root.filePath("out");
  WriteFile(in + "/a.txt", k1257);
  WriteFile(out + "/file", "x");
  const auto fill = [&](QString text) { return text.replace("{in}", in).replace("{out}", out); };

  ScriptedToolkit toolkit;
  BatchWindow w(dir_);
  QStringList states_at_messages;
  toolkit.on_message = [&](const ScriptedToolkit::Message&) { states_at_messages << w.ButtonsAndCursor(); };
  w.input->setText(fill(input));
  w.output->setText(fill(output));
  w.extensions->setText("txt");
  w.results->setPlainText("left from before");
  w.output_text->setPlainText("left from before");
  w.label->setText("previous");
  w.bar->setValue(42);
  w.start->click();

  QStringList shown;
  for (const auto& m : toolkit.messages) {
    shown << QString::fromStdString(m.text);
    QCOMPARE(m.type, quillmark::mtInformation);
    QCOMPARE(m.buttons, static_cast<quillmark::TMsgDlgButtons>(quillmark::mbOK));
    QCOMPARE(m.parent, &w.form);
  }
  for (QString& m : messages) m = fill(m);
  QCOMPARE(shown, messages);
  // Each message holds the run: the window is still in its running state.
  QCOMPARE(states_at_messages, QStringList(messages.size(), kRunning));
  QCOMPARE(w.ButtonsAndCursor(), kIdle);
  QCOMPARE(w.results->toPlainText(), results);
  QVERIFY(w.output_text->toPlainText().isEmpty());
  QCOMPARE(w.label->text(), label);
  QCOMPARE(w.bar->value(), label == "previous" ? 42 : 100);
  if (!converted.isEmpty()) QCOMPARE(ReadFile(fill(converted)), kUtf8);
  QVERIFY(!QFile::exists(out + "/o") && !QFile::exists(out + "/file/o"));
}

// A whole run with the batch tab in front: progress per file, the cursor kept
// busy also after the engine gave up on a file, exactly the two report lines,
// nothing in OutputMemo, and the focus handed back.
void BatchWindowTest::runShowsProgressAndReportsOnTheBatchTab() {
  QTemporaryDir root;
  const QString in = root.filePath("in"), out = root.filePath("out");
  for (const char* name : {"a.txt", "b.txt", "sub/c.txt"}) WriteFile(in + "/" + name, k1257);
  WriteFile(in + "/m.c", k1257 + "\x81");  // 0x81: no character in Windows-1257, dropped and counted
  QVERIFY(::symlink("gone", QFile::encodeName(in + "/gone.txt").constData()) == 0);  // found, cannot be read
  QVERIFY(QDir().mkpath(out));

  ScriptedToolkit toolkit;
  BatchWindow w(dir_);
  w.form.show();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
  w.input->setText(in + "/");
  w.output->setText(out);
  w.extensions->setText("txt;c");
  w.subdirectories->setChecked(true);
  w.output_text->setPlainText("left from before");
  QStringList seen;  // after each file: label | bar | state
  toolkit.on_process_messages = [&] {
    seen << w.label->text() + " | " + QString::number(w.bar->value()) + " | " + w.ButtonsAndCursor();
  };
  w.start->click();

  const auto after_file = [](int percent, const QString& entry) {
    return Progress(percent, entry) + " | " + QString::number(percent) + " | " + kRunning;
  };
  QCOMPARE(seen, (QStringList{after_file(25, "txt"), after_file(50, "txt"), after_file(75, "txt"),
                              after_file(100, "txt"), after_file(100, "c")}));
  // The file that cannot be read opens no dialog: the report lists it.
  QVERIFY(toolkit.messages.empty());
  for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "m.c"}) QCOMPARE(ReadFile(out + "/" + name), kUtf8);

  QCOMPARE(w.results->toPlainText(), Report(4) + "\nFiles not converted: 1\n" + in +
                                         "/gone.txt: No such file or directory\n"
                                         "Files with characters not converted: 1\n" +
                                         in + "/m.c: characters not converted: 1");
  QCOMPARE(w.results->blockCount(), 6);
  QVERIFY(w.output_text->toPlainText().isEmpty());
  QCOMPARE(w.results->textCursor().position(), 0);
  QCOMPARE(QApplication::focusWidget(), w.choose_input);
  QCOMPARE(w.ButtonsAndCursor(), kIdle);
  QCOMPARE(w.form.state.number_of_converted_files, 4);
}

void BatchWindowTest::stopDuringTheThirdOfTenFilesReportsThree() {
  QTemporaryDir root;
  const QString in = root.filePath("in"), out = root.filePath("out");
  for (int i = 0; i < 10; ++i) WriteFile(in + QStringLiteral("/f%1.txt").arg(i), k1257);
  WriteFile(in + "/m.c", k1257);
  QVERIFY(QDir().mkpath(out));

  ScriptedToolkit toolkit;
  BatchWindow w(dir_);
  w.input->setText(in);
  w.output->setText(out);
  w.extensions->setText("txt;c");
  QString after_stop;
  toolkit.on_process_messages = [&] {
    if (toolkit.process_messages_calls != 3) return;
    w.stop->click();
    after_stop = w.ButtonsAndCursor();
  };
  w.start->click();

  QCOMPARE(after_stop, kStopRequested);
  QCOMPARE(toolkit.process_messages_calls, 3);
  QCOMPARE(w.results->toPlainText(), Stopped(3));
  int outputs = 0;
  for (int i = 0; i < 10; ++i) outputs += QFile::exists(out + QStringLiteral("/f%1.txt").arg(i));
  QCOMPARE(outputs, 3);
  QVERIFY(!QFile::exists(out + "/m.c"));  // no later entry started
  QCOMPARE(w.label->text(), Progress(30, "txt"));
  QCOMPARE(w.ButtonsAndCursor(), kIdle);
  QVERIFY(w.form.state.stop_conversion);  // stays set until the next run
}

// Stop leaves Start disabled until the run has ended (its files in flight
// can take seconds); the handler called all the same before then must not
// begin a second run inside the first.
void BatchWindowTest::secondStartDuringARunIsRefused() {
  QTemporaryDir root;
  const QString in = root.filePath("in"), out = root.filePath("out");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(in + "/" + name, k1257);
  QVERIFY(QDir().mkpath(out));

  ScriptedToolkit toolkit;
  BatchWindow w(dir_);
  w.input->setText(in);
  w.output->setText(out);
  w.extensions->setText("txt");
  QString after_second_start;
  toolkit.on_process_messages = [&] {
    if (toolkit.process_messages_calls != 1) return;
    w.stop->click();
    QVERIFY(!w.start->isEnabled());
    w.start->click();  // disabled: nothing
    w.form.StartBatchConversionButtonClick(nullptr);
    after_second_start = w.ButtonsAndCursor() + " | " + w.results->toPlainText() + " | " +
                         QString::number(toolkit.process_messages_calls);
  };
  w.start->click();

  QCOMPARE(after_second_start, kStopRequested + " |  | 1");
  QCOMPARE(w.results->toPlainText(), Stopped(1));
  QVERIFY(w.form.state.stop_conversion);  // the refused start did not clear it
  QVERIFY(toolkit.messages.empty());
  QCOMPARE(w.ButtonsAndCursor(), kIdle);

  // The next run begins afresh: the old stop request is cleared.
  toolkit.on_process_messages = nullptr;
  w.start->click();
  QCOMPARE(w.results->toPlainText(), Report(3));
  QVERIFY(!w.form.state.stop_conversion);
}

// During a run the check box counts from the next extension entry on, while
// newly chosen directories wait for the next run.
void BatchWindowTest::changesDuringARunTakeEffectWhereTheyShould() {
  QTemporaryDir root;
  const QString in = root.filePath("in"), out = root.filePath("out"), other = root.filePath("other");
  for (const char* name : {"a.txt", "b.txt", "sub/c.txt", "sub/m.c"}) WriteFile(in + "/" + name, k1257);
  QVERIFY(QDir().mkpath(out));
  QVERIFY(QDir().mkpath(other + "/in"));

  ScriptedToolkit toolkit;
  BatchWindow w(dir_);
  w.input->setText(in);
  w.output->setText(out);
  w.extensions->setText("txt;c");
  QVERIFY(!w.subdirectories->isChecked());
  toolkit.on_process_messages = [&] {
    if (toolkit.process_messages_calls != 1) return;
    w.subdirectories->click();
    toolkit.directory_answers = {(other + "/in").toStdString(), (other + "/out").toStdString()};
    w.choose_input->click();
    w.choose_output->click();
  };
  w.start->click();

  QVERIFY(!QFile::exists(out + "/sub/c.txt"));  // the txt entry ran without subdirectories
  QCOMPARE(ReadFile(out + "/sub/m.c"), kUtf8);
  for (const char* name : {"a.txt", "b.txt"}) QCOMPARE(ReadFile(out + "/" + name), kUtf8);
  QVERIFY(!QFile::exists(other + "/out"));
  QCOMPARE(w.results->toPlainText(), Report(3));
  QVERIFY(w.form.state.include_subdirectories);
  QCOMPARE(w.input->text(), other + "/in/");
  QCOMPARE(w.output->text(), other + "/out");
}

// Closing the window mid-run must not leave the run going on unseen.
void BatchWindowTest::closingTheWindowDuringARunStopsIt() {
  QTemporaryDir root;
  const QString in = root.filePath("in"), out = root.filePath("out");
  for (int i = 0; i < 5; ++i) WriteFile(in + QStringLiteral("/f%1.txt").arg(i), k1257);
  QVERIFY(QDir().mkpath(out));

  ScriptedToolkit toolkit;
  BatchWindow w(dir_);
  w.form.show();
  w.input->setText(in);
  w.output->setText(out);
  w.extensions->setText("txt");
  toolkit.on_process_messages = [&] {
    if (toolkit.process_messages_calls == 2) w.form.close();
  };
  w.start->click();

  QCOMPARE(toolkit.process_messages_calls, 2);
  QCOMPARE(w.results->toPlainText(), Stopped(2));
  QVERIFY(!w.form.isVisible());
}

// On two workers the window shows what a run one file after another shows:
// the same progress after each file in order and the same report. A Stop
// clicked while the run waits for a worker ends it after the files being
// converted: the report counts exactly the files written, none after them.
void BatchWindowTest::runOnTwoWorkersReportsAsOneAfterAnother() {
  QTemporaryDir root;
  const QString in = root.filePath("in");
  // More files than the two workers are handed ahead, so a stop leaves some.
  constexpr int kFiles = 2 * quillmark::kBatchFilesAheadPerWorker + 8;
  for (int i = 0; i < kFiles; ++i) WriteFile(in + QStringLiteral("/f%1.txt").arg(i), k1257);

  for (const int stop_at_call : {0, 1}) {
    const QString out = root.filePath(QStringLiteral("out%1").arg(stop_at_call));
    QVERIFY(QDir().mkpath(out));
    ScriptedToolkit toolkit;
    BatchWindow w(dir_);
    w.form.state.batch_jobs = 2;
    w.input->setText(in);
    w.output->setText(out);
    w.extensions->setText("txt");
    QList<int> bar_values;
    toolkit.on_process_messages = [&] {
      if (bar_values.isEmpty() || bar_values.back() != w.bar->value()) bar_values << w.bar->value();
      if (toolkit.process_messages_calls == stop_at_call) w.stop->click();
    };
    w.start->click();

    int written = 0;
    for (int i = 0; i < kFiles; ++i) written += QFile::exists(out + QStringLiteral("/f%1.txt").arg(i));
    // The progress only moves forward, a file at a time, and ends where the run ended.
    for (qsizetype i = 1; i < bar_values.size(); ++i) QVERIFY(bar_values[i] > bar_values[i - 1]);
    QCOMPARE(w.bar->value(), written * 100 / kFiles);
    if (stop_at_call == 0) {
      QCOMPARE(written, kFiles);
      QCOMPARE(w.results->toPlainText(), Report(kFiles));
      QCOMPARE(bar_values.back(), 100);
    } else {
      QVERIFY(written <= 2 * quillmark::kBatchFilesAheadPerWorker);  // at most the files handed out ahead
      QCOMPARE(w.results->toPlainText(), Stopped(written));
      for (int i = 0; i < kFiles; ++i) {
        const QString name = out + QStringLiteral("/f%1.txt").arg(i);
        if (QFile::exists(name)) QCOMPARE(ReadFile(name), kUtf8);  // whole, never a part
      }
    }
    QCOMPARE(w.ButtonsAndCursor(), kIdle);
  }
}

// A run that finds no file says so below its report, with how extensions are
// written where they look like masks ("*.txt", as Windows users type them).
void BatchWindowTest::runThatFindsNoFileSaysSo() {
  QTemporaryDir root;
  const QString in = root.filePath("in"), out = root.filePath("out");
  WriteFile(in + "/a.TXT", k1257);
  QVERIFY(QDir().mkpath(out));
  ScriptedToolkit toolkit;
  BatchWindow w(dir_);
  w.input->setText(in);
  w.output->setText(out);
  const QString hint = QStringLiteral(" Extensions are written without their dot and separated by \";\", as in \"txt;md\".");
  const struct {
    const char* extensions;
    QString note;
  } cases[] = {
      {"*.txt", QStringLiteral("No file ends in one of the extensions \"*.txt\".") + hint},
      {"md", QStringLiteral("No file ends in one of the extensions \"md\".")},
  };
  for (const auto& c : cases) {
    w.extensions->setText(c.extensions);
    w.start->click();
    QCOMPARE(w.results->toPlainText(), Report(0) + "\n" + c.note);
  }
  w.extensions->setText("txt");
  w.start->click();
  QCOMPARE(w.results->toPlainText(), Report(1));
}

QTEST_MAIN(BatchWindowTest)
#include "batch_window_test.moc"
