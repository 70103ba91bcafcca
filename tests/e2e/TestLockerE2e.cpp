// kestrino as the saver of the real xsecurelock on the test's Xvfb, locked
// by an unprivileged user with the lines the README shows: XSECURELOCK_SAVER
// picks the module that runs the hack ~/.xscreensaver names, and
// XSECURELOCK_XSCREENSAVER_PATH the folder it is taken from (here one that
// holds only the build's kestrino).
//
// What proves that Kestrino draws the lock screen, and nothing else does: the
// screen shows the room of the options on the hack's line in ~/.xscreensaver
// (neither the saver's defaults nor black would pass), drawn by a kestrino
// that xsecurelock started as the user, on xsecurelock's window, which is on
// top of everything.
// clang-format off
#include "e2e/X11Driver.h"
#include <X11/extensions/Xcomposite.h>
// clang-format on

#include <algorithm>
#include <sstream>

namespace Kestrino {
namespace {

// The hack's line in ~/.xscreensaver, and the settings it gives.
constexpr const char* HackLine = "kestrino -root -balls 3 -mode flat -radius 60";
constexpr TSettings HackSettings{3, 60, 0, 85};

class LockerE2e : public SaverE2e {
 protected:
  void SetUp() override {
    SaverE2e::SetUp();
    if (HasFatalFailure()) return;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::optional<TTestUser> Found = TestUser();
    ASSERT_TRUE(Found) << "no unprivileged user to lock the screen as";
    User = *Found;
    ASSERT_NE(User.Uid, 0u) << "xsecurelock would lock as root";
    Home = Dir / "home";
    MakeUserDirectory(Home, User);
    HackPath = CopyHack();
    // Only one hack, the one the module runs; "one" mode, as
    // xscreensaver-settings writes it for a single chosen hack.
    std::ofstream(Home / ".xscreensaver") << "mode:\t\tone\n"
                                             "selected:\t0\n"
                                             "programs:\t\t\t\t\t\t\t      \\\n"
                                             "\t\t\t\t"
                                          << HackLine << "\t\t\t\\n\n\n";
    GiveTo(Home / ".xscreensaver", User);
  }

  void TearDown() override {
    Unlock();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    SaverE2e::TearDown();
  }

  fs::path LockerLog() const { return Dir / "xsecurelock.log"; }

  // Locks the screen: xsecurelock as the user, with Kestrino as its saver.
  // Not told of a Wayland display the tests may run in, where it would
  // refuse to lock the X server alone.
  TProcess& Lock() {
    std::vector<std::string> Env =
        UserEnvironment(Home, {"XSECURELOCK_SAVER=saver_xscreensaver",
                               "XSECURELOCK_XSCREENSAVER_PATH=" + HackPath.parent_path().string()});
    std::erase_if(Env, [](const std::string& V) { return V.starts_with("WAYLAND_DISPLAY="); });
    Children.push_back(std::make_unique<TProcess>(std::vector<std::string>{"xsecurelock"}, Env,
                                                  LockerLog(), &User));
    Locker = Children.back().get();
    return *Locker;
  }

  // Ends the lock as xsecurelock is told to from outside, with SIGTERM: it
  // ends its modules and itself. Whatever it started and left running is
  // killed, so that nothing outlives the test; whether nothing was left.
  bool Unlock() {
    if (Locker == nullptr) return true;
    Locker->Signal(SIGTERM);
    const bool Ended = Locker->Wait(10s).has_value();
    Locker->Kill();
    Locker = nullptr;
    const bool Left = !Kestrino::Eventually([&] { return Leftovers().empty(); }, Ended ? 5s : 0s,
                                            [] { std::this_thread::sleep_for(20ms); });
    // Killed parents first would leave their children to respawn what
    // they ran: each round kills what is there, until nothing is.
    for (int Round = 0; Round < 100; ++Round) {
      const std::vector<pid_t> Running = Leftovers();
      if (Running.empty()) break;
      for (const pid_t Pid : Running) kill(Pid, SIGKILL);
      std::this_thread::sleep_for(20ms);
    }
    // They are the test's own children by now: reaped, not left as zombies.
    for (const pid_t Pid : Leftovers(true)) waitpid(Pid, nullptr, WNOHANG);
    return Ended && !Left;
  }

  // What the locker left running: the test's processes but for its server
  // and the programs it started itself, and theirs. The locker's modules run
  // in process groups of their own and outlive it when it is killed; as the
  // test process is their subreaper, it becomes their parent when the locker
  // goes (and its children's, when they go), and they stay in its tree.
  // Ended ones too, with WithEnded.
  std::vector<pid_t> Leftovers(bool WithEnded = false) {
    std::set<pid_t> Known;
    if (Server) Known.insert(Server->Id());
    for (const std::unique_ptr<TProcess>& C : Children) Known.insert(C->Id());
    std::vector<pid_t> Found;
    for (const pid_t Pid : Descendants(getpid())) {
      if (Known.contains(Pid) || (!WithEnded && ProcessEnded(Pid))) continue;
      // Below a known one: the server's own helpers, say.
      bool Under = false;
      for (const pid_t K : Known) {
        const std::vector<pid_t> Theirs = Descendants(K);
        Under = Under || std::find(Theirs.begin(), Theirs.end(), Pid) != Theirs.end();
      }
      if (!Under) Found.push_back(Pid);
    }
    return Found;
  }

  // The processes below Pid, children before grandchildren.
  static std::vector<pid_t> Descendants(pid_t Pid) {
    std::map<pid_t, std::vector<pid_t>> Children;
    for (const fs::directory_entry& E : fs::directory_iterator("/proc")) {
      const std::string Name = E.path().filename().string();
      if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream Stat(E.path() / "stat");
      std::string Line;
      if (!std::getline(Stat, Line) || Line.rfind(')') == std::string::npos) continue;
      // After the name: the state, then the parent.
      std::istringstream Rest(Line.substr(Line.rfind(')') + 2));
      char State;
      pid_t Parent = 0;
      Rest >> State >> Parent;
      Children[Parent].push_back(static_cast<pid_t>(std::stol(Name)));
    }
    std::vector<pid_t> Found{Pid};
    for (size_t I = 0; I < Found.size(); ++I) {
      for (const pid_t Child : Children[Found[I]]) Found.push_back(Child);
    }
    Found.erase(Found.begin());
    return Found;
  }
  // The process below the locker that runs the hack's copy, once there is
  // one.
  pid_t FindHack() {
    for (const pid_t Pid : Descendants(Locker->Id())) {
      std::error_code Error;
      if (fs::read_symlink("/proc/" + std::to_string(Pid) + "/exe", Error) == HackPath) return Pid;
    }
    return 0;
  }

  // Field Name of process Pid's status ("Uid", say), as written.
  static std::string StatusField(pid_t Pid, const std::string& Name) {
    std::ifstream In("/proc/" + std::to_string(Pid) + "/status");
    for (std::string Line; std::getline(In, Line);) {
      if (Line.starts_with(Name + ":")) return Line.substr(Name.size() + 1);
    }
    return "";
  }
  // Variable Name of process Pid's environment; "" when it has none.
  static std::string EnvironmentOf(pid_t Pid, const std::string& Name) {
    std::ifstream In("/proc/" + std::to_string(Pid) + "/environ");
    for (std::string Var; std::getline(In, Var, '\0');) {
      if (Var.starts_with(Name + "=")) return Var.substr(Name.size() + 1);
    }
    return "";
  }

  // Window's parent; None when it has gone.
  Window ParentOf(Window W) {
    Window RootReturn, Parent = None, *Kids = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(D, W, &RootReturn, &Parent, &Kids, &Count)) return None;
    if (Kids != nullptr) XFree(Kids);
    return Parent;
  }
  // What keeps window W from being what the screen shows: "" when it is
  // xsecurelock's, viewable, over the whole screen, and, with each of its
  // ancestors, above its siblings, up to the composite overlay window, which
  // the server keeps above every child of the root (xsecurelock locks in it,
  // so that no compositor's window can come over the lock).
  std::string NotOnTop(Window W) {
    XSync(D, False);
    XClassHint Class{};
    std::string Owner;
    if (XGetClassHint(D, W, &Class)) Owner = Class.res_class;
    if (Class.res_name != nullptr) XFree(Class.res_name);
    if (Class.res_class != nullptr) XFree(Class.res_class);
    std::string Lost;
    if (Owner != "xsecurelock") Lost += "of class \"" + Owner + "\"; ";
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, W, &A)) return "no window " + std::to_string(W);
    if (A.map_state != IsViewable) Lost += "not viewable; ";
    int X = -1, Y = -1;
    Window Child;
    XTranslateCoordinates(D, W, Root, 0, 0, &X, &Y, &Child);
    if (X != 0 || Y != 0 || A.width != ServerWidth || A.height != ServerHeight) {
      Lost += "at " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(A.width) +
              "x" + std::to_string(A.height) + "; ";
    }
    const Window Overlay = XCompositeGetOverlayWindow(D, Root);
    for (Window At = W, Parent; At != Overlay; At = Parent) {
      if (At == Root || (Parent = ParentOf(At)) == None) {
        Lost += "not in the overlay window; ";
        break;
      }
      if (TopChild(Parent) != At) Lost += "window " + std::to_string(At) + " is under another; ";
    }
    // Given back at once: the locker holds the overlay window while it locks.
    XCompositeReleaseOverlayWindow(D, Root);
    XSync(D, False);
    return Lost;
  }

  TTestUser User;
  fs::path Home, HackPath;
  TProcess* Locker = nullptr;
};

// While the screen is locked, it shows the room of the hack's settings:
// kestrino, run by xsecurelock's module as the user with the options of its
// line, draws on the window it is given, which is xsecurelock's and on top.
// Told to end, xsecurelock ends the hack with itself.
TEST_F(LockerE2e, ScreenShowsKestrinosRoomWhileLocked) {
  const TBitmap Room = ExpectedRoom(HackSettings, ServerWidth, ServerHeight);
  // Neither an empty screen nor the saver with its defaults looks like it.
  const int64_t Area = int64_t{ServerWidth} * ServerHeight;
  ASSERT_GT(Differing(TBitmap(ServerWidth, ServerHeight), Room, ServerBits), Area / 2);
  ASSERT_GT(Differing(ExpectedRoom(TSettings{}, ServerWidth, ServerHeight), Room, ServerBits),
            Area / 2);

  Lock();
  pid_t Hack = 0;
  ASSERT_TRUE(Eventually([&] { return (Hack = FindHack()) != 0 || !Locker->Running(); }, 20s) &&
              Hack != 0)
      << "xsecurelock ran no kestrino (is its package installed?) " << ReadText(LockerLog());
  WaitForRoom(Root, Room, ServerWidth, ServerHeight);

  std::ostringstream Uid;
  Uid << User.Uid << '\t' << User.Uid << '\t' << User.Uid << '\t' << User.Uid;
  EXPECT_EQ(StatusField(Hack, "Uid"), "\t" + Uid.str()) << "the hack runs as another user";
  const std::string Given = EnvironmentOf(Hack, "XSCREENSAVER_WINDOW");
  ASSERT_FALSE(Given.empty()) << "the hack was given no window";
  EXPECT_EQ(NotOnTop(std::stoul(Given, nullptr, 0)), "");
  // Still the room after those checks.
  WaitForRoom(Root, Room, ServerWidth, ServerHeight);

  EXPECT_TRUE(Unlock()) << "xsecurelock and its children did not end: " << ReadText(LockerLog());
  EXPECT_TRUE(ProcessEnded(Hack));
  // Neither the hack nor xsecurelock's modules complained, and no leak or
  // undefined behaviour in the sanitizers' build.
  const std::string Log = ReadText(LockerLog());
  for (const char* Complaint : {"kestrino: ", "xsecurelock: ", "Sanitizer", "runtime error"}) {
    EXPECT_EQ(Log.find(Complaint), std::string::npos) << Log;
  }
}

}  // namespace
}  // namespace Kestrino
