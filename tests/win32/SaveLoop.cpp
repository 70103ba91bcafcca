// The Windows saver's save, again and again, for a test to kill at random
// moments (TestProfileSettingsFile.cpp):
//   kestrino_save_loop.exe FOLDER
// saves two settings that differ in every key in turn into FOLDER's
// KestrinoSS.INI, through the store the settings dialog saves with, and
// writes one byte to its standard output after each save. It stops only
// when it is ended, or when its output is closed.
#include <windows.h>

#include <string>

#include "platform/win32/Win32Services.h"
#include "shell/SaverSettings.h"

int wmain(int Arguments, wchar_t** Argument) {
  if (Arguments != 2) return 2;
  Kestrino::TProfileSettingsFile File(L"KestrinoSS.INI", Argument[1], Argument[1]);
  const Kestrino::TSettings Each[] = {{3, 40, 1, 100, 2}, {12, 150, 3, 60, 1}};
  const HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
  for (unsigned Save = 0;; ++Save) {
    Kestrino::SaveSettings(Each[Save % 2], File);
    DWORD Written = 0;
    if (!WriteFile(Out, "s", 1, &Written, nullptr) || Written != 1) return 1;
  }
}
