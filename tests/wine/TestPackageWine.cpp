// The Windows packages under Wine: the installer, run silently as a
// deployment tool would run it and uninstalled as Settings -> Apps does; the
// zip that CPack makes, unpacked; and the version resources of the programs
// in them.
//
// scripts/wine-run.sh runs these tests in a fresh Wine prefix of their own,
// without a display: the installer and the uninstaller show no window with
// /S. The zip is made and unpacked first by tests/wine/UnpackZip.cmake (a
// CTest fixture). The installer's cases run one after another in the one
// prefix; each starts with Kestrino not installed and ends with it
// uninstalled.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "KestrinoVersion.h"

namespace Kestrino {
namespace {

namespace fs = std::filesystem;

// A path of the build, on Wine's Z: drive, which is the Unix root.
fs::path BuildPath(const char* Path) { return (fs::path("Z:") += Path).make_preferred(); }

const fs::path SetupProgram = BuildPath(KESTRINO_INSTALLER_PATH);
const fs::path BuiltSaver = BuildPath(KESTRINO_SCR_PATH);
const fs::path BuiltRender = BuildPath(KESTRINO_RENDER_PATH);
const fs::path ZipDir = BuildPath(KESTRINO_ZIP_DIR);

const std::wstring Version = L"" KESTRINO_VERSION;
const std::wstring InstallerName = L"Kestrino-" + Version + L"-setup.exe";
const std::wstring PackageName = L"Kestrino-" + Version + L"-win64";
const std::wstring Company = L"The Kestrino developers";

const wchar_t* const DesktopKey = L"Control Panel\\Desktop";
const wchar_t* const UninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrino";

std::string Bytes(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// The current user's registry: a string value (none when missing), a DWORD
// value (none when missing), and whether a key is there.
std::optional<std::wstring> ReadString(const wchar_t* Key, const wchar_t* Name) {
  wchar_t Text[1024];
  DWORD Size = sizeof Text;
  if (RegGetValueW(HKEY_CURRENT_USER, Key, Name, RRF_RT_REG_SZ, nullptr, Text, &Size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(Text);
}

std::optional<DWORD> ReadDword(const wchar_t* Key, const wchar_t* Name) {
  DWORD Value = 0;
  DWORD Size = sizeof Value;
  if (RegGetValueW(HKEY_CURRENT_USER, Key, Name, RRF_RT_REG_DWORD, nullptr, &Value, &Size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return Value;
}

// Writes the string value Name, or deletes it when Value is none.
void WriteString(const wchar_t* Key, const wchar_t* Name,
                 const std::optional<std::wstring>& Value) {
  if (!Value) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, Key, Name);
    return;
  }
  const DWORD Size = static_cast<DWORD>((Value->size() + 1) * sizeof(wchar_t));
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Key, Name, REG_SZ, Value->c_str(), Size),
            ERROR_SUCCESS);
}

bool KeyExists(const wchar_t* Key) {
  HKEY Handle;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Key, 0, KEY_READ, &Handle) != ERROR_SUCCESS) return false;
  RegCloseKey(Handle);
  return true;
}

// Runs CommandLine and waits for it to end; its exit code, or none when it
// could not start or did not end in time.
std::optional<DWORD> RunToEnd(const std::wstring& CommandLine) {
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  std::wstring Line = CommandLine;  // CreateProcessW may write into it
  if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                      &Info)) {
    return std::nullopt;
  }
  std::optional<DWORD> Code;
  DWORD Exit = 0;
  if (WaitForSingleObject(Info.hProcess, 120000) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(Info.hProcess, &Exit)) {
    Code = Exit;
  }
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  return Code;
}

std::wstring Quoted(const fs::path& Path) { return L"\"" + Path.wstring() + L"\""; }

// ---------------------------------------------------------------------------
// The version resources.

// A program's version resource, read as Explorer's Properties read it: the
// fixed numbers, and the strings of the first translation it lists.
class TVersionInfo {
 public:
  explicit TVersionInfo(const fs::path& Program) {
    const DWORD Size = GetFileVersionInfoSizeW(Program.c_str(), nullptr);
    if (Size == 0) return;
    Data.resize(Size);
    if (!GetFileVersionInfoW(Program.c_str(), 0, Size, Data.data())) Data.clear();
  }

  bool Present() const { return !Data.empty(); }

  const VS_FIXEDFILEINFO* Fixed() const {
    void* Value = nullptr;
    UINT Length = 0;
    if (!VerQueryValueW(Data.data(), L"\\", &Value, &Length) || Length < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(Value);
  }

  std::optional<std::wstring> String(const std::wstring& Name) const {
    struct TTranslation {
      WORD Language, CodePage;
    };
    void* Value = nullptr;
    UINT Length = 0;
    if (!VerQueryValueW(Data.data(), L"\\VarFileInfo\\Translation", &Value, &Length) ||
        Length < sizeof(TTranslation)) {
      return std::nullopt;
    }
    const TTranslation* First = static_cast<const TTranslation*>(Value);
    wchar_t Block[64];
    swprintf(Block, 64, L"\\StringFileInfo\\%04x%04x\\", First->Language, First->CodePage);
    if (!VerQueryValueW(Data.data(), (Block + Name).c_str(), &Value, &Length) || Length == 0) {
      return std::nullopt;
    }
    return std::wstring(static_cast<const wchar_t*>(Value));
  }

 private:
  std::vector<char> Data;
};

struct TVersionCase {
  const char* Name;
  fs::path Program;
  std::wstring OriginalFilename, InternalName;
};

void PrintTo(const TVersionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class VersionResource : public testing::TestWithParam<TVersionCase> {};

TEST_P(VersionResource, CarriesTheProjectVersionAndNames) {
  const TVersionCase& Case = GetParam();
  const TVersionInfo Info(Case.Program);
  ASSERT_TRUE(Info.Present()) << Case.Program << " has no version resource";

  const VS_FIXEDFILEINFO* Fixed = Info.Fixed();
  ASSERT_NE(Fixed, nullptr);
  const DWORD High = MAKELONG(KESTRINO_VERSION_MINOR, KESTRINO_VERSION_MAJOR);
  const DWORD Low = MAKELONG(0, KESTRINO_VERSION_PATCH);
  EXPECT_EQ(Fixed->dwFileVersionMS, High);
  EXPECT_EQ(Fixed->dwFileVersionLS, Low);
  EXPECT_EQ(Fixed->dwProductVersionMS, High);
  EXPECT_EQ(Fixed->dwProductVersionLS, Low);

  EXPECT_EQ(Info.String(L"FileVersion"), Version);
  EXPECT_EQ(Info.String(L"ProductVersion"), Version);
  EXPECT_EQ(Info.String(L"ProductName"), std::wstring(L"Kestrino"));
  EXPECT_EQ(Info.String(L"CompanyName"), Company);
  EXPECT_NE(Info.String(L"LegalCopyright").value_or(L"").find(Company), std::wstring::npos);
  EXPECT_EQ(Info.String(L"OriginalFilename"), Case.OriginalFilename);
  EXPECT_EQ(Info.String(L"InternalName"), Case.InternalName);
  EXPECT_FALSE(Info.String(L"FileDescription").value_or(L"").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, VersionResource,
    testing::Values(TVersionCase{"Saver", BuiltSaver, L"Kestrino.scr", L"Kestrino"},
                    TVersionCase{"Render", BuiltRender, L"kestrino-render.exe", L"kestrino-render"},
                    TVersionCase{"Installer", SetupProgram, InstallerName, L"Kestrino-setup"}),
    [](const testing::TestParamInfo<TVersionCase>& Info) { return Info.param.Name; });

// A program's resources, loaded as data.
class TResources {
 public:
  explicit TResources(const fs::path& Program)
      : Module(LoadLibraryExW(Program.c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~TResources() {
    if (Module != nullptr) FreeLibrary(Module);
  }
  TResources(const TResources&) = delete;
  TResources& operator=(const TResources&) = delete;

  bool Loaded() const { return Module != nullptr; }

  std::string Raw(const wchar_t* Name, const wchar_t* Type) const {
    HRSRC Found = FindResourceW(Module, Name, Type);
    if (Found == nullptr) return {};
    const char* Start = static_cast<const char*>(LockResource(LoadResource(Module, Found)));
    return Start == nullptr ? std::string() : std::string(Start, SizeofResource(Module, Found));
  }

  std::string Manifest() const { return Raw(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); }

  std::wstring String(UINT Id) const {
    wchar_t Text[256];
    const int Length = LoadStringW(Module, Id, Text, 256);
    return Length > 0 ? std::wstring(Text, Length) : std::wstring();
  }

 private:
  HMODULE Module;
};

// The desktop's list of savers names the saver by string 1 (and older
// versions by the DESCRIPTION resource); the version resource came beside
// them, and the manifest's version follows the project's.
TEST(SaverResources, KeepTheDescriptionAndTheManifestTakesTheVersion) {
  const TResources Saver(BuiltSaver);
  ASSERT_TRUE(Saver.Loaded());
  EXPECT_EQ(Saver.String(1), std::wstring(L"CRNSAVE Kestrino"));
  const std::wstring Description = L"CRNSAVE Kestrino";
  const std::string DescriptionBytes(reinterpret_cast<const char*>(Description.data()),
                                     Description.size() * sizeof(wchar_t));
  EXPECT_EQ(Saver.Raw(L"DESCRIPTION", MAKEINTRESOURCEW(10)).substr(0, DescriptionBytes.size()),
            DescriptionBytes);
  const std::string Manifest = Saver.Manifest();
  EXPECT_NE(Manifest.find("dpiAwareness"), std::string::npos);
  EXPECT_NE(Manifest.find("version=\"" KESTRINO_VERSION ".0\""), std::string::npos) << Manifest;
}

// The installer asks for no administrator rights: it installs for the user
// who runs it, and an elevated one would install for the administrator.
TEST(InstallerResources, AskForNoElevation) {
  const TResources Setup(SetupProgram);
  ASSERT_TRUE(Setup.Loaded()) << "no installer at " << SetupProgram;
  EXPECT_NE(Setup.Manifest().find("level=\"asInvoker\""), std::string::npos) << Setup.Manifest();
}

// ---------------------------------------------------------------------------
// The zip.

TEST(Zip, HoldsTheProgramsTheReadmeAndTheLicenceInAFolderOfItsName) {
  std::set<std::wstring> Zips;
  for (const fs::directory_entry& Entry : fs::directory_iterator(ZipDir / L"cpack")) {
    if (Entry.path().extension() == L".zip") Zips.insert(Entry.path().filename().wstring());
  }
  EXPECT_EQ(Zips, std::set<std::wstring>{PackageName + L".zip"});

  std::set<std::wstring> Top;
  for (const fs::directory_entry& Entry : fs::directory_iterator(ZipDir / L"unpacked")) {
    Top.insert(Entry.path().filename().wstring());
  }
  ASSERT_EQ(Top, std::set<std::wstring>{PackageName});

  const fs::path Folder = ZipDir / L"unpacked" / PackageName;
  std::set<std::wstring> Files;
  for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) {
    Files.insert(Entry.path().filename().wstring());
  }
  EXPECT_EQ(Files, (std::set<std::wstring>{L"Kestrino.scr", L"kestrino-render.exe", L"LICENSE.txt",
                                           L"README.txt"}));
  EXPECT_EQ(Bytes(Folder / L"Kestrino.scr"), Bytes(BuiltSaver));
  EXPECT_EQ(Bytes(Folder / L"kestrino-render.exe"), Bytes(BuiltRender));

  // The text files end their lines with CR LF, which every Windows editor
  // shows as lines.
  for (const wchar_t* Name : {L"README.txt", L"LICENSE.txt"}) {
    const std::string Text = Bytes(Folder / Name);
    EXPECT_GT(Text.size(), 100u) << Name;
    size_t BareLineFeeds = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
      if (Text[I] == '\n' && (I == 0 || Text[I - 1] != '\r')) ++BareLineFeeds;
    }
    EXPECT_EQ(BareLineFeeds, 0u) << Name;
  }
}

// ---------------------------------------------------------------------------
// The installer and the uninstaller.

// Where the installer puts Kestrino: the user's own program folder.
fs::path InstallDir() {
  PWSTR LocalAppData = nullptr;
  fs::path Dir;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &LocalAppData))) {
    Dir = fs::path(LocalAppData) / L"Programs" / L"Kestrino";
  }
  CoTaskMemFree(LocalAppData);
  return Dir;
}

// The saver in use before installing (none: no SCRNSAVE.EXE value), how many
// times the installer runs, the saver the user chooses after installing (if
// any), and what the uninstaller leaves: the saver and whether screen saving
// is on.
struct TSaverCase {
  const char* Name;
  std::optional<std::wstring> Before;
  int Installs;
  std::optional<std::wstring> ChosenSince;
  std::optional<std::wstring> After;
  std::wstring ActiveAfter;
};

void PrintTo(const TSaverCase& Case, std::ostream* Out) { *Out << Case.Name; }

const std::wstring OtherSaver = L"C:\\windows\\system32\\Other.scr";
const std::wstring ChosenSaver = L"C:\\windows\\system32\\Chosen.scr";

class Installer : public testing::TestWithParam<TSaverCase> {
 protected:
  const fs::path Dir = InstallDir();
  const fs::path Saver = Dir / L"Kestrino.scr";
  const fs::path Uninstaller = Dir / L"Uninstall.exe";

  void SetUp() override {
    ASSERT_FALSE(Dir.empty());
    ASSERT_TRUE(fs::exists(SetupProgram))
        << "no installer at " << SetupProgram << " (the target installer needs Debian's nsis)";
    // Screen saving off before: the installer turns it on.
    WriteString(DesktopKey, L"ScreenSaveActive", std::wstring(L"0"));
    WriteString(DesktopKey, L"SCRNSAVE.EXE", GetParam().Before);
  }

  // Waits for the uninstall key to go, which the uninstaller deletes last:
  // the program started copies itself and returns at once, and the copy does
  // the work. Whether it went.
  bool WaitForUninstall() {
    for (int Try = 0; Try < 600 && KeyExists(UninstallKey); ++Try) Sleep(100);
    return !KeyExists(UninstallKey);
  }

  void TearDown() override {
    // A failed case leaves no install behind for the next one.
    if (KeyExists(UninstallKey)) {
      RunToEnd(Quoted(Uninstaller) + L" /S");
      WaitForUninstall();
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, UninstallKey);
    std::error_code Error;
    fs::remove_all(Dir, Error);
  }

  void ExpectInstalled() {
    EXPECT_EQ(Bytes(Saver), Bytes(BuiltSaver));
    EXPECT_TRUE(fs::exists(Uninstaller));
    EXPECT_EQ(ReadString(DesktopKey, L"SCRNSAVE.EXE"), Saver.wstring());
    EXPECT_EQ(ReadString(DesktopKey, L"ScreenSaveActive"), std::wstring(L"1"));

    EXPECT_EQ(ReadString(UninstallKey, L"DisplayName").value_or(L"").find(L"Kestrino"), 0u);
    EXPECT_EQ(ReadString(UninstallKey, L"DisplayVersion"), Version);
    EXPECT_EQ(ReadString(UninstallKey, L"Publisher"), Company);
    EXPECT_EQ(ReadString(UninstallKey, L"UninstallString"), Quoted(Uninstaller));
    EXPECT_EQ(ReadString(UninstallKey, L"QuietUninstallString"), Quoted(Uninstaller) + L" /S");
    EXPECT_EQ(ReadString(UninstallKey, L"InstallLocation"), Dir.wstring());
    EXPECT_EQ(ReadString(UninstallKey, L"DisplayIcon"), Saver.wstring());
    EXPECT_EQ(ReadDword(UninstallKey, L"NoModify"), 1u);
    EXPECT_EQ(ReadDword(UninstallKey, L"NoRepair"), 1u);
    // In kilobytes: at least the saver's own size.
    std::error_code Error;
    EXPECT_GE(ReadDword(UninstallKey, L"EstimatedSize").value_or(0),
              fs::file_size(Saver, Error) / 1024);
  }
};

TEST_P(Installer, MakesKestrinoTheSaverAndTheUninstallerPutsBackWhatWasThere) {
  const TSaverCase& Case = GetParam();
  for (int Install = 0; Install < Case.Installs; ++Install) {
    ASSERT_EQ(RunToEnd(Quoted(SetupProgram) + L" /S"), 0u) << "install " << Install + 1;
  }
  ExpectInstalled();
  if (Case.ChosenSince) WriteString(DesktopKey, L"SCRNSAVE.EXE", Case.ChosenSince);

  // As Settings -> Apps runs it, from the installed-programs entry.
  const std::optional<std::wstring> Uninstall = ReadString(UninstallKey, L"QuietUninstallString");
  ASSERT_TRUE(Uninstall.has_value());
  ASSERT_EQ(RunToEnd(*Uninstall), 0u);
  ASSERT_TRUE(WaitForUninstall()) << "the uninstall key is still there";
  EXPECT_FALSE(fs::exists(Dir)) << Dir << " is still there";
  EXPECT_EQ(ReadString(DesktopKey, L"SCRNSAVE.EXE"), Case.After);
  EXPECT_EQ(ReadString(DesktopKey, L"ScreenSaveActive"), Case.ActiveAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Savers, Installer,
    testing::Values(TSaverCase{"NoSaverBefore", std::nullopt, 1, std::nullopt, std::nullopt, L"0"},
                    TSaverCase{"AnotherSaverBefore", OtherSaver, 1, std::nullopt, OtherSaver, L"0"},
                    // The second install finds Kestrino in use, and keeps what was before.
                    TSaverCase{"InstalledTwice", OtherSaver, 2, std::nullopt, OtherSaver, L"0"},
                    // The user's later choice stays, and so does screen saving.
                    TSaverCase{"AnotherChosenSince", OtherSaver, 1, ChosenSaver, ChosenSaver,
                               L"1"}),
    [](const testing::TestParamInfo<TSaverCase>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace Kestrino
