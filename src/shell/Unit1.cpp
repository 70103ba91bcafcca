#include "shell/Unit1.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "shell/SaverMain.h"
#include "shell/Scene.h"

namespace Kestrino {

TForm1::~TForm1() = default;

namespace {

// Why the scenes cannot be drawn on monitors spanning Width x Height, for
// the reason What.
std::string CannotDraw(int64_t Width, int64_t Height, const std::string& What) {
  return "cannot draw on monitors spanning " + std::to_string(Width) + "x" +
         std::to_string(Height) + " (" + What + "); the screen stays black";
}

}  // namespace

void TForm1::MakePicture() {
  Monitors = OrderMonitors(Window.Monitors());
  ScreenRect = MonitorBounds(Monitors);
  Parts.clear();
  Unshowable.clear();
  G.DisplayBitmap = TBitmap();
  const int64_t Width = int64_t{ScreenRect.Right} - ScreenRect.Left;
  const int64_t Height = int64_t{ScreenRect.Bottom} - ScreenRect.Top;
  if (Width > MaxDisplaySide || Height > MaxDisplaySide) {
    const std::string Max = std::to_string(MaxDisplaySide);
    Unshowable = CannotDraw(Width, Height, "at most " + Max + "x" + Max);
  } else {
    try {
      Window.CreateDisplayBitmap(G.DisplayBitmap, static_cast<int32_t>(Width),
                                 static_cast<int32_t>(Height));
    } catch (const std::bad_alloc&) {
      G.DisplayBitmap = TBitmap();
    }
    if (G.DisplayBitmap.Width() < Width || G.DisplayBitmap.Height() < Height) {
      Unshowable = CannotDraw(Width, Height, "no memory for the picture");
    }
  }
  if (!Unshowable.empty()) {
    G.DisplayBitmap = TBitmap();
    return;
  }
  for (const TMonitor& M : Monitors) Parts.push_back(RelativeTo(M.Rect, ScreenRect));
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
  if (Unshowable.empty()) {
    std::vector<TRect> Rects;
    for (const TRect& R : SceneRects(Monitors, MonitorModeOf(G.Monitors))) {
      Rects.push_back(RelativeTo(R, ScreenRect));
    }
    // Black where no scene draws: the monitors left out, and no more.
    for (const TRect& Part : Parts) G.DisplayBitmap.FillRect(Part, 0);
    try {
      SceneSet = std::make_unique<TSceneSet>(G.DisplayBitmap, std::move(Rects), G, G.SeedSource(),
                                             Os.UsableCpus());
      WholeDue = true;
      Told.clear();
      return;
    } catch (const std::bad_alloc&) {
      // The scenes' own pictures, or their threads, cannot be had: the
      // saver goes on without them rather than end with the screen open.
      Unshowable = "no memory for the scenes";
    } catch (const std::exception& E) {
      Unshowable = E.what();
    }
    Unshowable = CannotDraw(G.DisplayBitmap.Width(), G.DisplayBitmap.Height(), Unshowable);
    G.DisplayBitmap = TBitmap();
    Parts.clear();
  }
  Window.CoverPlainly(Unshowable, Unshowable != Told);
  Told = Unshowable;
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
