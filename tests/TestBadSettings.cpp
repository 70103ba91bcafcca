// Broken settings files, as users and accidents make them. With each, the
// settings load as documented (defaults where a value is not valid), the
// saver's scene starts and runs, and kestrino-render starts and exits 0.
// And a save that is killed half-way never leaves a mix of two files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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

// A settings file that calls AfterWrite after each write.
class TWatchedFile : public TSettingsFile {
 public:
  TWatchedFile(const fs::path& Path, std::function<void()> AAfterWrite)
      : File(Path, &Writer), AfterWrite(std::move(AAfterWrite)) {}
  std::optional<std::string> ReadString(const std::string& Section,
                                        const std::string& Key) const override {
    return File.ReadString(Section, Key);
  }
  void WriteStrings(const std::string& Section,
                    const std::vector<TSettingsValue>& Values) override {
    File.WriteStrings(Section, Values);
    AfterWrite();
  }

 private:
  TSyncedFileWriter Writer;
  TIniFile File;
  std::function<void()> AfterWrite;
};

// The user's own notes in the settings file: a section of many lines that no
// save may lose a line of.
std::string Notes() {
  std::string Text = "[Notes]\n";
  for (int Line = 0; Line < 4000; ++Line) {
    Text += "note " + std::to_string(Line) + " = kept whatever happens to the saver's keys\n";
  }
  return Text;
}

// A file like a user's: a comment, the saver's section split in two around
// a long section of notes.
std::string UsersFile() {
  return "; mine\n" + Header + "NumBalls=12\nRadius=150\n\n" + Notes() + "\n" + Header +
         "RenderMode=3\nRestitution=60\n";
}

// The temporary files in Dir.
size_t TempFiles(const fs::path& Dir) {
  size_t Count = 0;
  for (const auto& Entry : fs::directory_iterator(Dir)) {
    Count += Entry.path().extension() == ".tmp" ? 1 : 0;
  }
  return Count;
}

// Two settings that differ in every key, saved in turn by a child process
// that is killed at a random moment, again and again. A save is one
// replacement of the file, so the file must always be the one before a save
// or after it, whole: never some keys of one save and some of the other,
// never a line of the notes lost. And the temporary files that kills leave
// do not pile up: the next save removes them.
TEST_F(BadSettings, KilledSaveLeavesOldOrNewContent) {
  const TSettings A{3, 40, 1, 100, 2};
  const TSettings B{12, 150, 3, 60, 1};
  const fs::path Path = Dir / SettingsFileName;
  const std::string Initial = UsersFile();

  // The file after a save of A or of B, whatever came before.
  const fs::path Copy = Dir / "copy.ini";
  const auto Saving = [&](const TSettings& Settings, const std::string& From) {
    WriteBytes(Copy, From);
    TWatchedFile File(Copy, [] {});
    SaveSettings(Settings, File);
    return ReadBytes(Copy);
  };
  const std::string AfterA = Saving(A, Initial), AfterB = Saving(B, AfterA);
  ASSERT_EQ(Saving(B, Initial), AfterB);
  ASSERT_EQ(Saving(A, AfterB), AfterA);
  fs::remove(Copy);
  const std::set<std::string> States{Initial, AfterA, AfterB};
  ASSERT_EQ(States.size(), 3u);
  for (const std::string& State : States) {
    ASSERT_NE(State.find(Notes()), std::string::npos) << "a save lost the notes";
  }

  WriteBytes(Path, Initial);
  std::mt19937 Random(77);
  std::map<std::string, int> Outcomes;  // how often each state was found
  int LeftTemporary = 0;                // kills that left a temporary file
  size_t MostTemporary = 0;
  constexpr int Kills = 400;
  for (int Kill = 0; Kill < Kills; ++Kill) {
    // The child says when each save is done, so that the kills spread over
    // whole saves however busy the machine is: after a random number of
    // saves, and then a random moment within the next one, as long as the
    // child's saves have been taking.
    int Saved[2];
    ASSERT_EQ(::pipe(Saved), 0);
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      TWatchedFile File(Path, [&] {
        if (::write(Saved[1], "s", 1) != 1) ::_exit(1);
      });
      for (;;) {
        SaveSettings(A, File);
        SaveSettings(B, File);
      }
    }
    ::close(Saved[1]);
    const size_t TempsBefore = TempFiles(Dir);
    const int Saves = std::uniform_int_distribution<int>(0, 2)(Random);
    char Byte;
    auto Last = std::chrono::steady_clock::now();
    std::chrono::microseconds SaveTime{0};
    for (int I = 0; I < Saves; ++I) {
      ASSERT_EQ(::read(Saved[0], &Byte, 1), 1);
      const auto Now = std::chrono::steady_clock::now();
      SaveTime = std::chrono::duration_cast<std::chrono::microseconds>(Now - Last);
      Last = Now;
    }
    const auto Within = std::max<int64_t>(SaveTime.count(), 300);
    ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int64_t>(0, Within)(Random)));
    ::kill(Child, SIGKILL);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    ::close(Saved[0]);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "the child ended by itself: " << Status;
    const std::string Now = ReadBytes(Path);
    ASSERT_TRUE(States.count(Now) == 1) << "after kill " << Kill << ":\n" << Now.substr(0, 400);
    ++Outcomes[Now];
    const size_t Temps = TempFiles(Dir);
    LeftTemporary += Temps > TempsBefore ? 1 : 0;
    MostTemporary = std::max(MostTemporary, Temps);
  }
  std::printf(
      "%d kills: the file as before %d times, as after a save of A %d, of B %d; "
      "%d kills inside a write (a temporary file left), at most %zu left at once\n",
      Kills, Outcomes[Initial], Outcomes[AfterA], Outcomes[AfterB], LeftTemporary, MostTemporary);
  // The kills did land at different moments, and some inside a write.
  EXPECT_GE(Outcomes.size(), 2u);
  EXPECT_GE(LeftTemporary, 1);

  // The next save leaves no temporary file, and only the settings file.
  TWatchedFile File(Path, [] {});
  SaveSettings(A, File);
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Dir)) {
    Names.push_back(Entry.path().filename().string());
  }
  EXPECT_EQ(Names, std::vector<std::string>{SettingsFileName});
  EXPECT_NE(ReadBytes(Path).find(Notes()), std::string::npos);
}

// A disk that fills during a save: the file stays as it was, notes and all,
// no temporary file stays, and the message says why. The child process
// cannot grow a file past a few kilobytes (RLIMIT_FSIZE, with SIGXFSZ
// ignored, fails the write as a full disk does, with EFBIG).
TEST_F(BadSettings, FullDiskSaveKeepsTheFileAndSaysWhy) {
  const fs::path Path = Dir / SettingsFileName;
  WriteBytes(Path, UsersFile());
  int Message[2];
  ASSERT_EQ(::pipe(Message), 0);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit Limit{};
    getrlimit(RLIMIT_FSIZE, &Limit);
    Limit.rlim_cur = 8192;
    if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) ::_exit(2);
    TWatchedFile File(Path, [] {});
    std::string Text = "saved";
    try {
      SaveSettings(TSettings{3, 40, 1, 100, 2}, File);
    } catch (const ESettingsWriteError& E) {
      Text = E.what();
    }
    const bool Sent =
        ::write(Message[1], Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    ::_exit(Sent ? 0 : 1);
  }
  ::close(Message[1]);
  std::string Text;
  char Piece[256];
  for (ssize_t Got; (Got = ::read(Message[0], Piece, sizeof Piece)) > 0;) Text.append(Piece, Got);
  ::close(Message[0]);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
  EXPECT_EQ(Text, "Unable to write to " + Path.string() + ": " + ErrnoText(EFBIG));
  EXPECT_EQ(ReadBytes(Path), UsersFile());
  EXPECT_EQ(TempFiles(Dir), 0u);
}

}  // namespace
}  // namespace Kestrino
