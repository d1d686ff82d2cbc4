/*
 * Words what the window tells the user, in the language of the installed translation. Texts that
 * other layers define in English, such as list entries, error texts and mask reasons, are repeated
 * here in tables marked for lupdate and looked up when asked for; messages of the window's own go
 * through tr. The larger methods turn a result, an error or a problem into lines, calling
 * IoErrorText, MaskErrorText and CharsetEntry for the parts. An empty QString means there is
 * nothing to show.
 */
#include "window_texts.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "auto_naming.h"
#include "charset_table.h"
#include "extension_list.h"
#include "io_error.h"
#include "path_text.h"
#include "report.h"
#include "settings.h"

namespace quillmark {
namespace {

// Must stay equal to the literal in the QT_TRANSLATE_NOOP marks. The marks expand to the bare
// text, and the lookup in Translated supplies the context; if the two differed, the lookup would
// miss and the English text would be shown. The marks repeat the literal because lupdate reads the
// source without knowing the constant's value.
constexpr const char* kContext = "WindowTexts";

// The lists' entries as lupdate finds them; the compiler holds them to the
// layers' own.
constexpr std::array<const char*, kCharsetListEntries.size()> kCharsetEntries = {
    QT_TRANSLATE_NOOP("WindowTexts", "Autodetect Lithuanian charset"),
    QT_TRANSLATE_NOOP("WindowTexts", "ASCII"),
    QT_TRANSLATE_NOOP("WindowTexts",
                      "772 / Lithuanian Standard LST 1284:1993 (Lithuanian and Russian characters) ; "
                      "774 / Lithuanian Standard LST 1283:1993 (Lithuanian and English characters) ; 775 (Microsoft)"),
    QT_TRANSLATE_NOOP("WindowTexts", "770 / IBM Baltic / Lithuanian Standard RST 1095-89"),
    QT_TRANSLATE_NOOP("WindowTexts",
                      "771 / KBL / Baltic Amadeus (Lithuanian and Russian characters) ; 773 Lithuanian (mix of 771 "
                      "and 775)"),
    QT_TRANSLATE_NOOP("WindowTexts", "Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13"),
    QT_TRANSLATE_NOOP("WindowTexts", "Latin-4 / ISO-8859-4"),
    QT_TRANSLATE_NOOP("WindowTexts", "UTF-8 BOM (byte order mark)"),
    QT_TRANSLATE_NOOP("WindowTexts", "UTF-8"),
    QT_TRANSLATE_NOOP("WindowTexts", "Latin-6 / ISO-8859-10"),
};
// The size comes from the convert layer's list. An extra text here does not compile, and a missing
// one leaves a null pointer, which the comparison below cannot evaluate at compile time.
constexpr std::array<const char*, kAutoNamingEntries.size()> kSchemeEntries = {
    QT_TRANSLATE_NOOP("WindowTexts", "filename + _out + original file extention"),
    QT_TRANSLATE_NOOP("WindowTexts", "filename + _out.txt"),
    QT_TRANSLATE_NOOP("WindowTexts", "filename + .ffdata (ABBYY eFormFiller format)"),
};

// Compares characters through string_view, since comparing the pointers would compare addresses.
// The shared N makes lists of different lengths fail to compile.
template <std::size_t N>
constexpr bool SameTexts(const std::array<const char*, N>& a, const std::array<const char*, N>& b) {
  for (std::size_t i = 0; i < N; ++i)
    if (std::string_view(a[i]) != std::string_view(b[i])) return false;
  return true;
}
// The English text is also the key of its translation, so an entry changed in the other layer has
// to be changed here and in the translation file; until then the build stops or the entry appears
// in English.
static_assert(SameTexts(kCharsetEntries, kCharsetListEntries), "the charset entries differ from the codec's");
static_assert(SameTexts(kSchemeEntries, kAutoNamingEntries), "the auto-naming entries differ from the convert layer's");

// IoError values with their texts (the C library's English for errno values).
struct ErrorText {
  // The text is the untranslated English key; IoErrorText translates it at the moment of use, so
  // the table can be built before any translator is installed.
  int error;
  const char* text;
};
// Searched from the top, and the first match wins, so the program's own codes must differ from the
// errno values further down. Two codes may share a text and then share its translation, as
// kTooLarge and EFBIG do. A code that is not listed still gets a text, from the C library.
constexpr ErrorText kIoErrors[] = {
    {kNotRegularFile, QT_TRANSLATE_NOOP("WindowTexts", "Not a regular file")},
    {kFileChanged, QT_TRANSLATE_NOOP("WindowTexts", "The file changed while it was read")},
    {kForeignFile, QT_TRANSLATE_NOOP("WindowTexts", "Another user's file in a shared directory: not replaced")},
    {kForeignLink, QT_TRANSLATE_NOOP("WindowTexts", "Another user's link in a shared directory: not followed")},
    {kOutputIsInput,
     QT_TRANSLATE_NOOP("WindowTexts", "The output is the input file itself, reached through a descriptor")},
    {kTooLarge, QT_TRANSLATE_NOOP("WindowTexts", "File too large")},
    {kInInputTree, QT_TRANSLATE_NOOP("WindowTexts", "In an input directory of this run")},
    {kIsTheInput, QT_TRANSLATE_NOOP("WindowTexts", "It is the input file itself")},
    {EPERM, QT_TRANSLATE_NOOP("WindowTexts", "Operation not permitted")},
    {ENOENT, QT_TRANSLATE_NOOP("WindowTexts", "No such file or directory")},
    {EIO, QT_TRANSLATE_NOOP("WindowTexts", "Input/output error")},
    {ENXIO, QT_TRANSLATE_NOOP("WindowTexts", "No such device or address")},
    {EAGAIN, QT_TRANSLATE_NOOP("WindowTexts", "Resource temporarily unavailable")},
    {ENOMEM, QT_TRANSLATE_NOOP("WindowTexts", "Cannot allocate memory")},
    {EACCES, QT_TRANSLATE_NOOP("WindowTexts", "Permission denied")},
    {EBUSY, QT_TRANSLATE_NOOP("WindowTexts", "Device or resource busy")},
    {EEXIST, QT_TRANSLATE_NOOP("WindowTexts", "File exists")},
    {EXDEV, QT_TRANSLATE_NOOP("WindowTexts", "Invalid cross-device link")},
    {ENOTDIR, QT_TRANSLATE_NOOP("WindowTexts", "Not a directory")},
    {EISDIR, QT_TRANSLATE_NOOP("WindowTexts", "Is a directory")},
    {EINVAL, QT_TRANSLATE_NOOP("WindowTexts", "Invalid argument")},
    {ENFILE, QT_TRANSLATE_NOOP("WindowTexts", "Too many open files in system")},
    {EMFILE, QT_TRANSLATE_NOOP("WindowTexts", "Too many open files")},
    {ETXTBSY, QT_TRANSLATE_NOOP("WindowTexts", "Text file busy")},
    {EFBIG, QT_TRANSLATE_NOOP("WindowTexts", "File too large")},
    {ENOSPC, QT_TRANSLATE_NOOP("WindowTexts", "No space left on device")},
    {EROFS, QT_TRANSLATE_NOOP("WindowTexts", "Read-only file system")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("WindowTexts", "File name too long")},
    {ELOOP, QT_TRANSLATE_NOOP("WindowTexts", "Too many levels of symbolic links")},
    {EDQUOT, QT_TRANSLATE_NOOP("WindowTexts", "Disk quota exceeded")},
    {ESTALE, QT_TRANSLATE_NOOP("WindowTexts", "Stale file handle")},
};

// The mask compiler's reasons, which carry no value of their own.
constexpr const char* kMaskErrors[] = {
    QT_TRANSLATE_NOOP("WindowTexts", "A character set opened by \"[\" is not closed by \"]\"."),
    QT_TRANSLATE_NOOP("WindowTexts", "The character set \"[]\" is empty."),
    QT_TRANSLATE_NOOP("WindowTexts", "A range in a character set is written backwards."),
};

// Gives back the English text itself when no installed translator has one for it.
QString Translated(const char* text) { return QCoreApplication::translate(kContext, text); }

}  // namespace

QString WindowTexts::CharsetEntry(int position) {
  // A position outside the list gives an empty text. The sign is tested first, because the cast to
  // size_t would turn -1 into a huge index.
  if (position < 0 || position >= static_cast<int>(kCharsetEntries.size())) return {};
  return Translated(kCharsetEntries[static_cast<std::size_t>(position)]);
}

QString WindowTexts::AutoNamingEntry(int scheme) {
  if (scheme < 0 || scheme >= static_cast<int>(kSchemeEntries.size())) return {};
  return Translated(kSchemeEntries[static_cast<std::size_t>(scheme)]);
}

QString WindowTexts::ConversionReport(const ConversionOutcome& outcome) {
  // The same cases as ReportConversion.
  if (outcome.failed()) return {};
  // Tested before the counts, as a copy with both counts at zero would otherwise end in the empty
  // text below.
  if (outcome.copied()) return tr("Input and output charsets are the same. Conversion skipped.");
  if (outcome.replaced_letters == 0 && outcome.not_converted == 0) return {};
  // With 12 letters replaced and 3 characters lost, the lines after the heading are "Number of
  // replaced letters: 12" and "Characters not converted: 3". With nothing replaced but something
  // lost, the first count appears as 0.
  QString text = tr("Conversion completed.\nNumber of replaced letters: %1").arg(outcome.replaced_letters);
  if (outcome.not_converted != 0) text += '\n' + tr("Characters not converted: %1").arg(outcome.not_converted);
  return text;
}

QString WindowTexts::AutodetectedLine(const ConversionOutcome& outcome) {
  // The English function decides whether there is a line, so both languages show it in the same
  // cases. The quillmark:: prefix is needed: the plain name would find this method and call it
  // again.
  if (quillmark::AutodetectedLine(outcome).empty()) return {};
  // The list opens with the autodetect entry, so charset numbers lie one below list positions:
  // charset 0 is entry 1, "ASCII", and charset 7 is entry 8, "UTF-8".
  return tr("Autodetected charset: %1").arg(CharsetEntry(outcome.autodetected_charset + 1));
}

QString WindowTexts::DetectionUncertainLine(const ConversionOutcome& outcome) {
  // Works as AutodetectedLine does, with the runner-up's number moved up by the same one place.
  if (quillmark::DetectionUncertainLine(outcome).empty()) return {};
  return tr("Detection uncertain; also possible: %1").arg(CharsetEntry(outcome.detection_runner_up + 1));
}

QString WindowTexts::FailureMessage(const ConversionError& error) {
  const QString path = ShownQString(error.path);
  // As FailureMessage: the path where the first line lacks it, and the reason, on lines of their own.
  const QString reason = error.error != 0 ? '\n' + IoErrorText(error.error) : QString();
  switch (error.kind) {
    case ConversionError::kNone:
      return {};
    case ConversionError::kInputUnreadable:
      return tr("Error: Unable to open input file:\n%1").arg(path) + reason;
    case ConversionError::kNoMemory:
      return tr("Error: Not enough memory to read input file:\n%1").arg(path) + reason;
    case ConversionError::kNoSpace:
      return tr("Error: Not enough space in the temporary directory to read input file:\n%1").arg(path) + reason;
    case ConversionError::kNotText:
      return tr("Error: Not a text file:\n%1").arg(path);
    case ConversionError::kOutputUnwritable:
      // The heading has no place for the path here, so an empty path must also drop its line
      // break.
      return tr("Error: Unable to write output file.") + (path.isEmpty() ? QString() : '\n' + path) + reason;
    case ConversionError::kInvalidCharset:
      return tr("Error: No valid input or output charset is selected.\nPlease select both charsets.");
    case ConversionError::kNotConverted:
      // English counts "1 character", "2 characters"; a translation may word it without the number's form.
      if (error.not_converted == 1)
        return tr("Error: 1 character could not be converted, so nothing was written:\n%1").arg(path);
      // The number goes in before the path: each chained arg searches the whole text again, and a
      // path holding "%1" would be filled in if it came first.
      return tr("Error: %1 characters could not be converted, so nothing was written:\n%2")
          .arg(error.not_converted)
          .arg(path);
  }
  // Reached only by a value outside the enumeration. With no default in the switch, a compiler can
  // warn when a new kind is left out.
  return {};
}

QString WindowTexts::ProblemMessage(const BatchProblem& problem) {
  const QString path = ShownQString(problem.path);
  switch (problem.kind) {
    case BatchProblem::kNoInputDirectory:
      return tr("Please select input directory.");
    case BatchProblem::kInputDirectoryMissing:
      return tr("Error: input directory\n%1\ndoes not exist").arg(path);
    case BatchProblem::kNoOutputDirectory:
      return tr("Please select output directory.");
    case BatchProblem::kOutputDirectoryNotCreated:
      return tr("Error: failed to create\n%1\ndirectory.").arg(path);
    case BatchProblem::kInvalidMask: {
      // One entry keeps the message it always had; more are named one after another.
      QString text = problem.invalid_entries.size() == 1 ? tr("Error: invalid file extension mask:")
                                                          : tr("Error: invalid file extension masks:");
      // Each entry adds two lines, the mask as written and then its reason, so three invalid masks
      // give a heading and six lines.
      for (const BatchProblem::InvalidEntry& invalid : problem.invalid_entries)
        text += '\n' + Utf8(invalid.entry) + '\n' + MaskErrorText(invalid.reason);
      return text;
    }
    case BatchProblem::kOutputIsInput:
      return tr("Error: output directory\n%1\nis the input directory.").arg(path);
    case BatchProblem::kOutOfMemory:
      return tr("Error: Not enough memory to go on with the batch conversion.");
    case BatchProblem::kUnexpected:
      // The failure's own words, which no table can know.
      return tr("Error: The batch conversion stopped after an unexpected error:\n%1").arg(Utf8(problem.reason));
  }
  return {};
}

QString WindowTexts::OutputDirectoryAnnouncement(const std::string& output_directory) {
  return tr("Output directory\n%1\ndoes not exist.\nThe directory will be created.").arg(ShownQString(output_directory));
}

QString WindowTexts::SkippedDirectoryNote(const SkippedDirectory& skipped) {
  // Both values go into one arg call, which fills the places in a single pass; a "%2" inside the
  // path stays as it is.
  if (skipped.reason == SkippedDirectory::kUnreadable)
    return tr("Skipped unreadable directory: %1 (%2)").arg(ShownQString(skipped.path), IoErrorText(skipped.error));
  if (skipped.reason == SkippedDirectory::kOutputDirectory)
    return tr("Skipped output directory of this run: %1").arg(ShownQString(skipped.path));
  // Stands for every remaining reason, so a new one needs its own test above or it will be
  // reported as already searched.
  return tr("Skipped directory already searched: %1").arg(ShownQString(skipped.path));
}

// Builds the report from a heading with the count and up to two sections, each left out when its
// list is empty. With 5 files converted, one failed and none lossy it has four lines: the heading,
// its count, "Files not converted: 1" and that file's line. The lines in not_converted are already
// worded and are added unchanged.
QString WindowTexts::BatchReport(BatchEnd end, int number_of_converted_files, const QStringList& not_converted,
                                 const std::vector<LossyFile>& lossy) {
  // Any end other than kStopped is worded as completed, even when files failed; the section below
  // names those.
  QString text = end == BatchEnd::kStopped
                     ? tr("Conversion stopped.\nNumber of converted files: %1").arg(number_of_converted_files)
                     : tr("Conversion completed.\nNumber of converted files: %1").arg(number_of_converted_files);
  if (!not_converted.isEmpty()) {
    text += '\n' + tr("Files not converted: %1").arg(not_converted.size());
    for (const QString& line : not_converted) text += '\n' + line;
  }
  if (!lossy.empty()) {
    text += '\n' + tr("Files with characters not converted: %1").arg(lossy.size());
    for (const LossyFile& file : lossy)
      text += '\n' + tr("%1: characters not converted: %2").arg(ShownQString(file.path)).arg(file.not_converted);
  }
  return text;
}

// Unlike FailureMessage, this keeps to one line per file and puts the input path first, so that it
// fits into a list such as BatchReport prints.
QString WindowTexts::NotConvertedLine(const ConversionRequest& request, const ConversionOutcome& outcome) {
  const QString input = ShownQString(request.input_path);
  const ConversionError& error = outcome.error;
  switch (error.kind) {
    case ConversionError::kNotText:
      return tr("%1: skipped (not a text file)").arg(input);
    case ConversionError::kOutputUnwritable:
      // The only case that names the output too, as the fault lies there. All three values go in
      // with one arg call, so percent signs in the paths are not filled in.
      return tr("%1: unable to write %2: %3").arg(input, ShownQString(request.output_path), IoErrorText(error.error));
    case ConversionError::kNoMemory:
      return tr("%1: not enough memory to read it").arg(input);
    case ConversionError::kInvalidCharset:
      return tr("%1: no valid input or output charset").arg(input);
    default:
      return input + ": " + IoErrorText(error.error);
  }
}

QString WindowTexts::NoFileFound(const std::string& extensions) {
  // The extensions are quoted as the user wrote them; the hint on how to write them follows on the
  // same line, and only when they look mistyped.
  QString text = tr("No file ends in one of the extensions \"%1\".").arg(Utf8(extensions));
  if (ExtensionsLookMistyped(extensions))
    text += ' ' + tr("Extensions are written without their dot and separated by \";\", as in \"txt;md\".");
  return text;
}

QString WindowTexts::ProgressCaption(int position, const std::string& entry) {
  // Position 40 and entry "txt" give: Conversion progress: 40 % of "txt" extension files. The
  // second percent sign has no digit after it, so arg leaves it alone. The entry goes in last, so
  // nothing in it is taken as a place.
  return tr("Conversion progress: %1 % of \"%2\" extension files").arg(position).arg(Utf8(entry));
}

QString WindowTexts::SelectInputFile() { return tr("Please select input file."); }

QString WindowTexts::InputFileMissing() { return tr("Input file does not exist.\nPlease select another input file."); }

QString WindowTexts::SettingsNotWritten(const std::string& ini_filename, int error) {
  QString text = tr("Error: Unable to write settings file:\n%1").arg(ShownQString(ini_filename));
  // Handled before the general case because kNotSettings is not in kIoErrors; IoErrorText would
  // ask the C library about a code that is not its own. With error 0 only the first line is shown.
  if (error == kNotSettings) return text + '\n' + tr("It holds no settings file's text and is left as it is.");
  return error != 0 ? text + '\n' + IoErrorText(error) : text;
}

QString WindowTexts::OpenInputFilter() {
  // A translation may change the names but must keep each "|" and the patterns, since
  // QtFileDialogFilter splits the text at the bars and takes the parts in pairs.
  return tr("All files (*.*)|*.*|Text files (*.txt)|*.txt|XML files (*.xml)|*.xml");
}

QString WindowTexts::SaveOutputFilter(bool eformfiller) {
  // The .ffdata pair comes first when eformfiller is set, and the dialogs preselect the first
  // filter.
  return eformfiller ? tr("ffdata files (*.ffdata)|*.ffdata|XML files (*.xml)|*.xml|Text files (*.txt)|*.txt")
                     : tr("Text files (*.txt)|*.txt");
}

QString WindowTexts::InputDirectoryChooserTitle() { return tr("Select input directory"); }

QString WindowTexts::OutputDirectoryChooserTitle() { return tr("Select output directory"); }

QString WindowTexts::ReplaceInputQuestion() { return tr("Replace the input file with its converted text?"); }

QString WindowTexts::OutputNotOpened(const std::string& output_filename) {
  return tr("The output file was written but could not be opened:\n%1").arg(ShownQString(output_filename));
}

QString WindowTexts::IoErrorText(int error) {
  for (const ErrorText& known : kIoErrors)
    if (known.error == error) return Translated(known.text);
  // The C library writes its text in the locale's encoding, hence fromLocal8Bit. The QString takes
  // a copy at once, as a later strerror call may overwrite the buffer.
  return QString::fromLocal8Bit(std::strerror(error));
}

QString WindowTexts::MaskErrorText(const std::string& reason) {
  // Compared by content, so the texts in kMaskErrors must match the mask compiler's to the letter.
  // No static_assert checks this: a reason that differs is simply shown as it came, untranslated.
  for (const char* known : kMaskErrors)
    if (reason == known) return Translated(known);
  return Utf8(reason);
}

}  // namespace quillmark
