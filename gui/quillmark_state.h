// The program-wide state that the main window's handlers share, one member
// per variable under the variable's own name. The window owns the one
// instance. The engine keeps its working data (file buffer, streams, byte
// statistics) inside each conversion call, and the settings and version
// readers live only inside the step that uses them, so neither appears here.
#pragma once

#include <cstdint>
#include <string>

namespace quillmark {

struct QuillmarkState {
  // Charset indices: -1 autodetection (input only), 0 ASCII ... 6 UTF-8 with
  // byte order mark, 7 UTF-8, 8 ISO-8859-10. The list handlers keep them in
  // step with the lists; after a conversion they hold what the engine actually used.
  std::int32_t input_charset_select = 0;
  std::int32_t output_charset_select = 0;
  // Position in the auto-naming list (-1: none selected).
  std::int32_t autofilenaming_charset_select = 0;
  bool open_file_after_conversion_select = false;
  bool eformfiller_enabled = false;  // from the settings file, never written back
  bool include_subdirectories = false;
  std::string file_extensions_string;
  std::string file_extensions_string_default;
  std::string ini_filename;  // full path of the settings file

  // Batch run. Stop sets the flag; the run reads it before every entry and
  // file and while it waits for the files being converted.
  bool stop_conversion = false;
  // Files converted at once: 0 for one per processor core, 1 for one after
  // another (the run then handles the window's events only between files).
  std::int32_t batch_jobs = 0;
  std::string input_directory;
  std::string output_directory;
  std::string old_input_directory;   // where the next input chooser starts
  std::string old_output_directory;  // where the next output chooser starts
  std::int32_t number_of_converted_files = 0;

  // Last conversion.
  std::int64_t number_of_replaced_letters = 0;
};

}  // namespace quillmark
