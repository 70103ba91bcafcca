/*
 * Scales layout rectangles to a density, and turns a measured or typed density into a whole number
 * through one shared range check.
 */
#include "shell/DialogLayout.h"

#include <cmath>

#include "base/StdGaps.h"

namespace Kestrino {

TRect ScaleToDpi(const TRect& Rect, int32_t Dpi) {
  const int32_t Left = ScaleToDpi(Rect.Left, Dpi), Top = ScaleToDpi(Rect.Top, Dpi);
  // At 144 dpi the picture's 113 pixels become 170 both ways; scaling its edges instead would give
  // 169 by 170.
  return {Left, Top, Left + ScaleToDpi(Rect.Right - Rect.Left, Dpi),
          Top + ScaleToDpi(Rect.Bottom - Rect.Top, Dpi)};
}

TRect ControlRect(TDialogControl Control, int32_t Dpi) {
  return ScaleToDpi(DialogLayout[Control].Rect, Dpi);
}

namespace {

std::optional<int32_t> Believed(double Dpi) {
  // Also false for a NaN.
  if (!(Dpi >= MinDialogDpi - 0.5 && Dpi < MaxDialogDpi + 0.5)) return std::nullopt;
  // The half dpi of slack above matches this rounding: 47.5 gives 48, while 960.5 would give 961.
  return static_cast<int32_t>(std::lround(Dpi));
}

}  // namespace

int32_t DpiOfScreen(int32_t Pixels, int32_t Millimetres) {
  if (Pixels <= 0 || Millimetres <= 0) return LayoutDpi;
  return Believed(Pixels * 25.4 / Millimetres).value_or(LayoutDpi);
}

std::optional<int32_t> DpiOfText(std::string_view Text) {
  // Fixed notation only: no sign, exponent, "inf" or "nan".
  const std::optional<double> Dpi = ReadFixedDecimal(Text);
  if (!Dpi) return std::nullopt;
  return Believed(*Dpi);
}

}  // namespace Kestrino
