/*
 * Asks the system for two folders, joins the settings file's name to each and picks a path by what
 * is on disk at that moment; nothing is cached.
 */
#include "platform/windows/SettingsPath.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

namespace Kestrino {

std::wstring ApplicationDataDirectory() {
  wchar_t Path[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, Path))) {
    return Path;
  }
  return {};
}

std::wstring WindowsDirectory() {
  wchar_t Path[MAX_PATH] = {};
  const UINT Length = GetWindowsDirectoryW(Path, MAX_PATH);
  // The call gives 0 on failure and the size it needs when the buffer is too small; neither counts
  // as a path.
  return Length > 0 && Length < MAX_PATH ? std::wstring(Path, Length) : std::wstring();
}

std::wstring JoinPath(const std::wstring& Dir, const std::wstring& Name) {
  if (Dir.empty()) return Name;
  return Dir.back() == L'\\' ? Dir + Name : Dir + L'\\' + Name;
}

// Returns a reference to one of its arguments, so both strings must outlive the result.
const std::wstring& SettingsFileToRead(const std::wstring& User, const std::wstring& Legacy) {
  const DWORD Attributes = GetFileAttributesW(User.c_str());
  const bool UserFile =
      Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return UserFile ? User : Legacy;
}

std::filesystem::path WindowsSettingsPath() {
  const std::wstring UserDir = ApplicationDataDirectory();
  const std::wstring LegacyDir = WindowsDirectory();
  // Without an application-data folder the file stays where it always was.
  const std::wstring User = JoinPath(UserDir.empty() ? LegacyDir : UserDir, SettingsFileWideName);
  const std::wstring Legacy = JoinPath(LegacyDir, SettingsFileWideName);
  return SettingsFileToRead(User, Legacy);
}

}  // namespace Kestrino
