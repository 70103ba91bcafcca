// The settings dialog's layout, written once for every front end: what each
// control is and where it lies in the dialog's client area, its caption,
// the client area's size and the font's height, all in pixels at 96 dpi, and
// the one rule that scales them to the pixel density the dialog is shown at.
// Every front end makes and places every control from here, in one loop by
// kind, so that their dialogs cannot drift apart.
//
// A control inside a group box lies within the box's rectangle; the
// rectangles are the client area's all the same, not the box's, since on
// both toolkits a group box's controls are placed in the window's
// coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "render/Bitmap.h"

namespace Kestrino {

// The density the layout's numbers are written at.
inline constexpr int32_t LayoutDpi = 96;

// The dialog's controls, in the tab order every front end creates them in
// (a group box before the controls in it), one loop over DialogLayout.
enum TDialogControl : uint8_t {
  dcBallSizeGroup,
  dcSizeField,
  dcShadingGroup,
  dcFlatRadio,
  dcGouraudRadio,
  dcPhongRadio,
  dcWireRadio,
  dcPicture,
  dcNumBallsGroup,
  dcNumBallsField,
  dcMonitorsGroup,
  // Wider than the other groups' controls: FLTK's sans at 11 pixels needs
  // 169 of them for the longest item, and its arrow box and frame 24 more.
  dcMonitorsChoice,
  dcOk,
  dcCancel,
  dcRestitutionGroup,
  dcRestitutionScroll,
  dcRestitutionLabel,  // the restitution as text ("%85")
  dcControlCount
};

// What a control is. A dialog makes each control from its kind alone; the
// setting a setting's control shows is its row's in SettingsTable.
enum TControlKind : uint8_t {
  // A frame with its caption at the top left, around the controls after it
  // that lie in its rectangle (GroupOf).
  ckGroupBox,
  // A setting's number, with up and down arrows SpinArrowWidth wide at its
  // right; read by SpinFieldValue, taken on OK.
  ckSpinField,
  // One value of a setting: its buttons lie in the order of its values, the
  // first at the row's Control. Taken on a click.
  ckRadioButton,
  // A setting's number, horizontal, taken as it moves and shown in the
  // row's Label as RestitutionText gives it.
  ckScrollBar,
  ckLabel,  // a setting's value as text, left-aligned in the rectangle
  // A drop-down list of its Items, one for each value of a setting's
  // range; the rectangle of it closed. Taken on OK.
  ckChoice,
  ckPicture,        // the preview ball, as many pixels as the box
  ckDefaultButton,  // a push button, also pressed by Enter: saves and closes
  ckCancelButton,   // a push button, also pressed by Escape: closes
  ckKindCount
};

struct TControlPlace {
  TRect Rect;  // in client pixels at 96 dpi, Right and Bottom just outside
  TControlKind Kind;
  std::string_view Caption;  // empty for a control without one
  std::string_view Name;     // the control's enumerator without its dc, for the web page
  std::span<const std::string_view> Items = {};  // a choice's, in the order of its values
};

// The Monitors choice's items, in the order of the setting's values
// (TMonitorMode).
inline constexpr std::string_view MonitorsChoiceItems[] = {
    "A room on each monitor", "One room across all monitors", "The primary monitor only"};

// Every control's place, indexed by TDialogControl.
inline constexpr TControlPlace DialogLayout[dcControlCount] = {
    {{16, 8, 113, 73}, ckGroupBox, "Ball Size", "BallSizeGroup"},
    {{40, 32, 89, 54}, ckSpinField, "", "SizeField"},
    {{16, 144, 217, 345}, ckGroupBox, "Shading", "ShadingGroup"},
    {{32, 168, 81, 185}, ckRadioButton, "Flat", "FlatRadio"},
    {{32, 312, 97, 329}, ckRadioButton, "Gouraud", "GouraudRadio"},
    {{128, 312, 193, 329}, ckRadioButton, "Phong", "PhongRadio"},
    {{128, 168, 201, 185}, ckRadioButton, "Wireframe", "WireRadio"},
    {{61, 192, 174, 305}, ckPicture, "", "Picture"},
    {{120, 8, 217, 73}, ckGroupBox, "Num Balls", "NumBallsGroup"},
    {{144, 32, 193, 54}, ckSpinField, "", "NumBallsField"},
    {{16, 352, 217, 409}, ckGroupBox, "Monitors", "MonitorsGroup"},
    {{20, 376, 213, 397}, ckChoice, "", "MonitorsChoice", MonitorsChoiceItems},
    {{32, 424, 107, 449}, ckDefaultButton, "OK", "Ok"},
    {{128, 424, 203, 449}, ckCancelButton, "Cancel", "Cancel"},
    {{16, 80, 217, 137}, ckGroupBox, "Ball Restitution", "RestitutionGroup"},
    {{32, 104, 177, 121}, ckScrollBar, "", "RestitutionScroll"},
    {{184, 106, 216, 119}, ckLabel, "", "RestitutionLabel"},
};
static_assert(DialogLayout[dcControlCount - 1].Rect.Right > 0, "a control without a place");

// The group box Control lies in: the last one before it in the layout whose
// rectangle holds Control's; nothing for a control outside every group box
// (a group box among them).
constexpr std::optional<TDialogControl> GroupOf(TDialogControl Control) {
  const TRect& R = DialogLayout[Control].Rect;
  if (DialogLayout[Control].Kind == ckGroupBox) return std::nullopt;
  for (int G = Control - 1; G >= 0; --G) {
    const TRect& Box = DialogLayout[G].Rect;
    if (DialogLayout[G].Kind == ckGroupBox && R.Left >= Box.Left && R.Top >= Box.Top &&
        R.Right <= Box.Right && R.Bottom <= Box.Bottom) {
      return static_cast<TDialogControl>(G);
    }
  }
  return std::nullopt;
}

inline constexpr int32_t DialogClientWidth = 231, DialogClientHeight = 458;

// The font of every caption and field: MS Sans Serif, 11 pixels high (the
// cell's height without the internal leading, as CreateFont's negative
// height takes it).
inline constexpr std::string_view DialogFontName = "MS Sans Serif";
inline constexpr int32_t DialogFontHeight = 11;

// The width of a number field's up and down arrows, inside the field.
inline constexpr int32_t SpinArrowWidth = 16;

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
