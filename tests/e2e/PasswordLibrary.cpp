// Stand-ins for the desktop's password libraries, built as PASSWORD.CPL and
// MPR.DLL. Each call appends one line naming the function and its arguments
// to the file $KESTRINO_TEST_MARKER, so that a test sees whether, and how,
// the saver called it. Window handles are taken as 64 bits, the size of an
// X11 window id on Linux and of an HWND on 64-bit Windows.
//
// With KESTRINO_TEST_VERIFY_FAULT, VerifyScreenSavePwd records its call and
// then gives no answer at all: it throws (1), crashes on a bad pointer (2),
// aborts (3) or ends the process with exit(0) (4).
//
// With KESTRINO_TEST_VERIFY_HOLD naming a file, VerifyScreenSavePwd (the
// answering kinds) stays in its call, as a dialog waiting for its user
// would, until that file exists (for 30 s at the most).
//
// With KESTRINO_TEST_DIALOG (X11 only), VerifyScreenSavePwd also shows a
// window of its own that takes the input focus, as a password dialog would,
// and records on a second line whether that window could have the keyboard.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#ifdef KESTRINO_TEST_DIALOG
#include <X11/Xlib.h>
#endif
#ifdef __linux__
#include <dirent.h>

#include <cstring>
#include <set>
#endif

namespace {

[[maybe_unused]] void Record(const char* Line) {
  const char* Path = std::getenv("KESTRINO_TEST_MARKER");
  if (Path == nullptr) return;
  if (std::FILE* File = std::fopen(Path, "a")) {
    std::fprintf(File, "%s\n", Line);
    std::fclose(File);
  }
}

// Waits for the file KESTRINO_TEST_VERIFY_HOLD names, when it is set.
[[maybe_unused]] void Hold() {
  const char* Path = std::getenv("KESTRINO_TEST_VERIFY_HOLD");
  if (Path == nullptr) return;
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(Path) && std::chrono::steady_clock::now() < End) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

#ifdef __linux__
// With KESTRINO_TEST_LIST_FDS set, one more line: "fds" and the process's
// open descriptors in ascending order, to show what the caller let it have.
[[maybe_unused]] void RecordDescriptors() {
  if (std::getenv("KESTRINO_TEST_LIST_FDS") == nullptr) return;
  DIR* Dir = opendir("/proc/self/fd");
  if (Dir == nullptr) return;
  std::set<int> Open;
  while (const dirent* Entry = readdir(Dir)) {
    if (Entry->d_name[0] != '.') Open.insert(std::atoi(Entry->d_name));
  }
  Open.erase(dirfd(Dir));
  closedir(Dir);
  char Line[256] = "fds";
  for (const int Fd : Open) {
    const size_t Used = std::strlen(Line);
    std::snprintf(Line + Used, sizeof Line - Used, " %d", Fd);
  }
  Record(Line);
}
#else
[[maybe_unused]] void RecordDescriptors() {}
#endif

#ifdef KESTRINO_TEST_DIALOG
// Shows a window, gives it the focus, tries the keyboard, and takes the
// window away again.
void ShowDialog() {
  Display* D = XOpenDisplay(nullptr);
  if (D == nullptr) {
    Record("dialog: no display");
    return;
  }
  XSetWindowAttributes A{};
  A.override_redirect = True;
  const Window W = XCreateWindow(D, DefaultRootWindow(D), 200, 150, 240, 120, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect, &A);
  XMapRaised(D, W);
  XSync(D, False);
  XSetInputFocus(D, W, RevertToPointerRoot, CurrentTime);
  const bool Keyboard =
      XGrabKeyboard(D, W, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  XUngrabKeyboard(D, CurrentTime);
  Record(Keyboard ? "dialog has the keyboard" : "dialog without the keyboard");
  XDestroyWindow(D, W);
  XCloseDisplay(D);
}
#endif

}  // namespace

// Windows exports only what is marked so; ELF exports everything.
#ifdef _WIN32
#define KESTRINO_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define KESTRINO_TEST_EXPORT extern "C"
#endif

#ifdef KESTRINO_TEST_VERIFY_RESULT
KESTRINO_TEST_EXPORT int VerifyScreenSavePwd(unsigned long long Handle) {
  char Line[64];
  std::snprintf(Line, sizeof Line, "VerifyScreenSavePwd %llu", Handle);
  Record(Line);
  RecordDescriptors();
#ifdef KESTRINO_TEST_DIALOG
  ShowDialog();
#endif
  Hold();
  return KESTRINO_TEST_VERIFY_RESULT;
}
#endif

#ifdef KESTRINO_TEST_VERIFY_FAULT
KESTRINO_TEST_EXPORT int VerifyScreenSavePwd(unsigned long long Handle) {
  char Line[64];
  std::snprintf(Line, sizeof Line, "VerifyScreenSavePwd %llu", Handle);
  Record(Line);
  switch (KESTRINO_TEST_VERIFY_FAULT) {
    case 1:
      throw std::runtime_error("the stand-in's fault");
    case 2: {
      // Both volatile: the compiler may neither drop the store nor turn it
      // into a trap of its own making.
      volatile int* volatile Nowhere = nullptr;
      *Nowhere = 1;
      break;
    }
    case 3:
      std::abort();
    case 4:
      std::exit(0);
  }
  return 1;  // never reached; had it been, it would be a wrong "yes"
}
#endif

#ifdef KESTRINO_TEST_CHANGE_PASSWORD
KESTRINO_TEST_EXPORT int PwdChangePasswordA(const char* Provider, unsigned long long Handle,
                                            unsigned long long A, unsigned long long B) {
  char Line[160];
  std::snprintf(Line, sizeof Line, "PwdChangePasswordA %s %llu %llu %llu", Provider, Handle, A, B);
  Record(Line);
  return 1;
}
#endif

// Something to export when neither function is wanted: a library that loads
// but lacks what the saver looks up.
KESTRINO_TEST_EXPORT int KestrinoTestLibraryLoaded() { return 1; }
