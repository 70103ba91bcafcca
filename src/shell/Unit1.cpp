#include "shell/Unit1.h"

#include <cstdlib>

#include "shell/SaverMain.h"
#include "shell/Scene.h"

namespace Kestrino {

void TForm1::FormCreate() {
  SkipMouseMoves = 0;
  LoadSettings(G, Os.SettingsFile());
  LastMouseX = Window.CursorPos().X;
  LastMouseY = Window.CursorPos().Y;
  Window.CreateDisplayBitmap(G.DisplayBitmap);
}

void TForm1::FormActivate() {
  Window.CoverScreen(G.DisplayBitmap.Width(), G.DisplayBitmap.Height());
  Os.ShowCursor(false);
  Initialize(G);
}

void TForm1::Timer1Timer() {
  ProcessNextFrame(G);
  BlitBitmap();
}

void TForm1::FormPaint() { BlitBitmap(); }

void TForm1::BlitBitmap() { Window.Blit(G.DisplayBitmap); }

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
  bool Verified = false;
  const std::unique_ptr<TRegistryKey> Key = Os.OpenCurrentUserKey("Control Panel\\Desktop");
  if (!Key) {
    Verified = true;
  } else {
    // Anything that goes wrong in the check lets the user through; the
    // cursor is shown for the password dialog and hidden again in every case.
    try {
      Os.ShowCursor(true);
      const std::optional<uint32_t> UsePassword = Key->ReadDword("ScreenSaveUsePassword");
      if (!UsePassword || *UsePassword == 0) {
        Verified = true;
      } else {
        const std::unique_ptr<TSystemLibrary> Library =
            Os.LoadSystemLibrary(SystemPath(Os, "PASSWORD.CPL"));
        const std::optional<bool> Right =
            Library ? Library->VerifyScreenSavePwd(Window.Handle()) : std::nullopt;
        Verified = !Right || *Right;
      }
    } catch (...) {
      Verified = true;
    }
    Os.ShowCursor(false);
  }
  if (Verified) Window.Close();
}

}  // namespace Kestrino
