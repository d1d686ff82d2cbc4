// The window's words for what the layers below it report. Those layers know no
// Qt and no language: they return values (conversion outcomes, errors, batch
// problems, skipped directories) and keep English texts for the command line.
// Here each value has its text through tr(), so the window speaks the user's
// language; untranslated, every text is exactly the English one of the layer
// below (tests compare the two).
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "batch_run.h"
#include "convert_file.h"
#include "find_files.h"

namespace quillmark {

class WindowTexts {
  Q_DECLARE_TR_FUNCTIONS(WindowTexts)

 public:
  // The entries of the lists: the input list at `position` (0 is
  // autodetection), the auto-naming list at `scheme`.
  [[nodiscard]] static QString CharsetEntry(int position);
  [[nodiscard]] static QString AutoNamingEntry(int scheme);

  // What the single-file command adds to the results (empty: nothing), as
  // ReportConversion gives it.
  [[nodiscard]] static QString ConversionReport(const ConversionOutcome& outcome);
  // "Autodetected charset: " and the detected charset's entry, as AutodetectedLine; empty when none.
  [[nodiscard]] static QString AutodetectedLine(const ConversionOutcome& outcome);
  // "Detection uncertain; also possible: " and the runner-up's entry, when
  // the detection was unsure; empty otherwise.
  [[nodiscard]] static QString DetectionUncertainLine(const ConversionOutcome& outcome);
  // The message for a failed conversion, as FailureMessage.
  [[nodiscard]] static QString FailureMessage(const ConversionError& error);

  // The batch run's messages and lines, as ProblemMessage, OutputDirectoryAnnouncement,
  // SkippedDirectoryNote, BatchReport and ProgressCaption give them.
  [[nodiscard]] static QString ProblemMessage(const BatchProblem& problem);
  [[nodiscard]] static QString OutputDirectoryAnnouncement(const std::string& output_directory);
  [[nodiscard]] static QString SkippedDirectoryNote(const SkippedDirectory& skipped);
  // The report of a run that reached its end, as BatchReport(summary), with
  // the lines of the files not converted as NotConvertedLine gives them.
  [[nodiscard]] static QString BatchReport(BatchEnd end, int number_of_converted_files,
                                           const QStringList& not_converted, const std::vector<LossyFile>& lossy = {});
  [[nodiscard]] static QString NotConvertedLine(const ConversionRequest& request, const ConversionOutcome& outcome);
  [[nodiscard]] static QString ProgressCaption(int position, const std::string& entry);
  // After the report of a run that found no file: "No file ends in one of the
  // extensions "*.txt"." and, where they look mistyped, how they are written.
  [[nodiscard]] static QString NoFileFound(const std::string& extensions);

  // The window's own messages and dialog texts: "Please select input file.",
  // "Input file does not exist.\nPlease select another input file.", and
  // "Error: Unable to write settings file:\n" with the path and, where known, why.
  [[nodiscard]] static QString SelectInputFile();
  [[nodiscard]] static QString InputFileMissing();
  [[nodiscard]] static QString SettingsNotWritten(const std::string& ini_filename, int error = 0);
  // "Replace the input file with its converted text?", asked before a
  // conversion onto its own input.
  [[nodiscard]] static QString ReplaceInputQuestion();
  // "The output file was written but could not be opened:\n" with the path.
  [[nodiscard]] static QString OutputNotOpened(const std::string& output_filename);
  // The file dialogs' filters, written as Toolkit takes them ("Name|patterns|...").
  [[nodiscard]] static QString OpenInputFilter();
  [[nodiscard]] static QString SaveOutputFilter(bool eformfiller);
  [[nodiscard]] static QString InputDirectoryChooserTitle();   // "Select input directory"
  [[nodiscard]] static QString OutputDirectoryChooserTitle();  // "Select output directory"

  // Why a file or directory could not be used: an IoError value (errno or one
  // of io_error.h's codes), as IoErrorText; an errno the table lacks keeps the
  // system's text.
  [[nodiscard]] static QString IoErrorText(int error);
  // Why an extension entry is no valid mask (the mask compiler's reason, in
  // English); a reason the table lacks is kept as it is.
  [[nodiscard]] static QString MaskErrorText(const std::string& reason);
};

}  // namespace quillmark
