#include "batch_run.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "batch_paths.h"
#include "extension_list.h"
#include "file_mask.h"
#include "io_error.h"

namespace quillmark {

std::string ProblemMessage(const BatchProblem& problem) {
  switch (problem.kind) {
    case BatchProblem::kNoInputDirectory:
      return kSelectInputDirectoryMessage;
    case BatchProblem::kInputDirectoryMissing:
      return "Error: input directory\n" + problem.path + "\n" + "does not exist";
    case BatchProblem::kNoOutputDirectory:
      return kSelectOutputDirectoryMessage;
    case BatchProblem::kOutputDirectoryNotCreated:
      return "Error: failed to create\n" + problem.path + "\n" + "directory.";
    case BatchProblem::kInvalidMask: {
      // One entry keeps the message it always had; more are named one after another.
      std::string text = problem.invalid_entries.size() == 1 ? "Error: invalid file extension mask:"
                                                              : "Error: invalid file extension masks:";
      for (const BatchProblem::InvalidEntry& invalid : problem.invalid_entries)
        text += "\n" + invalid.entry + "\n" + invalid.reason;
      return text;
    }
    case BatchProblem::kOutputIsInput:
      return "Error: output directory\n" + problem.path + "\n" + "is the input directory.";
    case BatchProblem::kOutOfMemory:
      return kBatchOutOfMemoryMessage;
    case BatchProblem::kUnexpected:
      return kBatchUnexpectedErrorPrefix + problem.reason;
  }
  return {};
}

std::string OutputDirectoryAnnouncement(const std::string& output_directory) {
  return "Output directory\n" + output_directory + "\n" + "does not exist." + "\n" + "The directory will be created.";
}

std::string SkippedDirectoryNote(const SkippedDirectory& skipped) {
  if (skipped.reason == SkippedDirectory::kUnreadable)
    return kUnreadableDirectoryNote + skipped.path + " (" + std::strerror(skipped.error) + ")";
  return kAlreadySearchedDirectoryNote + skipped.path;
}

std::string BatchReport(int number_of_converted_files) {
  return "Conversion completed.\nNumber of converted files: " + std::to_string(number_of_converted_files);
}

std::string BatchReport(const BatchSummary& summary) {
  std::string text = summary.end == BatchEnd::kStopped ? "Conversion stopped." : "Conversion completed.";
  text += "\nNumber of converted files: " + std::to_string(summary.number_of_converted_files);
  if (summary.not_converted.empty()) return text;
  text += "\nFiles not converted: " + std::to_string(summary.not_converted.size());
  for (const NotConvertedFile& file : summary.not_converted) text += "\n" + file.line;
  return text;
}

std::string NotConvertedLine(const ConversionRequest& request, const ConversionOutcome& outcome) {
  const ConversionError& error = outcome.error;
  switch (error.kind) {
    case ConversionError::kNotText:
      return request.input_path + ": skipped (not a text file)";
    case ConversionError::kOutputUnwritable:
      return request.input_path + ": unable to write " + request.output_path + ": " + IoErrorText(error.error);
    case ConversionError::kNoMemory:
      return request.input_path + ": not enough memory to read it";
    case ConversionError::kInvalidCharset:
      return request.input_path + ": no valid input or output charset";
    default:
      return request.input_path + ": " + IoErrorText(error.error);
  }
}

std::string ProgressCaption(int position, const std::string& entry) {
  return "Conversion progress: " + std::to_string(position) + " % of \"" + entry + "\" extension files";
}

int ProgressPosition(int index, int count) {
  const float quotient = static_cast<float>(index + 1) * 100.0F / static_cast<float>(count);
  return static_cast<int>(std::floor(quotient));
}

namespace {

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// One run from its first check to its end.
class Run {
 public:
  Run(const BatchRequest& request, BatchObserver& observer) : request_(request), observer_(observer) {}

  BatchSummary Execute() {
    if (request_.input_directory.empty()) return EndEarly({BatchProblem::kNoInputDirectory, {}, {}, {}});
    if (!DirectoryExists(request_.input_directory)) {
      Problem({BatchProblem::kInputDirectoryMissing, request_.input_directory, {}, {}});
      return summary_;
    }
    if (request_.output_directory.empty()) return EndEarly({BatchProblem::kNoOutputDirectory, {}, {}, {}});

    // Every entry is checked before anything is created or converted.
    const std::vector<std::string> entries = SplitExtensionEntries(request_.extensions);
    std::vector<FileMask> masks;
    BatchProblem invalid{BatchProblem::kInvalidMask, {}, {}, {}};
    for (const std::string& entry : entries) {
      std::string reason;
      std::optional<FileMask> mask = FileMask::Compile(MaskForEntry(entry), &reason);
      if (mask)
        masks.push_back(std::move(*mask));
      else
        invalid.invalid_entries.push_back({entry, reason});
    }
    if (!invalid.invalid_entries.empty()) return EndEarly(invalid);
    // Converting a directory into itself would convert every file in place.
    if (SameDirectory(request_.input_directory, request_.output_directory))
      return EndEarly({BatchProblem::kOutputIsInput, request_.output_directory, {}, {}});

    if (!DirectoryExists(request_.output_directory)) {
      bool created = false;
      try {
        observer_.OnCreatingOutputDirectory(request_.output_directory);
        created = ForceDirectories(request_.output_directory);
      } catch (const std::exception&) {
        created = false;
      }
      if (!created) return EndEarly({BatchProblem::kOutputDirectoryNotCreated, request_.output_directory, {}, {}});
    }

    observer_.OnConversionsStarting();
    try {
      ConvertEntries(entries, masks);
    } catch (const std::bad_alloc&) {
      Problem({BatchProblem::kOutOfMemory, {}, {}, {}});
    } catch (const std::exception& e) {
      Problem({BatchProblem::kUnexpected, {}, e.what(), {}});
    }
    summary_.failed_files = static_cast<int>(summary_.not_converted.size());
    return summary_;
  }

 private:
  void ConvertEntries(const std::vector<std::string>& entries, const std::vector<FileMask>& masks) {
    // One walk for the whole run; the output directory is no input.
    FileTree tree(request_.input_directory, [this](const SkippedDirectory& skipped) { NoteSkipped(skipped); },
                  request_.output_directory);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (StopSeen()) return;
      const std::string& entry = entries[i];
      // Files an earlier entry took are not found again: each is converted once.
      const std::vector<FoundFile*> files = tree.Find(masks[i], observer_.IncludeSubdirectories());
      const int count = static_cast<int>(files.size());
      for (int i2 = 0; i2 < count; ++i2) {
        if (StopSeen()) return;
        FoundFile& found = *files[static_cast<std::size_t>(i2)];
        found.taken = true;
        ConversionRequest file;
        file.input_path = found.path;
        file.output_path = OutputPathFor(file.input_path, request_.input_directory.size(), request_.output_directory);
        file.text_only = true;
        observer_.Charsets(file.from, file.to);
        // A directory that cannot be made shows as the conversion's write error.
        const std::string output_directory_temp = ExtractFilePath(file.output_path);
        if (!DirectoryExists(output_directory_temp)) ForceDirectories(output_directory_temp);
        const ConversionOutcome outcome = ConvertFile(file);
        if (outcome.failed())
          summary_.not_converted.push_back({file.input_path, NotConvertedLine(file, outcome)});
        else
          ++summary_.number_of_converted_files;
        observer_.OnFileDone(file, outcome, ProgressPosition(i2, count), entry);
      }
    }
  }

  bool StopSeen() {
    if (!observer_.ShouldStop()) return false;
    summary_.end = BatchEnd::kStopped;
    return true;
  }

  void NoteSkipped(const SkippedDirectory& skipped) {
    summary_.skipped.push_back(skipped);
    observer_.OnDirectorySkipped(skipped);
  }

  void Problem(const BatchProblem& problem) {
    ++summary_.errors;
    observer_.OnProblem(problem);
  }

  BatchSummary EndEarly(const BatchProblem& problem) {
    Problem(problem);
    summary_.end = BatchEnd::kEndedEarly;
    return summary_;
  }

  const BatchRequest& request_;
  BatchObserver& observer_;
  BatchSummary summary_;
};

}  // namespace

BatchSummary RunBatch(const BatchRequest& request, BatchObserver& observer) {
  return Run(request, observer).Execute();
}

}  // namespace quillmark
