#include "shell/Unit1.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "shell/SaverMain.h"
#include "shell/Scene.h"

namespace Kestrino {

TForm1::~TForm1() = default;

void TForm1::MakePicture() {
  Monitors = OrderMonitors(Window.Monitors());
  ScreenRect = MonitorBounds(Monitors);
  Parts.clear();
  for (const TMonitor& M : Monitors) Parts.push_back(RelativeTo(M.Rect, ScreenRect));
  Window.CreateDisplayBitmap(G.DisplayBitmap, ScreenRect.Right - ScreenRect.Left,
                             ScreenRect.Bottom - ScreenRect.Top);
}

void TForm1::FormCreate() {
  SkipMouseMoves = 0;
  LoadSettings(G, Os.SettingsFile());
  LastMouseX = Window.CursorPos().X;
  LastMouseY = Window.CursorPos().Y;
  MakePicture();
}

void TForm1::BuildScenes() {
  // The old scenes draw into the picture: they go first.
  SceneSet.reset();
  std::vector<TRect> Rects;
  for (const TRect& R : SceneRects(Monitors, MonitorModeOf(G.Monitors))) {
    Rects.push_back(RelativeTo(R, ScreenRect));
  }
  // Black where no scene draws: the monitors left out, and no more.
  for (const TRect& Part : Parts) G.DisplayBitmap.FillRect(Part, 0);
  SceneSet = std::make_unique<TSceneSet>(G.DisplayBitmap, std::move(Rects), G, G.SeedSource(),
                                         Os.UsableCpus());
  WholeDue = true;
}

void TForm1::FormActivate() {
  Window.CoverScreen(ScreenRect);
  Os.ShowCursor(false);
  BuildScenes();
}

void TForm1::MonitorsChanged() {
  SceneSet.reset();  // its scenes draw into the picture about to go
  MakePicture();
  Window.CoverScreen(ScreenRect);
  BuildScenes();
  BlitBitmap();
}

void TForm1::DisplayPowerChanged(bool On) { DisplayOn = On; }

void TForm1::ObscuredChanged(bool Wholly) { Obscured = Wholly; }

void TForm1::Timer1Timer() {
  if (!SceneSet || !Showing()) return;
  // Only where a ball was or is now does the picture change: the rest of
  // the window already shows it, unless the scenes were just built.
  Changed.clear();
  SceneSet->AddDrawnRects(Changed);
  SceneSet->ProcessNextFrame();
  SceneSet->AddDrawnRects(Changed);
  if (WholeDue) {
    WholeDue = false;
    BlitBitmap();
  } else {
    Window.Blit(G.DisplayBitmap, Changed);
  }
}

void TForm1::FormPaint() { BlitBitmap(); }

void TForm1::BlitBitmap() { Window.Blit(G.DisplayBitmap, Parts); }

void TForm1::FormMouseMove(int32_t X, int32_t Y) {
  if (SkipMouseMoves > 0) {
    --SkipMouseMoves;
    return;
  }
  if (LastMouseX == -1 && LastMouseY == -1) {
    LastMouseX = X;
    LastMouseY = Y;
    return;
  }
  // Both axes must move 3 pixels from the reference point; small moves add
  // up, since the reference point stays where it was.
  if (std::abs(X - LastMouseX) >= 3 && std::abs(Y - LastMouseY) >= 3) {
    LastMouseX = X;
    LastMouseY = Y;
    GetPassword();
  }
}

void TForm1::FormMouseDown() { GetPassword(); }

void TForm1::FormKeyPress() { GetPassword(); }

void TForm1::GetPassword() {
  if (G.RunMode != rmRun) {
    Window.Close();
    return;
  }
  SkipMouseMoves = 5;
  const std::unique_ptr<TRegistryKey> Key = Os.OpenCurrentUserKey("Control Panel\\Desktop");
  if (!Key) {
    Window.Close();
    return;
  }
  // The cursor is shown for the password dialog and hidden again in every
  // case. Only what says that no password is asked for, or that no check
  // can be made at all, lets the user through unchecked; once a password is
  // asked for, a fault on the way keeps the saver.
  bool Verified = false;
  bool Asked = false;
  const auto Stay = [this](const std::string& Why) {
    Os.WarnLine("kestrino: the password check failed (" + Why + "); the saver stays");
  };
  Os.ShowCursor(true);
  try {
    const std::optional<uint32_t> UsePassword = Key->ReadDword("ScreenSaveUsePassword");
    Asked = UsePassword && *UsePassword != 0;
    if (!Asked) {
      Verified = true;
    } else if (const std::unique_ptr<TSystemLibrary> Library =
                   Os.LoadSystemLibrary(SystemPath(Os, "PASSWORD.CPL"))) {
      const TVerifyResult Result = Library->VerifyScreenSavePwd(Window.Handle());
      switch (Result.Outcome) {
        case TVerifyOutcome::NoFunction:
        case TVerifyOutcome::Verified:
          Verified = true;
          break;
        case TVerifyOutcome::Refused:
          break;
        case TVerifyOutcome::Failed:
          Stay(Result.Failure);
          break;
      }
    } else {
      Verified = true;  // no library
    }
  } catch (const std::exception& Error) {
    if (Asked) Stay(Error.what());
    Verified = !Asked;
  } catch (...) {
    if (Asked) Stay("an unknown fault");
    Verified = !Asked;
  }
  Os.ShowCursor(false);
  if (Verified) Window.Close();
}

}  // namespace Kestrino
