// Output names proposed from the input name, and what a choice in the
// auto-naming list does to the output encoding.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "auto_naming.h"

namespace quillmark {
namespace {

struct NamingCase {
  const char* input;
  std::array<const char*, 3> proposed;  // schemes 0, 1, 2
};

// Directory dots, hidden files, trailing dots, backslashes and names without
// a directory: the extension is only ever found in the last component.
constexpr NamingCase kNamingCases[] = {
    {"/data/letters/report.txt", {"/data/letters/report_out.txt", "/data/letters/report_out.txt", "/data/letters/report.ffdata"}},
    {"/data/letters/report.xml", {"/data/letters/report_out.xml", "/data/letters/report_out.txt", "/data/letters/report.ffdata"}},
    {"/data/letters/README", {"/data/letters/README_out", "/data/letters/README_out.txt", "/data/letters/README.ffdata"}},
    {"/data/vol.2/notes", {"/data/vol.2/notes_out", "/data/vol.2/notes_out.txt", "/data/vol.2/notes.ffdata"}},
    {"/data/archive.tar.gz", {"/data/archive.tar_out.gz", "/data/archive.tar_out.txt", "/data/archive.tar.ffdata"}},
    {"/data/.profile", {"/data/.profile_out", "/data/.profile_out.txt", "/data/.profile.ffdata"}},
    {"/data/report.", {"/data/report_out.", "/data/report_out.txt", "/data/report.ffdata"}},
    {"/data/a.b\\notes", {"/data/a.b\\notes_out", "/data/a.b\\notes_out.txt", "/data/a.b\\notes.ffdata"}},
    {"/report.txt", {"/report_out.txt", "/report_out.txt", "/report.ffdata"}},
    {"report.txt", {"report_out.txt", "report_out.txt", "report.ffdata"}},
    {"/data/form.ffdata", {"/data/form_out.ffdata", "/data/form_out.txt", "/data/form.ffdata"}},
    // Multi-byte UTF-8 names: the rules look only at "/", "\" and ".".
    {"/duomenys/\xC5\xBEodis.\xC4\x85", {"/duomenys/\xC5\xBEodis_out.\xC4\x85", "/duomenys/\xC5\xBEodis_out.txt", "/duomenys/\xC5\xBEodis.ffdata"}},
};

class ProposeOutputNameTest : public testing::TestWithParam<NamingCase> {};

TEST_P(ProposeOutputNameTest, EachScheme) {
  const NamingCase& c = GetParam();
  for (int scheme = 0; scheme < 3; ++scheme)
    EXPECT_EQ(ProposeOutputName(c.input, scheme), c.proposed[static_cast<std::size_t>(scheme)])
        << "scheme " << scheme;
}

INSTANTIATE_TEST_SUITE_P(NamingTable, ProposeOutputNameTest, testing::ValuesIn(kNamingCases));

TEST(AutoNamingTest, ProposesForTheSelectedScheme) {
  EXPECT_EQ(AutoNaming("/d/a.xml", 0, 2, 6).output_name, "/d/a_out.xml");
  EXPECT_EQ(AutoNaming("/d/a.xml", 1, 2, 6).output_name, "/d/a_out.txt");
  EXPECT_EQ(AutoNaming("/d/a.xml", 2, 3, 6).output_name, "/d/a.ffdata");
}

TEST(AutoNamingTest, EmptyInputEmptiesTheOutputNameUnderEveryScheme) {
  for (int scheme = -1; scheme < 3; ++scheme) {
    const AutoNamingOutcome outcome = AutoNaming("", scheme, 3, 4);
    EXPECT_EQ(outcome.output_name, std::string()) << "scheme " << scheme;
    EXPECT_EQ(outcome.autofilenaming_charset_select, scheme);
  }
  // The encoding rule still applies.
  EXPECT_EQ(AutoNaming("", 2, 3, 6).output_charset_select, 7);
}

TEST(AutoNamingTest, NoSelectionKeepsTheOutputNameAndStoresMinusOne) {
  const AutoNamingOutcome outcome = AutoNaming("/d/a.txt", -1, 3, 7);
  EXPECT_FALSE(outcome.output_name.has_value());
  EXPECT_EQ(outcome.autofilenaming_charset_select, -1);
  EXPECT_EQ(outcome.output_charset_select, 7);
}

struct CouplingCase {
  int selected;
  int entries;
  int output_before;
  int output_after;
  bool list_selected;
};

// With the ffdata entry present the output follows the scheme: ffdata means
// UTF-8, the other two leave UTF-8 for UTF-8 with byte order mark and leave
// every other encoding alone. With two entries nothing is touched.
constexpr CouplingCase kCouplingCases[] = {
    {2, 3, 6, 7, true}, {2, 3, 0, 7, true}, {0, 3, 7, 6, true}, {1, 3, 7, 6, true},
    {0, 3, 3, 3, true}, {1, 3, 6, 6, true}, {-1, 3, 7, 7, true}, {0, 2, 7, 7, false},
    {1, 2, 7, 7, false}, {1, 2, 0, 0, false},
};

class AutoNamingCouplingTest : public testing::TestWithParam<CouplingCase> {};

TEST_P(AutoNamingCouplingTest, OutputEncoding) {
  const CouplingCase& c = GetParam();
  const AutoNamingOutcome outcome = AutoNaming("/d/a.txt", c.selected, c.entries, c.output_before);
  EXPECT_EQ(outcome.output_charset_select, c.output_after);
  EXPECT_EQ(outcome.select_output_list, c.list_selected);
}

INSTANTIATE_TEST_SUITE_P(CouplingTable, AutoNamingCouplingTest, testing::ValuesIn(kCouplingCases));

}  // namespace
}  // namespace quillmark
