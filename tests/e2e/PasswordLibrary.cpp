// Stand-ins for the desktop's password libraries, built as PASSWORD.CPL and
// MPR.DLL. Each call appends one line naming the function and its arguments
// to the file $KESTRINO_TEST_MARKER, so that a test sees whether, and how,
// the saver called it.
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

#ifdef KESTRINO_TEST_VERIFY_RESULT
extern "C" int VerifyScreenSavePwd(unsigned long Window) {
  char Line[64];
  std::snprintf(Line, sizeof Line, "VerifyScreenSavePwd %lu", Window);
  Record(Line);
  return KESTRINO_TEST_VERIFY_RESULT;
}
#endif

#ifdef KESTRINO_TEST_CHANGE_PASSWORD
extern "C" int PwdChangePasswordA(const char* Provider, unsigned long Window, unsigned long A,
                                  unsigned long B) {
  char Line[160];
  std::snprintf(Line, sizeof Line, "PwdChangePasswordA %s %lu %lu %lu", Provider, Window, A, B);
  Record(Line);
  return 1;
}
#endif

// Something to export when neither function is wanted: a library that loads
// but lacks what the saver looks up.
extern "C" int KestrinoTestLibraryLoaded() { return 1; }
