// The window in Lithuanian and in English. With a Lithuanian locale every tab,
// list, message and dialog speaks Lithuanian; with any other the texts are
// exactly the English ones, which for everything the layers below report are
// those layers' own texts (compared here value by value).
#include <cerrno>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "batch_run.h"
#include "file_mask.h"
#include "form_controls.h"
#include "io_error.h"
#include "message_dialog.h"
#include "quillmark_form.h"
#include "report.h"
#include "scripted_toolkit.h"
#include "translations.h"
#include "window_texts.h"

using quillmark::BatchEnd;
using quillmark::BatchProblem;
using quillmark::BatchSummary;
using quillmark::ConversionRequest;
using quillmark::ConversionError;
using quillmark::ConversionOutcome;
using quillmark::ScriptedToolkit;
using quillmark::SkippedDirectory;
using quillmark::TQuillmarkForm;
using quillmark::Translations;
using quillmark::WindowTexts;
using quillmark::testing::BatchWindow;
using quillmark::testing::Choose;
using quillmark::testing::Control;
using quillmark::testing::WithoutMnemonic;
using quillmark::testing::WriteFile;

namespace {

// Passed explicitly to Translations, so a test that uses it gets Lithuanian without touching the
// process-wide default locale.
const QLocale kLithuanian(QLocale::Lithuanian, QLocale::Lithuania);

// Reads the caption of a control by object name, with the keyboard mnemonic taken out so that
// expected texts need no "&". The control must be a QLabel or some QAbstractButton (push button,
// check box), since after the label test the second cast is used directly.
QString Caption(const TQuillmarkForm& form, const char* name) {
  const QWidget* w = Control<QWidget>(form, name);
  if (const auto* label = qobject_cast<const QLabel*>(w)) return WithoutMnemonic(label->text());
  return WithoutMnemonic(qobject_cast<const QAbstractButton*>(w)->text());
}

// Decodes as UTF-8, so texts from the layers, which are std::string, can be compared with the
// QString values of WindowTexts.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The reasons the mask compiler gives, from the masks that earn them.
QStringList MaskReasons() {
  QStringList reasons;
  // In order: a set never closed, an empty set and a range written backwards. Callers index the
  // result by this order, so a new mask belongs at the end.
  for (const char* mask : {"*.[tx", "*.[]", "*.[z-a]"}) {
    std::string reason;
    // Only a mask that fails to compile adds its reason. Should one of them begin to compile, the
    // list gets shorter and later reasons move up, which is why englishTextsAreTheLayersOwn checks
    // the size before it indexes.
    if (!quillmark::FileMask::Compile(mask, &reason)) reasons << Q(reason);
  }
  return reasons;
}

}  // namespace

// Qt Test calls the private slots in the order declared, and runs a slot once per row of the
// "_data" slot of the same name. A test that wants Lithuanian keeps a Translations object alive
// for as long as its windows; a test without one sees the English source texts.
class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void theLocaleChoosesTheLanguage_data();
  void theLocaleChoosesTheLanguage();
  void everyTabInLithuanian();
  void qtsOwnDialogsInLithuanian();
  void messagesInLithuanian();
  void buttonsShowTheirWholeText_data();
  void buttonsShowTheirWholeText();
  void englishTextsAreTheLayersOwn();
  void everyLayerTextTranslated();

 private:
  // One directory for all the tests, removed with the test object. Files written by one test are
  // still there for the next, so names must not clash.
  QTemporaryDir dir_;
  // Nothing here writes this file beforehand, so the forms are given a path and no prepared
  // settings. The "About" tab must show the same path as its last line.
  std::string Ini() const { return dir_.filePath("Quillmark.ini").toStdString(); }
};

void TranslationTest::theLocaleChoosesTheLanguage_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<bool>("lithuanian");
  // Lithuanian is tried with its country and by language alone. The "C" row stands for a system
  // with no language set, which must get English just as the foreign locales do.
  QTest::newRow("lt_LT") << kLithuanian << true;
  QTest::newRow("lt") << QLocale(QLocale::Lithuanian) << true;
  QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << false;
  QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << false;
  QTest::newRow("C") << QLocale::c() << false;
}

// The program asks QLocale(), the user's locale, as it does at start.
void TranslationTest::theLocaleChoosesTheLanguage() {
  QFETCH(QLocale, locale);
  QFETCH(bool, lithuanian);
  // A default-constructed QLocale is a copy of the current default, so it has to be taken before
  // setDefault() replaces it.
  const QLocale before;
  QLocale::setDefault(locale);
  {
    // Declared before the form, so it is destroyed after it: the window never outlives its
    // translations. The block ends both before the English check below.
    const Translations translations;
    QCOMPARE(translations.loaded(), lithuanian);
    TQuillmarkForm form(Ini());
    auto* pages = Control<QTabWidget>(form, "QuillmarkPageControl");
    QCOMPARE(pages->tabText(0), lithuanian ? QStringLiteral("Vienas failas") : QStringLiteral("Single file"));
  }
  QLocale::setDefault(before);
  // Gone with the object: English again.
  TQuillmarkForm english(Ini());
  // The first form died with the block, so this takes a new window, built with no Translations
  // object alive.
  QCOMPARE(Control<QTabWidget>(english, "QuillmarkPageControl")->tabText(0), QStringLiteral("Single file"));
}

// The file and folder choosers are Qt's own: their texts come from Qt's
// translations (qt6-translations-l10n, which the install script installs).
void TranslationTest::qtsOwnDialogsInLithuanian() {
  const Translations translations(kLithuanian);
  // translate() returns the source text when no catalogue has an entry, so without Qt's own
  // Lithuanian catalogue this compares "Look in:" with "Vieta:" and fails.
  QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Vieta:"));
  QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("&Failo vardas:"));
}

void TranslationTest::everyTabInLithuanian() {
  const Translations translations(kLithuanian);
  TQuillmarkForm form(Ini());
  auto* pages = Control<QTabWidget>(form, "QuillmarkPageControl");
  QCOMPARE(QStringList({pages->tabText(0), pages->tabText(1), pages->tabText(2)}),
           QStringList({"Vienas failas", "Aplanko konvertavimas", "Apie"}));
  QCOMPARE(form.windowTitle(), QStringLiteral("Quillmark"));

  // "Single file", and the lists below the tabs.
  QCOMPARE(Caption(form, "InputFileNameLabel"), QStringLiteral("Įvesties failas"));
  QCOMPARE(Caption(form, "OpenOutputFileCheckBox"), QStringLiteral("Po konvertavimo atverti išvesties failą"));
  QCOMPARE(Caption(form, "ConvertSingleFileButton"), QStringLiteral("Konvertuoti"));
  QCOMPARE(Caption(form, "OutputFileFormatLabel"), QStringLiteral("Išvesties failo koduotė"));
  QCOMPARE(Control<QComboBox>(form, "OutputFileComboBox")->itemText(0),
           QStringLiteral("failo vardas + _out + pradinis plėtinys"));
  auto* input = Control<QComboBox>(form, "InputFileFormatComboBox");
  // The input list starts with the autodetection entry, so the charsets begin at position 1 here.
  QCOMPARE(input->itemText(0), QStringLiteral("Atpažinti lietuvišką koduotę automatiškai"));
  // A mixed entry: the charset numbers and names stay, and the words describing them are
  // translated.
  QCOMPARE(input->itemText(4),
           QStringLiteral("771 / KBL / Baltic Amadeus (lietuviški ir rusiški rašmenys) ; 773 lietuviška (771 ir 775 "
                          "mišinys)"));
  QCOMPARE(input->itemText(8), QStringLiteral("UTF-8"));

  // "Batch convert".
  QCOMPARE(Caption(form, "InputDirectoryNameLabel"), QStringLiteral("Įvesties aplankas"));
  QCOMPARE(Caption(form, "IncludeSubdirectoriesCheckBox"), QStringLiteral("Įtraukti poaplankius"));
  QCOMPARE(Caption(form, "FileExtensionsLabel"),
           QStringLiteral("Konvertuojamų failų plėtiniai (pavyzdžiui: txt;c;h;  * reiškia bet kokį plėtinį)"));
  QCOMPARE(Caption(form, "StartBatchConversionButton"), QStringLiteral("Pradėti konvertavimą"));
  QCOMPARE(Caption(form, "StopBatchConversionButton"), QStringLiteral("Sustabdyti"));

  // "About".
  const QStringList about = Control<QPlainTextEdit>(form, "AboutMemo")->toPlainText().split('\n');
  QCOMPARE(about.first(), QStringLiteral("Quillmark v. 2.0"));
  // Looked up by content, as its position depends on the lines above it; the heading and path
  // checked next are fixed from the end instead.
  QVERIFY(about.contains(QStringLiteral("„Quillmark“ dirba su šiomis koduotėmis:")));
  QCOMPARE(about[about.size() - 2], QStringLiteral("Nustatymų (INI) failo vieta:"));
  QCOMPARE(about.last(), Q(Ini()));
}

// Messages, result lines and dialogs, from each layer.
void TranslationTest::messagesInLithuanian() {
  const Translations translations(kLithuanian);
  // Stands in for the real dialogs and records each request, so that no modal box stops the test
  // waiting for a user. It must exist before the windows are used and outlive them.
  ScriptedToolkit toolkit;
  {
    TQuillmarkForm form(Ini());
    // With no input file chosen, this click must end in a message instead of a conversion.
    Control<QPushButton>(form, "ConvertSingleFileButton")->click();
    Control<QPushButton>(form, "OpenInputFileButton")->click();
    // Exactly one message after two clicks: it belongs to "Convert", and the file chooser must add
    // none of its own.
    QCOMPARE(toolkit.MessageTexts(), std::vector<std::string>{"Pasirinkite įvesties failą."});
    // The filter alternates titles and patterns separated by "|". Titles are translated, while
    // patterns such as *.txt must come through unchanged.
    QCOMPARE(Q(toolkit.open_requests.at(0).filter_or_title),
             QStringLiteral("Visi failai (*.*)|*.*|Tekstiniai failai (*.txt)|*.txt|XML failai (*.xml)|*.xml"));

    // A conversion: the detected charset and the count.
    const QString in = dir_.filePath("laiškas.txt");
    WriteFile(in, "\xEF\xBB\xBF\xC4\x85\xC5\xBE\n");  // "ąž" in UTF-8 with a byte order mark
    Control<QLineEdit>(form, "InputFileNameEdit")->setText(in);
    Control<QLineEdit>(form, "OutputFileNameEdit")->setText(dir_.filePath("laiškas_out.txt"));
    Choose(Control<QComboBox>(form, "OutputFileFormatComboBox"), 4);
    Control<QPushButton>(form, "ConvertSingleFileButton")->click();
    // Two letters are counted, ą and ž; the byte order mark and the line break are not letters and
    // do not add to the number.
    QCOMPARE(Control<QPlainTextEdit>(form, "ResultsMemo")->toPlainText(),
             QStringLiteral("Atpažinta koduotė: UTF-8 BOM (su baitų tvarkos žyme)\nKonvertavimas baigtas.\n"
                            "Pakeista raidžių: 2"));
  }

  // A batch run: its message and its report.
  toolkit.messages.clear();
  BatchWindow w(dir_);
  // A lone byte E0 before a line break is not valid UTF-8, so this file has to be read as one of
  // the single-byte charsets.
  WriteFile(dir_.filePath("in/a.txt"), "\xE0\n");
  w.input->setText(dir_.filePath("in"));
  // The output directory is still empty, so this start must only ask for it. The second start,
  // with the directory filled in, does the work.
  w.start->click();
  QCOMPARE(toolkit.MessageTexts(), std::vector<std::string>{"Pasirinkite išvesties aplanką."});
  w.output->setText(dir_.filePath("out"));
  // Drops the message of the refused start, so that the next comparison sees only what the real
  // run announces.
  toolkit.messages.clear();
  w.start->click();
  QCOMPARE(toolkit.MessageTexts(), std::vector<std::string>{("Išvesties aplanko\n" + dir_.filePath("out") +
                                                             "\nnėra.\nAplankas bus sukurtas.")
                                                                .toStdString()});
  QCOMPARE(w.results->toPlainText(), QStringLiteral("Konvertavimas baigtas.\nKonvertuota failų: 1"));
  // The run is over when click() returns, and the caption keeps its last value, 100 %, instead of
  // being cleared.
  QCOMPARE(w.label->text(), QStringLiteral("Konvertuojama: 100 % failų su plėtiniu „txt“"));

  // The message box itself.
  const auto box = quillmark::CreateMessageDialog("Pranešimas", quillmark::mtInformation, quillmark::mbOK, nullptr);
  QCOMPARE(box->windowTitle(), QStringLiteral("Informacija"));
  QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("Gerai"));
}

void TranslationTest::buttonsShowTheirWholeText_data() {
  QTest::addColumn<bool>("lithuanian");
  QTest::newRow("English") << false;
  QTest::newRow("Lithuanian") << true;
}

// No caption is cut: every button and check box is at least as wide as its text needs.
void TranslationTest::buttonsShowTheirWholeText() {
  QFETCH(bool, lithuanian);
  // English is asked for through the C locale, not the user's, so that the row gives the same
  // result on a Lithuanian system.
  const Translations translations(lithuanian ? kLithuanian : QLocale::c());
  TQuillmarkForm form(Ini());
  // Widths are set when the layout runs, which needs a window that is really shown; before that, a
  // comparison with the size hint would mean nothing.
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* pages = Control<QTabWidget>(form, "QuillmarkPageControl");
  for (int tab = 0; tab < pages->count(); ++tab) {
    // The layout of a hidden page may not have run yet, so each page is made current and its
    // events are processed before its buttons are measured.
    pages->setCurrentIndex(tab);
    QCoreApplication::processEvents();
    for (QAbstractButton* button : pages->widget(tab)->findChildren<QAbstractButton*>())
      QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
  }
}

// No Translations object is made here, so WindowTexts must give its English source texts. Each is
// compared with the function of the layer below for the same value, which makes a wording changed
// on one side only show up as a failure.
void TranslationTest::englishTextsAreTheLayersOwn() {
  // Conversion outcomes.
  ConversionOutcome copied;
  copied.input_charset = copied.output_charset = quillmark::kKbl;
  ConversionOutcome converted;
  converted.input_charset = converted.autodetected_charset = quillmark::kIbm770;
  converted.output_charset = quillmark::kUtf8;
  converted.replaced_letters = 12;
  // The variants below are copies that differ from their base in one respect, so a mismatch points
  // to the part of the report concerned.
  ConversionOutcome nothing_replaced = converted;
  nothing_replaced.replaced_letters = 0;
  ConversionOutcome failed = converted;
  failed.error = {ConversionError::kOutputUnwritable, "/out/a.txt", ENOSPC};
  ConversionOutcome dropped = converted;  // characters the output cannot hold
  dropped.not_converted = 5;
  // No letters replaced but one character lost: the zero count and the singular of the loss meet
  // in one report.
  ConversionOutcome only_dropped = nothing_replaced;
  only_dropped.not_converted = 1;
  ConversionOutcome unsure = converted;
  unsure.detection_ambiguous = true;
  unsure.detection_runner_up = quillmark::kWindows1257;
  for (const ConversionOutcome& outcome : {copied, converted, nothing_replaced, failed, dropped, only_dropped, unsure}) {
    QCOMPARE(WindowTexts::ConversionReport(outcome), Q(quillmark::ReportConversion(outcome).text));
    QCOMPARE(WindowTexts::AutodetectedLine(outcome), Q(quillmark::AutodetectedLine(outcome)));
    QCOMPARE(WindowTexts::DetectionUncertainLine(outcome), Q(quillmark::DetectionUncertainLine(outcome)));
  }
  // Kinds are repeated where the text may depend on more than the kind: a system error, a
  // program-defined one or 0 for none, and a path that is a name, empty or "-".
  std::vector<ConversionError> errors = {
      {ConversionError::kInputUnreadable, "/in/laiškas.txt", ENOENT},
      {ConversionError::kInputUnreadable, "/in/fifo", quillmark::kNotRegularFile},
      {ConversionError::kNoMemory, "/in/big.txt", ENOMEM},
      {ConversionError::kNoMemory, "/in/big.txt", 0},
      {ConversionError::kOutputUnwritable, "/out/a.txt", EACCES},
      {ConversionError::kOutputUnwritable, "", ENOSPC},
      {ConversionError::kInvalidCharset, "", 0},
      {ConversionError::kNoSpace, "-", ENOSPC},
      {ConversionError::kNotText, "/in/image.txt", 0},
  };
  // 1 and 2 tell singular from plural, and 1234 would reveal digit grouping used on one side only.
  for (const std::int64_t not_converted : {1, 2, 1234}) {
    errors.push_back({ConversionError::kNotConverted, "/out/a.txt", 0});
    errors.back().not_converted = not_converted;
  }
  for (const ConversionError& error : errors)
    QCOMPARE(WindowTexts::FailureMessage(error), Q(quillmark::FailureMessage(error)));

  // Batch problems, notes and lines.
  QStringList reasons = MaskReasons();
  // QCOMPARE leaves the test on failure, so the indexing of reasons[0] to reasons[2] below is
  // never reached with a shorter list.
  QCOMPARE(reasons.size(), 3);
  // One bad mask here and two in the next value, because a message may be worded differently for
  // one and for several. The entries omit the "*." of the masks compiled: "[tx" goes with the
  // reason for "*.[tx".
  BatchProblem one_mask{BatchProblem::kInvalidMask, "", "", {{"[tx", reasons[0].toStdString()}}};
  BatchProblem masks{BatchProblem::kInvalidMask, "", "",
                     {{"[]", reasons[1].toStdString()}, {"[z-a]", reasons[2].toStdString()}}};
  for (const BatchProblem& problem :
       {BatchProblem{BatchProblem::kNoInputDirectory, "", "", {}}, BatchProblem{BatchProblem::kNoOutputDirectory, "", "", {}},
        BatchProblem{BatchProblem::kInputDirectoryMissing, "/data/texts", "", {}},
        BatchProblem{BatchProblem::kOutputDirectoryNotCreated, "/data/out", "", {}}, one_mask, masks,
        BatchProblem{BatchProblem::kOutputIsInput, "/data/texts", "", {}},
        BatchProblem{BatchProblem::kOutOfMemory, "", "", {}},
        BatchProblem{BatchProblem::kUnexpected, "", "std::bad_cast", {}}})
    QCOMPARE(WindowTexts::ProblemMessage(problem), Q(quillmark::ProblemMessage(problem)));
  QCOMPARE(WindowTexts::OutputDirectoryAnnouncement("/data/out/"),
           Q(quillmark::OutputDirectoryAnnouncement("/data/out/")));
  // The literal is split after \xE8 because a hex escape takes every hex digit that follows: the
  // "c" of "closed" would otherwise become part of the number. The byte itself is not valid UTF-8,
  // so the name tests escaping too.
  for (const SkippedDirectory& skipped : {SkippedDirectory{"/data/\xE8" "closed", SkippedDirectory::kUnreadable, EACCES},
                                          SkippedDirectory{"/data/loop", SkippedDirectory::kAlreadySearched, 0},
                                          SkippedDirectory{"/data/out", SkippedDirectory::kOutputDirectory, 0}})
    QCOMPARE(WindowTexts::SkippedDirectoryNote(skipped), Q(quillmark::SkippedDirectoryNote(skipped)));
  // The report, completed or stopped, with the files not converted; a name in
  // a legacy charset or with a line break shows escaped, as the command line shows it.
  ConversionRequest file;
  file.input_path = "/in/\xE0\nb.txt";
  file.output_path = "/out/a.txt";
  std::vector<ConversionOutcome> failures(5);
  failures[0].error = {ConversionError::kNotText, "/in/a.txt", 0};
  failures[1].error = {ConversionError::kOutputUnwritable, "/out/a.txt", EACCES};
  failures[2].error = {ConversionError::kNoMemory, "/in/a.txt", ENOMEM};
  failures[3].error = {ConversionError::kInvalidCharset, "", 0};
  failures[4].error = {ConversionError::kInputUnreadable, "/in/a.txt", ENOENT};
  for (const BatchEnd end : {BatchEnd::kCompleted, BatchEnd::kStopped}) {
    // A fresh summary for each way of ending, compared three times as it grows: without failures,
    // with them, and with lossy files as well.
    BatchSummary summary;
    summary.end = end;
    summary.number_of_converted_files = 7;
    QCOMPARE(WindowTexts::BatchReport(end, 7, {}), Q(quillmark::BatchReport(summary)));
    QStringList lines;
    for (const ConversionOutcome& outcome : failures) {
      // The same failure goes to both sides in the same order: with its path into the layer's
      // summary, and as a finished line into the window's list.
      summary.not_converted.push_back({file.input_path, quillmark::NotConvertedLine(file, outcome)});
      lines << WindowTexts::NotConvertedLine(file, outcome);
    }
    QCOMPARE(WindowTexts::BatchReport(end, 7, lines), Q(quillmark::BatchReport(summary)));
    // Counts of 9 and 1 cover plural and singular, and the second name again holds a legacy byte
    // and a control character.
    summary.lossy = {{"/in/b.txt", 9}, {"/in/\xEB\r.txt", 1}};
    QCOMPARE(WindowTexts::BatchReport(end, 7, lines, summary.lossy), Q(quillmark::BatchReport(summary)));
  }
  QCOMPARE(WindowTexts::ProgressCaption(42, "t?t"), Q(quillmark::ProgressCaption(42, "t?t")));

  // Every error value the table knows, and one it does not.
  for (int error = quillmark::kIsTheInput; error <= 133; ++error)
    QCOMPARE(WindowTexts::IoErrorText(error), Q(quillmark::IoErrorText(error)));
}

// In Lithuanian, no text the layers report stays English (names of charsets
// aside), so a value without its translation cannot slip through.
void TranslationTest::everyLayerTextTranslated() {
  const Translations translations(kLithuanian);
  // The compiler's reasons are still English with Lithuanian loaded; MaskErrorText takes that
  // English text and must return a different one. The checks below work alike: equal texts mean a
  // missing translation.
  for (const QString& reason : MaskReasons())
    QVERIFY2(WindowTexts::MaskErrorText(reason.toStdString()) != reason, qPrintable(reason));
  // Listed by hand, with 0 left out. An error value that gains its own text has to be added here
  // to be checked.
  for (int error : {-6, -5, -4, -3, -2, -1, EPERM, ENOENT, EIO, ENXIO, EAGAIN, ENOMEM, EACCES, EBUSY, EEXIST, EXDEV, ENOTDIR, EISDIR,
                    EINVAL, ENFILE, EMFILE, ETXTBSY, EFBIG, ENOSPC, EROFS, ENAMETOOLONG, ELOOP, EDQUOT, ESTALE})
    QVERIFY2(WindowTexts::IoErrorText(error) != Q(quillmark::IoErrorText(error)), qPrintable(QString::number(error)));
  // Walks the enum by number, so it relies on these two being its first and last values; a kind
  // added after kUnexpected would not be visited. The filler path, detail and mask serve whichever
  // kinds use them.
  for (int kind = BatchProblem::kNoInputDirectory; kind <= BatchProblem::kUnexpected; ++kind) {
    const BatchProblem problem{static_cast<BatchProblem::Kind>(kind), "/p", "x", {{"[", "x"}}};
    QVERIFY2(WindowTexts::ProblemMessage(problem) != Q(quillmark::ProblemMessage(problem)),
             qPrintable(QString::number(kind)));
  }
  for (int kind = ConversionError::kInputUnreadable; kind <= ConversionError::kNotText; ++kind) {
    // Lithuanian uses different plural forms for 1 and 2, so both are tried.
    for (const std::int64_t not_converted : {1, 2}) {
      ConversionError error{static_cast<ConversionError::Kind>(kind), "/p", 0};
      error.not_converted = not_converted;
      QVERIFY(WindowTexts::FailureMessage(error) != Q(quillmark::FailureMessage(error)));
    }
  }
  ConversionOutcome dropped;
  dropped.input_charset = quillmark::kUtf8;
  dropped.output_charset = quillmark::kAscii;
  dropped.not_converted = 3;
  // Compared with the full text, as a report that differs from English could still have one line
  // untranslated. No charset was detected, so there is no detection line, and the zero count is
  // still shown.
  QCOMPARE(WindowTexts::ConversionReport(dropped),
           QStringLiteral("Konvertavimas baigtas.\nPakeista raidžių: 0\nNekonvertuota simbolių: 3"));
  // Entries made up of names alone, which are the same in both languages.
  const QStringList names = {"ASCII", "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13", "Latin-4 / ISO-8859-4",
                             "Latin-6 / ISO-8859-10", "UTF-8"};
  for (int position = 0; position < static_cast<int>(quillmark::kCharsetListEntries.size()); ++position) {
    const QString english = QString::fromUtf8(quillmark::kCharsetListEntries[static_cast<std::size_t>(position)]);
    // Checks both directions: "UTF-8" is listed and must stay as it is, while an entry with words
    // in it is not listed and must change. A new entry of names only has to be added to the list
    // above.
    QCOMPARE(WindowTexts::CharsetEntry(position) == english, names.contains(english));
  }
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TranslationTest)
#include "translation_test.moc"
