/*
 * Runs a batch conversion: for each extension entry it searches the input directory and converts
 * the files found into the same layout below the output directory. BatchConversion::Start admits
 * one run at a time and passes it to a Run, whose Execute checks the directories, calls
 * ConvertEntries and ends through Finish or EndEarly. Everything happens on one thread: a Stop
 * click is handled inside ProcessEvents and sets a flag that Run sees by reference and tests
 * between files. Counts and notes collect in the Run until its end.
 */
#include "batch_run.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "batch_paths.h"
#include "extension_list.h"
#include "file_mask.h"
#include "find_files.h"

namespace quillmark {

std::string InputDirectoryMissingMessage(const std::string& input_text) {
  return "Error: input directory\n" + input_text + "\n" + "does not exist";
}

std::string OutputDirectoryAnnouncement(const std::string& output_directory) {
  return "Output directory\n" + output_directory + "\n" + "does not exist." + "\n" + "The directory will be created.";
}

std::string OutputDirectoryNotCreatedMessage(const std::string& output_directory) {
  return "Error: failed to create\n" + output_directory + "\n" + "directory.";
}

std::string InvalidMaskMessage(const std::string& entry, const std::string& reason) {
  return "Error: invalid file extension mask:\n" + entry + "\n" + reason;
}

std::string BatchReport(int number_of_converted_files) {
  return "Conversion completed.\nNumber of converted files: " + std::to_string(number_of_converted_files);
}

std::string ProgressCaption(int position, const std::string& entry) {
  return "Conversion progress: " + std::to_string(position) + " % of \"" + entry + "\" extension files";
}

// The first of 3 files gives 33 (33.3 rounded down), the last gives 100. `count` must not be 0;
// the caller's loop over the files ensures that.
int ProgressPosition(int index, int count) {
  const float quotient = static_cast<float>(index + 1) * 100.0F / static_cast<float>(count);
  return static_cast<int>(std::floor(quotient));
}

namespace {

// One run from its first check to its report.
class Run {
 public:
  Run(BatchView& view, const bool& stop_conversion) : view_(view), stop_conversion_(stop_conversion) {}

  BatchSummary Execute() {
    view_.SetBusyCursor();
    view_.SetStartButtonEnabled(false);
    view_.SetStopButtonEnabled(true);
    view_.ClearOutputText();
    view_.ClearResults();

    const std::string input_text = view_.InputDirectoryText();
    if (input_text.empty()) return EndEarly(kSelectInputDirectoryMessage);
    if (!DirectoryExists(input_text)) {
      ++summary_.errors;
      view_.ShowMessage(InputDirectoryMissingMessage(input_text));
      return Finish();
    }
    const std::string output_text = view_.OutputDirectoryText();
    if (output_text.empty()) return EndEarly(kSelectOutputDirectoryMessage);

    // The run's own copies: choosing a directory meanwhile affects the next run only.
    input_directory_ = input_text;
    output_directory_ = output_text;

    if (!DirectoryExists(output_directory_)) {
      bool created = false;
      try {
        // Shown before the attempt, so a failure is followed by a second message. An exception
        // from either call counts as a failed creation.
        view_.ShowMessage(OutputDirectoryAnnouncement(output_directory_));
        created = ForceDirectories(output_directory_);
      } catch (const std::exception&) {
        created = false;
      }
      if (!created) {
        ++summary_.errors;
        return EndEarly(OutputDirectoryNotCreatedMessage(output_directory_));
      }
    }

    view_.SetProgress(0, "0 %");
    // An exception ends all remaining entries, but the files converted so far still reach the
    // report through Finish. bad_alloc derives from std::exception, so its handler has to come
    // first.
    try {
      ConvertEntries(SplitExtensionEntries(view_.FileExtensionsText()));
    } catch (const std::bad_alloc&) {
      ++summary_.errors;
      view_.ShowMessage(kBatchOutOfMemoryMessage);
    } catch (const std::exception& e) {
      ++summary_.errors;
      view_.ShowMessage(kBatchUnexpectedErrorPrefix + std::string(e.what()));
    }
    // Also reached after a stop: Finish leaves summary_.end alone, so kStopped survives.
    return Finish();
  }

 private:
  void ConvertEntries(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      if (StopSeen()) return;
      std::string reason;
      // A bad mask costs only its own entry; the run goes on with the next.
      const std::optional<FileMask> mask = FileMask::Compile(MaskForEntry(entry), &reason);
      if (!mask) {
        ++summary_.errors;
        view_.ShowMessage(InvalidMaskMessage(entry, reason));
        continue;
      }
      // The list is complete before the first conversion, so `count` stays fixed for the progress,
      // which starts anew with each entry.
      const std::vector<std::string> files =
          FindAllFiles(input_directory_, *mask, view_.IncludeSubdirectoriesChecked(),
                       [this](const SkippedDirectory& skipped) { NoteSkipped(skipped); });
      const int count = static_cast<int>(files.size());
      for (int i2 = 0; i2 < count; ++i2) {
        if (StopSeen()) return;
        const std::string& input_file = files[static_cast<std::size_t>(i2)];
        const std::string output_filename = OutputPathFor(input_file, input_directory_.size(), output_directory_);
        const std::string output_directory_temp = ExtractFilePath(output_filename);
        // A directory that cannot be made shows as the engine's write error.
        if (!DirectoryExists(output_directory_temp)) ForceDirectories(output_directory_temp);
        const ConversionResult result = ConvertLithuanianFile(view_.Converter(), input_file, output_filename);
        if (result.failed)
          ++summary_.failed_files;
        else
          ++summary_.number_of_converted_files;
        // The engine sets the default cursor when it gives up on a file.
        view_.SetBusyCursor();
        const int position = ProgressPosition(i2, count);
        view_.SetProgress(position, ProgressCaption(position, entry));
        // A Stop click takes effect here: it sets the flag, and the StopSeen before the next file
        // or entry ends the loop.
        view_.ProcessEvents();
      }
    }
  }

  // Tested before every entry and every file; restores the window when set.
  bool StopSeen() {
    if (!stop_conversion_) return false;
    summary_.end = BatchEnd::kStopped;
    RestoreWindow();
    return true;
  }

  void NoteSkipped(const SkippedDirectory& skipped) {
    // Every entry searches the tree again: say each directory once.
    if (!noted_paths_.insert(skipped.path).second) return;
    if (skipped.reason == SkippedDirectory::kUnreadable) {
      ++summary_.unreadable_directories;
      // Uses the error number stored with the directory, since errno may have changed by now.
      notes_.push_back(kUnreadableDirectoryNote + skipped.path + " (" + std::strerror(skipped.error) + ")");
    } else {
      ++summary_.repeated_directories;
      notes_.push_back(kAlreadySearchedDirectoryNote + skipped.path);
    }
  }

  void RestoreWindow() {
    view_.SetDefaultCursor();
    view_.SetStopButtonEnabled(false);
    view_.SetStartButtonEnabled(true);
  }

  // The message comes first, so Start stays disabled until the user has dismissed it.
  BatchSummary EndEarly(const std::string& message) {
    view_.ShowMessage(message);
    RestoreWindow();
    summary_.end = BatchEnd::kEndedEarly;
    return summary_;
  }

  BatchSummary Finish() {
    for (const std::string& note : notes_) view_.AppendNote(note);
    view_.AppendReport(BatchReport(summary_.number_of_converted_files));
    view_.FocusAfterRun();
    RestoreWindow();
    return summary_;
  }

  BatchView& view_;
  // A reference to BatchConversion's flag; a copy would never show a Stop made during the run.
  const bool& stop_conversion_;
  BatchSummary summary_;
  std::string input_directory_;
  std::string output_directory_;
  std::set<std::string> noted_paths_;
  std::vector<std::string> notes_;
};

}  // namespace

// The test of running_ must precede the reset of stop_conversion_: Stop enables the Start button
// while the run is still finishing a file, and a refused Start must not cancel that stop.
BatchSummary BatchConversion::Start(BatchView& view) {
  if (running_) {
    BatchSummary refused;
    refused.end = BatchEnd::kRefused;
    return refused;
  }
  running_ = true;
  stop_conversion_ = false;
  // Clears running_ on every way out, exceptions included; otherwise all later runs would be
  // refused.
  struct Release {
    bool& running;
    ~Release() { running = false; }
  } release{running_};
  return Run(view, stop_conversion_).Execute();
}

// Only requests the stop; the file in progress is finished. Without an active run the flag has no
// effect, as the next Start clears it.
void BatchConversion::Stop(BatchView& view) {
  stop_conversion_ = true;
  view.SetStopButtonEnabled(false);
  view.SetStartButtonEnabled(true);
}

}  // namespace quillmark
