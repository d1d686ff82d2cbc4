// The "Single file" tab driven as a user drives it: files chosen in scripted
// dialogs or dropped onto the window, "Convert" clicked, then the files on
// disk, the two text areas, the messages and the open-document requests checked.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

#include "quillmark_form.h"
#include "scripted_toolkit.h"

using quillmark::ScriptedToolkit;
using quillmark::TQuillmarkForm;

namespace {

// "Ąžuolas – ąžuolas" in UTF-8 (en dash) and in Windows-1257 (hyphen-minus).
const QByteArray kOakUtf8 = "\xC4\x84\xC5\xBEuolas \xE2\x80\x93 \xC4\x85\xC5\xBEuolas";
const QByteArray kOak1257 = "\xC0\xFEuolas - \xE0\xFEuolas";
// The text of kOak1257, so it has a hyphen where kOakUtf8 has an en dash.
const QByteArray kOak1257InUtf8 = "\xC4\x84\xC5\xBEuolas - \xC4\x85\xC5\xBEuolas";
// Put in front of the expected or given bytes where a file carries the mark. The text area is
// expected to show the text without it.
const QByteArray kBom = "\xEF\xBB\xBF";
// Ten letters in IBM 770 (čėęįšųūžą Ž), in UTF-8 and without diacritics.
const QByteArray kTen770 = "\x87\x82\x8A\x8D\x9E\x97\x96\x91\x85 \x92.";
// Nine small letters and one capital, hence the count of 10 in the rows that use it; the blank and
// the full stop are not letters to replace.
const QByteArray kTenUtf8 = "\xC4\x8D\xC4\x97\xC4\x99\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB\xC5\xBE\xC4\x85 \xC5\xBD.";
const QByteArray kTenAscii = "ceeisuuza Z.";

// The price sentence, with „ “ – € °, in UTF-8, in Windows-1257 and in ASCII (what ASCII cannot hold dropped).
const QByteArray kPriceUtf8 = "\xE2\x80\x9ELabas\xE2\x80\x9C, \xE2\x80\x93 pasak\xC4\x97 Jonas. Kaina: 25 \xE2\x82\xAC (su PVM), "
                              "20 \xC2\xB0" "C.\n";
// The literal is split before "C" because C is a hexadecimal digit: written together, \xB0C would
// be read as one escape too large for a char.
const QByteArray kPrice1257 = "\x84Labas\x93, \x96 pasak\xEB Jonas. Kaina: 25 \x80 (su PVM), 20 \xB0" "C.\n";
// Differs from kPrice1257 in one byte: the en dash of the UTF-8 text arrives as "-", not as \x96.
// So the two directions need separate expected texts.
const QByteArray kPrice1257FromUtf8 = "\x84Labas\x93, - pasak\xEB Jonas. Kaina: 25 \x80 (su PVM), 20 \xB0" "C.\n";
// Both quotes, the euro and the degree sign are gone, which makes the 4 characters not converted.
// The blanks on either side of the euro stay, hence two in a row after "25".
const QByteArray kPriceAscii = "Labas, - pasake Jonas. Kaina: 25  (su PVM), 20 C.\n";
// "Šiaulių ūkis žąsys" in ISO-8859-10 and in UTF-8.
const QByteArray kFarm8859_10 = "\xAAiauli\xF9 \xBEkis \xBC\xB1sys\n";
// Five letters differ from ASCII here (Š, ų, ū, ž, ą), which is the count expected in both
// ISO-8859-10 rows.
const QByteArray kFarmUtf8 = "\xC5\xA0iauli\xC5\xB3 \xC5\xABkis \xC5\xBE\xC4\x85sys\n";

// The whole content expected in ResultsMemo when the file is only copied; no count follows it.
const QString kSkipped = QStringLiteral("Input and output charsets are the same. Conversion skipped.");
QString Completed(int count) { return QStringLiteral("Conversion completed.\nNumber of replaced letters: %1").arg(count); }
// The extra line is expected only where characters were lost; rows without losses use the
// one-argument form and so also check that the line is absent.
QString Completed(int count, int not_converted) {
  return Completed(count) + QStringLiteral("\nCharacters not converted: %1").arg(not_converted);
}

// The buttons that must be disabled together while a conversion runs and enabled again after it;
// ButtonsEnabled and ButtonsDisabled both go through this list.
const char* const kSingleFileButtons[] = {"ConvertSingleFileButton", "OpenInputFileButton", "OpenOutputFileButton"};

// Finds a child by object name and type. A wrong name or type ends the whole program through
// qFatal, so callers use the pointer without a check.
template <typename T>
T* Control(const QWidget& form, const char* name) {
  T* control = form.findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) qFatal("no control %s", name);
  return control;
}

// What a click on an entry of the open list does.
void Choose(QComboBox* list, int position) {
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by
  // hand. The index is set first, so that a handler reading the list already sees the new entry.
  list->setCurrentIndex(position);
  emit list->activated(position);
}

// QVERIFY and QCOMPARE return only from this helper: a failed write marks the test as failed, but
// the caller carries on.
void WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(content), content.size());
}

// A file that cannot be opened gives nullopt, which differs from an empty file's empty array, so
// comparing with an expected content also proves that the file exists.
std::optional<QByteArray> ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// Tries a line edit first, then a plain text area; a name that is neither ends the program in
// Control.
QString Text(const QWidget& form, const char* name) {
  if (auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(name))) return edit->text();
  return Control<QPlainTextEdit>(form, name)->toPlainText();
}

bool ButtonsEnabled(const QWidget& form) {
  for (const char* name : kSingleFileButtons)
    if (!Control<QPushButton>(form, name)->isEnabled()) return false;
  return true;
}

// Not the opposite of ButtonsEnabled: when some buttons are enabled and others are not, both
// return false, so a half-disabled window fails either check.
bool ButtonsDisabled(const QWidget& form) {
  for (const char* name : kSingleFileButtons)
    if (Control<QPushButton>(form, name)->isEnabled()) return false;
  return true;
}

std::vector<std::string> Strings(std::initializer_list<QString> texts) {
  std::vector<std::string> strings;
  for (const QString& text : texts) strings.push_back(text.toStdString());
  return strings;
}

}  // namespace

// Each test builds its own ScriptedToolkit and form and drives the form through its named
// controls. The toolkit is declared before the form throughout, so the form is destroyed first;
// keep that order in new tests. Answers for dialogs are put into the toolkit before the click that
// opens them, and the requests it recorded are checked afterwards.
class SingleFileWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void conversions_data();
  void conversions();
  void failedConversion_data();
  void failedConversion();
  void fileConvertedOntoItself_data();
  void fileConvertedOntoItself();
  void inputChecks_data();
  void inputChecks();
  void namesUsedExactlyAsTyped();
  void openInputFile_data();
  void openInputFile();
  void selectOutputFile_data();
  void selectOutputFile();
  void eFormFillerSchemesSetNameAndEncoding();
  void focusAfterConvert_data();
  void focusAfterConvert();
  void droppedFile_data();
  void droppedFile();
  void editedInputNameProposesOutput();
  void outputThatCannotBeOpened();

 private:
  std::unique_ptr<TQuillmarkForm> MakeForm(const QByteArray& settings = {});
  // Valid only once init has made the directory, so the _data methods cannot use it.
  QString Path(const QString& name) const { return dir_->filePath(name); }

  std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test calls init before every row, so each starts in an empty directory. The new one is made
// first, then the assignment deletes the previous one with its files.
void SingleFileWindowTest::init() { dir_ = std::make_unique<QTemporaryDir>(); }

std::unique_ptr<TQuillmarkForm> SingleFileWindowTest::MakeForm(const QByteArray& settings) {
  const QString ini = Path("Quillmark.ini");
  // Without settings no file is written, and the form is given the name of a file that does not
  // exist. This is how a test gets the default state.
  if (!settings.isEmpty()) WriteFile(ini, settings);
  return std::make_unique<TQuillmarkForm>(ini.toStdString());
}

// The input list has autodetection in front, so one charset sits a position lower in the output
// list: Windows-1257 is 5 as input and 4 as output, UTF-8 is 8 and 7. The text area is expected to
// show the output only for positions 6 and 7, and only if the file was really converted.
void SingleFileWindowTest::conversions_data() {
  QTest::addColumn<int>("inputPosition");  // 0 autodetect, 1 + charset index
  QTest::addColumn<int>("outputPosition");
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<bool>("ticked");
  QTest::addColumn<QByteArray>("output");
  QTest::addColumn<QString>("results");
  QTest::addColumn<QByteArray>("shown");  // OutputMemo, as UTF-8
  QTest::addColumn<bool>("opened");

  // The letters counted are Ą, ž, ą and ž. The en dash turns into a hyphen and is counted neither
  // as a letter nor as a character not converted.
  QTest::newRow("UTF-8 to Windows-1257") << 8 << 4 << kOakUtf8 << true << kOak1257 << Completed(4) << QByteArray()
                                         << true;
  QTest::newRow("770 to ASCII") << 3 << 0 << kTen770 << true << kTenAscii << Completed(10) << QByteArray() << true;
  QTest::newRow("770 to UTF-8: each letter counted once")
      << 3 << 7 << kTen770 << true << kTenUtf8 << Completed(10) << kTenUtf8 << true;
  QTest::newRow("Windows-1257 to UTF-8 BOM")
      << 5 << 6 << kOak1257 << true << kBom + kOak1257InUtf8 << Completed(4) << kOak1257InUtf8 << true;
  QTest::newRow("byte order mark removed: no letter, no line, opened")
      << 7 << 7 << kBom + kOakUtf8 << true << kOakUtf8 << QString() << kOakUtf8 << true;
  QTest::newRow("byte order mark added") << 8 << 6 << kOakUtf8 << true << kBom + kOakUtf8 << QString() << kOakUtf8
                                         << true;
  // The bytes come out unchanged, yet this counts as a conversion because the chosen encodings
  // differ: the output is opened and nothing is said about skipping.
  QTest::newRow("no letters between two encodings: no line, opened")
      << 3 << 4 << QByteArray("plain text\n") << true << QByteArray("plain text\n") << QString() << QByteArray()
      << true;
  QTest::newRow("not ticked: not opened") << 3 << 7 << kTen770 << false << kTenUtf8 << Completed(10) << kTenUtf8
                                          << false;
  // The line with the detected charset comes before the count in the results.
  QTest::newRow("autodetected Windows-1257")
      << 0 << 7 << kOak1257 << true << kOak1257InUtf8
      << "Autodetected charset: Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13\n" + Completed(4)
      << kOak1257InUtf8 << true;
  // One Ž: KBL's Č reads nearly as well.
  QTest::newRow("autodetected but unsure: the runner-up named")
      << 0 << 7 << QByteArray("\xDE" "algiris\n") << true << QByteArray("\xC5\xBD" "algiris\n")
      << "Autodetected charset: Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13\n"
         "Detection uncertain; also possible: 771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; "
         "773 Lithuanian (mix of 771 and 775)\n" +
             Completed(1)
      << QByteArray("\xC5\xBD" "algiris\n") << true;
  // Input 5 and output 4 are the same charset. Although the box is ticked, the copy is not opened
  // and the output area is left empty.
  QTest::newRow("same encodings chosen: copied, not opened")
      << 5 << 4 << kOak1257 << true << kOak1257 << kSkipped << QByteArray() << false;
  // That both sides are the same is known only after detection. The results then hold the skip
  // message alone, without a line naming the detected charset.
  QTest::newRow("byte order mark detected into UTF-8 BOM: copied, not opened")
      << 0 << 6 << kBom + kOakUtf8 << true << kBom + kOakUtf8 << kSkipped << QByteArray() << false;
  // Every character both encodings hold is converted; what one lacks is counted.
  QTest::newRow("UTF-8 to Windows-1257: quotes, euro and degree kept")
      << 8 << 4 << kPriceUtf8 << true << kPrice1257FromUtf8 << Completed(1) << QByteArray() << true;
  // Only ė counts as a letter; the quotes, the dash, the euro and the degree sign are converted
  // without being counted.
  QTest::newRow("Windows-1257 to UTF-8: quotes, dash, euro and degree kept")
      << 5 << 7 << kPrice1257 << true << kPriceUtf8 << Completed(1) << kPriceUtf8 << true;
  // One letter is replaced (ė by e) and four characters are dropped („ “ € °). The dash becomes
  // "-" and appears in neither number.
  QTest::newRow("ASCII output holds only ASCII")
      << 5 << 0 << kPrice1257 << true << kPriceAscii << Completed(1, 4) << QByteArray() << true;
  QTest::newRow("ISO-8859-10, its own entry") << 9 << 7 << kFarm8859_10 << true << kFarmUtf8 << Completed(5)
                                               << kFarmUtf8 << true;
  QTest::newRow("ISO-8859-10 detected")
      << 0 << 7 << kFarm8859_10 << true << kFarmUtf8
      << "Autodetected charset: Latin-6 / ISO-8859-10\n" + Completed(5) << kFarmUtf8 << true;
  // The length 5 is passed because a QByteArray made from a bare literal would end at the first
  // NUL. Two NULs and the byte \x81 are dropped, hence 3 not converted and 0 letters.
  QTest::newRow("NUL bytes: converted as asked, dropped bytes counted")
      << 5 << 7 << QByteArray("a\0\0b\x81", 5) << true << QByteArray("ab") << Completed(0, 3) << QByteArray("ab")
      << true;
}

void SingleFileWindowTest::conversions() {
  QFETCH(int, inputPosition);
  QFETCH(int, outputPosition);
  QFETCH(QByteArray, input);
  QFETCH(bool, ticked);
  QFETCH(QByteArray, output);
  QFETCH(QString, results);
  QFETCH(QByteArray, shown);
  QFETCH(bool, opened);
  // The output name is the one the window itself is expected to propose for in.txt; the test does
  // not type it.
  const QString in = Path("in.txt"), out = Path("in_out.txt");
  WriteFile(in, input);

  ScriptedToolkit toolkit;
  auto form = MakeForm();
  Choose(Control<QComboBox>(*form, "InputFileFormatComboBox"), inputPosition);
  Choose(Control<QComboBox>(*form, "OutputFileFormatComboBox"), outputPosition);
  Control<QCheckBox>(*form, "OpenOutputFileCheckBox")->setChecked(ticked);
  // Old text in both areas shows that a run clears them: rows that expect empty results would
  // otherwise pass on a window that left the areas alone.
  Control<QPlainTextEdit>(*form, "ResultsMemo")->setPlainText("from the run before");
  Control<QPlainTextEdit>(*form, "OutputMemo")->setPlainText("from the run before");
  // The answer has to be waiting before the click, because the click runs the handler, dialog
  // included, before it returns.
  toolkit.open_answers = {in.toStdString()};
  Control<QPushButton>(*form, "OpenInputFileButton")->click();
  QCOMPARE(Text(*form, "OutputFileNameEdit"), out);

  Control<QPushButton>(*form, "ConvertSingleFileButton")->click();

  QCOMPARE(ReadFile(out), std::optional<QByteArray>(output));
  QCOMPARE(Text(*form, "ResultsMemo"), results);
  QCOMPARE(Text(*form, "OutputMemo"), QString::fromUtf8(shown));
  // The expected list is complete, so opening the output twice, or opening some other file, fails
  // as well.
  QCOMPARE(toolkit.opened_documents, opened ? std::vector<std::string>{out.toStdString()} : std::vector<std::string>{});
  QVERIFY(toolkit.messages.empty());
  // click() returns when the handler is done, so the buttons and the cursor must be back to normal
  // by now.
  QVERIFY(ButtonsEnabled(*form));
  QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
  // A conversion into another file must leave the input byte for byte as it was.
  QCOMPARE(ReadFile(in), std::optional<QByteArray>(input));
}

void SingleFileWindowTest::failedConversion_data() {
  QTest::addColumn<QString>("inputKind");  // "file" or "fifo"
  QTest::addColumn<QString>("output");     // relative to the temporary directory unless absolute
  QTest::addColumn<QString>("message");    // %1: the input path, %2: the output path

  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The window
  // must therefore recognise it and report it instead of waiting.
  QTest::newRow("input not readable (a FIFO)")
      << "fifo" << "out.txt" << "Error: Unable to open input file:\n%1\nNot a regular file";
  // The missing directory is not created for the user; the system's reason is passed on as the
  // last line of the message.
  QTest::newRow("output directory missing")
      << "file" << "missing/out.txt" << "Error: Unable to write output file.\n%2\nNo such file or directory";
  // With no name to show, the message goes straight from its first line to the reason.
  QTest::newRow("empty output name") << "file" << ""
                                     << "Error: Unable to write output file.\nNo such file or directory";
  // Letters are counted before the write fails: they must still not be reported.
  QTest::newRow("output device full")
      << "file" << "/dev/full" << "Error: Unable to write output file.\n%2\nNo space left on device";
}

void SingleFileWindowTest::failedConversion() {
  QFETCH(QString, inputKind);
  QFETCH(QString, output);
  QFETCH(QString, message);
  const QString in = Path("in.txt");
  // A FIFO has no content to prepare. Otherwise the input is 17 bytes repeated 1000 times, with
  // four letters to replace in each repetition.
  if (inputKind == "fifo")
    QCOMPARE(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
  else
    WriteFile(in, kOak1257.repeated(1000));
  // Empty and absolute names are kept: joined to the temporary directory, the empty name would no
  // longer be empty and /dev/full would no longer mean the device.
  const QString out = output.isEmpty() || output.startsWith('/') ? output : Path(output);

  ScriptedToolkit toolkit;
  auto form = MakeForm();
  Choose(Control<QComboBox>(*form, "InputFileFormatComboBox"), 5);
  Choose(Control<QComboBox>(*form, "OutputFileFormatComboBox"), 7);
  Control<QCheckBox>(*form, "OpenOutputFileCheckBox")->setChecked(true);
  Control<QPlainTextEdit>(*form, "ResultsMemo")->setPlainText("from the run before");
  Control<QLineEdit>(*form, "InputFileNameEdit")->setText(in);
  Control<QLineEdit>(*form, "OutputFileNameEdit")->setText(out);
  bool busy_while_converting = false;
  // Called while the handler is still running, which is the only moment to see the busy state:
  // after click() returns, buttons and cursor are normal again.
  toolkit.on_message = [&](const ScriptedToolkit::Message&) {
    busy_while_converting = ButtonsDisabled(*form) && form->cursor().shape() == Qt::WaitCursor;
  };

  Control<QPushButton>(*form, "ConvertSingleFileButton")->click();

  // Every row's message lacks at least one of the two markers. QString::arg would print a warning
  // about that, whereas replace simply finds nothing to do.
  QCOMPARE(toolkit.MessageTexts(), Strings({QString(message).replace("%1", in).replace("%2", out)}));
  QCOMPARE(toolkit.messages[0].type, quillmark::mtInformation);
  QCOMPARE(toolkit.messages[0].parent, form.get());
  QVERIFY(busy_while_converting);
  // Cleared, unlike after a failed input check, where the old text stays: here the run had already
  // begun.
  QVERIFY(Text(*form, "ResultsMemo").isEmpty());
  QVERIFY(toolkit.opened_documents.empty());
  QVERIFY(ButtonsEnabled(*form));
  QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
  // The count did go up before the device refused the data, so the empty ResultsMemo is a decision
  // of the window and not a lack of letters.
  if (output == "/dev/full") QVERIFY(form->state.number_of_replaced_letters > 0);
  // A failed run must leave no output behind. /dev/full is left out because the device exists
  // anyway.
  if (!out.isEmpty() && !out.startsWith("/dev/")) QVERIFY(!QFile::exists(out));
}

void SingleFileWindowTest::fileConvertedOntoItself_data() {
  QTest::addColumn<int>("inputPosition");
  QTest::addColumn<int>("outputPosition");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("asked");  // "Replace the input file with its converted text?"
  QTest::addColumn<bool>("yes");
  QTest::addColumn<QByteArray>("after");
  QTest::addColumn<QString>("results");
  QTest::addColumn<bool>("opened");
  QTest::addColumn<QString>("failure");  // the message after the question, if any, before the file's name

  // The same encoding chosen twice copies, which leaves the file as it is: nothing to ask.
  QTest::newRow("Windows-1257 onto itself: not asked, intact")
      << 5 << 4 << kOak1257 << false << false << kOak1257 << kSkipped << false << QString();
  // With autodetection the window cannot tell beforehand that both sides are the same, so it asks
  // first; after "yes" the mark is detected and the file stays as it is.
  QTest::newRow("detected byte order mark onto itself: asked, intact")
      << 0 << 6 << kBom + kOakUtf8 << true << true << kBom + kOakUtf8 << kSkipped << false << QString();
  QTest::newRow("different encodings, yes: converted in place")
      << 5 << 7 << kOak1257 << true << true << kOak1257InUtf8 << Completed(4) << true << QString();
  // The old results are still there after "no", so the question has to come before anything is
  // cleared.
  QTest::newRow("different encodings, no: nothing done")
      << 5 << 7 << kOak1257 << true << false << kOak1257 << QStringLiteral("from the run before") << false
      << QString();
  // Notepad's "Unicode": read as a single-byte charset only its remains would be left.
  static constexpr char kUtf16[] = "\xFF\xFE\x04\x01\x7E\x01u\0o\0l\0a\0s\0";
  // The text contains NUL bytes, so the size is given explicitly; minus 1 leaves out the
  // terminator that the compiler adds to the literal.
  const QByteArray utf16(kUtf16, sizeof kUtf16 - 1);
  // The refusal comes after the "yes", as a second message. ResultsMemo is already empty by then
  // and the file is untouched.
  QTest::newRow("UTF-16 onto itself, yes: refused, intact")
      << 0 << 7 << utf16 << true << true << utf16 << QString() << false
      << QStringLiteral("Error: Not a text file:\n");
}

void SingleFileWindowTest::fileConvertedOntoItself() {
  QFETCH(int, inputPosition);
  QFETCH(int, outputPosition);
  QFETCH(QByteArray, content);
  QFETCH(bool, asked);
  QFETCH(bool, yes);
  QFETCH(QByteArray, after);
  QFETCH(QString, results);
  QFETCH(bool, opened);
  QFETCH(QString, failure);
  const QString file = Path("letter.txt");
  WriteFile(file, content);

  ScriptedToolkit toolkit;
  // In the row that must not ask, this answer should go unused; a question asked there after all
  // shows up in the list of messages.
  toolkit.message_result = yes ? quillmark::mrYes : quillmark::mrNo;
  auto form = MakeForm();
  Choose(Control<QComboBox>(*form, "InputFileFormatComboBox"), inputPosition);
  Choose(Control<QComboBox>(*form, "OutputFileFormatComboBox"), outputPosition);
  Control<QCheckBox>(*form, "OpenOutputFileCheckBox")->setChecked(true);
  Control<QPlainTextEdit>(*form, "ResultsMemo")->setPlainText("from the run before");
  Control<QLineEdit>(*form, "InputFileNameEdit")->setText(file);
  // The same file under another spelling.
  Control<QLineEdit>(*form, "OutputFileNameEdit")->setText(Path("./letter.txt"));

  Control<QPushButton>(*form, "ConvertSingleFileButton")->click();

  // The question comes first and the refusal, if any, second. The refusal names the file as typed
  // in the input field, not in the "./" spelling of the output field.
  if (asked) {
    std::vector<std::string> texts = Strings({"Replace the input file with its converted text?"});
    if (!failure.isEmpty()) texts.push_back((failure + file).toStdString());
    QCOMPARE(toolkit.MessageTexts(), texts);
    QCOMPARE(toolkit.messages[0].type, quillmark::mtConfirmation);
    QCOMPARE(toolkit.messages[0].buttons, quillmark::TMsgDlgButtons{quillmark::mbYes | quillmark::mbNo});
    QCOMPARE(toolkit.messages[0].parent, form.get());
  } else {
    QVERIFY(toolkit.messages.empty());
  }
  QCOMPARE(ReadFile(file), std::optional<QByteArray>(after));
  QCOMPARE(Text(*form, "ResultsMemo"), results);
  // The 1u and 0u are needed: in braces an int that is not a constant may not be narrowed to
  // size_t, while an unsigned int converts.
  QCOMPARE(toolkit.opened_documents.size(), std::size_t{opened ? 1u : 0u});
  // Hidden files are listed too, so a temporary or backup file left in the directory by an
  // in-place conversion would be found.
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"letter.txt"});
  QVERIFY(ButtonsEnabled(*form));
}

void SingleFileWindowTest::inputChecks_data() {
  QTest::addColumn<QString>("input");  // relative to the temporary directory; empty stays empty
  QTest::addColumn<QString>("message");

  QTest::newRow("no input name") << "" << "Please select input file.";
  QTest::newRow("no such file") << "missing.txt"
                                << "Input file does not exist.\nPlease select another input file.";
  // A directory exists but is no input file, and it gets the same message as a missing one.
  QTest::newRow("a directory") << "subdirectory"
                               << "Input file does not exist.\nPlease select another input file.";
  // in.txt does exist in this test. A window that trimmed the name would find it and convert it
  // instead of showing the message.
  QTest::newRow("trailing blank is part of the name")
      << "in.txt " << "Input file does not exist.\nPlease select another input file.";
}

void SingleFileWindowTest::inputChecks() {
  QFETCH(QString, input);
  QFETCH(QString, message);
  WriteFile(Path("in.txt"), kOak1257);
  QVERIFY(QDir(dir_->path()).mkdir("subdirectory"));
  // Compared after the click: a refused input must not create an output or any other entry,
  // directories included.
  const QStringList files_before = QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

  ScriptedToolkit toolkit;
  auto form = MakeForm();
  Choose(Control<QComboBox>(*form, "InputFileFormatComboBox"), 5);
  Control<QCheckBox>(*form, "OpenOutputFileCheckBox")->setChecked(true);
  Control<QPlainTextEdit>(*form, "ResultsMemo")->setPlainText("from the run before");
  // The empty name is not joined to the directory, since the result would name a directory and
  // bring up the other message.
  Control<QLineEdit>(*form, "InputFileNameEdit")->setText(input.isEmpty() ? input : Path(input));
  Control<QLineEdit>(*form, "OutputFileNameEdit")->setText(Path("out.txt"));

  Control<QPushButton>(*form, "ConvertSingleFileButton")->click();

  QCOMPARE(toolkit.MessageTexts(), Strings({message}));
  QCOMPARE(toolkit.messages[0].type, quillmark::mtInformation);
  QCOMPARE(toolkit.messages[0].buttons, quillmark::TMsgDlgButtons{quillmark::mbOK});
  QCOMPARE(toolkit.messages[0].parent, form.get());
  // The checks come before the run starts, so the text of the previous run is still shown.
  QCOMPARE(Text(*form, "ResultsMemo"), QStringLiteral("from the run before"));
  QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files_before);
  QVERIFY(toolkit.opened_documents.empty());
  QVERIFY(ButtonsEnabled(*form));
}

// No trimming and no completion: a relative input name is taken from the
// working directory, and an output name ending in a blank keeps it.
void SingleFileWindowTest::namesUsedExactlyAsTyped() {
  WriteFile(Path("in.txt"), kTen770);
  const QString working_directory = QDir::currentPath();
  // The working directory belongs to the whole process. It is changed because the two names typed
  // below are relative.
  QVERIFY(QDir::setCurrent(dir_->path()));

  ScriptedToolkit toolkit;
  auto form = MakeForm();
  Choose(Control<QComboBox>(*form, "InputFileFormatComboBox"), 3);
  Choose(Control<QComboBox>(*form, "OutputFileFormatComboBox"), 7);
  Control<QCheckBox>(*form, "OpenOutputFileCheckBox")->setChecked(true);
  Control<QLineEdit>(*form, "InputFileNameEdit")->setText("in.txt");
  Control<QLineEdit>(*form, "OutputFileNameEdit")->setText("out.txt ");
  Control<QPushButton>(*form, "ConvertSingleFileButton")->click();
  // Restored straight after the click, before the comparisons: a failing one returns at once and
  // would leave the following tests in a directory that is about to be deleted.
  QVERIFY(QDir::setCurrent(working_directory));

  QCOMPARE(ReadFile(Path("out.txt ")), std::optional<QByteArray>(kTenUtf8));
  // This is the file that a trimmed output name would have produced.
  QVERIFY(!QFile::exists(Path("out.txt")));
  QCOMPARE(toolkit.opened_documents, std::vector<std::string>{"out.txt "});
  // The output name the user gave stays.
  QCOMPARE(Text(*form, "OutputFileNameEdit"), QStringLiteral("out.txt "));
}

void SingleFileWindowTest::openInputFile_data() {
  QTest::addColumn<bool>("eFormFiller");
  QTest::addColumn<int>("scheme");
  QTest::addColumn<int>("outputBefore");  // the output list as the user left it
  QTest::addColumn<QString>("answer");    // null: cancelled
  QTest::addColumn<QString>("inputName");
  QTest::addColumn<QString>("outputName");
  QTest::addColumn<int>("outputAfter");

  // Only the dot in the last part of the path counts: "vol.2" stays whole and "_out" goes before
  // ".xml".
  QTest::newRow("chosen: output proposed beside it")
      << false << 0 << 7 << "/data/vol.2/report.xml" << "/data/vol.2/report.xml" << "/data/vol.2/report_out.xml"
      << 7;
  // An input without an extension gets "_out.txt" appended.
  QTest::newRow("chosen, scheme 1") << false << 1 << 7 << "/data/notes" << "/data/notes" << "/data/notes_out.txt"
                                    << 7;
  // Scheme 2 replaces the extension with .ffdata, and the output list, left at 3 by the user,
  // moves to 7, UTF-8 without the mark.
  QTest::newRow("eFormFiller, ffdata scheme: back to UTF-8")
      << true << 2 << 3 << "/data/form.txt" << "/data/form.txt" << "/data/form.ffdata" << 7;
  // Scheme 0 gives the "_out" name and moves the list from 7 to 6, UTF-8 with the mark.
  QTest::newRow("eFormFiller, scheme 0: away from UTF-8")
      << true << 0 << 7 << "/data/form.txt" << "/data/form.txt" << "/data/form_out.txt" << 6;
  // QString() is null, which the test turns into a cancelled dialog. Both names and the output
  // position must then survive.
  QTest::newRow("cancelled: nothing changes") << false << 0 << 3 << QString() << "typed.txt" << "chosen.txt" << 3;
  QTest::newRow("eFormFiller, cancelled: nothing changes")
      << true << 2 << 3 << QString() << "typed.txt" << "chosen.txt" << 3;
}

void SingleFileWindowTest::openInputFile() {
  QFETCH(bool, eFormFiller);
  QFETCH(int, scheme);
  QFETCH(int, outputBefore);
  QFETCH(QString, answer);
  QFETCH(QString, inputName);
  QFETCH(QString, outputName);
  QFETCH(int, outputAfter);

  ScriptedToolkit toolkit;
  auto form = MakeForm(eFormFiller ? "[Quillmark]\neFormFiller=1\n" : "");
  // The scheme has to be chosen first: picking one can change both the output position and the
  // output name, and would overwrite what the next lines set up.
  Choose(Control<QComboBox>(*form, "OutputFileComboBox"), scheme);
  Choose(Control<QComboBox>(*form, "OutputFileFormatComboBox"), outputBefore);
  Control<QLineEdit>(*form, "InputFileNameEdit")->setText("typed.txt");
  Control<QLineEdit>(*form, "OutputFileNameEdit")->setText("chosen.txt");
  const int input_position = Control<QComboBox>(*form, "InputFileFormatComboBox")->currentIndex();
  // isNull, not isEmpty, separates a cancelled dialog from an answer; nullopt stands for the
  // cancel.
  toolkit.open_answers = {answer.isNull() ? std::nullopt : std::optional<std::string>(answer.toStdString())};

  Control<QPushButton>(*form, "OpenInputFileButton")->click();

  QCOMPARE(toolkit.open_requests.size(), std::size_t{1});
  QCOMPARE(toolkit.open_requests[0].filter_or_title,
           std::string("All files (*.*)|*.*|Text files (*.txt)|*.txt|XML files (*.xml)|*.xml"));
  QCOMPARE(Text(*form, "InputFileNameEdit"), inputName);
  QCOMPARE(Text(*form, "OutputFileNameEdit"), outputName);
  QCOMPARE(Control<QComboBox>(*form, "OutputFileFormatComboBox")->currentIndex(), outputAfter);
  QCOMPARE(form->state.output_charset_select, outputAfter);
  // Choosing a file may change the output encoding, but not the input encoding, nor the scheme
  // checked next.
  QCOMPARE(Control<QComboBox>(*form, "InputFileFormatComboBox")->currentIndex(), input_position);
  QCOMPARE(form->state.autofilenaming_charset_select, scheme);
}

void SingleFileWindowTest::selectOutputFile_data() {
  QTest::addColumn<bool>("eFormFiller");
  QTest::addColumn<QString>("answer");  // null: cancelled
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QString>("outputName");

  const QString text_filter = "Text files (*.txt)|*.txt";
  const QString ffdata_filter = "ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml|Text files (*.txt)|*.txt";
  // The name is taken as the dialog gives it: no .txt is added, although the filter offers only
  // text files.
  QTest::newRow("chosen") << false << "/data/result" << text_filter << "/data/result";
  QTest::newRow("cancelled") << false << QString() << text_filter << "typed.txt";
  QTest::newRow("eFormFiller: chosen") << true << "/data/form.ffdata" << ffdata_filter << "/data/form.ffdata";
  QTest::newRow("eFormFiller: cancelled") << true << QString() << ffdata_filter << "typed.txt";
}

void SingleFileWindowTest::selectOutputFile() {
  QFETCH(bool, eFormFiller);
  QFETCH(QString, answer);
  QFETCH(QString, filter);
  QFETCH(QString, outputName);

  ScriptedToolkit toolkit;
  auto form = MakeForm(eFormFiller ? "[Quillmark]\neFormFiller=1\n" : "[Quillmark]\noutput_charset_select=2\n");
  Control<QLineEdit>(*form, "InputFileNameEdit")->setText("/data/in.txt");
  Control<QLineEdit>(*form, "OutputFileNameEdit")->setText("typed.txt");
  // The positions are noted before the click and compared after it, so the test does not depend on
  // which ones the form starts with.
  const int scheme = Control<QComboBox>(*form, "OutputFileComboBox")->currentIndex();
  const int output_position = Control<QComboBox>(*form, "OutputFileFormatComboBox")->currentIndex();
  toolkit.save_answers = {answer.isNull() ? std::nullopt : std::optional<std::string>(answer.toStdString())};

  Control<QPushButton>(*form, "OpenOutputFileButton")->click();

  QCOMPARE(toolkit.save_requests.size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(toolkit.save_requests[0].filter_or_title), filter);
  QCOMPARE(Text(*form, "OutputFileNameEdit"), outputName);
  QCOMPARE(Text(*form, "InputFileNameEdit"), QStringLiteral("/data/in.txt"));
  QCOMPARE(Control<QComboBox>(*form, "OutputFileComboBox")->currentIndex(), scheme);
  QCOMPARE(Control<QComboBox>(*form, "OutputFileFormatComboBox")->currentIndex(), output_position);
}

// In the eFormFiller mode the scheme decides both the output name and whether
// the output gets a byte order mark; the conversions show it in the files.
void SingleFileWindowTest::eFormFillerSchemesSetNameAndEncoding() {
  // Pure ASCII text, so the files written below can differ only in the byte order mark.
  const QString in = Path("form.txt");
  WriteFile(in, "Labas\n");

  ScriptedToolkit toolkit;
  auto form = MakeForm("[Quillmark]\neFormFiller=1\n");
  auto* schemes = Control<QComboBox>(*form, "OutputFileComboBox");
  auto* output_list = Control<QComboBox>(*form, "OutputFileFormatComboBox");
  auto* convert = Control<QPushButton>(*form, "ConvertSingleFileButton");
  toolkit.open_answers = {in.toStdString()};
  Control<QPushButton>(*form, "OpenInputFileButton")->click();

  // No scheme has been chosen yet: in this mode the form starts with the one that gives .ffdata
  // and no mark.
  QCOMPARE(Text(*form, "OutputFileNameEdit"), Path("form.ffdata"));
  convert->click();
  QCOMPARE(ReadFile(Path("form.ffdata")), std::optional<QByteArray>("Labas\n"));

  // Picking a scheme takes effect at once, without choosing the input again: the output is renamed
  // and the list moves to 6.
  Choose(schemes, 0);
  QCOMPARE(Text(*form, "OutputFileNameEdit"), Path("form_out.txt"));
  QCOMPARE(output_list->currentIndex(), 6);
  convert->click();
  QCOMPARE(ReadFile(Path("form_out.txt")), std::optional<QByteArray>(kBom + "Labas\n"));

  Choose(output_list, 7);
  Choose(schemes, 1);  // from UTF-8 back to UTF-8 with byte order mark
  QCOMPARE(output_list->currentIndex(), 6);
  Choose(output_list, 4);
  Choose(schemes, 0);  // any other encoding stays
  QCOMPARE(output_list->currentIndex(), 4);
  convert->click();
  QCOMPARE(Text(*form, "ResultsMemo"), QString());
  // The same file that began with the mark a moment ago. It has been overwritten without one,
  // because encoding 4 was kept.
  QCOMPARE(ReadFile(Path("form_out.txt")), std::optional<QByteArray>("Labas\n"));
  QVERIFY(toolkit.messages.empty());
}

void SingleFileWindowTest::focusAfterConvert_data() {
  QTest::addColumn<int>("outputPosition");
  QTest::addColumn<QString>("output");

  QTest::newRow("converted") << 7 << "out.txt";
  // Output position 4 against input position 5 means Windows-1257 on both sides, so this row goes
  // through the copying path.
  QTest::newRow("same encodings") << 4 << "out.txt";
  QTest::newRow("failed") << 7 << "missing/out.txt";
}

void SingleFileWindowTest::focusAfterConvert() {
  QFETCH(int, outputPosition);
  QFETCH(QString, output);
  WriteFile(Path("in.txt"), kOak1257);

  ScriptedToolkit toolkit;
  auto form = MakeForm();
  Choose(Control<QComboBox>(*form, "InputFileFormatComboBox"), 5);
  Choose(Control<QComboBox>(*form, "OutputFileFormatComboBox"), outputPosition);
  Control<QLineEdit>(*form, "InputFileNameEdit")->setText(Path("in.txt"));
  Control<QLineEdit>(*form, "OutputFileNameEdit")->setText(Path(output));
  form->show();
  QApplication::setActiveWindow(form.get());
  // Qt reports a focus widget only within the active window, so the form has to be shown and
  // active before the focus can be checked.
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
  // The focus starts elsewhere, so that finding it on OpenInputFileButton at the end is the result
  // of the conversion.
  Control<QLineEdit>(*form, "InputFileNameEdit")->setFocus();

  // A real mouse click lets Qt move the focus as it does for a user; click() would only run the
  // handler and leave the focus alone.
  QTest::mouseClick(Control<QPushButton>(*form, "ConvertSingleFileButton"), Qt::LeftButton);

  // Tried repeatedly while events are processed, so the focus may also arrive a little after the
  // click.
  QTRY_COMPARE(QApplication::focusWidget(), Control<QWidget>(*form, "OpenInputFileButton"));
}

void SingleFileWindowTest::droppedFile_data() {
  // Qt Test runs the _data method before init makes the row's directory, so the paths carry %1 and
  // the test fills it in.
  QTest::addColumn<QList<QUrl>>("urls");  // %1 in a path: the temporary directory
  QTest::addColumn<bool>("accepted");

  QTest::newRow("one file") << QList<QUrl>{QUrl::fromLocalFile("%1/report.xml")} << true;
  QTest::newRow("a directory") << QList<QUrl>{QUrl::fromLocalFile("%1/subdirectory")} << false;
  QTest::newRow("a missing file") << QList<QUrl>{QUrl::fromLocalFile("%1/missing.txt")} << false;
  QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile("%1/report.xml"), QUrl::fromLocalFile("%1/b.txt")}
                             << false;
  QTest::newRow("a web address") << QList<QUrl>{QUrl("https://example.org/report.xml")} << false;
  // The empty list stands for a drag without any URL; the test then puts the path in as text. Even
  // the path of an existing file is not accepted in that form.
  QTest::newRow("plain text") << QList<QUrl>{} << false;
}

void SingleFileWindowTest::droppedFile() {
  QFETCH(QList<QUrl>, urls);
  QFETCH(bool, accepted);
  WriteFile(Path("report.xml"), "<a/>");
  WriteFile(Path("b.txt"), "b");
  QVERIFY(QDir(dir_->path()).mkdir("subdirectory"));
  // Only local URLs have the marker to fill in; the web address stays as it is.
  for (QUrl& url : urls)
    if (url.isLocalFile()) url = QUrl::fromLocalFile(url.toLocalFile().arg(dir_->path()));
  QMimeData data;
  if (urls.isEmpty())
    data.setText(Path("report.xml"));
  else
    data.setUrls(urls);

  ScriptedToolkit toolkit;
  auto form = MakeForm();
  QVERIFY(form->acceptDrops());
  Choose(Control<QComboBox>(*form, "OutputFileFormatComboBox"), 3);
  Control<QLineEdit>(*form, "InputFileNameEdit")->setText("typed.txt");
  Control<QLineEdit>(*form, "OutputFileNameEdit")->setText("chosen.txt");

  const QPoint centre = form->rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Starts out as ignored, so an accepted event afterwards can only be the form's doing. The drop
  // below is prepared in the same way.
  enter.ignore();
  QCoreApplication::sendEvent(form.get(), &enter);
  QCOMPARE(enter.isAccepted(), accepted);
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  // Sent even if the entering drag was refused, so the drop handler has to turn down unsuitable
  // data by itself.
  QCoreApplication::sendEvent(form.get(), &drop);
  QCOMPARE(drop.isAccepted(), accepted);

  // An accepted drop works like a file chosen in the dialog: the input is taken over and an output
  // is proposed. A refused one leaves both names alone.
  QCOMPARE(Text(*form, "InputFileNameEdit"), accepted ? Path("report.xml") : QStringLiteral("typed.txt"));
  QCOMPARE(Text(*form, "OutputFileNameEdit"), accepted ? Path("report_out.xml") : QStringLiteral("chosen.txt"));
  QCOMPARE(Control<QComboBox>(*form, "OutputFileFormatComboBox")->currentIndex(), 3);
  QVERIFY(toolkit.open_requests.empty());
}

// Typing or pasting an input name proposes the output for it, as long as the
// output is still a proposal; a name the user typed or chose stays.
void SingleFileWindowTest::editedInputNameProposesOutput() {
  ScriptedToolkit toolkit;
  auto form = MakeForm();
  auto* input = Control<QLineEdit>(*form, "InputFileNameEdit");
  auto* output = Control<QLineEdit>(*form, "OutputFileNameEdit");
  const int output_position = Control<QComboBox>(*form, "OutputFileFormatComboBox")->currentIndex();
  toolkit.open_answers = {"/data/first.txt"};
  Control<QPushButton>(*form, "OpenInputFileButton")->click();
  QCOMPARE(output->text(), QStringLiteral("/data/first_out.txt"));

  input->selectAll();
  // The first key replaces the selected text and each further one is another edit, so the proposal
  // has to follow key by key until the name is complete.
  QTest::keyClicks(input, "/data/second.xml");
  QCOMPARE(output->text(), QStringLiteral("/data/second_out.xml"));

  QGuiApplication::clipboard()->setText("/data/third.txt");
  input->selectAll();
  // Pasting is an edit of its own kind, without key presses for the letters, and must update the
  // proposal as well.
  input->paste();
  QCOMPARE(input->text(), QStringLiteral("/data/third.txt"));
  QCOMPARE(output->text(), QStringLiteral("/data/third_out.txt"));
  QCOMPARE(Control<QComboBox>(*form, "OutputFileFormatComboBox")->currentIndex(), output_position);

  // The user's own output name is never replaced by an edit of the input.
  output->selectAll();
  // From here on the output is the user's own, so the "x" added to the input must not bring the
  // proposal back.
  QTest::keyClicks(output, "/data/mine.txt");
  QTest::keyClicks(input, "x");
  QCOMPARE(output->text(), QStringLiteral("/data/mine.txt"));
  // A name chosen in the save dialog counts as the user's in the same way as a typed one.
  toolkit.save_answers = {"/data/chosen.txt"};
  Control<QPushButton>(*form, "OpenOutputFileButton")->click();
  input->selectAll();
  QTest::keyClicks(input, "/data/fourth.txt");
  QCOMPARE(output->text(), QStringLiteral("/data/chosen.txt"));
  // Until a scheme is picked: that proposes again, and edits follow it.
  Choose(Control<QComboBox>(*form, "OutputFileComboBox"), 0);
  QCOMPARE(output->text(), QStringLiteral("/data/fourth_out.txt"));
  // The input is now fourth.txt5, and "_out" goes before its last dot; the edit is followed
  // because the scheme has turned the output into a proposal again.
  QTest::keyClicks(input, "5");
  QCOMPARE(output->text(), QStringLiteral("/data/fourth_out.txt5"));
}

// The desktop has no handler: the output is there, and the window says so.
void SingleFileWindowTest::outputThatCannotBeOpened() {
  WriteFile(Path("in.txt"), kOak1257);
  ScriptedToolkit toolkit;
  // Makes the scripted toolkit report that opening the document failed.
  toolkit.open_document_result = false;
  auto form = MakeForm();
  Choose(Control<QComboBox>(*form, "InputFileFormatComboBox"), 5);
  Choose(Control<QComboBox>(*form, "OutputFileFormatComboBox"), 7);
  Control<QCheckBox>(*form, "OpenOutputFileCheckBox")->setChecked(true);
  toolkit.open_answers = {Path("in.txt").toStdString()};
  Control<QPushButton>(*form, "OpenInputFileButton")->click();

  Control<QPushButton>(*form, "ConvertSingleFileButton")->click();

  QCOMPARE(ReadFile(Path("in_out.txt")), std::optional<QByteArray>(kOak1257InUtf8));
  // The request was made, once and for the right file, so the message below is about its failure
  // and not about a skipped attempt.
  QCOMPARE(toolkit.opened_documents, std::vector<std::string>{Path("in_out.txt").toStdString()});
  QCOMPARE(toolkit.MessageTexts(),
           Strings({"The output file was written but could not be opened:\n" + Path("in_out.txt")}));
  QCOMPARE(toolkit.messages[0].type, quillmark::mtInformation);
  // The conversion itself succeeded, so its count is still shown: Ą, ž, ą and ž.
  QCOMPARE(Text(*form, "ResultsMemo"), Completed(4));
  QVERIFY(ButtonsEnabled(*form));
}

QTEST_MAIN(SingleFileWindowTest)
#include "single_file_window_test.moc"
