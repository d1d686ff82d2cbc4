#include "batch_run.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <set>

#include "batch_paths.h"
#include "extension_list.h"
#include "file_mask.h"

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
    case BatchProblem::kInvalidMask:
      return "Error: invalid file extension mask:\n" + problem.path + "\n" + problem.reason;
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

std::string ProgressCaption(int position, const std::string& entry) {
  return "Conversion progress: " + std::to_string(position) + " % of \"" + entry + "\" extension files";
}

int ProgressPosition(int index, int count) {
  const float quotient = static_cast<float>(index + 1) * 100.0F / static_cast<float>(count);
  return static_cast<int>(std::floor(quotient));
}

namespace {

// One run from its first check to its end.
class Run {
 public:
  Run(const BatchRequest& request, BatchObserver& observer) : request_(request), observer_(observer) {}

  BatchSummary Execute() {
    if (request_.input_directory.empty()) return EndEarly({BatchProblem::kNoInputDirectory, {}, {}});
    if (!DirectoryExists(request_.input_directory)) {
      Problem({BatchProblem::kInputDirectoryMissing, request_.input_directory, {}});
      return summary_;
    }
    if (request_.output_directory.empty()) return EndEarly({BatchProblem::kNoOutputDirectory, {}, {}});

    if (!DirectoryExists(request_.output_directory)) {
      bool created = false;
      try {
        observer_.OnCreatingOutputDirectory(request_.output_directory);
        created = ForceDirectories(request_.output_directory);
      } catch (const std::exception&) {
        created = false;
      }
      if (!created) return EndEarly({BatchProblem::kOutputDirectoryNotCreated, request_.output_directory, {}});
    }

    observer_.OnConversionsStarting();
    try {
      ConvertEntries(SplitExtensionEntries(request_.extensions));
    } catch (const std::bad_alloc&) {
      Problem({BatchProblem::kOutOfMemory, {}, {}});
    } catch (const std::exception& e) {
      Problem({BatchProblem::kUnexpected, {}, e.what()});
    }
    return summary_;
  }

 private:
  void ConvertEntries(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      if (StopSeen()) return;
      std::string reason;
      const std::optional<FileMask> mask = FileMask::Compile(MaskForEntry(entry), &reason);
      if (!mask) {
        Problem({BatchProblem::kInvalidMask, entry, reason});
        continue;
      }
      const std::vector<std::string> files =
          FindAllFiles(request_.input_directory, *mask, observer_.IncludeSubdirectories(),
                       [this](const SkippedDirectory& skipped) { NoteSkipped(skipped); });
      const int count = static_cast<int>(files.size());
      for (int i2 = 0; i2 < count; ++i2) {
        if (StopSeen()) return;
        ConversionRequest file;
        file.input_path = files[static_cast<std::size_t>(i2)];
        file.output_path = OutputPathFor(file.input_path, request_.input_directory.size(), request_.output_directory);
        observer_.Charsets(file.from, file.to);
        // A directory that cannot be made shows as the conversion's write error.
        const std::string output_directory_temp = ExtractFilePath(file.output_path);
        if (!DirectoryExists(output_directory_temp)) ForceDirectories(output_directory_temp);
        const ConversionOutcome outcome = ConvertFile(file);
        if (outcome.failed())
          ++summary_.failed_files;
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
    // Every entry searches the tree again: tell each directory once.
    if (!noted_paths_.insert(skipped.path).second) return;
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
  std::set<std::string> noted_paths_;
};

}  // namespace

BatchSummary RunBatch(const BatchRequest& request, BatchObserver& observer) {
  return Run(request, observer).Execute();
}

}  // namespace quillmark
