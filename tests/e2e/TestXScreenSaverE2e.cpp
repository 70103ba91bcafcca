// kestrino run by the real xscreensaver daemon on the test's Xvfb: chosen by
// xscreensaver-command, drawn on xscreensaver's window, ended when the
// screen saver is deactivated.
//
// xscreensaver launches no hack as root ("running as root: not launching
// hacks"), so a test run as root starts it as nobody, with a private home:
// its ~/.xscreensaver lists the hack alone, and its settings file says
// something else than the defaults, which the hack must not read.
#include <pwd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "e2e/X11Driver.h"

namespace Kestrino {
namespace {

class XScreenSaverE2e : public SaverE2e {
 protected:
  void SetUp() override {
    SaverE2e::SetUp();
    Home = Dir / "home";
    fs::create_directories(Home / ".config/kestrino");
    // The hack as the daemon's user can reach it.
    CopyHack();

    // A desktop's: xscreensaver runs the one hack on request and locks
    // nothing; without a splash, a fade or power management it starts and
    // ends at once.
    std::ofstream(Home / ".xscreensaver") << "mode:\tone\n"
                                             "selected:\t0\n"
                                             "lock:\tFalse\n"
                                             "splash:\tFalse\n"
                                             "fade:\tFalse\n"
                                             "unfade:\tFalse\n"
                                             "dpmsEnabled:\tFalse\n"
                                             "timeout:\t1:00:00\n"
                                             "cycle:\t0\n"
                                             "programs:\t\"Kestrino\" "
                                          << HackPath().string() << " -root \\n\n";
    std::ofstream(Home / ".config/kestrino/KestrinoSS.INI")
        << "[Screen Saver.Kestrino Screen Saver]\nNumBalls=9\nRenderMode=3\n";

    if (geteuid() == 0) {
      const passwd* Nobody = getpwnam("nobody");
      ASSERT_NE(Nobody, nullptr) << "no user nobody to run xscreensaver as";
      AsUser = {"setpriv", "--reuid=" + std::to_string(Nobody->pw_uid),
                "--regid=" + std::to_string(Nobody->pw_gid), "--clear-groups", "--"};
      for (const fs::directory_entry& E : fs::recursive_directory_iterator(Home)) {
        ASSERT_EQ(lchown(E.path().c_str(), Nobody->pw_uid, Nobody->pw_gid), 0) << E.path();
      }
      ASSERT_EQ(chown(Home.c_str(), Nobody->pw_uid, Nobody->pw_gid), 0);
    }
  }

  fs::path HackPath() const { return Dir / "hack/kestrino"; }
  fs::path DaemonLog() const { return Dir / "xscreensaver.log"; }

  // The test's environment for the daemon's user: its own home and
  // configuration, and nothing in directories that only root may read. The
  // hack's copy is first on the PATH, where an entry without a path finds it.
  std::vector<std::string> DaemonEnvironment() {
    const char* Path = std::getenv("PATH");
    return UserEnvironment(
        Home, {"PATH=" + (Dir / "hack").string() + ":" + (Path ? Path : "/usr/bin:/bin")});
  }

  // Argv as the daemon's user, its output in the daemon's log.
  TProcess& StartAsUser(std::vector<std::string> Argv) {
    Argv.insert(Argv.begin(), AsUser.begin(), AsUser.end());
    Children.push_back(std::make_unique<TProcess>(Argv, DaemonEnvironment(), DaemonLog()));
    return *Children.back();
  }
  // xscreensaver-command with Args; its exit code.
  std::optional<int> Command(const std::vector<std::string>& Args) {
    std::vector<std::string> Argv{"xscreensaver-command"};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    return StartAsUser(Argv).Wait(10s);
  }

  // The process running the hack's copy, once there is one.
  pid_t FindHack() {
    for (const fs::directory_entry& E : fs::directory_iterator("/proc")) {
      std::error_code Error;
      if (fs::read_symlink(E.path() / "exe", Error) == HackPath()) {
        return static_cast<pid_t>(std::stol(E.path().filename().string()));
      }
    }
    return 0;
  }

  // kestrino --add-to-xscreensaver as the daemon's user, what it says in
  // the daemon's log; its exit code.
  std::optional<int> AddToXScreenSaver() {
    return StartAsUser({"sh", "-c", "exec \"$0\" --add-to-xscreensaver >&2", HackPath().string()})
        .Wait(10s);
  }
  // Makes the daemon's user own P, as it would own its own files.
  void GiveToUser(const fs::path& P) {
    if (AsUser.empty()) return;
    const passwd* Nobody = getpwnam("nobody");
    ASSERT_EQ(lchown(P.c_str(), Nobody->pw_uid, Nobody->pw_gid), 0) << P;
  }

  // Runs the daemon, selects hack N of its list and waits for the hack's
  // room on the screen; then ends the daemon.
  void RunHackNumber(size_t N) {
    TProcess& Daemon = StartAsUser({"xscreensaver", "-no-splash", "-verbose"});
    ASSERT_TRUE(Eventually([&] { return Command({"-version"}) == std::optional<int>(0); }))
        << "xscreensaver did not start (is its package installed?) " << ReadText(DaemonLog());
    ASSERT_EQ(Command({"-select", std::to_string(N)}), std::optional<int>(0))
        << ReadText(DaemonLog());
    ASSERT_TRUE(Eventually([&] { return FindHack() != 0; }, 20s))
        << "xscreensaver ran no kestrino: " << ReadText(DaemonLog());
    WaitForRoom(Root, ExpectedRoom(TSettings{}, ServerWidth, ServerHeight), ServerWidth,
                ServerHeight);
    EXPECT_EQ(Command({"-exit"}), std::optional<int>(0));
    EXPECT_TRUE(Daemon.Wait(5s)) << "xscreensaver did not exit";
  }

  fs::path Home;
  std::vector<std::string> AsUser;
};

// The daemon runs the hack on its own window covering the screen: the
// saver's default room (Phong shading; the settings file's wireframe would
// show another room on every pixel). Killed on deactivation, it ends within 2 s.
TEST_F(XScreenSaverE2e, RunsTheHackWithItsDefaultsAndEndsIt) {
  TProcess& Daemon = StartAsUser({"xscreensaver", "-no-splash", "-verbose"});
  // xscreensaver-command finds no daemon (code 255) until it is up.
  ASSERT_TRUE(Eventually([&] { return Command({"-version"}) == std::optional<int>(0); }))
      << "xscreensaver did not start (is its package installed?) " << ReadText(DaemonLog());
  ASSERT_EQ(Command({"-select", "1"}), std::optional<int>(0)) << ReadText(DaemonLog());

  pid_t Hack = 0;
  ASSERT_TRUE(Eventually([&] { return (Hack = FindHack()) != 0; }))
      << "xscreensaver ran no hack: " << ReadText(DaemonLog());
  WaitForRoom(Root, ExpectedRoom(TSettings{}, ServerWidth, ServerHeight), ServerWidth,
              ServerHeight);

  ASSERT_EQ(Command({"-deactivate"}), std::optional<int>(0)) << ReadText(DaemonLog());
  // The daemon's graphics helper may take its SIGTERM up to a few seconds
  // late (it notices it in its own main loop, and just after the blanking
  // that loop can sleep for 5 s); the hack's part starts when the helper
  // kills it.
  const std::string Killing = ": killing pid " + std::to_string(Hack) + " ";
  ASSERT_TRUE(
      Eventually([&] { return ReadText(DaemonLog()).find(Killing) != std::string::npos; }, 15s))
      << "xscreensaver never killed the hack: " << ReadText(DaemonLog());
  EXPECT_TRUE(Eventually([&] { return ProcessEnded(Hack); }, 2s))
      << "the hack still runs 2 s after it was killed: " << ReadText(DaemonLog());
  EXPECT_TRUE(Daemon.Running()) << ReadText(DaemonLog());
  // Told to, the daemon ends with its helpers, which a kill would leave.
  EXPECT_EQ(Command({"-exit"}), std::optional<int>(0));
  EXPECT_TRUE(Daemon.Wait(5s)) << "xscreensaver did not exit";
  // The hack said nothing: no fault, and no leak or undefined behaviour in
  // the sanitizers' build.
  const std::string Log = ReadText(DaemonLog());
  EXPECT_EQ(Log.find("kestrino: "), std::string::npos) << Log;
  EXPECT_EQ(Log.find("Sanitizer"), std::string::npos) << Log;
  EXPECT_EQ(Log.find("runtime error"), std::string::npos) << Log;
}

// kestrino --add-to-xscreensaver on the file xscreensaver-settings 6.06
// wrote when its settings were first saved (every hack listed, some
// disabled): the daemon then runs Kestrino as the last hack of its list,
// and a second run leaves the file as it is, byte for byte.
TEST_F(XScreenSaverE2e, AddToXScreenSaverListsTheHackForTheDaemon) {
  const fs::path File = Home / ".xscreensaver";
  fs::copy_file(KESTRINO_XSCREENSAVER_FILE, File, fs::copy_options::overwrite_existing);
  GiveToUser(File);
  const std::string Written = ReadText(File);
  // The list's entries: the lines after "programs:" up to the blank line
  // that ends its value.
  size_t Entries = 0;
  {
    std::istringstream In(Written);
    std::string Line;
    while (std::getline(In, Line) && !Line.starts_with("programs:")) {
    }
    while (std::getline(In, Line) && !Line.empty()) ++Entries;
  }
  ASSERT_GT(Entries, 100u) << "not the file xscreensaver-settings writes";

  ASSERT_EQ(AddToXScreenSaver(), std::optional<int>(0)) << ReadText(DaemonLog());
  const std::string Added = ReadText(File);
  EXPECT_EQ(ReadText(Home / ".xscreensaver.kestrino-backup"), Written);
  EXPECT_NE(ReadText(DaemonLog()).find("added \"kestrino -root\""), std::string::npos)
      << ReadText(DaemonLog());
  // One line more, and every other byte where it was.
  ASSERT_GT(Added.size(), Written.size());
  size_t Same = 0;
  while (Same < Written.size() && Written[Same] == Added[Same]) ++Same;
  const size_t Extra = Added.size() - Written.size();
  EXPECT_EQ(Added.substr(0, Same) + Added.substr(Same + Extra), Written);
  EXPECT_EQ(std::count(Added.begin() + Same, Added.begin() + Same + Extra, '\n'), 1);

  ASSERT_EQ(AddToXScreenSaver(), std::optional<int>(0)) << ReadText(DaemonLog());
  EXPECT_EQ(ReadText(File), Added) << "a second run changed the file";
  EXPECT_NE(ReadText(DaemonLog()).find("already lists Kestrino; nothing changed"),
            std::string::npos)
      << ReadText(DaemonLog());

  RunHackNumber(Entries + 1);
}

}  // namespace
}  // namespace Kestrino
