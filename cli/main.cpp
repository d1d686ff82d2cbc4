#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Modes with an option syntax of their own are dispatched here, before the
  // common parser sees their arguments.
  return quillmark::cli::RunCommandLine(args, std::cout, std::cerr);
}
