// The settings dialog's layout, written once for every front end: where each
// control lies in the dialog's client area, its caption, the client area's
// size and the font's height, all in pixels at 96 dpi, and the one rule that
// scales them to the pixel density the dialog is shown at. Both front ends
// place every control from here, so that their dialogs cannot drift apart.
//
// A control inside a group box lies within the box's rectangle; the
// rectangles are the client area's all the same, not the box's, since on
// both toolkits a group box's controls are placed in the window's
// coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "render/Bitmap.h"
#include "shell/RenderMode.h"

namespace Kestrino {

// The density the layout's numbers are written at.
inline constexpr int32_t LayoutDpi = 96;

// The dialog's controls, in the tab order both front ends create them in
// (a group box before the controls in it).
enum TDialogControl : uint8_t {
  dcBallSizeGroup,
  dcSizeField,  // a number with up and down arrows, SpinArrowWidth wide, at its right
  dcShadingGroup,
  dcFlatRadio,
  dcGouraudRadio,
  dcPhongRadio,
  dcWireRadio,
  dcPicture,  // the preview ball, as many pixels as the box
  dcNumBallsGroup,
  dcNumBallsField,
  dcMonitorsGroup,
  // A drop-down list of MonitorsChoiceItems; the rectangle of it closed.
  // Wider than the other groups' controls: FLTK's sans at 11 pixels needs
  // 169 of them for the longest item, and its arrow box and frame 24 more.
  dcMonitorsChoice,
  dcOk,
  dcCancel,
  dcRestitutionGroup,
  dcRestitutionScroll,
  dcRestitutionLabel,  // the restitution as text ("%85"), left-aligned in the rectangle
  dcControlCount
};

// The radio button of a render mode: the four lie in the modes' order.
constexpr TDialogControl RadioOf(TRenderMode Mode) {
  return static_cast<TDialogControl>(int{dcFlatRadio} + int{Mode});
}
static_assert(RadioOf(mdWireframe) == dcWireRadio);

struct TControlPlace {
  TRect Rect;                // in client pixels at 96 dpi, Right and Bottom just outside
  std::string_view Caption;  // empty for a control without one
  std::string_view Name;     // the control's enumerator without its dc, for the web page
};

// Every control's place, indexed by TDialogControl.
inline constexpr TControlPlace DialogLayout[dcControlCount] = {
    {{16, 8, 113, 73}, "Ball Size", "BallSizeGroup"},
    {{40, 32, 89, 54}, "", "SizeField"},
    {{16, 144, 217, 345}, "Shading", "ShadingGroup"},
    {{32, 168, 81, 185}, "Flat", "FlatRadio"},
    {{32, 312, 97, 329}, "Gouraud", "GouraudRadio"},
    {{128, 312, 193, 329}, "Phong", "PhongRadio"},
    {{128, 168, 201, 185}, "Wireframe", "WireRadio"},
    {{61, 192, 174, 305}, "", "Picture"},
    {{120, 8, 217, 73}, "Num Balls", "NumBallsGroup"},
    {{144, 32, 193, 54}, "", "NumBallsField"},
    {{16, 352, 217, 409}, "Monitors", "MonitorsGroup"},
    {{20, 376, 213, 397}, "", "MonitorsChoice"},
    {{32, 424, 107, 449}, "OK", "Ok"},
    {{128, 424, 203, 449}, "Cancel", "Cancel"},
    {{16, 80, 217, 137}, "Ball Restitution", "RestitutionGroup"},
    {{32, 104, 177, 121}, "", "RestitutionScroll"},
    {{184, 106, 216, 119}, "", "RestitutionLabel"},
};
static_assert(DialogLayout[dcControlCount - 1].Rect.Right > 0, "a control without a place");

inline constexpr int32_t DialogClientWidth = 231, DialogClientHeight = 458;

// The font of every caption and field: MS Sans Serif, 11 pixels high (the
// cell's height without the internal leading, as CreateFont's negative
// height takes it).
inline constexpr std::string_view DialogFontName = "MS Sans Serif";
inline constexpr int32_t DialogFontHeight = 11;

// The width of a number field's up and down arrows, inside the field.
inline constexpr int32_t SpinArrowWidth = 16;

// The Monitors choice's items, in the order of the setting's values
// (TMonitorMode).
inline constexpr std::string_view MonitorsChoiceItems[] = {
    "A room on each monitor", "One room across all monitors", "The primary monitor only"};

// Value * Numerator / Denominator, rounded to nearest with halves away from
// zero, as Windows' MulDiv rounds. Denominator > 0.
constexpr int32_t ScaleRounded(int32_t Value, int32_t Numerator, int32_t Denominator) {
  const int64_t Product = int64_t{Value} * Numerator;
  const int64_t Half = Denominator / 2;
  return static_cast<int32_t>(Product >= 0 ? (Product + Half) / Denominator
                                           : -((-Product + Half) / Denominator));
}

// Length at Dpi: Length * Dpi / 96, rounded as above.
constexpr int32_t ScaleToDpi(int32_t Length, int32_t Dpi) {
  return ScaleRounded(Length, Dpi, LayoutDpi);
}

// Rect at Dpi: its top-left corner and its size, each scaled on its own, so
// that controls of one size keep one size and the picture box stays square.
TRect ScaleToDpi(const TRect& Rect, int32_t Dpi);

// Where Control lies at Dpi.
TRect ControlRect(TDialogControl Control, int32_t Dpi);

// The densities believed: a screen's size or a setting that gives one
// outside them is taken for a mistake (a screen that reports no size, or
// its size in the wrong unit).
inline constexpr int32_t MinDialogDpi = 48, MaxDialogDpi = 960;

// The density of a screen Pixels wide and Millimetres across, to nearest;
// LayoutDpi when that is not believable.
int32_t DpiOfScreen(int32_t Pixels, int32_t Millimetres);

// The density a setting's text gives ("96", "144.5"), to nearest; nothing
// when the text is not a decimal number within the believed densities.
std::optional<int32_t> DpiOfText(std::string_view Text);

}  // namespace Kestrino
