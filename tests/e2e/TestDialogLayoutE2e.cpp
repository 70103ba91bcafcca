// The FLTK settings dialog at the X server's pixel density, end to end: the
// real dialog, shown on an Xvfb of a given density (by the screen's size in
// millimetres, which -dpi sets, or by Xft.dpi in the server's resource
// database, as desktops and xrdb set it), its window and widgets compared
// with the shared layout scaled, and its picture box with the ball drawn at
// the box's side; and the Monitors choice driven as a user would, in the
// real kestrino.
//
// FLTK keeps one display a process, and each case has its own server: the
// dialog runs in a child of the test, which reports what it built through a
// pipe and keeps the window up until the test has looked at it.
#include <X11/Xatom.h>
#include <sys/wait.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FakeDialog.h"
#include "FakePlatform.h"
#include "e2e/X11Driver.h"
#include "platform/x11/SettingsDialog.h"
#include "shell/DialogLayout.h"

namespace Kestrino {
namespace {

struct TDensityCase {
  const char* Name;
  std::vector<std::string> ServerDpi;  // Xvfb's options; none: Xvfb's own
  const char* Resources;               // the resource database's text; null: none
  int32_t Dpi;                         // what the dialog must be laid out at
};

void PrintTo(const TDensityCase& C, std::ostream* Out) { *Out << C.Name; }

// What the dialog's process saw: the density, the window's size as the
// server has it, and every widget.
struct TShownDialog {
  int32_t Dpi = 0;
  unsigned long WindowId = 0;
  int32_t Width = 0, Height = 0;
  std::array<TFltkSettingsDialog::TPlaced, dcControlCount> Controls{};
};

class DialogDensity : public ::testing::TestWithParam<TDensityCase>, public TX11Driver {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override {
    if (Child > 0) EndChild();
    Close();
  }

  // A screen the dialog fits on at 192 dpi, at the case's density.
  void StartServer() override {
    std::vector<std::string> Argv = {"Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    Argv.insert(Argv.end(), GetParam().ServerDpi.begin(), GetParam().ServerDpi.end());
    DisplayName = LaunchServer(Server, Argv, Environment());
    if (DisplayName.empty()) return;
    Connect();
    if (const char* Resources = GetParam().Resources) {
      // What xrdb does: the database's text on the root window.
      XChangeProperty(D, Root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Resources),
                      static_cast<int>(std::strlen(Resources)));
      XSync(D, False);
    }
  }

  // Shows the dialog, with the default settings, in a child process on the
  // test's server; what it built, or nothing when the child reported none.
  std::optional<TShownDialog> ShowDialog() {
    int Report[2], Done[2];
    if (pipe2(Report, O_CLOEXEC) != 0 || pipe2(Done, O_CLOEXEC) != 0) return std::nullopt;
    Child = fork();
    if (Child == 0) {
      close(Report[0]);
      close(Done[1]);
      setenv("DISPLAY", DisplayName.c_str(), 1);
      TFakeSettingsFile File;
      TFltkSettingsDialog Dialog(File);
      TShownDialog Shown;
      Shown.WindowId = Dialog.Show();
      Shown.Dpi = Dialog.Dpi();
      // The window's size as the server has it, through a connection of the
      // child's own.
      if (Display* Own = XOpenDisplay(DisplayName.c_str())) {
        XWindowAttributes A{};
        if (XGetWindowAttributes(Own, Shown.WindowId, &A)) {
          Shown.Width = A.width;
          Shown.Height = A.height;
        }
        XCloseDisplay(Own);
      }
      for (int C = 0; C < dcControlCount; ++C) {
        Shown.Controls[C] = Dialog.Placed(TDialogControl(C));
      }
      const bool Sent = write(Report[1], &Shown, sizeof Shown) == ssize_t{sizeof Shown};
      char Byte;
      while (Sent && read(Done[0], &Byte, 1) > 0) {
      }
      _exit(Sent ? 0 : 1);
    }
    close(Report[1]);
    close(Done[0]);
    ChildDone = Done[1];
    TShownDialog Shown;
    size_t Got = 0;
    while (Child > 0 && Got < sizeof Shown) {
      const ssize_t N = read(Report[0], reinterpret_cast<char*>(&Shown) + Got, sizeof Shown - Got);
      if (N <= 0) break;
      Got += static_cast<size_t>(N);
    }
    close(Report[0]);
    if (Got != sizeof Shown) return std::nullopt;
    return Shown;
  }

  // Lets the child close the dialog, and reaps it; its exit status.
  int EndChild() {
    close(ChildDone);
    int Code = -1;
    waitpid(Child, &Code, 0);
    Child = -1;
    return Code;
  }

  pid_t Child = -1;
  int ChildDone = -1;
};

// A rectangle's edges, as failures print them: left, top, right, bottom.
std::vector<int32_t> Edges(const TRect& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }

TEST_P(DialogDensity, PlacesEveryWidgetAtTheScaledLayout) {
  const int32_t Dpi = GetParam().Dpi;
  const std::optional<TShownDialog> Shown = ShowDialog();
  ASSERT_TRUE(Shown) << "the dialog's process reported nothing";
  EXPECT_EQ(Shown->Dpi, Dpi);
  EXPECT_EQ(Shown->Width, ScaleToDpi(DialogClientWidth, Dpi));
  EXPECT_EQ(Shown->Height, ScaleToDpi(DialogClientHeight, Dpi));
  for (int C = 0; C < dcControlCount; ++C) {
    SCOPED_TRACE("control " + std::to_string(C) + " " + std::string(DialogLayout[C].Caption));
    const TFltkSettingsDialog::TPlaced& P = Shown->Controls[C];
    EXPECT_EQ(Edges(P.Rect), Edges(ControlRect(TDialogControl(C), Dpi)));
    if (C != dcRestitutionScroll && C != dcPicture) {
      EXPECT_EQ(P.FontSize, ScaleToDpi(DialogFontHeight, Dpi));
    }
  }

  // The picture box shows the ball as the dialog's logic draws it at the
  // box's side, on FLTK's background (the fake's 0xC0C0C0).
  TFakeSettingsFile File;
  TFakeControls Controls;
  Controls.Side = ScaleToDpi(PreviewSide, Dpi);
  TSettingsForm Form(File, Controls);
  Form.FormCreate();
  const TBitmap& Expected = Controls.Pictures.back();
  const TRect Box = ControlRect(dcPicture, Dpi);
  const TBitmap Whole = Shot(Shown->WindowId, Box.Right, Box.Bottom);
  TBitmap Picture(Box.Right - Box.Left, Box.Bottom - Box.Top);
  for (int Y = 0; Y < Picture.Height(); ++Y) {
    for (int X = 0; X < Picture.Width(); ++X) {
      Picture.Row(Y)[X] = Whole.Row(Box.Top + Y)[Box.Left + X];
    }
  }
  EXPECT_EQ(Differing(Picture, Expected, ServerBits), 0) << "the picture box's ball";
  EXPECT_EQ(EndChild(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DialogDensity,
    ::testing::Values(
        // Plain Xvfb says 100 dpi (1280 pixels across 325 mm), which the
        // other end-to-end tests avoid by starting it with -dpi 96.
        TDensityCase{"PlainXvfb", {}, nullptr, 100},
        TDensityCase{"Screen96", {"-dpi", "96"}, nullptr, 96},
        TDensityCase{"Screen192", {"-dpi", "192"}, nullptr, 192},
        TDensityCase{"XftDpi192", {"-dpi", "96"}, "Xft.dpi:\t192\n", 192},
        TDensityCase{
            "XftDpiBeforeTheScreen", {"-dpi", "192"}, "Xft.antialias:\t1\nXft.dpi:\t96\n", 96},
        TDensityCase{"XftDpiUnbelievable", {"-dpi", "192"}, "Xft.dpi:\t0\n", 192}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A click on the Monitors choice shows its items; Down and Return choose the
// next one, and Return then presses OK, which saves it.
TEST_F(SaverE2e, MonitorsChoiceSavesTheItemChosen) {
  TProcess* Dialog = nullptr;
  const Window W = StartDialogWith(Dialog, {"/c"});
  ASSERT_NE(W, None);
  const TRect Choice = ControlRect(dcMonitorsChoice, LayoutDpi);
  const size_t Shown = MappedWindows().size();
  RunTool({"xdotool", "mousemove", "--window", std::to_string(W),
           std::to_string((Choice.Left + Choice.Right) / 2),
           std::to_string((Choice.Top + Choice.Bottom) / 2), "click", "1"});
  // The items are a window of their own, which takes the keys while it shows.
  ASSERT_TRUE(Eventually([&] { return MappedWindows().size() > Shown; })) << "no items shown";
  Key("Down");
  Key("Return");
  ASSERT_TRUE(Eventually([&] { return MappedWindows().size() == Shown; })) << "the items stay";
  Key("Return");
  EXPECT_EQ(Dialog->Wait(3s), std::optional<int>(0)) << "Return did not press OK";
  const std::optional<TIniKeys> Saved = IniSection(SettingsPath(), SettingsSection);
  ASSERT_TRUE(Saved.has_value()) << "nothing saved";
  EXPECT_EQ(Saved->at("Monitors"), "1");
}

}  // namespace
}  // namespace Kestrino
