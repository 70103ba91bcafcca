// The Windows settings file: writes go to the application-data folder, and
// while no file is there, settings are read from the Windows directory's
// file, where earlier versions kept them.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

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
    for (const std::wstring& Dir : {User, Legacy}) {
      DeleteFileW((Dir + L"\\KestrinoSS.INI").c_str());
      RemoveDirectoryW(Dir.c_str());
    }
    RemoveDirectoryW(Root.c_str());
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

}  // namespace
}  // namespace Kestrino
