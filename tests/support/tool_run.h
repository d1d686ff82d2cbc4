// Runs the built quillmark-convert as a script would: real files, real
// standard streams, real exit codes.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace quillmark::testing {

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  std::string out;
  std::string err;
};

struct RunSetup {
  std::string stdin_path = "/dev/null";
  std::string stdout_path;  // empty: captured
  bool stdout_append = false;  // stdout_path opened for appending, as `>>` does
  bool stdout_pipe = false;  // captured through a pipe instead of a file
  bool close_stdin = false;   // started without standard input (`<&-`)
  bool close_stdout = false;  // started without standard output (`>&-`)
  rlim_t file_size_limit = RLIM_INFINITY;
  rlim_t address_space_limit = RLIM_INFINITY;
  std::string temporary_directory;  // the program's TMPDIR, when not empty
  rlim_t process_limit = RLIM_INFINITY;  // processes and threads of the user (root is not held to it)
  unsigned timeout_seconds = 0;  // 0: none; else the program is ended by SIGALRM
  uid_t user = static_cast<uid_t>(-1);  // run as this user (and its group of the same number); -1: as we are
  mode_t umask_value = 022;
  // Called with the program's process id while it runs (before its end is awaited).
  std::function<void(pid_t)> during;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs `tool` with `args`; standard output and error are captured in files
// outside any directory a test looks at.
inline Outcome RunTool(const std::string& tool, const std::vector<std::string>& args, const RunSetup& setup = {}) {
  const std::string scratch = (std::filesystem::temp_directory_path() / "quillmark-tool-").string();
  std::string out_path = scratch + "out-XXXXXX", err_path = scratch + "err-XXXXXX";
  const int out_fd = ::mkstemp(out_path.data()), err_fd = ::mkstemp(err_path.data());
  Outcome outcome;
  if (out_fd < 0 || err_fd < 0) return outcome;
  int pipe_fds[2] = {-1, -1};
  if (setup.stdout_pipe && ::pipe(pipe_fds) != 0) return outcome;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(setup.stdin_path.c_str(), O_RDONLY);
    const int out = setup.stdout_pipe          ? pipe_fds[1]
                    : setup.stdout_path.empty() ? out_fd
                                                : ::open(setup.stdout_path.c_str(),
                                                         O_WRONLY | O_CREAT | (setup.stdout_append ? O_APPEND : O_TRUNC), 0644);
    if (in < 0 || out < 0) ::_exit(120);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err_fd, 2);
    if (setup.stdout_pipe) ::close(pipe_fds[0]);
    if (setup.close_stdin) ::close(0);
    if (setup.close_stdout) ::close(1);
    const struct rlimit limit = {setup.file_size_limit, setup.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit space = {setup.address_space_limit, setup.address_space_limit};
    ::setrlimit(RLIMIT_AS, &space);
    const struct rlimit processes = {setup.process_limit, setup.process_limit};
    ::setrlimit(RLIMIT_NPROC, &processes);
    ::umask(setup.umask_value);
    if (setup.user != static_cast<uid_t>(-1)) {
      // The pipe is the user's own, as a shell of theirs would have made it.
      if (setup.stdout_pipe) (void)::fchown(1, setup.user, setup.user);
      if (::setgroups(0, nullptr) != 0 || ::setgid(setup.user) != 0 || ::setuid(setup.user) != 0) ::_exit(122);
    }
    if (!setup.temporary_directory.empty()) ::setenv("TMPDIR", setup.temporary_directory.c_str(), 1);
    if (setup.timeout_seconds > 0) ::alarm(setup.timeout_seconds);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(121);
  }
  ::close(out_fd);
  ::close(err_fd);
  std::string piped;
  if (setup.stdout_pipe) {
    ::close(pipe_fds[1]);
    if (pid > 0 && setup.during) setup.during(pid);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
  } else if (pid > 0 && setup.during) {
    setup.during(pid);
  }
  int wait_status = 0;
  if (pid > 0 && ::waitpid(pid, &wait_status, 0) == pid) {
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    if (setup.stdout_pipe) outcome.out = piped;
    else if (setup.stdout_path.empty()) outcome.out = ReadFile(out_path);
    outcome.err = ReadFile(err_path);
  }
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  return outcome;
}

}  // namespace quillmark::testing
