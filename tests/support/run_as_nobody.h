// Root may read and write every file whatever its permission bits, so a test
// of an unreadable directory or an unwritable output means nothing as root.
// A test program started as root calls RunAsNobody() before anything else: it
// gives the program a fresh temporary and home directory that "nobody" owns
// and becomes "nobody" for good. Where root cannot change user, it stays root
// and the tests that need the permission bits skip themselves.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quillmark::testing {

inline constexpr uid_t kNobody = 65534;

// True when the permission bits now apply to this program.
inline bool PermissionsApply() { return ::geteuid() != 0; }

// `programs` are executables the test starts later: each is copied into the
// new directory first and its entry replaced by the copy, since the build
// tree may be closed to "nobody".
inline bool RunAsNobody(std::vector<std::string>& programs) {
  if (::geteuid() != 0) return true;
  static std::string home = "/tmp/quillmark-nobody-XXXXXX";
  if (::mkdtemp(home.data()) == nullptr) return false;
  std::error_code ec;
  std::vector<std::string> copies;
  for (const std::string& program : programs) {
    copies.push_back(home + "/" + std::filesystem::path(program).filename().string());
    std::filesystem::copy_file(program, copies.back(), ec);
    if (ec) return false;
  }
  if (::chown(home.c_str(), kNobody, kNobody) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
      ::setuid(kNobody) != 0) {
    std::filesystem::remove_all(home, ec);
    return false;
  }
  programs = copies;
  ::setenv("TMPDIR", home.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  });
  return true;
}

inline bool RunAsNobody() {
  std::vector<std::string> none;
  return RunAsNobody(none);
}

}  // namespace quillmark::testing
