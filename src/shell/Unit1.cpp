#include "shell/Unit1.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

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
  // The miniature draws on a picture one pixel larger each way than the
  // window; only the window's own extent is ever copied.
  if (Context.Mode == rmPreview) {
    ++ScreenRect.Right;
    ++ScreenRect.Bottom;
  }
  Parts.clear();
  Unshowable.clear();
  Picture = TBitmapView();
  const int64_t Width = int64_t{ScreenRect.Right} - ScreenRect.Left;
  const int64_t Height = int64_t{ScreenRect.Bottom} - ScreenRect.Top;
  if (Width > MaxDisplaySide || Height > MaxDisplaySide) {
    const std::string Max = std::to_string(MaxDisplaySide);
    Unshowable = CannotDraw(Width, Height, "at most " + Max + "x" + Max);
  } else {
    try {
      Picture = Window.MakePicture(static_cast<int32_t>(Width), static_cast<int32_t>(Height));
    } catch (const std::bad_alloc&) {
      Picture = TBitmapView();
    }
    if (Picture.Width() < Width || Picture.Height() < Height) {
      Unshowable = CannotDraw(Width, Height, "no memory for the picture");
    }
  }
  if (!Unshowable.empty()) {
    Picture = TBitmapView();
    return;
  }
  for (const TMonitor& M : Monitors) Parts.push_back(RelativeTo(M.Rect, ScreenRect));
}

void TForm1::FormCreate() {
  SkipMouseMoves = 0;
  if (Context.Settings) {
    RunSettings = *Context.Settings;
  } else {
    LoadSettings(RunSettings, Os.SettingsFile());
  }
  const std::optional<TPoint> Pointer = Window.Pointer();
  HasMouseReference = Pointer.has_value();
  LastMouseX = Pointer ? Pointer->X : 0;
  LastMouseY = Pointer ? Pointer->Y : 0;
  // The preview's window has its size once it is shown.
  if (Context.Mode != rmPreview) MakePicture();
}

void TForm1::BuildScenes() {
  // The old scenes draw into the picture: they go first.
  SceneSet.reset();
  if (Unshowable.empty()) {
    std::vector<TRect> Rects;
    if (Context.Mode == rmPreview) {
      Rects.push_back(RelativeTo(ScreenRect, ScreenRect));
    } else {
      for (const TRect& R : SceneRects(Monitors, MonitorModeOf(RunSettings.Monitors))) {
        Rects.push_back(RelativeTo(R, ScreenRect));
      }
    }
    // Black where no scene draws: the monitors left out, and no more.
    TBitmap Target;
    Target.Attach(Picture);
    for (const TRect& Part : Parts) Target.FillRect(Part, 0);
    TSettings Settings = RunSettings;
    if (Context.ShrinkBallsToHeight) {
      Settings.Radius = RadiusForHeight(Settings.Radius, Picture.Height());
    }
    try {
      SceneSet = std::make_unique<TSceneSet>(Picture, std::move(Rects), Settings,
                                             Context.SeedSource(), Os.UsableCpus());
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
    Unshowable = CannotDraw(Picture.Width(), Picture.Height(), Unshowable);
    Picture = TBitmapView();
    Parts.clear();
  }
  Window.CoverPlainly(ScreenRect, Unshowable, Unshowable != Told);
  Told = Unshowable;
}

void TForm1::FormActivate() {
  if (Context.Mode == rmPreview && !SceneSet) MakePicture();
  Window.CoverScreen(ScreenRect);
  // Only the full-screen saver owns the pointer to hide it.
  if (Context.Mode == rmRun) Os.ShowCursor(false);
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

bool TForm1::Timer1Timer() {
  if (!SceneSet || !Showing()) return false;
  // Only where a ball was or is now does the picture change: the rest of
  // the window already shows it, unless the scenes were just built, or the
  // window is a host's, which may paint over it.
  Changed.clear();
  SceneSet->AddDrawnRects(Changed);
  SceneSet->ProcessNextFrame();
  SceneSet->AddDrawnRects(Changed);
  if (WholeDue || Context.Mode == rmPreview) {
    WholeDue = false;
    BlitBitmap();
  } else {
    Window.Present(Changed, Caption);
  }
  return true;
}

void TForm1::FormPaint() { BlitBitmap(); }

void TForm1::BlitBitmap() {
  if (!Picture.Empty()) Window.Present(Parts, Caption);
}

void TForm1::FormMouseMove(int32_t X, int32_t Y) {
  if (SkipMouseMoves > 0) {
    --SkipMouseMoves;
    return;
  }
  if (!HasMouseReference) {
    HasMouseReference = true;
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
  if (Context.Mode != rmRun) {
    Done = true;
    return;
  }
  SkipMouseMoves = 5;
  const std::unique_ptr<TRegistryKey> Key = Os.OpenCurrentUserKey("Control Panel\\Desktop");
  if (!Key) {
    Done = true;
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
      const TVerifyResult Result = Library->VerifyScreenSavePwd(Window.Handle(), WhileChecking);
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
  if (Verified) Done = true;
}

}  // namespace Kestrino
