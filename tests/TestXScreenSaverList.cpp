// Kestrino's entry put into the programs: list of ~/.xscreensaver: every
// other byte kept, the entry recognised however it is written, and the
// command's files (the edited one, its backup) as it reports them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/XScreenSaverList.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// The list's lines as xscreensaver writes them: the entry, padding, "\n\".
const std::string Head = "timeout:\t0:10:00\nprograms:\t\t\t\t\t\t\t\t      \\\n";
const std::string Maze = "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n";
// The "- " in front marks an entry as switched off. The AfterTheLastEntry case puts this line
// last, so a switched-off entry still counts as the place to add after, and it stays switched off.
const std::string Gl = "- GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n";
// Texts are compared byte for byte, so the tabs and spaces here must match what AddToProgramsList
// writes. In the file the line ends with a backslash, an n, another backslash and then the real
// line end.
const std::string Ours = "\t\t\t\tkestrino -root\t\t\t    \\n\\\n";
// The entry before this ends in a backslash and a line end, which continues the value. The first
// newline here is therefore the empty line that ends the value, and the second leaves a blank
// line.
const std::string Tail = "\n\npointerHysteresis:\t10\n";

struct TCase {
  const char* Name;
  std::string Before;
  TListChange Change;
  std::string After;  // empty: as Before
};

class AddToProgramsListTest : public testing::TestWithParam<TCase> {};

TEST_P(AddToProgramsListTest, ListsKestrinoKeepingTheRest) {
  const TCase& C = GetParam();
  const TListEdit Edit = AddToProgramsList(C.Before);
  EXPECT_EQ(Edit.Change, C.Change);
  const std::string& Want = C.After.empty() ? C.Before : C.After;
  EXPECT_EQ(Edit.Text, Want);
  // Twice changes nothing.
  const TListEdit Again = AddToProgramsList(Edit.Text);
  // A text with no list still has none the second time, so lcNoList comes back again. After
  // lcAdded or lcEnabled the second call must find the entry.
  if (C.Change != lcNoList) {
    EXPECT_EQ(Again.Change, lcAlreadyThere);
  }
  EXPECT_EQ(Again.Text, Edit.Text);
}

// Only real newline bytes get a '\r' in front. The separator written as a backslash and the letter
// n passes through unchanged, so an entry's end becomes backslash, n, backslash, CR, LF.
std::string Crlf(std::string S) {
  std::string Out;
  for (char C : S) {
    if (C == '\n') Out += '\r';
    Out += C;
  }
  return Out;
}

// Each Name becomes part of a test's name, so it must be unique and made of letters and digits.
// The expected texts also fix the indentation: after an entry with two tabs the new one has two,
// while OneLineList and EmptyList expect four. Enabling removes just the dash, so "- default:"
// becomes " default:" with its space kept.
INSTANTIATE_TEST_SUITE_P(
    Files, AddToProgramsListTest,
    testing::Values(
        TCase{"AfterTheLastEntry", Head + Maze + Gl + Tail, lcAdded,
              Head + Maze + Gl + Ours + Tail},
        TCase{"AlreadyListed", Head + Maze + Ours + Gl + Tail, lcAlreadyThere, ""},
        TCase{"ListedByPathWithAName",
              Head + "\t\"Kestrino\" /usr/libexec/xscreensaver/kestrino -root -mode flat \\n\\\n" +
                  Tail,
              lcAlreadyThere, ""},
        TCase{"OtherHacksWithSimilarNames",
              Head + "\t\t\t\tkestrino2 -root\t\\n\\\n\t\t\t\tnotkestrino -root\t\\n\\\n" + Tail,
              lcAdded,
              Head + "\t\t\t\tkestrino2 -root\t\\n\\\n\t\t\t\tnotkestrino -root\t\\n\\\n" + Ours +
                  Tail},
        TCase{"DisabledIsEnabled", Head + Maze + "-\t\t\t\tkestrino -root\t\t\t    \\n\\\n" + Tail,
              lcEnabled, Head + Maze + "\t\t\t\tkestrino -root\t\t\t    \\n\\\n" + Tail},
        TCase{"DisabledWithAVisual", Head + "- default: kestrino -root -mode flat \\n\\\n" + Tail,
              lcEnabled, Head + " default: kestrino -root -mode flat \\n\\\n" + Tail},
        TCase{"CrlfLineEnds", Crlf(Head + Maze + Gl + Tail), lcAdded,
              Crlf(Head + Maze + Gl + Ours + Tail)},
        // The last entry ends the value on its own line, no separator after.
        TCase{"LastLineWithoutSeparator",
              "programs:\t\\\n\t\t\t\tmaze -root\t\\n\\\n\t\t\t\tblitspin -root\nfade:\tTrue\n",
              lcAdded,
              "programs:\t\\\n\t\t\t\tmaze -root\t\\n\\\n\t\t\t\tblitspin -root\\n\\\n"
              "\t\t\t\tkestrino -root\t\t\t    \\n\nfade:\tTrue\n"},
        // The list's last line ends the value with extra separators.
        TCase{"LastLineWithExtraSeparators",
              "programs:\t\\\n\t\tmaze -root\t\\n\\n\\n\nfade:\tTrue\n", lcAdded,
              "programs:\t\\\n\t\tmaze -root\t\\n\\\n\t\tkestrino -root\t\t\t    \\n\\n\\n\n"
              "fade:\tTrue\n"},
        TCase{"OneLineList", "programs:\tmaze -root", lcAdded,
              "programs:\tmaze -root\\n\\\n\t\t\t\tkestrino -root\t\t\t    \\n"},
        TCase{"NoFinalNewline", Head + Maze + "\t\t\t\tmaze -root \\n", lcAdded,
              Head + Maze + "\t\t\t\tmaze -root \\n\\\n\t\t\t\tkestrino -root\t\t\t    \\n"},
        TCase{"EmptyList", "programs:\nfade:\tTrue\n", lcAdded,
              "programs:\\\n\t\t\t\tkestrino -root\t\t\t    \\n\nfade:\tTrue\n"},
        TCase{"NoList", "timeout:\t0:10:00\n! programs: in a comment\nfade:\tTrue\n", lcNoList, ""},
        TCase{"ListNamedInAValueOnly", "textProgram:\techo programs: none\n", lcNoList, ""}),
    [](const testing::TestParamInfo<TCase>& I) { return std::string(I.param.Name); });

// Binary mode keeps line ends as they are on disk. A file that is missing or can't be opened gives
// an empty string, so the tests check existence separately.
std::string Contents(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// Every test gets a home directory of its own and passes it to AddToXScreenSaver, which keeps the
// list of the user running the tests out of play.
class AddToXScreenSaverTest : public testing::Test {
 protected:
  void SetUp() override {
    Home =
        fs::temp_directory_path() / ("kestrino-xss-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process numbers are reused, so a directory left by an earlier run could have the same name
    // and bring in an old list or backup.
    fs::remove_all(Home);
    fs::create_directories(Home);
  }
  void TearDown() override {
    std::error_code E;
    // A test that stops early may leave the home without write permission, and then nothing in it
    // could be removed. The error code overloads keep a failed cleanup from throwing.
    fs::permissions(Home, fs::perms::owner_all, E);
    fs::remove_all(Home, E);
  }
  fs::path File() const { return Home / ".xscreensaver"; }
  fs::path Backup() const { return Home / ".xscreensaver.kestrino-backup"; }
  fs::path Home;
};

TEST_F(AddToXScreenSaverTest, AddsKeepsABackupAndChangesNothingTheSecondTime) {
  const std::string Old = Head + Maze + Tail;
  // The temporary stream closes at the end of the statement, so the whole text is in the file
  // before the next line reads it.
  std::ofstream(File(), std::ios::binary) << Old;
  ASSERT_EQ(AddToXScreenSaver(Home), 0);
  EXPECT_EQ(Contents(File()), Head + Maze + Ours + Tail);
  EXPECT_EQ(Contents(Backup()), Old);
  ASSERT_EQ(AddToXScreenSaver(Home), 0);
  EXPECT_EQ(Contents(File()), Head + Maze + Ours + Tail);
  // Had the second run made a backup, it would hold the list with the entry already in it, and the
  // user's original would be lost.
  EXPECT_EQ(Contents(Backup()), Old) << "a run that changed nothing replaced the backup";
}

TEST_F(AddToXScreenSaverTest, WithoutAFileOrAListItChangesNothing) {
  EXPECT_EQ(AddToXScreenSaver(Home), 1);
  EXPECT_FALSE(fs::exists(File()));
  std::ofstream(File(), std::ios::binary) << "fade:\tTrue\n";
  EXPECT_EQ(AddToXScreenSaver(Home), 1);
  EXPECT_EQ(Contents(File()), "fade:\tTrue\n");
  // Neither failed run may leave a backup behind, since no edit was made.
  EXPECT_FALSE(fs::exists(Backup()));
}

TEST_F(AddToXScreenSaverTest, AFileThatCannotBeReadOrReplacedStaysAsItWas) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads and writes every file";
  const std::string Old = Head + Maze + Tail;
  std::ofstream(File(), std::ios::binary) << Old;
  fs::permissions(File(), fs::perms::none);
  EXPECT_EQ(AddToXScreenSaver(Home), 1);
  // The file is made readable again so that the next failure can come only from the directory.
  fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
  // A home in which no file can be made: no backup, no replacement.
  fs::permissions(Home, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(AddToXScreenSaver(Home), 1);
  fs::permissions(Home, fs::perms::owner_all);
  // The exit code alone doesn't show that the file survived, so its bytes are compared after both
  // failures.
  EXPECT_EQ(Contents(File()), Old);
}

// A directory passes a plain existence check, and POSIX even lets it be opened for reading; the
// error then comes only with the first read. The command must still return 1 and leave the
// directory in place.
TEST_F(AddToXScreenSaverTest, ADirectoryInTheFilesPlaceIsReported) {
  fs::create_directories(File());
  EXPECT_EQ(AddToXScreenSaver(Home), 1);
  EXPECT_TRUE(fs::is_directory(File()));
}

}  // namespace
}  // namespace Kestrino
