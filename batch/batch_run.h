// The batch run of the "Batch convert" tab, free of any window toolkit: the
// window (and the command line) supply a BatchView, and BatchConversion does
// the rest.
#pragma once

#include <string>

#include "engine.h"

namespace quillmark {

// Messages of the batch run.
inline constexpr const char* kSelectInputDirectoryMessage = "Please select input directory.";
inline constexpr const char* kSelectOutputDirectoryMessage = "Please select output directory.";
// "Error: input directory\n" + text + "\n" + "does not exist"
[[nodiscard]] std::string InputDirectoryMissingMessage(const std::string& input_text);
// "Output directory\n" + dir + "\n" + "does not exist." + "\n" + "The directory will be created."
[[nodiscard]] std::string OutputDirectoryAnnouncement(const std::string& output_directory);
// "Error: failed to create\n" + dir + "\n" + "directory."
[[nodiscard]] std::string OutputDirectoryNotCreatedMessage(const std::string& output_directory);
// "Error: invalid file extension mask:\n" + entry + "\n" + the reason.
[[nodiscard]] std::string InvalidMaskMessage(const std::string& entry, const std::string& reason);
// "Conversion completed.\nNumber of converted files: " + count.
[[nodiscard]] std::string BatchReport(int number_of_converted_files);
// "Conversion progress: " + position + " % of \"" + entry + "\" extension files".
[[nodiscard]] std::string ProgressCaption(int position, const std::string& entry);
// The bar position after file `index` (from 0) of `count`: floor((index + 1) * 100 / count)
// in single precision.
[[nodiscard]] int ProgressPosition(int index, int count);

inline constexpr const char* kBatchOutOfMemoryMessage = "Error: Not enough memory to go on with the batch conversion.";
inline constexpr const char* kBatchUnexpectedErrorPrefix = "Error: The batch conversion stopped after an unexpected error:\n";
inline constexpr const char* kUnreadableDirectoryNote = "Skipped unreadable directory: ";      // + path + " (" + reason + ")"
inline constexpr const char* kAlreadySearchedDirectoryNote = "Skipped directory already searched: ";  // + path

// What the run needs of the window. Every call happens on the caller's thread,
// inside BatchConversion::Start. Texts are UTF-8 bytes (paths may be any bytes).
class BatchView {
 public:
  virtual ~BatchView() = default;

  // InputDirectoryNameEdit, OutputDirectoryNameEdit, FileExtensionsEdit:
  // exactly as typed, no trimming. Read once each, at the start of a run.
  [[nodiscard]] virtual std::string InputDirectoryText() const = 0;
  [[nodiscard]] virtual std::string OutputDirectoryText() const = 0;
  [[nodiscard]] virtual std::string FileExtensionsText() const = 0;
  // IncludeSubdirectoriesCheckBox; read again for every extension entry.
  [[nodiscard]] virtual bool IncludeSubdirectoriesChecked() const = 0;

  // A modal information message with the single button OK, centred on the
  // window; returns when dismissed.
  virtual void ShowMessage(const std::string& message) = 0;
  // Mouse cursor of the main window. SetBusyCursor is called again after
  // every file (the engine may have reset it), so it must not stack.
  virtual void SetBusyCursor() = 0;
  virtual void SetDefaultCursor() = 0;
  // StartBatchConversionButton and StopBatchConversionButton.
  virtual void SetStartButtonEnabled(bool enabled) = 0;
  virtual void SetStopButtonEnabled(bool enabled) = 0;
  // Remove every line of OutputMemo / ResultsMemo.
  virtual void ClearOutputText() = 0;
  virtual void ClearResults() = 0;
  // ConvertProgressBar to `position` (0..100) and ConvertProgressLabel to `caption`.
  virtual void SetProgress(int position, const std::string& caption) = 0;
  // Called only at the end of a run: first one line per directory the search
  // skipped (the window appends it to ResultsMemo; the command line writes it
  // to standard error), then the report, whose "\n" makes two lines.
  virtual void AppendNote(const std::string& line) = 0;
  virtual void AppendReport(const std::string& text) = 0;
  // Caret of ResultsMemo to its start, focus to ResultsMemo, then to
  // OpenInputDirectoryButton.
  virtual void FocusAfterRun() = 0;
  // Handle the pending events once and return; called once after every
  // converted file. A click on Stop reaches BatchConversion::Stop from here.
  virtual void ProcessEvents() = 0;
  // What ConvertLithuanianFile talks to (the window itself, for the window).
  virtual ConverterWindow& Converter() = 0;
};

enum class BatchEnd {
  kRefused,    // another run was active; nothing was touched
  kEndedEarly, // a check failed before the conversion: message, no report
  kCompleted,  // the report was written (also after a missing input directory)
  kStopped,    // Stop was seen; the report was written
};

struct BatchSummary {
  BatchEnd end = BatchEnd::kCompleted;
  int number_of_converted_files = 0;  // the count in the report: files the engine converted
  int failed_files = 0;               // files the engine reported as failed
  int errors = 0;                     // error messages the run showed itself
  int unreadable_directories = 0;     // directories the search could not read (each counted once)
  int repeated_directories = 0;       // directories reached again through a link, not searched twice
};

// The state the Start and Stop commands share. One run at a time.
class BatchConversion {
 public:
  // StartBatchConversionButtonClick: the whole run, to its end or to a stop.
  // A call while a run is active (from within ProcessEvents) is refused.
  BatchSummary Start(BatchView& view);
  // StopBatchConversionButtonClick: asks the run to stop after the current
  // file; disables Stop and enables Start, in that order.
  void Stop(BatchView& view);

  [[nodiscard]] bool running() const { return running_; }

 private:
  bool stop_conversion_ = false;
  bool running_ = false;
};

}  // namespace quillmark
