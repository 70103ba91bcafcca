// Where the Windows saver's settings file is, looked up once for the saver
// and for kestrino-render.exe.
//
// The file is KestrinoSS.INI in the user's application-data folder, where
// writes go. A normal user cannot write to the Windows directory, where the
// file used to live; so while the user has no file of their own, values are
// read from the Windows directory's, and stored settings carry over.
//
// No windows.h here, so that any program of the Windows build can include it.
#pragma once

#include <filesystem>
#include <string>

namespace Kestrino {

inline constexpr const wchar_t* SettingsFileWideName = L"KestrinoSS.INI";

// The user's application-data folder (%APPDATA%) and the Windows directory;
// empty where the system gives none.
std::wstring ApplicationDataDirectory();
std::wstring WindowsDirectory();

// Dir\Name, or Name alone when Dir is empty.
std::wstring JoinPath(const std::wstring& Dir, const std::wstring& Name);

// The file values are read from: User once it exists as a file, Legacy
// until then.
const std::wstring& SettingsFileToRead(const std::wstring& User, const std::wstring& Legacy);

// The saver's settings file as the saver reads it now.
std::filesystem::path WindowsSettingsPath();

}  // namespace Kestrino
