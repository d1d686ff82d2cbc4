// Converting one file into another: the request says what, the outcome says
// what happened. Nothing here knows a window or a console; each front end
// turns an outcome into its own lines and messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "charset_table.h"
#include "codepages.h"

namespace quillmark {

struct ConversionRequest {
  std::string input_path;   // also names the input in errors when input_fd is given
  std::string output_path;  // also names the output in errors when output_fd is given
  int input_fd = -1;        // read this descriptor (standard input) instead of opening input_path
  int output_fd = -1;       // write this descriptor (standard output) instead of output_path
  int from = kAutodetect;   // kAutodetect or a charset index
  int to = kUtf8;
  // One code page exactly, in place of `from` / `to` (which are then the
  // page's list entry): every character of it converts, not only those its
  // entry's other code pages agree on. No detection for an exact input.
  std::optional<CodePage> from_code_page;
  std::optional<CodePage> to_code_page;
  // When any character would not be converted, nothing is written (an
  // existing output stays as it was) and the outcome is kNotConverted.
  bool strict = false;
  // A file with a NUL byte in its first 64 KiB is no text: not converted
  // (kNotText). Always so for a conversion onto the input itself.
  bool text_only = false;
  // The copy for equal charsets creates missing directories of the output, as
  // the window always has; the command line turns it off, so that a missing
  // directory is an error for every pair of charsets.
  bool copy_creates_directories = true;
  // For a caller that has just listed the input's directory and opened the
  // output's (a batch run), saving a look-up per file: the listing said the
  // input is a regular file, so it is opened without being looked at first
  // (what it is once open is still checked); and the output's directory, open
  // (O_PATH), in which the output's last component is looked up and created.
  bool input_listed_regular = false;
  int output_directory_fd = -1;
  // That directory was made by the caller in this run: outputs are written
  // into it as new files without a look-up first (one that appeared
  // meanwhile is not replaced: kOutputUnwritable, EEXIST).
  bool output_directory_new = false;
  // A large file is converted on two threads: each reads, converts and
  // writes every other piece (in autodetection, the output is written on
  // the second while the next piece converts). A batch run's pool keeps the
  // cores busy already and turns it off.
  bool use_second_thread = true;
  // The output must not be the input file itself (a batch run's output
  // reached through a link to its input): kOutputUnwritable, kIsTheInput.
  bool output_never_input = false;
};

struct ConversionError {
  enum Kind {
    kNone,
    kInputUnreadable,   // missing, a directory, no regular file, or a read failed
    kNoMemory,          // no room to read the input
    kOutputUnwritable,  // the output could not be created, written or put in place
    kInvalidCharset,    // from or to outside the charsets
    kNotConverted,      // strict, and not_converted characters would have been dropped; nothing written
    kNoSpace,           // no room in the temporary directory to hold standard input for detection
    kNotText,           // text_only, and the input holds a NUL byte near its start
  };
  Kind kind = kNone;
  std::string path;  // the file concerned (the output for kNotConverted); empty for kInvalidCharset
  int error = 0;     // an IoError value (errno or one of io_error.h's codes)
  std::int64_t not_converted = 0;  // kNotConverted: how many
};

struct ConversionOutcome {
  int input_charset = kAutodetect;  // the charset the input was read in (the detected one on autodetect)
  int output_charset = kAscii;
  int autodetected_charset = kAutodetect;  // kAutodetect when the request named the charset
  // When detection was unsure: the charset it found next most plausible.
  bool detection_ambiguous = false;
  int detection_runner_up = kAutodetect;
  std::optional<CodePage> input_code_page;  // as requested
  std::optional<CodePage> output_code_page;
  std::int64_t replaced_letters = 0;  // each converted letter once
  // Characters (from single-byte input: bytes) dropped because the output
  // cannot hold them, NUL bytes where UTF-8 is involved, and ill-formed UTF-8;
  // see TranscodeResult. Also counted when strict mode then wrote nothing.
  std::int64_t not_converted = 0;
  ConversionError error;

  [[nodiscard]] bool failed() const { return error.kind != ConversionError::kNone; }
  // The input was already in the output's encoding (IsCopy): copied byte for byte.
  [[nodiscard]] bool copied() const {
    return !failed() && input_charset == output_charset && (!output_code_page || input_code_page == output_code_page);
  }
};

// Converts (or, for equal encodings, copies with the input's modification
// time, creating missing directories when the request asks for it) the input
// into the output. An existing output is replaced only by a complete new one
// (AtomicFileWriter: links, shared directories, metadata); on any failure
// nothing is damaged. A copy onto the input itself leaves it as it is; a
// conversion onto it replaces it, once the new text is complete. A new output
// gets the input file's permission bits (less the umask). Inputs are read to
// their end, whatever their size said. Standard input on autodetect is
// spooled to an unnamed file in $TMPDIR, so memory stays small for any size.
// The copy of equal charsets runs in the kernel and keeps holes.
[[nodiscard]] ConversionOutcome ConvertFile(const ConversionRequest& request);

// The processor cores this process may run on (taskset, a container's
// cpuset), not all the machine has; at least 1.
[[nodiscard]] int UsableCores();

}  // namespace quillmark
