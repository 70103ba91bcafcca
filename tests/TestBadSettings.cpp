// Broken settings files, as users and accidents make them. With each, the
// settings load as documented (defaults where a value is not valid), the
// saver's scene starts and runs, and kestrino-render starts and exits 0.
// And a save that is killed half-way never leaves a mix of two files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Fault.h"
#include "platform/files/TempFile.h"
#include "shell/IniFile.h"
#include "shell/SaverGlobals.h"
#include "shell/SaverSettings.h"
#include "shell/Scene.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

const std::string Header = std::string("[") + SettingsSection + "]\n";

// A directory of its own for each test, removed afterwards.
class BadSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("kestrino-bad-settings-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  fs::path Dir;
};

void WriteBytes(const fs::path& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
}

std::string ReadBytes(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Appended piece by piece: GCC 12 mistakes "{" + string for an overlapping
// copy.
std::string Show(const TSettings& S) {
  std::string Text = "{";
  Text += std::to_string(S.NumBalls);
  Text += ", ";
  Text += std::to_string(S.Radius);
  Text += ", ";
  Text += std::to_string(unsigned{S.RenderMode});
  Text += ", ";
  Text += std::to_string(unsigned{S.Restitution});
  Text += "}";
  return Text;
}

// How a case puts its settings file in place: as bytes, or as something a
// file reader cannot read.
enum class TMake { Bytes, Directory, Fifo, UnderAFile };

struct TBadFile {
  const char* Name;
  TMake Make;
  std::string Content;
  TSettings Expected;
};

std::string Garbage() {
  std::mt19937 Random(2024);
  std::string Bytes(4096, '\0');
  for (char& B : Bytes) B = static_cast<char>(Random());
  return Bytes;
}

std::vector<TBadFile> BadFiles() {
  const TSettings Defaults;
  return {
      {"Empty", TMake::Bytes, "", Defaults},
      {"BinaryGarbage", TMake::Bytes, Garbage(), Defaults},
      {"GarbageAroundTheSection",
       TMake::Bytes,
       Garbage() + "\n" + Header + "Radius=33\n" + Garbage(),
       {5, 33, 2, 85}},
      {"HugeNumbers",
       TMake::Bytes,
       Header + "NumBalls=99999999999\nRadius=2147483647\nRenderMode=2147483647\n"
                "Restitution=4294967296\n",
       {5, 2147483647, 255, 85}},
      {"NegativeNumbers",
       TMake::Bytes,
       Header + "NumBalls=-3\nRadius=-2147483648\nRenderMode=-1\nRestitution=-2147483649\n",
       {-3, INT32_MIN, 255, 85}},
      // Nine digits overflow, but not when the first is a leading zero.
      {"HexOverflow",
       TMake::Bytes,
       Header + "NumBalls=0x100000000\nRadius=$FFFFFFFF\nRenderMode=0x1FF\n"
                "Restitution=$0FFFFFFFF\n",
       {5, -1, 255, 255}},
      {"HalfNumbers", TMake::Bytes,
       Header + "NumBalls=0x\nRadius=$\nRenderMode=-\nRestitution=7;%\n", Defaults},
      {"DuplicateKeysAndSections",
       TMake::Bytes,
       Header + "NumBalls=3\nnumballs=9\n" + Header + "NumBalls=8\nRadius=50\n",
       {3, 100, 2, 85}},
      {"MissingSection", TMake::Bytes, "NumBalls=3\nRadius=50\n[Other]\nRenderMode=1\n", Defaults},
      {"UnclosedSection", TMake::Bytes, std::string("[") + SettingsSection + "\nNumBalls=3\n",
       Defaults},
      {"VeryLongLines",
       TMake::Bytes,
       std::string(300000, 'x') + "\n" + Header + "NumBalls=" + std::string(200000, '0') +
           "7\nRadius=" + std::string(100000, '9') + "\nRenderMode=1" + std::string(100000, ' ') +
           "\n",
       {7, 100, 1, 85}},
      {"OverTheSizeLimit", TMake::Bytes,
       Header + "NumBalls=3\n" + std::string(MaxIniFileSize, '\n'), Defaults},
      {"Directory", TMake::Directory, "", Defaults},
      {"Fifo", TMake::Fifo, "", Defaults},
      {"UnderAFile", TMake::UnderAFile, "", Defaults},
  };
}

// Puts Case's file in Dir and returns the path the settings are read from.
fs::path MakeFile(const fs::path& Dir, const TBadFile& Case) {
  const fs::path Path = Dir / Case.Name / SettingsFileName;
  fs::create_directories(Path.parent_path());
  switch (Case.Make) {
    case TMake::Bytes:
      WriteBytes(Path, Case.Content);
      return Path;
    case TMake::Directory:
      fs::create_directory(Path);
      return Path;
    case TMake::Fifo:
      // Opening a FIFO for reading would wait for a writer for ever.
      EXPECT_EQ(::mkfifo(Path.c_str(), 0600), 0);
      return Path;
    case TMake::UnderAFile:
      WriteBytes(Path, Header + "NumBalls=3\n");
      return Path / SettingsFileName;
  }
  return Path;
}

TEST_F(BadSettings, LoadGivesDocumentedValuesAndTheSceneRuns) {
  for (const TBadFile& Case : BadFiles()) {
    SCOPED_TRACE(Case.Name);
    const fs::path Path = MakeFile(Dir, Case);
    TSaverGlobals G;
    // Values that are no key's default, so that a key that falls back shows.
    G.NumBalls = 1;
    G.Radius = 2;
    G.RenderMode = 3;
    G.Restitution = 4;
    LoadSettings(G, TIniFile(Path));
    EXPECT_EQ(Show(G), Show(Case.Expected));

    // What the saver does next with them, on a small display.
    TFaultRecorder Faults;
    G.SeedSource = [] { return 11u; };
    G.DisplayBitmap.SetSize(64, 48);
    Initialize(G);
    for (int Frame = 0; Frame < 4; ++Frame) ProcessNextFrame(G);
    EXPECT_EQ(Faults.Texts, std::vector<std::string>{});
  }
}

TEST_F(BadSettings, RenderToolStarts) {
  for (const TBadFile& Case : BadFiles()) {
    SCOPED_TRACE(Case.Name);
    const fs::path Path = MakeFile(Dir, Case);
    const fs::path Out = Dir / Case.Name / "out";
    const std::string Command = "'" KESTRINO_RENDER_PATH "' --settings '" + Path.string() +
                                "' --size 48x36 --frames 3 --seed 5 --out '" + Out.string() +
                                "' >/dev/null 2>'" + (Dir / "stderr.txt").string() + "'";
    const int Status = std::system(Command.c_str());
    ASSERT_TRUE(WIFEXITED(Status)) << Status;
    EXPECT_EQ(WEXITSTATUS(Status), 0) << ReadBytes(Dir / "stderr.txt");
    EXPECT_TRUE(fs::exists(Out / "frame-0003.png"));
  }
}

// A settings file that calls AfterWrite after each value it wrote.
class TWatchedFile : public TSettingsFile {
 public:
  TWatchedFile(const fs::path& Path, std::function<void()> AfterWrite)
      : File(Path, &Writer), AfterWrite(std::move(AfterWrite)) {}
  std::optional<std::string> ReadString(const std::string& Section,
                                        const std::string& Key) const override {
    return File.ReadString(Section, Key);
  }
  void WriteString(const std::string& Section, const std::string& Key,
                   const std::string& Value) override {
    File.WriteString(Section, Key, Value);
    AfterWrite();
  }

 private:
  TSyncedFileWriter Writer;
  TIniFile File;
  std::function<void()> AfterWrite;
};

// Two settings that differ in every key, saved in turn by a child process
// that is killed at a random moment, again and again. Each value is replaced
// atomically, so the file must always be one that whole value writes can
// make (a save cut short leaves some values of the one and some of the
// other); anything else is a torn write.
TEST_F(BadSettings, KilledSaveLeavesOldOrNewContent) {
  const TSettings A{3, 40, 1, 100, 2};
  const TSettings B{12, 150, 3, 60, 1};
  const fs::path Path = Dir / SettingsFileName;
  const std::string Initial = "; mine\n" + Header + "NumBalls=12\nRadius=150\n\n[Other]\nX=1\n" +
                              Header + "RenderMode=3\nRestitution=60\n";

  // The states: what saves of A and B, each possibly cut short after any
  // value, can make of the file in any order, found on a copy. A save cut
  // short is one whose file throws after a given number of values.
  struct TCut {};
  std::set<std::string> States{Initial};
  std::vector<std::string> Pending{Initial};
  const fs::path Copy = Dir / "copy.ini";
  while (!Pending.empty()) {
    const std::string From = Pending.back();
    Pending.pop_back();
    for (const TSettings* Settings : {&A, &B}) {
      for (int Values = 1; Values <= 5; ++Values) {
        WriteBytes(Copy, From);
        int Written = 0;
        TWatchedFile File(Copy, [&] {
          if (++Written == Values) throw TCut{};
        });
        try {
          SaveSettings(*Settings, File);
        } catch (const TCut&) {
        }
        if (States.insert(ReadBytes(Copy)).second) Pending.push_back(ReadBytes(Copy));
      }
    }
  }
  fs::remove(Copy);
  // At least every mix of the five values, each from A or from B.
  ASSERT_GE(States.size(), 32u);

  WriteBytes(Path, Initial);
  std::mt19937 Random(77);
  std::set<std::string> Seen;
  for (int Kill = 0; Kill < 40; ++Kill) {
    // The child says when each value is written, so that the kills spread
    // over the whole cycle however busy the machine is: after a random
    // number of values, and a random moment later, often inside a write.
    int Written[2];
    ASSERT_EQ(::pipe(Written), 0);
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      TWatchedFile File(Path, [&] {
        if (::write(Written[1], "w", 1) != 1) ::_exit(1);
      });
      for (;;) {
        SaveSettings(A, File);
        SaveSettings(B, File);
      }
    }
    ::close(Written[1]);
    const int Values = std::uniform_int_distribution<int>(1, 12)(Random);
    char Byte;
    for (int I = 0; I < Values; ++I) ASSERT_EQ(::read(Written[0], &Byte, 1), 1);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 300)(Random));
    ::kill(Child, SIGKILL);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "the child ended by itself: " << Status;
    const std::string Now = ReadBytes(Path);
    ASSERT_TRUE(States.count(Now) == 1) << "after kill " << Kill << ":\n" << Now;
    Seen.insert(Now);
    ::close(Written[0]);
  }
  // The kills did land at different moments.
  EXPECT_GE(Seen.size(), 3u);
  // A kill between creating the temporary file and renaming it leaves that
  // file behind (hidden); the settings file itself is never touched.
  for (const auto& Entry : fs::directory_iterator(Dir)) {
    const std::string Name = Entry.path().filename().string();
    EXPECT_TRUE(Name == SettingsFileName || Name.rfind(std::string(".") + SettingsFileName, 0) == 0)
        << Name;
  }
}

}  // namespace
}  // namespace Kestrino
