#include "standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quillmark {

void ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // O_PATH: a descriptor that can be looked at but neither read nor
    // written. Of a directory, so that opening it again by name
    // (/dev/stdout, /proc/self/fd/1) cannot write either (EISDIR), as it
    // could through /dev/null's; of /proc, where nothing can be created.
    int held = ::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held < 0) held = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held >= 0 && held != fd) {
      // Lower ones are taken, so this cannot happen unless another thread
      // opened one meanwhile; dup3 then puts it in place all the same.
      (void)::dup3(held, fd, O_CLOEXEC);
      ::close(held);
    }
  }
}

}  // namespace quillmark
