// Converting one file into another: the request says what, the outcome says
// what happened. Nothing here knows a window or a console; each front end
// turns an outcome into its own lines and messages.
#pragma once

#include <cstdint>
#include <string>

#include "charset_table.h"

namespace quillmark {

struct ConversionRequest {
  std::string input_path;   // also names the input in errors when input_fd is given
  std::string output_path;  // also names the output in errors when output_fd is given
  int input_fd = -1;        // read this descriptor (standard input) instead of opening input_path
  int output_fd = -1;       // write this descriptor (standard output) instead of output_path
  int from = kAutodetect;   // kAutodetect or a charset index
  int to = kUtf8;
  // The copy for equal charsets creates missing directories of the output, as
  // the window always has; the command line turns it off, so that a missing
  // directory is an error for every pair of charsets.
  bool copy_creates_directories = true;
};

struct ConversionError {
  enum Kind {
    kNone,
    kInputUnreadable,   // missing, a directory, no regular file, or a read failed
    kNoMemory,          // no room to read the input
    kOutputUnwritable,  // the output could not be created, written or put in place
    kInvalidCharset,    // from or to outside the charsets
  };
  Kind kind = kNone;
  std::string path;  // the file concerned; empty for kInvalidCharset
  int error = 0;     // an IoError value (errno or one of io_error.h's codes)
};

struct ConversionOutcome {
  int input_charset = kAutodetect;  // the charset the input was read in (the detected one on autodetect)
  int output_charset = kAscii;
  int autodetected_charset = kAutodetect;  // kAutodetect when the request named the charset
  // When detection was unsure: the charset it found next most plausible.
  bool detection_ambiguous = false;
  int detection_runner_up = kAutodetect;
  std::int64_t replaced_letters = 0;       // each converted letter once
  ConversionError error;

  [[nodiscard]] bool failed() const { return error.kind != ConversionError::kNone; }
  // Both charsets were the same: the input was copied byte for byte.
  [[nodiscard]] bool copied() const { return !failed() && input_charset == output_charset; }
};

// Converts (or, for equal charsets, copies with the input's modification
// time, creating missing directories when the request asks for it) the input
// into the output. An existing
// output is replaced only by a complete new one; on any failure nothing is
// damaged. A copy onto the input itself leaves it as it is.
[[nodiscard]] ConversionOutcome ConvertFile(const ConversionRequest& request);

}  // namespace quillmark
