// The shell completion files: they offer exactly the options of the option
// table and the charset names, load in an interactive bash without a word on
// standard error, and complete what a user types.
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset_names.h"
#include "options.h"
#include "temp_tree.h"
#include "tool_run.h"

namespace quillmark::cli {
namespace {

const std::string kBashFile = QUILLMARK_BASH_COMPLETION;
const std::string kZshDirectory = QUILLMARK_ZSH_COMPLETION_DIR;

std::set<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The text between `open` and `close` after `start` in `text`.
std::string Between(const std::string& text, const std::string& start, char close) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const std::size_t begin = from + start.size();
  return text.substr(begin, text.find(close, begin) - begin);
}

// What the completion should offer: option spellings, a long option with a
// value ending in "=", and the charsets by index and name.
std::set<std::string> TableOptions(bool with_equals) {
  std::set<std::string> options;
  for (const OptionRow& row : kOptionTable) {
    if (row.short_name) options.insert(std::string("-") + row.short_name);
    if (row.long_name) options.insert(std::string("--") + row.long_name + (with_equals && row.value_name ? "=" : ""));
  }
  return options;
}

std::set<std::string> TableCharsets() {
  std::set<std::string> charsets;
  for (int index = kAscii; CharsetFromName(std::to_string(index)); ++index) charsets.insert(std::to_string(index));
  for (const CharsetName& name : kCharsetNames) charsets.insert(name.name);
  return charsets;
}

TEST(Completion, FilesOfferTheOptionTableAndEveryName) {
  const std::string bash = testing::ReadFile(kBashFile);
  ASSERT_FALSE(bash.empty()) << kBashFile;
  EXPECT_EQ(Words(Between(bash, "local options='", '\'')), TableOptions(true));
  EXPECT_EQ(Words(Between(bash, "local charsets='", '\'')), TableCharsets());

  const std::string zsh = testing::ReadFile(kZshDirectory + "/_quillmark-convert");
  ASSERT_FALSE(zsh.empty()) << kZshDirectory;
  EXPECT_EQ(Words(Between(zsh, "charsets=(", ')')), TableCharsets());
  // Spellings in the _arguments list: {-f+,--from-code=}, "(- *)--version[".
  static const std::regex spelling(R"([{,")](--?[a-z][a-z-]*)(?=[+=,}\[]))");
  const std::string zsh_arguments = zsh.substr(zsh.find("_arguments"));
  std::set<std::string> options;
  for (std::sregex_iterator it(zsh_arguments.begin(), zsh_arguments.end(), spelling), end; it != end; ++it) options.insert((*it)[1]);
  EXPECT_EQ(options, TableOptions(false));
}

// Runs `script` in an interactive bash that has read no startup file but the
// completion file; nounset catches a variable the function forgets to set.
testing::Outcome RunBash(const std::string& script, const std::string& directory) {
  const std::string full = "cd '" + directory + "' || exit 9\nsource '" + kBashFile + "' || exit 8\nset -u\n" + script;
  return testing::RunTool("/bin/bash", {"--norc", "--noprofile", "-i", "-c", full});
}

// Standard error less what bash says when it has no terminal for job control.
std::string WithoutJobControlNotes(const std::string& err) {
  std::istringstream in(err);
  std::string rest;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("bash: cannot set terminal process group", 0) != 0 && line != "bash: no job control in this shell")
      rest += line + "\n";
  return rest;
}

TEST(Completion, BashLoadsInAnInteractiveShellWithoutError) {
  testing::TempTree tree;
  const testing::Outcome run = RunBash("complete -p quillmark-convert", tree.root());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "complete -F _quillmark_convert quillmark-convert\n");
  EXPECT_EQ(WithoutJobControlNotes(run.err), "");
}

struct CompletionCase {
  std::vector<std::string> words;  // after "quillmark-convert"; the last is being completed
  std::string expected;            // the offers, sorted, one space between
};

TEST(Completion, BashCompletesOptionsNamesAndFiles) {
  testing::TempTree tree;
  tree.File("alpha.txt");
  tree.File("also.md");
  tree.File("dir/inner.txt");
  const CompletionCase cases[] = {
      {{"--fr"}, "--from-code="},
      {{"--"}, "--batch --detect --extensions= --from-code= --help --in-place --jobs= --json --list --output= --quiet "
               "--recursive --strict --to-code= --verbose --version"},
      {{"-t", "utf"}, "utf-8 utf-8-bom utf-8-sig"},
      {{"-t", "UTF-8-"}, "utf-8-bom utf-8-sig"},
      {{"--from-code=CP77"}, "--from-code=cp770 --from-code=cp771 --from-code=cp772 --from-code=cp773 "
                             "--from-code=cp774 --from-code=cp775"},
      {{"--to-code", "iso-8859-1"}, "iso-8859-10 iso-8859-13"},
      // "=" among the word breaks splits the word; without it, it stays whole.
      {{"--to-code", "=", "la"}, "latin4 latin6 latin7"},
      {{"--to-code", "="}, "0 1 2 3 4 5 6 7 8 ascii cp770 cp771 cp772 cp773 cp774 cp775 iso-8859-10 iso-8859-13 "
                           "iso-8859-4 iso-ir-110 iso-ir-157 iso-ir-179 kbl l4 l6 l7 latin4 latin6 latin7 us-ascii "
                           "utf-8 utf-8-bom utf-8-sig windows-1257"},
      {{"--from-code=cp77"}, "--from-code=cp770 --from-code=cp771 --from-code=cp772 --from-code=cp773 "
                             "--from-code=cp774 --from-code=cp775"},
      {{"-f", "a"}, "ascii auto"},
      {{"-t", "a"}, "ascii"},
      {{"-e", ""}, ""},
      {{"-t", "7", "al"}, "alpha.txt also.md"},
      {{"-t", "7", "-o", "d"}, "dir"},
      {{"-t", "7", "dir/"}, "dir/inner.txt"},
  };
  std::string script = "t() { COMP_WORDS=(quillmark-convert \"$@\"); COMP_CWORD=$#; COMPREPLY=(); _quillmark_convert; "
                       "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '; echo; }\n";
  for (const CompletionCase& c : cases) {
    script += "t";
    for (const std::string& word : c.words) script += " '" + word + "'";
    script += "\n";
  }
  const testing::Outcome run = RunBash(script, tree.root());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(WithoutJobControlNotes(run.err), "");
  std::istringstream lines(run.out);
  for (const CompletionCase& c : cases) {
    std::string words;
    for (const std::string& word : c.words) words += word + " ";
    SCOPED_TRACE(words);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    if (!line.empty() && line.back() == ' ') line.pop_back();
    EXPECT_EQ(line, c.expected);
  }
}

// zsh: compinit finds the file for the command, and the arguments it hands to
// _arguments carry the charset names (here printed by a stand-in).
TEST(Completion, ZshRegistersAndOffersTheNames) {
  const std::string script = "fpath=('" + kZshDirectory +
                             "' $fpath)\n"
                             "autoload -Uz compinit && compinit -u -D\n"
                             "print -r -- \"$_comps[quillmark-convert]\"\n"
                             "_arguments() { print -rl -- \"$@\" }\n"
                             "_quillmark-convert\n";
  const testing::Outcome run = testing::RunTool("/usr/bin/zsh", {"-f", "-c", script});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "_quillmark-convert");
  std::set<std::string> to_names, from_names;
  while (std::getline(lines, line)) {
    // "(-t --to-code)--to-code=[output charset]:charset:(0 1 ...)"
    if (line.find(")--to-code=[") != std::string::npos) to_names = Words(Between(line, ":charset:(", ')'));
    if (line.find(")--from-code=[") != std::string::npos) from_names = Words(Between(line, ":charset:(", ')'));
  }
  EXPECT_EQ(to_names, TableCharsets());
  std::set<std::string> with_auto = TableCharsets();
  with_auto.insert("auto");
  EXPECT_EQ(from_names, with_auto);
}

}  // namespace
}  // namespace quillmark::cli
