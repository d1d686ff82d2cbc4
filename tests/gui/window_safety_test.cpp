// The window after a conversion to an odd output: the output text area shows
// a regular file only, and of it only the first MiB, then a line saying the
// rest is not shown; a FIFO or a device shows nothing, and nothing blocks or
// grows without end. Run as root and, as window_safety_test_as_nobody, as
// "nobody".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "form_controls.h"
#include "quillmark_form.h"
#include "run_as_nobody.h"
#include "scripted_toolkit.h"
#include "tree_snapshot.h"

using quillmark::ScriptedToolkit;
using quillmark::TQuillmarkForm;
using quillmark::testing::Choose;
using quillmark::testing::Control;
using quillmark::testing::WriteFile;

namespace {

// Windows-1257 "ą" and its UTF-8 form.
const QByteArray k1257a = "\xE0";
const QByteArray kUtf8a = "\xC4\x85";

}  // namespace

class WindowSafetyTest : public QObject {
  Q_OBJECT

 private slots:
  void outputTextArea_data();
  void outputTextArea();
};

void WindowSafetyTest::outputTextArea_data() {
  QTest::addColumn<QString>("output");    // {d}: the work directory
  QTest::addColumn<QByteArray>("input");  // Windows-1257
  QTest::addColumn<QString>("shown");     // what the output text area holds

  QTest::newRow("small regular file: shown whole") << "{d}/out.txt" << "x" + k1257a.repeated(3)
                                                   << QString::fromUtf8("x" + kUtf8a.repeated(3));
  // 1 + 2 * 600000 bytes of UTF-8: byte 1 MiB lies inside a character, so the
  // text shown ends before it.
  QTest::newRow("over 1 MiB: its first MiB, then the line")
      << "{d}/out.txt" << "x" + k1257a.repeated(600000)
      << QString::fromUtf8("x" + kUtf8a.repeated((1024 * 1024 - 1) / 2)) + "\n" +
             QString::fromUtf8(quillmark::kOutputNotShownLine);
  // Someone reads the FIFO; once the conversion has closed it, opening it for
  // reading would wait for a writer that never comes.
  QTest::newRow("FIFO: nothing, and no waiting") << "{d}/pipe" << "x" + k1257a << QString();
  QTest::newRow("endless device: nothing") << "/dev/zero" << "x" + k1257a << QString();
}

void WindowSafetyTest::outputTextArea() {
  QFETCH(QString, output);
  QFETCH(QByteArray, input);
  QFETCH(QString, shown);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString d = dir.path();
  output.replace("{d}", d);
  WriteFile(d + "/in.txt", input);
  int reader = -1;
  if (output.endsWith("/pipe")) {
    QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
    reader = ::open(QFile::encodeName(output).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
  }

  ScriptedToolkit toolkit;
  QTemporaryDir settings;
  TQuillmarkForm form(settings.filePath("Quillmark.ini").toStdString());
  Choose(Control<QComboBox>(form, "InputFileFormatComboBox"), 5);
  Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 7);
  Control<QLineEdit>(form, "InputFileNameEdit")->setText(d + "/in.txt");
  Control<QLineEdit>(form, "OutputFileNameEdit")->setText(output);
  Control<QPushButton>(form, "ConvertSingleFileButton")->click();

  QVERIFY(toolkit.messages.empty());
  QCOMPARE(Control<QPlainTextEdit>(form, "OutputMemo")->toPlainText(), shown);
  QCOMPARE(Control<QPlainTextEdit>(form, "ResultsMemo")->toPlainText(),
           QStringLiteral("Conversion completed.\nNumber of replaced letters: %1").arg(input.size() - 1));
  if (reader >= 0) {
    char bytes[16] = {};
    QCOMPARE(::read(reader, bytes, sizeof bytes), static_cast<ssize_t>(1 + kUtf8a.size()));
    QCOMPARE(QByteArray(bytes), "x" + kUtf8a);
    ::close(reader);
  }
  QCOMPARE(QString::fromStdString(quillmark::testing::TemporaryFilesBelow(d.toStdString())), QString());
}

int main(int argc, char* argv[]) {
  std::vector<char*> args(argv, argv + argc);
  const auto as_nobody = std::find_if(args.begin(), args.end(), [](const char* a) { return std::strcmp(a, "--as-nobody") == 0; });
  if (as_nobody != args.end()) {
    args.erase(as_nobody);
    if (!quillmark::testing::RunAsNobody()) {
      std::printf("skipped: root cannot become \"nobody\" here\n");
      return 77;
    }
  }
  int count = static_cast<int>(args.size());
  QApplication application(count, args.data());
  WindowSafetyTest test;
  return QTest::qExec(&test, count, args.data());
}

#include "window_safety_test.moc"
