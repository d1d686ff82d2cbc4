// Safe on a shared system and with odd files, end to end through
// quillmark-convert: links and files of other users in shared directories,
// owners, permission bits, ACLs and extended attributes of replaced outputs,
// magic links and special targets, inputs whose size says nothing, standard
// input of any size, holes in copies, batch runs that overlap themselves, and
// signals during a conversion. Every case runs as the user the test runs as
// and, when that is root, also as "nobody"; each checks the message, the exit
// status and what is on disk afterwards, with no temporary file left.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "temp_tree.h"
#include "tool_run.h"
#include "tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using quillmark::testing::Outcome;
using quillmark::testing::ReadFile;
using quillmark::testing::RunSetup;
using quillmark::testing::WriteFile;

std::string tool = QUILLMARK_CONVERT_PATH;  // a copy every user may run, once main has made it

// AddressSanitizer maps its shadow memory at start-up, far beyond any
// address-space limit a case sets, so such cases cannot run under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr uid_t kOtherUser = 1234;  // "someone else": a user id no test process has
constexpr uid_t kNobody = 65534;

// "Ąžuolas" in Windows-1257 and in UTF-8; Ę in 772 and in UTF-8.
const std::string k1257 = "\xC0\xFEuolas\n";
const std::string kUtf8 = "\xC4\x84\xC5\xBEuolas\n";
const std::string k772E = "\xB7\n";
const std::string kUtf8E = "\xC4\x98\n";
const std::string kCompleted = "Conversion completed.\nNumber of replaced letters: 2\n";

// The work directory of one run, owned by the user who runs the tool.
struct Work {
  std::string d;
  uid_t runner = 0;
  int fd = -1;  // a descriptor a case hands to the tool ("{fd}")
  std::string note;  // what a case's preparation saw, for its check

  std::string P(const std::string& relative) const { return d + "/" + relative; }
  void Own(const std::string& relative, uid_t owner) const {
    ASSERT_EQ(::lchown(P(relative).c_str(), owner, owner), 0) << relative;
  }
  void File(const std::string& relative, const std::string& bytes, mode_t mode = 0644) const {
    WriteFile(P(relative), bytes);
    ASSERT_EQ(::chmod(P(relative).c_str(), mode), 0);
    Own(relative, runner);
  }
  void Dir(const std::string& relative, mode_t mode = 0755) const {
    fs::create_directories(P(relative));
    ASSERT_EQ(::chmod(P(relative).c_str(), mode), 0);
    Own(relative, runner);
  }
  void Link(const std::string& target, const std::string& relative, uid_t owner) const {
    ASSERT_EQ(::symlink(target.c_str(), P(relative).c_str()), 0) << relative;
    Own(relative, owner);
  }
  struct stat Lstat(const std::string& relative) const {
    struct stat info {};
    EXPECT_EQ(::lstat(P(relative).c_str(), &info), 0) << relative;
    return info;
  }
  std::string Read(const std::string& relative) const { return ReadFile(P(relative)); }
};

enum Needs : unsigned {
  kNothing = 0,
  kOtherUsers = 1,  // files of another user: only root can make them
  kAcl = 2,         // ACLs on the test's file system, and setfacl
};

// Standard input and output other than /dev/null and a captured file.
struct Streams {
  const char* stdin_path = nullptr;  // "{d}" allowed
  bool stdout_pipe = false;
  rlim_t file_size_limit = RLIM_INFINITY;
  rlim_t address_space_limit = RLIM_INFINITY;
  const char* stdout_append_path = nullptr;  // "{d}" allowed; opened as `>>` does
  rlim_t process_limit = RLIM_INFINITY;  // threads the run may start beside those the user has
  const char* temporary_directory = nullptr;  // "{d}" allowed; else {d}/spool
  bool close_stdin = false;
  bool close_stdout = false;
};

struct SafetyCase {
  const char* name;
  unsigned needs;
  std::function<void(Work&)> prepare;
  std::vector<std::string> args;  // "{d}": the work directory, "{fd}": Work::fd
  Streams streams;
  int status;
  std::string out;  // "{d}" as above
  std::string err;
  std::function<void(const Work&)> check;  // what is on disk afterwards
};

std::string Expand(std::string text, const Work& w) {
  for (std::size_t at; (at = text.find("{d}")) != std::string::npos;) text.replace(at, 3, w.d);
  for (std::size_t at; (at = text.find("{fd}")) != std::string::npos;) text.replace(at, 4, std::to_string(w.fd));
  return text;
}

std::string Fails(const std::string& path, const std::string& reason) {
  return "quillmark-convert: " + path + ": " + reason + "\n";
}
std::string BatchReport(int converted) {
  return "Conversion completed.\nNumber of converted files: " + std::to_string(converted) + "\n";
}

bool AclsWork(const std::string& directory) {
  if (std::system("command -v setfacl >/dev/null 2>&1") != 0) return false;
  const std::string probe = directory + "/.acl-probe";
  WriteFile(probe, "");
  const bool works = std::system(("setfacl -m u:1234:r '" + probe + "' 2>/dev/null").c_str()) == 0;
  fs::remove(probe);
  return works;
}

std::string Acl(const std::string& path) {
  std::string text;
  FILE* pipe = ::popen(("getfacl --omit-header --absolute-names '" + path + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return "<getfacl failed>";
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  ::pclose(pipe);
  return text;
}

// A text of `lines` lines of k1257: some 8 bytes a line.
std::string Letters(std::size_t lines) {
  std::string text;
  text.reserve(lines * k1257.size());
  for (std::size_t i = 0; i < lines; ++i) text += k1257;
  return text;
}

const SafetyCase kCases[] = {
    // ---- links and files of other users in a shared (sticky, world-writable) directory
    {"LinkOfAnotherUserInASharedDirectoryIsNotFollowed", kOtherUsers,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.File("victim.txt", "private\n", 0600);
       w.Dir("st", 01777);
       w.Link(w.P("victim.txt"), "st/r.txt", kOtherUser);
     },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "{d}/st/r.txt"}, {}, 1, "",
     Fails("{d}/st/r.txt", "Another user's link in a shared directory: not followed"),
     [](const Work& w) {
       EXPECT_EQ(w.Read("victim.txt"), "private\n");
       EXPECT_TRUE(S_ISLNK(w.Lstat("st/r.txt").st_mode));
       EXPECT_EQ(w.Lstat("st/r.txt").st_uid, kOtherUser);
     }},
    {"FileOfAnotherUserInASharedDirectoryIsNotReplaced", kOtherUsers,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.Dir("st", 01777);
       w.File("st/n.txt", "theirs\n", 0666);
       w.Own("st/n.txt", kOtherUser);
     },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "{d}/st/n.txt"}, {}, 1, "",
     Fails("{d}/st/n.txt", "Another user's file in a shared directory: not replaced"),
     [](const Work& w) {
       EXPECT_EQ(w.Read("st/n.txt"), "theirs\n");
       EXPECT_EQ(w.Lstat("st/n.txt").st_uid, kOtherUser);
     }},
    {"OwnLinkInASharedDirectoryIsWrittenThrough", kNothing,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.File("target.txt", "old\n", 0640);
       w.Dir("st", 01777);
       w.Link(w.P("target.txt"), "st/mine.txt", w.runner);
     },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "{d}/st/mine.txt"}, {}, 0, "", kCompleted,
     [](const Work& w) {
       EXPECT_EQ(w.Read("target.txt"), kUtf8);
       EXPECT_EQ(w.Lstat("target.txt").st_mode & 07777, 0640u);
       EXPECT_TRUE(S_ISLNK(w.Lstat("st/mine.txt").st_mode));
     }},
    // Outside a shared directory another user's file may be replaced, but the
    // new one is the writer's: root's text is never handed to them.
    {"ReplacedFileOfAnotherUserBecomesTheWriters", kOtherUsers,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.File("out.txt", "theirs\n", 0666);
       w.Own("out.txt", kOtherUser);
     },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "{d}/out.txt"}, {}, 0, "", kCompleted,
     [](const Work& w) {
       EXPECT_EQ(w.Read("out.txt"), kUtf8);
       EXPECT_EQ(w.Lstat("out.txt").st_uid, w.runner);
       EXPECT_EQ(w.Lstat("out.txt").st_mode & 07777, 0666u);
     }},
    // A file converted in place is the same text in a new form: root gives it
    // back to its owner and group (its owner would otherwise lose a private
    // file); another user cannot, and it becomes theirs as above.
    {"FileConvertedInPlaceStaysItsOwners", kOtherUsers,
     [](Work& w) {
       w.File("in.txt", k1257, 0666);
       w.Own("in.txt", kOtherUser);
     },
     {"-q", "-f", "1257", "-t", "utf-8", "-i", "{d}/in.txt"}, {}, 0, "", "",
     [](const Work& w) {
       EXPECT_EQ(w.Read("in.txt"), kUtf8);
       const struct stat info = w.Lstat("in.txt");
       EXPECT_EQ(info.st_uid, w.runner == 0 ? kOtherUser : w.runner);
       if (w.runner == 0) {
         EXPECT_EQ(info.st_gid, static_cast<gid_t>(kOtherUser));
       }
       EXPECT_EQ(info.st_mode & 07777, 0666u);
     }},

    // ---- permission bits, ACLs and extended attributes ---------------------
    {"PrivateInputGivesAPrivateNewOutput", kNothing, [](Work& w) { w.File("in.txt", k1257, 0600); },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "{d}/out.txt"}, {}, 0, "", kCompleted,
     [](const Work& w) { EXPECT_EQ(w.Lstat("out.txt").st_mode & 07777, 0600u); }},
    {"BatchOverALinkToAPrivateFile", kNothing,
     [](Work& w) {
       w.File("private.txt", k1257, 0640);
       w.Dir("in");
       w.Link(w.P("private.txt"), "in/secret.txt", w.runner);
     },
     {"--batch", "-f", "1257", "-t", "utf-8", "{d}/in", "{d}/out"}, {}, 0,
     "Conversion completed.\nNumber of converted files: 1\n",
     "quillmark-convert: creating directory {d}/out\n",
     [](const Work& w) {
       EXPECT_EQ(w.Read("out/secret.txt"), kUtf8);
       EXPECT_TRUE(S_ISREG(w.Lstat("out/secret.txt").st_mode));
       EXPECT_EQ(w.Lstat("out/secret.txt").st_mode & 07777, 0640u);
     }},
    // The ACL (its mask too: group access stays narrow), a user attribute and
    // the permission bits carry over; setuid does not.
    {"ReplacedOutputKeepsItsAclAndAttributesButNotSetuid", kAcl,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.File("out.txt", "old\n", 0764);
       ASSERT_EQ(std::system(("setfacl -m u:1234:rw '" + w.P("out.txt") + "'").c_str()), 0);
       // The group bits now stand for the ACL mask: r-- narrows it.
       ASSERT_EQ(::chmod(w.P("out.txt").c_str(), 04744), 0);
       ASSERT_EQ(::setxattr(w.P("out.txt").c_str(), "user.origin", "archive", 7, 0), 0);
       ASSERT_EQ(w.Lstat("out.txt").st_mode & 07777, 04744u);
       w.note = Acl(w.P("out.txt"));
     },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "{d}/out.txt"}, {}, 0, "", kCompleted,
     [](const Work& w) {
       EXPECT_EQ(w.Read("out.txt"), kUtf8);
       EXPECT_EQ(w.Lstat("out.txt").st_mode & 07777, 0744u);
       EXPECT_EQ(Acl(w.P("out.txt")), w.note);
       EXPECT_NE(w.note.find("user:1234:rw-"), std::string::npos) << w.note;
       EXPECT_NE(w.note.find("mask::r--"), std::string::npos) << w.note;
       char value[32] = {};
       EXPECT_EQ(::getxattr(w.P("out.txt").c_str(), "user.origin", value, sizeof value), 7);
       EXPECT_STREQ(value, "archive");
     }},
    // A directory's default ACL gives new files their access; a replaced file
    // without an ACL must not gain one from it.
    {"ReplacedOutputGainsNoAclFromItsDirectory", kAcl,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.Dir("acl");
       w.File("acl/out.txt", "old\n", 0600);
       ASSERT_EQ(std::system(("setfacl -d -m u:1234:rw '" + w.P("acl") + "'").c_str()), 0);
     },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "{d}/acl/out.txt"}, {}, 0, "", kCompleted,
     [](const Work& w) {
       EXPECT_EQ(w.Read("acl/out.txt"), kUtf8);
       EXPECT_EQ(Acl(w.P("acl/out.txt")), "user::rw-\ngroup::---\nother::---\n\n");
     }},

    // ---- special targets ---------------------------------------------------
    {"OutputThatIsALinkLoopIsAnError", kNothing,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.Link("loop", "loop", w.runner);
     },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "{d}/loop"}, {}, 1, "",
     Fails("{d}/loop", "Too many levels of symbolic links"),
     [](const Work& w) { EXPECT_TRUE(S_ISLNK(w.Lstat("loop").st_mode)); }},
    {"StandardOutputThatIsAPipe", kNothing, [](Work& w) { w.File("in.txt", k1257); },
     {"-q", "-f", "1257", "-t", "utf-8", "{d}/in.txt", "/dev/stdout"}, {nullptr, true}, 0, kUtf8, "",
     [](const Work&) {}},
    // An unlinked file open as descriptor N: written in place, no file
    // named "t (deleted)" appears.
    {"DescriptorOfAnUnlinkedFile", kNothing,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.File("t", "");
       w.fd = ::open(w.P("t").c_str(), O_RDWR);
       ASSERT_GE(w.fd, 0);
       ASSERT_EQ(::unlink(w.P("t").c_str()), 0);
     },
     {"-q", "-f", "1257", "-t", "utf-8", "{d}/in.txt", "/dev/fd/{fd}"}, {}, 0, "", "",
     [](const Work& w) {
       char bytes[64] = {};
       EXPECT_EQ(::pread(w.fd, bytes, sizeof bytes, 0), static_cast<ssize_t>(kUtf8.size()));
       EXPECT_EQ(std::string(bytes), kUtf8);
     }},
    {"ProcSelfDescriptorOfAFile", kNothing,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.File("t", "longer old content\n");
       w.fd = ::open(w.P("t").c_str(), O_RDWR);
       ASSERT_GE(w.fd, 0);
     },
     {"-q", "-f", "1257", "-t", "utf-8", "{d}/in.txt", "/proc/self/fd/{fd}"}, {}, 0, "", "",
     [](const Work& w) { EXPECT_EQ(w.Read("t"), kUtf8); }},
    {"LinkToADevice", kNothing,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.Link("/dev/null", "null", w.runner);
     },
     {"-q", "-f", "1257", "-t", "utf-8", "{d}/in.txt", "{d}/null"}, {}, 0, "", "",
     [](const Work& w) { EXPECT_TRUE(S_ISLNK(w.Lstat("null").st_mode)); }},
    // The output would be the input, written over while it is read.
    {"DescriptorOfTheInputItself", kNothing,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.fd = ::open(w.P("in.txt").c_str(), O_RDONLY);
       ASSERT_GE(w.fd, 0);
     },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "/dev/fd/{fd}"}, {}, 1, "",
     Fails("/dev/fd/{fd}", "The output is the input file itself, reached through a descriptor"),
     [](const Work& w) { EXPECT_EQ(w.Read("in.txt"), k1257); }},
    // Standard output appended to the input (`>> in.txt`), named or as
    // standard input: the output would be read back in without end.
    {"StandardOutputAppendedToTheInput", kNothing, [](Work& w) { w.File("in.txt", k1257); },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt"}, {.stdout_append_path = "{d}/in.txt"}, 1, "",
     Fails("{d}/in.txt", "The output is the input file itself, reached through a descriptor"),
     [](const Work& w) { EXPECT_EQ(w.Read("in.txt"), k1257); }},
    {"StandardOutputAppendedToStandardInput", kNothing, [](Work& w) { w.File("in.txt", k1257); },
     {"-t", "utf-8", "-"}, {.stdin_path = "{d}/in.txt", .stdout_append_path = "{d}/in.txt"}, 1, "",
     Fails("-", "The output is the input file itself, reached through a descriptor"),
     [](const Work& w) { EXPECT_EQ(w.Read("in.txt"), k1257); }},

    // Appended to an input other than the first: refused before the first
    // one's text is written into it.
    {"StandardOutputAppendedToALaterInput", kNothing,
     [](Work& w) {
       w.File("in.txt", k1257);
       w.File("later.txt", k1257);
     },
     {"-f", "1257", "-t", "utf-8", "-o", "-", "{d}/in.txt", "{d}/later.txt"}, {.stdout_append_path = "{d}/later.txt"},
     1, "", Fails("{d}/later.txt", "The output is the input file itself, reached through a descriptor"),
     [](const Work& w) { EXPECT_EQ(w.Read("later.txt"), k1257); }},
    // Started without standard input or output: the first file the program
    // opens must not take their place (standard input read as its own empty
    // spool replaced the output with nothing; text written into the spool
    // went nowhere, reported as converted).
    {"ClosedStandardInputIsNoEmptyText", kNothing, [](Work& w) { w.File("out.txt", "old\n"); },
     {"-t", "utf-8", "-", "{d}/out.txt"}, {.close_stdin = true}, 1, "", Fails("-", "Bad file descriptor"),
     [](const Work& w) { EXPECT_EQ(w.Read("out.txt"), "old\n"); }},
    {"ClosedStandardOutputTakesNoText", kNothing, [](Work& w) { w.File("in.txt", k1257); },
     {"-t", "utf-8"}, {.stdin_path = "{d}/in.txt", .close_stdout = true}, 1, "",
     "Autodetected charset: Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13\n" + Fails("-", "Bad file descriptor"),
     [](const Work& w) { EXPECT_EQ(w.Read("in.txt"), k1257); }},
    // Named through a magic link, a closed standard output is no place to write either.
    {"ClosedStandardOutputNamedAsAFile", kNothing, [](Work& w) { w.File("in.txt", k1257); },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt", "/dev/stdout"}, {.close_stdout = true}, 1, "",
     Fails("/dev/stdout", "Is a directory"), [](const Work& w) { EXPECT_EQ(w.Read("in.txt"), k1257); }},
    {"ClosedStandardOutputIsNotTheInput", kNothing, [](Work& w) { w.File("in.txt", k1257); },
     {"-f", "1257", "-t", "utf-8", "{d}/in.txt"}, {.close_stdout = true}, 1, "", Fails("-", "Bad file descriptor"),
     [](const Work& w) { EXPECT_EQ(w.Read("in.txt"), k1257); }},

    // ---- inputs --------------------------------------------------------------
    // Its size says 0; it holds text all the same.
    {"ProcFileWhoseSizeSaysNothing", kNothing, [](Work&) {},
     {"-f", "ascii", "-t", "utf-8", "/proc/self/status", "{d}/status.txt"}, {}, 0, "", "",
     [](const Work& w) {
       const std::string text = w.Read("status.txt");
       EXPECT_EQ(text.rfind("Name:\tquillmark-conv", 0), 0u) << text.substr(0, 40);
       EXPECT_NE(text.find("\nUid:\t"), std::string::npos);
     }},
    // Detection needs all of standard input before converting: it is spooled,
    // not held, so 72 MiB pass within 64 MiB of address space.
    {"StandardInputOnAutodetectStaysWithinMemory", kNothing,
     [](Work& w) { w.File("big.txt", Letters(9 << 20)); },
     {"-t", "utf-8", "-", "{d}/out.txt"}, {"{d}/big.txt", false, RLIM_INFINITY, 64u << 20}, 0, "",
     "Autodetected charset: Windows-1257 / IBM Baltic RIM ; Latin-7 / ISO-8859-13\n"
     "Conversion completed.\nNumber of replaced letters: " + std::to_string(2 * (9 << 20)) + "\n",
     [](const Work& w) {
       EXPECT_EQ(fs::file_size(w.P("out.txt")), static_cast<std::uintmax_t>(kUtf8.size()) * (9 << 20));
       EXPECT_EQ(w.Read("out.txt").substr(0, 2 * kUtf8.size()), kUtf8 + kUtf8);
     }},
    // Endless standard input: the spool runs out of room (here a file-size
    // limit) and says so, instead of growing until the OOM killer comes.
    {"EndlessStandardInputRunsOutOfSpaceWithItsOwnMessage", kNothing, [](Work&) {},
     {"-t", "utf-8", "-", "{d}/out.txt"}, {"/dev/zero", false, 4u << 20, RLIM_INFINITY}, 1, "",
     Fails("-", "not enough space in the temporary directory {d}/spool to hold it (File too large)"),
     [](const Work& w) { EXPECT_FALSE(quillmark::testing::TempTree::Exists(w.P("out.txt"))); }},
    // A temporary directory that is not there: named, and no talk of space.
    {"MissingTemporaryDirectoryIsNamed", kNothing, [](Work& w) { w.File("in.txt", k1257); },
     {"-t", "utf-8", "-", "{d}/out.txt"}, {.stdin_path = "{d}/in.txt", .temporary_directory = "{d}/gone"}, 1, "",
     Fails("-", "cannot hold it in the temporary directory {d}/gone (No such file or directory)"),
     [](const Work& w) { EXPECT_FALSE(quillmark::testing::TempTree::Exists(w.P("out.txt"))); }},
    // Equal charsets copy in the kernel and keep holes: 1 GiB that holds two
    // bytes stays small on disk.
    {"SparseCopyStaysSparse", kNothing,
     [](Work& w) {
       w.File("sparse.txt", "x");
       ASSERT_EQ(::truncate(w.P("sparse.txt").c_str(), 1 << 30), 0);
       const int fd = ::open(w.P("sparse.txt").c_str(), O_WRONLY);
       ASSERT_EQ(::pwrite(fd, "y", 1, (1 << 30) - 1), 1);
       ::close(fd);
     },
     {"-f", "1257", "-t", "1257", "{d}/sparse.txt", "{d}/copy.txt"}, {}, 0, "",
     "Input and output charsets are the same. Conversion skipped.\n",
     [](const Work& w) {
       const struct stat copy = w.Lstat("copy.txt");
       EXPECT_EQ(copy.st_size, 1 << 30);
       EXPECT_LT(copy.st_blocks * 512, 1 << 20) << "the holes were filled";
       const int fd = ::open(w.P("copy.txt").c_str(), O_RDONLY);
       char first = 0, last = 0, middle = 1;
       EXPECT_EQ(::pread(fd, &first, 1, 0), 1);
       EXPECT_EQ(::pread(fd, &middle, 1, 1 << 29), 1);
       EXPECT_EQ(::pread(fd, &last, 1, (1 << 30) - 1), 1);
       ::close(fd);
       EXPECT_EQ(std::string({first, middle, last}), std::string("x\0y", 3));
     }},

    // ---- batch runs that would overlap themselves -----------------------------
    {"BatchIntoItsOwnInputDirectoryIsRefused", kNothing,
     [](Work& w) {
       w.Dir("in");
       w.File("in/a.txt", k772E);
     },
     {"--batch", "-f", "772", "-t", "1257", "-e", "txt;TXT", "{d}/in", "{d}/in/"}, {}, 1, "",
     "quillmark-convert: {d}/in/: the output directory is the input directory\n",
     [](const Work& w) { EXPECT_EQ(w.Read("in/a.txt"), k772E); }},
    {"BatchOutputInsideTheInputTreeIsNoInput", kNothing,
     [](Work& w) {
       w.Dir("in");
       w.File("in/a.txt", k772E);
     },
     {"--batch", "-f", "772", "-t", "utf-8", "-r", "-e", "txt;TXT;t?t", "{d}/in", "{d}/in/out"}, {}, 0,
     BatchReport(1), "quillmark-convert: creating directory {d}/in/out\n",
     [](const Work& w) {
       EXPECT_EQ(w.Read("in/out/a.txt"), kUtf8E);
       EXPECT_FALSE(quillmark::testing::TempTree::Exists(w.P("in/out/out")));
       EXPECT_EQ(w.Read("in/a.txt"), k772E);
     }},
    {"BatchConvertsAFileOnceWhateverMatchesIt", kNothing,
     [](Work& w) {
       w.Dir("in");
       w.Dir("out");
       w.File("in/a.txt", k772E);
     },
     {"--batch", "-f", "772", "-t", "utf-8", "-e", "txt;TXT;*;t?t", "{d}/in", "{d}/out"}, {}, 0, BatchReport(1), "",
     [](const Work& w) { EXPECT_EQ(w.Read("out/a.txt"), kUtf8E); }},
    // Fewer threads than asked for (a container's or ulimit's limit, held to
    // as another user): the run converts on those it gets.
    {"BatchWithFewerThreadsThanAskedFor", kNothing,
     [](Work& w) {
       w.Dir("in");
       w.Dir("out");
       for (const char* name : {"a", "b", "c", "d", "e", "f"}) w.File(std::string("in/") + name + ".txt", k772E);
     },
     {"--batch", "-f", "772", "-t", "utf-8", "-j", "8", "{d}/in", "{d}/out"}, {.process_limit = 2}, 0,
     BatchReport(6), "",
     [](const Work& w) {
       for (const char* name : {"a", "b", "c", "d", "e", "f"}) EXPECT_EQ(w.Read(std::string("out/") + name + ".txt"), kUtf8E);
     }},
};

void PrintTo(const SafetyCase& c, std::ostream* out) { *out << c.name; }

struct Runner {
  const char* name;
  uid_t uid;
};

std::vector<Runner> Runners() {
  if (::geteuid() != 0) return {{"as the user running the test", ::geteuid()}};
  return {{"as root", 0}, {"as nobody", kNobody}};
}

// The processes and threads running as `uid`, which its process limit counts.
rlim_t TasksOf(uid_t uid) {
  rlim_t tasks = 0;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc")) {
    std::istringstream status(quillmark::testing::ReadFile(process.path() / "status"));
    bool mine = false;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Uid:", 0) == 0) mine = std::stoul(line.substr(4)) == uid;
      if (mine && line.rfind("Threads:", 0) == 0) tasks += std::stoul(line.substr(8));
    }
  }
  return tasks;
}

class Safety : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(Safety, EndsWithItsMessageAndLeavesTheFilesRight) {
  const SafetyCase& c = GetParam();
  if ((c.needs & kOtherUsers) != 0 && ::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
  if (kAddressSanitizer && c.streams.address_space_limit != RLIM_INFINITY)
    GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
  for (const Runner& runner : Runners()) {
    SCOPED_TRACE(runner.name);
    quillmark::testing::TempTree tree;
    Work w;
    w.d = tree.root();
    w.runner = runner.uid;
    ASSERT_EQ(::chown(w.d.c_str(), runner.uid, runner.uid), 0);
    if ((c.needs & kAcl) != 0 && !AclsWork(w.d)) GTEST_SKIP() << "no ACLs here (setfacl missing or unsupported)";
    c.prepare(w);
    if (::testing::Test::HasFatalFailure()) return;

    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Expand(arg, w));
    RunSetup setup;
    setup.user = runner.uid == ::geteuid() ? static_cast<uid_t>(-1) : runner.uid;
    setup.timeout_seconds = 120;
    if (c.streams.stdin_path != nullptr) setup.stdin_path = Expand(c.streams.stdin_path, w);
    setup.stdout_pipe = c.streams.stdout_pipe;
    setup.close_stdin = c.streams.close_stdin;
    setup.close_stdout = c.streams.close_stdout;
    if (c.streams.stdout_append_path != nullptr) {
      setup.stdout_path = Expand(c.streams.stdout_append_path, w);
      setup.stdout_append = true;
    }
    setup.file_size_limit = c.streams.file_size_limit;
    if (c.streams.process_limit != RLIM_INFINITY) setup.process_limit = TasksOf(runner.uid) + c.streams.process_limit;
    setup.address_space_limit = c.streams.address_space_limit;
    // Standard input's spool goes here, to be seen empty afterwards.
    w.Dir("spool", 0700);
    ::setenv("TMPDIR", w.P("spool").c_str(), 1);
    if (c.streams.temporary_directory != nullptr) setup.temporary_directory = Expand(c.streams.temporary_directory, w);
    const Outcome run = quillmark::testing::RunTool(tool, args, setup);
    ::unsetenv("TMPDIR");

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, Expand(c.out, w));
    EXPECT_EQ(run.err, Expand(c.err, w));
    c.check(w);
    EXPECT_EQ(quillmark::testing::TemporaryFilesBelow(w.d), "");
    EXPECT_TRUE(fs::is_empty(w.P("spool"))) << "a spool file was left behind";
    if (w.fd >= 0) ::close(w.fd);
  }
}

std::string CaseName(const ::testing::TestParamInfo<SafetyCase>& param) { return param.param.name; }
INSTANTIATE_TEST_SUITE_P(Cases, Safety, ::testing::ValuesIn(kCases), CaseName);

// A conversion ended by SIGINT, SIGTERM or SIGHUP leaves the old output as
// it was and nothing beside it. Standard input is a FIFO that the test keeps
// open, so the tool is caught in the middle of its work.
TEST(SafetySignals, InterruptedConversionLeavesNothingBehind) {
  for (const Runner& runner : Runners()) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(runner.name) + ", signal " + std::to_string(signal_number));
      quillmark::testing::TempTree tree;
      Work w;
    w.d = tree.root();
    w.runner = runner.uid;
      ASSERT_EQ(::chown(w.d.c_str(), runner.uid, runner.uid), 0);
      w.File("out.txt", "precious old content\n");
      ASSERT_EQ(::mkfifo(w.P("pipe").c_str(), 0666), 0);
      const std::string before = quillmark::testing::DescribeTree(w.d);

      RunSetup setup;
      setup.user = runner.uid == ::geteuid() ? static_cast<uid_t>(-1) : runner.uid;
      setup.stdin_path = w.P("pipe");
      setup.timeout_seconds = 60;
      setup.during = [&](pid_t pid) {
        const int fifo = ::open(w.P("pipe").c_str(), O_WRONLY);
        const std::string piece = Letters(64 * 1024);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(::write(fifo, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        // The tool has the output open once its descriptor list shows a new file.
        for (int tries = 0; tries < 200; ++tries) {
          bool writing = false;
          for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
            std::error_code ec;
            writing |= fs::read_symlink(entry.path(), ec).string().rfind(w.d, 0) == 0;
          }
          if (writing) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, signal_number);
        ::close(fifo);
      };
      const Outcome run = quillmark::testing::RunTool(tool, {"-q", "-f", "1257", "-t", "utf-8", "-", w.P("out.txt")}, setup);
      EXPECT_EQ(run.status, 128 + signal_number) << run.err;
      EXPECT_EQ(quillmark::testing::DescribeTree(w.d), before);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A copy of the tool that "nobody" may run: the build tree may be closed to it.
  static std::string home = "/tmp/quillmark-safety-XXXXXX";
  if (::mkdtemp(home.data()) != nullptr) {
    const std::string copy = home + "/quillmark-convert";
    std::error_code ec;
    fs::copy_file(tool, copy, ec);
    if (!ec && ::chmod(home.c_str(), 0755) == 0 && ::chmod(copy.c_str(), 0755) == 0) tool = copy;
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return status;
}
