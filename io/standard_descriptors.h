// Standard input, output and error as a started program finds them.
#pragma once

namespace quillmark {

// Fills each of descriptors 0, 1 and 2 that the program was started without
// (`prog <&-`, `>&-`) with one on which every read and write fails (EBADF;
// opened again by name, as /dev/stdout, it is a directory: EISDIR).
// Left empty, the next file the program opens would take its number: a
// spool read as standard input, converted text written into it and lost, or
// messages to standard error written into an output file.
void ReserveStandardDescriptors();

}  // namespace quillmark
