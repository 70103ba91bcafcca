// The Windows settings file: writes go to the application-data folder, and
// while no file is there, settings are read from the Windows directory's
// file, where earlier versions kept them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/Win32Services.h"
#include "shell/SaverSettings.h"

namespace Kestrino {
namespace {

std::string ReadAll(const std::wstring& Path) {
  std::ifstream In(Path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::wstring& Path, const std::string& Text) {
  std::ofstream(Path.c_str(), std::ios::binary) << Text;
}

// A user folder and a legacy folder under a fresh temporary directory.
class ProfileSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t Temp[MAX_PATH];
    GetTempPathW(MAX_PATH, Temp);
    Root = std::wstring(Temp) + L"kestrino-profile-" + std::to_wstring(GetCurrentProcessId()) +
           L"-" + Widen(::testing::UnitTest::GetInstance()->current_test_info()->name());
    User = Root + L"\\user";
    Legacy = Root + L"\\windows";
    ASSERT_TRUE(CreateDirectoryW(Root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(User.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Legacy.c_str(), nullptr));
  }

  void TearDown() override {
    SetFileAttributesW(UserFile().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
  }

  // The names in the user folder.
  std::vector<std::string> UserEntries() const {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(User)) {
      Names.push_back(Entry.path().filename().string());
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  std::wstring UserFile() const { return User + L"\\KestrinoSS.INI"; }
  std::wstring LegacyFile() const { return Legacy + L"\\KestrinoSS.INI"; }

  std::wstring Root, User, Legacy;
};

TEST_F(ProfileSettingsFile, ReadsTheWindowsDirectoryFileWhileTheUserHasNone) {
  WriteAll(
      LegacyFile(),
      "[Screen Saver.Kestrino Screen Saver]\r\nNumBalls = 7\r\nRadius=0x40\r\nRenderMode=3\r\n");
  const TProfileSettingsFile File(L"KestrinoSS.INI", User, Legacy);
  TSettings S;
  LoadSettings(S, File);
  EXPECT_EQ(S.NumBalls, 7);
  EXPECT_EQ(S.Radius, 64);
  EXPECT_EQ(S.RenderMode, 3);
  EXPECT_EQ(S.Restitution, 85);  // missing: the default
  // Section and key names match regardless of case, as on every INI file.
  EXPECT_EQ(File.ReadString("screen saver.kestrino screen saver", "NUMBALLS"), "7");
}

TEST_F(ProfileSettingsFile, OnceTheUserHasAFileTheWindowsDirectoryIsNotRead) {
  WriteAll(LegacyFile(), "[Screen Saver.Kestrino Screen Saver]\r\nNumBalls=7\r\nRadius=50\r\n");
  WriteAll(UserFile(), "[Screen Saver.Kestrino Screen Saver]\r\nNumBalls=3\r\n");
  const TProfileSettingsFile File(L"KestrinoSS.INI", User, Legacy);
  EXPECT_EQ(File.ReadString(SettingsSection, "NumBalls"), "3");
  EXPECT_EQ(File.ReadString(SettingsSection, "Radius"), std::nullopt);  // no mixing of the two
}

TEST_F(ProfileSettingsFile, SavingWritesTheUserFileAndLeavesTheOldOneAlone) {
  const std::string Old = "[Screen Saver.Kestrino Screen Saver]\r\nNumBalls=7\r\n";
  WriteAll(LegacyFile(), Old);
  TProfileSettingsFile File(L"KestrinoSS.INI", User, Legacy);
  TSettings S;
  LoadSettings(S, File);
  S.Radius = 150;
  S.Restitution = 40;
  SaveSettings(S, File);

  EXPECT_EQ(ReadAll(LegacyFile()), Old);
  TSettings Again;
  LoadSettings(Again, File);
  EXPECT_EQ(Again.NumBalls, 7);  // carried over from the old file
  EXPECT_EQ(Again.Radius, 150);
  EXPECT_EQ(Again.RenderMode, 2);
  EXPECT_EQ(Again.Restitution, 40);
  EXPECT_NE(ReadAll(UserFile()).find("Radius=150"), std::string::npos);
}

// A value longer than the profile functions' first buffer is read whole, so
// that it means what it says: leading zeros before a number, and text that
// makes no number however many zeros come first.
TEST_F(ProfileSettingsFile, ValuesLongerThanTheBufferReadWhole) {
  const std::string Zeros(1000, '0');
  WriteAll(UserFile(), "[Screen Saver.Kestrino Screen Saver]\r\nNumBalls=" + Zeros +
                           "7\r\nRadius=" + Zeros + "5x\r\n");
  const TProfileSettingsFile File(L"KestrinoSS.INI", User, Legacy);
  EXPECT_EQ(File.ReadString(SettingsSection, "NumBalls"), Zeros + "7");
  TSettings S;
  LoadSettings(S, File);
  EXPECT_EQ(S.NumBalls, 7);
  EXPECT_EQ(S.Radius, 100);  // the default
}

TEST_F(ProfileSettingsFile, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
  TProfileSettingsFile File(L"KestrinoSS.INI", Root + L"\\missing", Legacy);
  try {
    SaveSettings(TSettings{}, File);
    FAIL() << "saving into a folder that does not exist succeeded";
  } catch (const ESettingsWriteError& E) {
    EXPECT_NE(std::string(E.what()).find("missing\\KestrinoSS.INI"), std::string::npos) << E.what();
  }
}

// The value of Key in the saver's section as the profile functions read it;
// "(none)" when they find nothing.
std::string ProfileValue(const std::wstring& Path, const std::string& Key) {
  wchar_t Value[512] = L"";
  const DWORD Length = GetPrivateProfileStringW(Widen(SettingsSection).c_str(), Widen(Key).c_str(),
                                                L"(none)", Value, 512, Path.c_str());
  return Narrow(std::wstring(Value, Length));
}

const char* const Keys[] = {"NumBalls", "Radius", "RenderMode", "Restitution", "Monitors"};

std::string Utf16Le(const std::wstring& Text) {
  std::string Bytes = "\xFF\xFE";
  for (const wchar_t Unit : Text) {
    Bytes += static_cast<char>(Unit & 0xFF);
    Bytes += static_cast<char>(Unit >> 8);
  }
  return Bytes;
}

// A save keeps the file in its encoding with every other line as it was,
// and the system's own profile functions read what it wrote: the saver and
// anything else that reads the file with them agree on it.
TEST_F(ProfileSettingsFile, SavesKeepTheEncodingAndTheProfileFunctionsReadThem) {
  const std::string Saved =
      "[Screen Saver.Kestrino Screen Saver]\r\nNumBalls=3\r\nRadius=40\r\nRenderMode=1\r\n"
      "Restitution=100\r\nMonitors=2\r\n";
  const std::wstring WideSaved(Saved.begin(), Saved.end());
  struct TCase {
    const char* Name;
    std::string Before, After;  // empty Before: no file
  };
  const TCase Cases[] = {
      {"NoFile", "", Saved},
      {"Ansi", "[Other]\r\nName=\xC4\r\n", "[Other]\r\nName=\xC4\r\n\r\n" + Saved},
      {"AnsiLf", "[Other]\nName=x\n",
       "[Other]\nName=x\n\n[Screen Saver.Kestrino Screen Saver]\n"
       "NumBalls=3\nRadius=40\nRenderMode=1\nRestitution=100\n"
       "Monitors=2\n"},
      {"Utf16", Utf16Le(L"[Other]\r\nName=\u00C4\u4E2D\r\n"),
       Utf16Le(L"[Other]\r\nName=\u00C4\u4E2D\r\n\r\n" + WideSaved)},
      {"Utf16KeysThere",
       Utf16Le(L"[Screen Saver.Kestrino Screen Saver]\r\nRadius = 7\r\nNumBalls=1\r\n\r\n"
               L"[Notes]\r\n\u4E2D=1\r\n"),
       Utf16Le(L"[Screen Saver.Kestrino Screen Saver]\r\nRadius = 40\r\nNumBalls=3\r\n"
               L"RenderMode=1\r\nRestitution=100\r\nMonitors=2\r\n\r\n[Notes]\r\n\u4E2D=1\r\n")},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    DeleteFileW(UserFile().c_str());
    if (!Case.Before.empty()) WriteAll(UserFile(), Case.Before);
    TProfileSettingsFile File(L"KestrinoSS.INI", User, Legacy);
    SaveSettings({3, 40, 1, 100, 2}, File);
    EXPECT_EQ(ReadAll(UserFile()), Case.After);
    for (const char* Key : Keys) {
      EXPECT_EQ(ProfileValue(UserFile(), Key), File.ReadString(SettingsSection, Key).value_or("?"))
          << Key;
    }
    EXPECT_EQ(UserEntries(), std::vector<std::string>{"KestrinoSS.INI"});
  }
}

// What the profile functions read from files that people and older
// versions wrote, the store reads too.
TEST_F(ProfileSettingsFile, ReadsWhatTheProfileFunctionsRead) {
  const std::string Header = "[Screen Saver.Kestrino Screen Saver]\r\n";
  const std::string Files[] = {
      Header + "NumBalls=7\r\nRadius=0x40\r\n",
      "[screen saver.kestrino screen saver]\r\nnumballs=7\r\n",
      Header + "  NumBalls  =  7  \r\nRadius\t=\t9\r\n",
      Header + "NumBalls=7\r\nNumBalls=8\r\n",
      Header + "NumBalls=\r\nRadius=5\r\n",
      Header + "; NumBalls=7\r\nRadius=5\r\n",
      "[Other]\r\nNumBalls=7\r\n" + Header + "Radius=5\r\n",
      Header + "NumBalls=7\nRadius=5\n",
      Header + "NumBalls=\"7\"\r\n",
      Utf16Le(L"[Screen Saver.Kestrino Screen Saver]\r\nNumBalls=7\r\nRadius=5\r\n"),
  };
  for (const std::string& Text : Files) {
    SCOPED_TRACE(Text);
    WriteAll(UserFile(), Text);
    const TProfileSettingsFile File(L"KestrinoSS.INI", User, Legacy);
    for (const char* Key : Keys) {
      EXPECT_EQ(File.ReadString(SettingsSection, Key).value_or("(none)"),
                ProfileValue(UserFile(), Key))
          << Key;
    }
  }
}

// A save that cannot be made says why, and leaves the file and the folder
// as they were.
TEST_F(ProfileSettingsFile, AFailedSaveSaysWhyAndKeepsTheFile) {
  struct TCase {
    const char* Name;
    std::string Content;
    bool ReadOnly;
    const char* Reason;  // null: any the system gives
  };
  const TCase Cases[] = {
      {"ReadOnly", "[Notes]\r\nMine=1\r\n", true, nullptr},
      {"TooLarge", "[Notes]\r\n" + std::string(MaxIniFileSize, ';') + "\r\n", false,
       "the file is larger than 1 MiB, too large to edit"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteAll(UserFile(), Case.Content);
    if (Case.ReadOnly) {
      ASSERT_TRUE(SetFileAttributesW(UserFile().c_str(), FILE_ATTRIBUTE_READONLY));
    }
    TProfileSettingsFile File(L"KestrinoSS.INI", User, Legacy);
    std::string Message = "saved";
    try {
      SaveSettings(TSettings{}, File);
    } catch (const ESettingsWriteError& E) {
      Message = E.what();
    }
    const std::string Start = "Unable to write to " + Narrow(UserFile()) + ": ";
    EXPECT_TRUE(Message.starts_with(Start)) << Message;
    EXPECT_GT(Message.size(), Start.size()) << "no reason given";
    if (Case.Reason != nullptr) {
      EXPECT_EQ(Message, Start + Case.Reason);
    }
    SetFileAttributesW(UserFile().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadAll(UserFile()), Case.Content);
    EXPECT_EQ(UserEntries(), std::vector<std::string>{"KestrinoSS.INI"});
  }
}

// A path of the build: on Wine's Z: drive, which is the Unix root.
std::wstring BuildPath(std::string Path) {
  if (!Path.starts_with("/")) return Widen(Path);
  std::replace(Path.begin(), Path.end(), '/', '\\');
  return Widen("Z:" + Path);
}

// The saver's saves (kestrino_save_loop.exe, two settings in turn), ended
// with TerminateProcess at random moments, again and again, on a file with
// a section of many notes of the user's: the file is always the one before
// a save or after it, whole, with every line of the notes; and the
// temporary files that the kills leave are gone after the next save.
TEST_F(ProfileSettingsFile, KilledSavesLeaveTheWholeOldOrNewFile) {
  std::string Notes = "[Notes]\r\n";
  // Appended piece by piece: GCC 12 mistakes "n" + string for an
  // overlapping copy.
  for (int Line = 0; Line < 60000; ++Line) {
    Notes += 'n';
    Notes += std::to_string(Line);
    Notes += "=kept\r\n";
  }
  std::string Initial = "; mine\r\n";
  Initial += Notes;
  Initial += "\r\n[Screen Saver.Kestrino Screen Saver]\r\nNumBalls=12\r\nRadius=150\r\n";
  ASSERT_LT(Initial.size(), MaxIniFileSize);
  const TSettings A{3, 40, 1, 100, 2}, B{12, 150, 3, 60, 1};
  // The file after a save of each, found on the file itself beforehand.
  std::string AfterA, AfterB;
  {
    WriteAll(UserFile(), Initial);
    TProfileSettingsFile File(L"KestrinoSS.INI", User, User);
    SaveSettings(A, File);
    AfterA = ReadAll(UserFile());
    SaveSettings(B, File);
    AfterB = ReadAll(UserFile());
  }
  ASSERT_NE(AfterA.find(Notes), std::string::npos);
  ASSERT_NE(AfterB.find(Notes), std::string::npos);
  WriteAll(UserFile(), Initial);

  std::mt19937 Random(1234);
  std::map<std::string, int> Outcomes;
  int LeftTemporary = 0;
  constexpr int Kills = 100;
  const std::wstring Loop = BuildPath(KESTRINO_SAVE_LOOP_PATH);
  const auto Temporaries = [&] { return UserEntries().size() - 1; };
  const ULONGLONG Start = GetTickCount64();
  for (int Kill = 0; Kill < Kills; ++Kill) {
    SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
    HANDLE Read = nullptr, Write = nullptr;
    ASSERT_TRUE(CreatePipe(&Read, &Write, &Inherit, 0));
    SetHandleInformation(Read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdOutput = Write;
    Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring Line = L"\"" + Loop + L"\" \"" + User + L"\"";
    PROCESS_INFORMATION Child{};
    ASSERT_TRUE(CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &Startup, &Child))
        << Narrow(Line);
    CloseHandle(Write);
    const size_t TempsBefore = Temporaries();
    // After a random number of saves, at a random moment of the next one,
    // as long as the saves have been taking (counted in spins of this
    // thread, so that no clock's grain decides where the kills land).
    const int Saves = std::uniform_int_distribution<int>(1, 3)(Random);
    uint64_t Spins = 0, SpinsPerSave = 0;
    for (int I = 0; I < Saves; ++I) {
      DWORD Available = 0;
      Spins = 0;
      while (PeekNamedPipe(Read, nullptr, 0, nullptr, &Available, nullptr) && Available == 0) {
        ++Spins;
      }
      char Byte;
      DWORD Got = 0;
      ASSERT_TRUE(ReadFile(Read, &Byte, 1, &Got, nullptr) && Got == 1) << "the saves stopped";
      SpinsPerSave = Spins;
    }
    const uint64_t Wait = std::uniform_int_distribution<uint64_t>(0, SpinsPerSave)(Random);
    for (uint64_t I = 0; I < Wait; ++I) {
      DWORD Available = 0;
      PeekNamedPipe(Read, nullptr, 0, nullptr, &Available, nullptr);
    }
    TerminateProcess(Child.hProcess, 9);
    ASSERT_EQ(WaitForSingleObject(Child.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(Child.hThread);
    CloseHandle(Child.hProcess);
    CloseHandle(Read);

    const std::string Now = ReadAll(UserFile());
    ASSERT_TRUE(Now == Initial || Now == AfterA || Now == AfterB)
        << "after kill " << Kill << ", " << Now.size() << " bytes:\n"
        << Now.substr(0, 300);
    ++Outcomes[Now == Initial ? "before" : Now == AfterA ? "A" : "B"];
    LeftTemporary += Temporaries() > TempsBefore ? 1 : 0;
  }
  std::printf(
      "%d kills in %llu ms: the file as after a save of A %d times, of B %d, as before %d; "
      "%d kills inside a write (a temporary file left)\n",
      Kills, GetTickCount64() - Start, Outcomes["A"], Outcomes["B"], Outcomes["before"],
      LeftTemporary);
  EXPECT_EQ(Outcomes["before"], 0) << "every child saved once before it was killed";
  EXPECT_GE(Outcomes.size(), 2u);

  // The next save removes what the kills left.
  TProfileSettingsFile File(L"KestrinoSS.INI", User, User);
  SaveSettings(A, File);
  EXPECT_EQ(ReadAll(UserFile()), AfterA);
  EXPECT_EQ(UserEntries(), std::vector<std::string>{"KestrinoSS.INI"});
}

}  // namespace
}  // namespace Kestrino
