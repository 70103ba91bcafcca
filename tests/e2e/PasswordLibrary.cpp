// Stand-ins for the desktop's password libraries, built as PASSWORD.CPL and
// MPR.DLL. Each call appends one line naming the function and its arguments
// to the file $KESTRINO_TEST_MARKER, so that a test sees whether, and how,
// the saver called it. Window handles are taken as 64 bits, the size of an
// X11 window id on Linux and of an HWND on 64-bit Windows.
#include <cstdio>
#include <cstdlib>

namespace {

[[maybe_unused]] void Record(const char* Line) {
  const char* Path = std::getenv("KESTRINO_TEST_MARKER");
  if (Path == nullptr) return;
  if (std::FILE* File = std::fopen(Path, "a")) {
    std::fprintf(File, "%s\n", Line);
    std::fclose(File);
  }
}

}  // namespace

// Windows exports only what is marked so; ELF exports everything.
#ifdef _WIN32
#define KESTRINO_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define KESTRINO_TEST_EXPORT extern "C"
#endif

#ifdef KESTRINO_TEST_VERIFY_RESULT
KESTRINO_TEST_EXPORT int VerifyScreenSavePwd(unsigned long long Window) {
  char Line[64];
  std::snprintf(Line, sizeof Line, "VerifyScreenSavePwd %llu", Window);
  Record(Line);
  return KESTRINO_TEST_VERIFY_RESULT;
}
#endif

#ifdef KESTRINO_TEST_CHANGE_PASSWORD
KESTRINO_TEST_EXPORT int PwdChangePasswordA(const char* Provider, unsigned long long Window,
                                            unsigned long long A, unsigned long long B) {
  char Line[160];
  std::snprintf(Line, sizeof Line, "PwdChangePasswordA %s %llu %llu %llu", Provider, Window, A, B);
  Record(Line);
  return 1;
}
#endif

// Something to export when neither function is wanted: a library that loads
// but lacks what the saver looks up.
KESTRINO_TEST_EXPORT int KestrinoTestLibraryLoaded() { return 1; }
