// Writes the benchmark text to standard output, for the whole-command comparison:
//   quillmark-bench-text CHARSET MIB
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "charset_table.h"
#include "lithuanian_text.h"

// Builds the whole text in memory before writing any of it, so the largest request needs 4 GiB.
// Status 2 means wrong arguments, 1 a failed write.
int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillmark-bench-text CHARSET(0-8) MIB\n");
    return 2;
  }
  const int charset = std::atoi(argv[1]);
  const long mib = std::atol(argv[2]);
  if (!quillmark::IsOutputCharset(charset) || mib <= 0 || mib > 4096) {
    std::fprintf(stderr, "quillmark-bench-text: charset must be 0-8 and MIB 1-4096\n");
    return 2;
  }
  // Shifting by 20 turns MiB into bytes: 3 becomes 3,145,728.
  const auto text = quillmark::bench::MakeLithuanianText(charset, static_cast<std::size_t>(mib) << 20);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (put <= 0) return 1;
    // write may take only part of the data, so the next round goes on from the first byte not yet
    // accepted.
    done += static_cast<std::size_t>(put);
  }
  return 0;
}
