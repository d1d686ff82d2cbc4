#include "batch_run.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "atomic_writer.h"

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
      return "Error: input directory\n" + ShownPath(problem.path) + "\n" + "does not exist";
    case BatchProblem::kNoOutputDirectory:
      return kSelectOutputDirectoryMessage;
    case BatchProblem::kOutputDirectoryNotCreated:
      return "Error: failed to create\n" + ShownPath(problem.path) + "\n" + "directory.";
    case BatchProblem::kInvalidMask: {
      // One entry keeps the message it always had; more are named one after another.
      std::string text = problem.invalid_entries.size() == 1 ? "Error: invalid file extension mask:"
                                                              : "Error: invalid file extension masks:";
      for (const BatchProblem::InvalidEntry& invalid : problem.invalid_entries)
        text += "\n" + invalid.entry + "\n" + invalid.reason;
      return text;
    }
    case BatchProblem::kOutputIsInput:
      return "Error: output directory\n" + ShownPath(problem.path) + "\n" + "is the input directory.";
    case BatchProblem::kOutOfMemory:
      return kBatchOutOfMemoryMessage;
    case BatchProblem::kUnexpected:
      return kBatchUnexpectedErrorPrefix + problem.reason;
  }
  return {};
}

std::string OutputDirectoryAnnouncement(const std::string& output_directory) {
  return "Output directory\n" + ShownPath(output_directory) + "\n" + "does not exist." + "\n" + "The directory will be created.";
}

std::string SkippedDirectoryNote(const SkippedDirectory& skipped) {
  if (skipped.reason == SkippedDirectory::kUnreadable)
    return kUnreadableDirectoryNote + ShownPath(skipped.path) + " (" + std::strerror(skipped.error) + ")";
  if (skipped.reason == SkippedDirectory::kOutputDirectory) return kOutputDirectoryNote + ShownPath(skipped.path);
  return kAlreadySearchedDirectoryNote + ShownPath(skipped.path);
}

std::string BatchReport(int number_of_converted_files) {
  return "Conversion completed.\nNumber of converted files: " + std::to_string(number_of_converted_files);
}

std::string BatchReport(const BatchSummary& summary) {
  std::string text = summary.end == BatchEnd::kStopped ? "Conversion stopped." : "Conversion completed.";
  text += "\nNumber of converted files: " + std::to_string(summary.number_of_converted_files);
  if (!summary.not_converted.empty()) {
    text += "\nFiles not converted: " + std::to_string(summary.not_converted.size());
    for (const NotConvertedFile& file : summary.not_converted) text += "\n" + file.line;
  }
  // Converted, but not whole: a success line alone would hide the loss.
  if (!summary.lossy.empty()) {
    text += "\nFiles with characters not converted: " + std::to_string(summary.lossy.size());
    // Appended piece by piece: GCC 12 warns wrongly about "\n" + a string.
    for (const LossyFile& file : summary.lossy)
      text.append("\n").append(ShownPath(file.path)).append(": characters not converted: ")
          .append(std::to_string(file.not_converted));
  }
  return text;
}

std::string NotConvertedLine(const ConversionRequest& request, const ConversionOutcome& outcome) {
  const ConversionError& error = outcome.error;
  switch (error.kind) {
    case ConversionError::kNotText:
      return ShownPath(request.input_path) + ": skipped (not a text file)";
    case ConversionError::kOutputUnwritable:
      return ShownPath(request.input_path) + ": unable to write " + ShownPath(request.output_path) + ": " + IoErrorText(error.error);
    case ConversionError::kNoMemory:
      return ShownPath(request.input_path) + ": not enough memory to read it";
    case ConversionError::kInvalidCharset:
      return ShownPath(request.input_path) + ": no valid input or output charset";
    default:
      return ShownPath(request.input_path) + ": " + IoErrorText(error.error);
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

// An output directory of a run, open while files are written into it: made
// (when missing) and looked up once for all of its files, not once per file,
// and only when a file is about to be written into it.
class OutputDirectory {
 public:
  // `made`: this run has just made it (the run's own output directory).
  // `in_input`: the run reads input from it; nothing is written there.
  OutputDirectory(std::string path, bool made, bool in_input = false, bool existed = false)
      : path_(std::move(path)), made_(made), in_input_(in_input), existed_(existed) {}
  ~OutputDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  const std::string& path() const { return path_; }
  bool in_input() const { return in_input_; }
  bool existed() const { return existed_; }  // before the run: links may lie in it

  // Points `request` at the directory, open (O_PATH), made first when
  // missing. When it could be neither found nor made: the errno of the
  // making, which the file is not converted for (the next file tries again);
  // or 0 when it is there but could not be opened, and the file tries by its
  // path and fails with the reason.
  int Ready(ConversionRequest& request) {
    const std::lock_guard<std::mutex> lock(mutex_);
    int error = 0;
    if (fd_ < 0) fd_ = Open();
    if (fd_ < 0 && ForceDirectories(path_, &error)) {
      fd_ = Open();
      made_ = true;
    }
    request.output_directory_fd = fd_;
    request.output_directory_new = fd_ >= 0 && made_;
    return fd_ >= 0 ? 0 : error;
  }

 private:
  int Open() const { return ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

  const std::string path_;
  std::mutex mutex_;  // workers writing into it at once
  int fd_ = -1;
  bool made_ = false;  // by this run: nothing in it was there before
  const bool in_input_;
  const bool existed_;
};

// One file of a run, from the moment it is handed out to the moment it is told.
struct Job {
  std::shared_ptr<OutputDirectory> directory;  // kept open until the file is done
  ConversionRequest request;
  ConversionOutcome outcome;
  std::exception_ptr failure;  // what the conversion threw, thrown again where it is told
  bool into_input = false;     // its output is a link into a directory the run reads from
  bool started = false;        // a worker has taken it (guarded by the pool's mutex)
  bool done = false;           // (guarded by the pool's mutex)
};

// Converts the request of a job, into its output directory.
void Perform(Job& job, const FileConverter& convert) {
  const auto not_written = [&job](int error) {
    job.outcome.input_charset = job.request.from;
    job.outcome.output_charset = job.request.to;
    job.outcome.error = {ConversionError::kOutputUnwritable, job.request.output_path, error};
  };
  // An input directory lying inside the output one can map an output onto an
  // input of the run (in/sub/a.txt onto in/a.txt when in is out/sub).
  if (job.directory->in_input() || job.into_input) return not_written(kInInputTree);
  try {
    // Not made: its reason, not the missing directory's "No such file or directory".
    if (const int error = job.directory->Ready(job.request); error != 0) return not_written(error);
    job.outcome = convert(job.request);
  } catch (...) {
    job.failure = std::current_exception();
  }
}

// Worker threads taking jobs in the order they were handed in.
class WorkerPool {
 public:
  // As many workers as the system lets start, at least one: a limit on
  // threads (a container's, ulimit -u) makes a run slower, not a failure.
  WorkerPool(int threads, const FileConverter& convert) : convert_(convert) {
    threads_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        if (threads_.empty()) throw;
        break;
      }
    }
  }
  ~WorkerPool() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
      queue_.clear();
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Submit(Job& job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(&job);
    }
    work_.notify_one();
  }

  // Waits until `job` is done, calling `idle` when the wait begins and then
  // every kIdleInterval; false, without waiting further, as soon as `idle`
  // returns false.
  template <class Idle>
  bool Wait(Job& job, Idle&& idle) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!job.done) {
      lock.unlock();
      if (!idle()) return false;
      lock.lock();
      awaited_ = &job;
      done_.wait_for(lock, kIdleInterval, [&job] { return job.done; });
      awaited_ = nullptr;
    }
    return true;
  }

  bool Done(const Job& job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return job.done;
  }

  // Whether a worker has taken `job`.
  bool Started(const Job& job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return job.started;
  }

  // Whether a job handed in waits for a worker.
  bool Pending() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty();
  }

  // Takes back every job no worker has begun: none of them will start.
  void WithdrawPending() {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
  }

 private:
  static constexpr std::chrono::milliseconds kIdleInterval{20};

  void Work() {
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = queue_.front();
        queue_.pop_front();
        job->started = true;
      }
      Perform(*job, convert_);
      bool awaited = false;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
        awaited = job == awaited_;
      }
      // Only the file waited for wakes the waiter: a wake per file finished
      // would cost a switch of threads per file.
      if (awaited) done_.notify_all();
    }
  }

  const FileConverter& convert_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job*> queue_;
  const Job* awaited_ = nullptr;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// One run from its first check to its end.
class Run {
 public:
  Run(const BatchRequest& request, BatchObserver& observer, const FileConverter& convert)
      : request_(request), observer_(observer), convert_(convert) {}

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
      output_made_ = true;
      output_was_new_ = true;
    }

    observer_.OnConversionsStarting();
    try {
      const int jobs = request_.jobs > 0 ? request_.jobs : DefaultBatchJobs();
      std::optional<WorkerPool> pool;
      if (jobs > 1) {
        PrepareConcurrentWriters();
        try {
          pool.emplace(jobs, convert_);
        } catch (const std::system_error&) {
          // Not one worker could start: the files convert on this thread.
        }
      }
      ConvertEntries(entries, masks, pool ? &*pool : nullptr, jobs);
    } catch (const std::bad_alloc&) {
      Problem({BatchProblem::kOutOfMemory, {}, {}, {}});
      summary_.end = BatchEnd::kStopped;  // the files after it were never tried
    } catch (const std::exception& e) {
      Problem({BatchProblem::kUnexpected, {}, e.what(), {}});
      summary_.end = BatchEnd::kStopped;
    }
    summary_.failed_files = static_cast<int>(summary_.not_converted.size());
    return summary_;
  }

 private:
  void ConvertEntries(const std::vector<std::string>& entries, const std::vector<FileMask>& masks, WorkerPool* pool,
                      int jobs) {
    // One walk for the whole run; the output directory is no input.
    FileTree tree(
        request_.input_directory,
        [this](const SkippedDirectory& skipped) {
          // One this run made held nothing before: nothing in it is left out.
          if (skipped.reason != SkippedDirectory::kOutputDirectory || !output_was_new_) NoteSkipped(skipped);
        },
        request_.output_directory);
    tree_ = &tree;
    struct Forget {
      FileTree*& tree;
      ~Forget() { tree = nullptr; }
    } forget{tree_};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (StopSeen()) return;
      const std::string& entry = entries[i];
      // Files an earlier entry took are not found again: each is converted once.
      const std::vector<FoundFile*> files = tree.Find(masks[i], observer_.IncludeSubdirectories());
      if (!(pool ? ConvertAtOnce(files, entry, *pool, jobs) : ConvertInTurn(files, entry))) return;
    }
  }

  // The next file's request, with the charsets asked for it.
  void Prepare(Job& job, FoundFile& found) {
    found.taken = true;
    ConversionRequest& file = job.request;
    file.input_path = found.path;
    file.input_listed_regular = found.regular;
    file.output_path = OutputPathFor(file.input_path, request_.input_directory.size(), request_.output_directory);
    file.text_only = true;
    // A link in the output tree to the input: nothing else writes to an input.
    file.output_never_input = true;
    // Files convert side by side on the pool's workers, which keep the cores busy already.
    file.use_second_thread = false;
    job.directory = DirectoryFor(file.output_path);
    // A link left at the output's name would have the writer replace the file it names.
    job.into_input = job.directory->existed() && LinksIntoInput(file.output_path);
    observer_.Charsets(file.from, file.to);
  }

  // Files come directory by directory: one is kept while it serves.
  std::shared_ptr<OutputDirectory> DirectoryFor(const std::string& output_path) {
    std::string path = ExtractFilePath(output_path);
    if (!directory_ || directory_->path() != path) {
      // Only its first stretch of files: later ones find this run's outputs there.
      const bool made = output_made_ && path == OutputPathFor({}, 0, request_.output_directory);
      if (made) output_made_ = false;
      bool existed = false;
      const bool in_input = !made && InInputTree(path, &existed);
      directory_ = std::make_shared<OutputDirectory>(std::move(path), made, in_input, existed);
    }
    return directory_;
  }

  // Whether the directory is one the run reads from, or would be made in one:
  // its nearest existing directory is one the search listed. `exists` (when
  // given): whether the directory itself is there.
  bool InInputTree(std::string path, bool* exists = nullptr) const {
    for (bool first = true;; first = false) {
      struct stat info {};
      if (::stat(path.empty() ? "." : path.c_str(), &info) == 0) {
        if (exists != nullptr) *exists = first;
        return tree_ != nullptr && tree_->Searched(info.st_dev, info.st_ino);
      }
      if (errno != ENOENT && errno != ENOTDIR) return false;  // the write then fails with its own reason
      while (!path.empty() && path.back() == '/') path.pop_back();
      const std::size_t slash = path.rfind('/');
      if (path.empty()) return false;
      path.erase(slash == std::string::npos ? 0 : slash + 1);
    }
  }

  // Whether `output` is a link that leads into a directory the run reads
  // from (to an input, or to a file that would be made there).
  bool LinksIntoInput(const std::string& output) const {
    struct stat info {};
    if (::lstat(output.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    if (char* real = ::realpath(output.c_str(), nullptr)) {
      const std::string target = real;
      std::free(real);
      return InInputTree(ExtractFilePath(target));
    }
    // Dangling: where its text points.
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(output.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return false;
    target.resize(static_cast<std::size_t>(length));
    if (target.front() != '/') target = ExtractFilePath(output) + target;
    return InInputTree(ExtractFilePath(target));
  }

  void Tell(const ConversionRequest& file, const ConversionOutcome& outcome, int index, int count,
            const std::string& entry) {
    if (outcome.failed()) {
      summary_.not_converted.push_back({file.input_path, NotConvertedLine(file, outcome)});
    } else {
      ++summary_.number_of_converted_files;
      if (outcome.not_converted > 0) summary_.lossy.push_back({file.input_path, outcome.not_converted});
    }
    observer_.OnFileDone(file, outcome, ProgressPosition(index, count), entry);
  }

  // One file after another on this thread; false when a stop ended the run.
  bool ConvertInTurn(const std::vector<FoundFile*>& files, const std::string& entry) {
    const int count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i) {
      if (StopSeen()) return false;
      Job job;
      Prepare(job, *files[static_cast<std::size_t>(i)]);
      Perform(job, convert_);
      if (job.failure) std::rethrow_exception(job.failure);
      Tell(job.request, job.outcome, i, count, entry);
    }
    return true;
  }

  // Files handed out ahead (kBatchFilesAheadPerWorker), each told when it and
  // every file before it are done; false when a stop ended the run. This
  // thread sleeps until the file half a window on is done, then tells
  // every finished one at once: one wake per several small files, while
  // the workers still have the other half to go on with.
  bool ConvertAtOnce(const std::vector<FoundFile*>& files, const std::string& entry, WorkerPool& pool, int jobs) {
    const int count = static_cast<int>(files.size());
    const std::size_t ahead = static_cast<std::size_t>(kBatchFilesAheadPerWorker) * static_cast<std::size_t>(jobs);
    std::deque<std::unique_ptr<Job>> out;  // handed out, not yet told, in the run's order
    int next = 0;
    bool stopping = false;
    // The jobs not begun are taken back at a stop; the begun ones finish first.
    struct Drain {
      WorkerPool& pool;
      std::deque<std::unique_ptr<Job>>& out;
      ~Drain() {
        pool.WithdrawPending();
        for (auto& job : out)
          if (pool.Started(*job)) pool.Wait(*job, [] { return true; });
      }
    } drain{pool, out};
    // A stop takes back the queued jobs at once; they leave `out` only
    // outside a wait, which may be waiting for one of them.
    auto stop = [&] {
      if (stopping || !StopSeen()) return;
      stopping = true;
      pool.WithdrawPending();
    };
    for (int told = 0; told < count;) {
      while (!stopping && next < count && out.size() < ahead) {
        stop();
        if (stopping) break;
        out.push_back(std::make_unique<Job>());
        Prepare(*out.back(), *files[static_cast<std::size_t>(next++)]);
        pool.Submit(*out.back());
      }
      if (stopping)
        while (!out.empty() && !pool.Started(*out.back())) out.pop_back();
      if (out.empty()) break;
      Job& job = *out.front();
      auto wait = [&](Job& awaited) {
        return pool.Wait(awaited, [&] {
          observer_.WhileWaiting();
          // A stop that would leave nothing out waits for the next check, as
          // it would when one file is converted at a time.
          if (next < count || pool.Pending()) stop();
          return !stopping || pool.Started(awaited);
        });
      };
      if (!stopping && !pool.Done(job) && !wait(*out[std::min(out.size(), ahead / 2) - 1])) continue;
      if (!wait(job)) continue;  // taken back by the stop: dropped above
      if (job.failure) std::rethrow_exception(job.failure);
      Tell(job.request, job.outcome, told++, count, entry);
      out.pop_front();
    }
    return !stopping;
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
  const FileConverter& convert_;
  BatchSummary summary_;
  std::shared_ptr<OutputDirectory> directory_;
  FileTree* tree_ = nullptr;  // the run's input tree while its files are converted
  bool output_made_ = false;  // the output directory did not exist before this run
  bool output_was_new_ = false;  // the same, kept for the whole run
};

}  // namespace

int DefaultBatchJobs() { return UsableCores(); }

BatchSummary RunBatch(const BatchRequest& request, BatchObserver& observer, const FileConverter& convert) {
  return Run(request, observer, convert).Execute();
}

BatchSummary RunBatch(const BatchRequest& request, BatchObserver& observer) {
  return RunBatch(request, observer, FileConverter(ConvertFile));
}

}  // namespace quillmark
