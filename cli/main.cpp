/*
 * Reserves the standard descriptors first, then runs the command line and returns its status.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "standard_descriptors.h"

int main(int argc, char* argv[]) {
  quillmark::ReserveStandardDescriptors();
  // Progress is shown only when standard error is a terminal.
  return quillmark::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                                        isatty(STDERR_FILENO) == 1);
}
