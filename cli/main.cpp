#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "batch_command.h"
#include "commands.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Modes with an option syntax of their own are dispatched here, before the
  // common parser sees their arguments.
  if (!args.empty() && args[0] == "--batch")
    return quillmark::cli::RunBatchCommandLine(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
  return quillmark::cli::RunCommandLine(args, std::cout, std::cerr);
}
