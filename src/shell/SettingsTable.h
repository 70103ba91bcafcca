// The user's settings, declared once. Each row of SettingsTable gives a
// setting's key in the settings file, the TSettings field it fills (and so
// whether it keeps the whole 32-bit value or its low byte), its default, its
// range, its command-line option and its control in the settings dialog.
//
// Everything that handles the settings one by one goes through the table:
// the settings file (SaverSettings), the dialogs' load and save
// (SettingsUnit), the programs' options and their help (CommandOptions),
// the web page's stored items and its address's parameters. The dialogs
// make their controls from the layout (DialogLayout.h), each by its kind,
// and find a control's setting here.
//
// Adding a setting: a TSettingId, a TSettings field initialised from
// SettingDefault, a row; its controls in the dialog's layout; then the code
// that uses it and the documentation. No dialog's code names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "base/IntegerText.h"
#include "shell/DialogLayout.h"
#include "shell/OptionId.h"
#include "shell/RenderMode.h"

namespace Kestrino {

// The settings, in the order of their keys in the settings file.
enum TSettingId : uint8_t {
  stNumBalls,
  stRadius,
  stRenderMode,
  stRestitution,
  stMonitors,
  stSettingCount
};

// Setting's default, as its row gives it.
constexpr int32_t SettingDefault(TSettingId Setting);

struct TSettings {
  int32_t NumBalls = SettingDefault(stNumBalls);
  // In display pixels; the room scales, the balls do not.
  int32_t Radius = SettingDefault(stRadius);
  // 0 flat, 1 Gouraud, 2 Phong, 3 wireframe.
  uint8_t RenderMode = static_cast<uint8_t>(SettingDefault(stRenderMode));
  // Percent.
  uint8_t Restitution = static_cast<uint8_t>(SettingDefault(stRestitution));
  // 0 a scene on each monitor, 1 one across all, 2 the primary only.
  uint8_t Monitors = static_cast<uint8_t>(SettingDefault(stMonitors));
};

// A field of TSettings. A 32-bit field takes a value whole; a byte takes
// its low 8 bits, as a byte variable stores it (258 gives 2, -1 gives 255,
// 300 gives 44).
class TSettingField {
 public:
  constexpr TSettingField(int32_t TSettings::*AWhole) : Whole(AWhole) {}
  constexpr TSettingField(uint8_t TSettings::*AByte) : Byte(AByte) {}

  constexpr bool IsByte() const { return Byte != nullptr; }
  // The field's value; a byte's is 0 to 255.
  constexpr int32_t Get(const TSettings& Settings) const {
    return Byte != nullptr ? int32_t{Settings.*Byte} : Settings.*Whole;
  }
  constexpr void Set(TSettings& Settings, int32_t Value) const {
    if (Byte != nullptr) {
      Settings.*Byte = static_cast<uint8_t>(Value);
    } else {
      Settings.*Whole = Value;
    }
  }

 private:
  int32_t TSettings::*Whole = nullptr;
  uint8_t TSettings::*Byte = nullptr;
};

// A setting's command-line option; Name is null for a setting without one.
// Its range is the setting's.
struct TSettingOption {
  TOptionId Id = opHelp;
  const char* Name = nullptr;  // without dashes
  TOptionKind Kind = TOptionKind::Flag;
  const char* Value = nullptr;  // what the usage line calls the value; null for a mode
  const char* Help = nullptr;
};

struct TSettingInfo {
  TSettingId Id;
  const char* Key;  // in the settings file
  TSettingField Field;
  int32_t Default;  // for a missing key or a value that is no number
  // What the dialog lets the user choose and the option takes; the settings
  // file is not held to it.
  TIntRange Range;
  TSettingOption Option;
  // Its control in the dialog's layout, of a setting's kind (a spin field,
  // radio buttons, a scroll bar or a choice): the first button of radio
  // buttons.
  TDialogControl Control;
  // What the control shows before the settings are loaded: the default,
  // but Gouraud for the modes, in which the preview is drawn first.
  int32_t Designed;
  TDialogControl Label = dcControlCount;  // dcControlCount: none
  // Whether the web page keeps it: the Monitors choice means nothing in a
  // browser.
  bool InBrowser = true;

  // How the dialog shows it, and so when it takes the user's choice.
  constexpr TControlKind Kind() const { return DialogLayout[Control].Kind; }
};

// Every setting, indexed by TSettingId.
inline constexpr TSettingInfo SettingsTable[stSettingCount] = {
    {.Id = stNumBalls,
     .Key = "NumBalls",
     .Field = &TSettings::NumBalls,
     .Default = 5,
     .Range = {1, 20},
     .Option = {opBalls, "balls", TOptionKind::Number, "N", "the number of balls"},
     .Control = dcNumBallsField,
     .Designed = 5},
    {.Id = stRadius,
     .Key = "Radius",
     .Field = &TSettings::Radius,
     .Default = 100,
     .Range = {10, 200},
     .Option = {opRadius, "radius", TOptionKind::Number, "R", "the balls' radius in pixels"},
     .Control = dcSizeField,
     .Designed = 100},
    {.Id = stRenderMode,
     .Key = "RenderMode",
     .Field = &TSettings::RenderMode,
     .Default = mdPhong,
     .Range = {mdFlat, mdWireframe},
     .Option = {opMode, "mode", TOptionKind::Mode, nullptr, "the render mode"},
     .Control = dcFlatRadio,
     .Designed = mdGouraud},
    {.Id = stRestitution,
     .Key = "Restitution",
     .Field = &TSettings::Restitution,
     .Default = 85,
     .Range = {10, 100},
     .Option = {opRestitution, "restitution", TOptionKind::Number, "P",
                "the bounciness in percent"},
     .Control = dcRestitutionScroll,
     .Designed = 85,
     .Label = dcRestitutionLabel},
    {.Id = stMonitors,
     .Key = "Monitors",
     .Field = &TSettings::Monitors,
     .Default = 0,
     .Range = {0, 2},
     .Option = {},  // none: --monitors is a layout of monitors, not this choice
     .Control = dcMonitorsChoice,
     .Designed = 0,
     .InBrowser = false},
};

constexpr int32_t SettingDefault(TSettingId Setting) { return SettingsTable[Setting].Default; }

static_assert(
    [] {
      for (int I = 0; I < stSettingCount; ++I) {
        if (SettingsTable[I].Id != I) return false;
      }
      return true;
    }(),
    "a setting's row out of its place");

constexpr bool InRange(int32_t Value, TIntRange Range) {
  return Value >= Range.Min && Value <= Range.Max;
}

// The control that shows Value of a setting shown by radio buttons. Value
// is within the setting's range.
constexpr TDialogControl RadioControl(const TSettingInfo& Setting, int32_t Value) {
  return static_cast<TDialogControl>(int{Setting.Control} + Value - Setting.Range.Min);
}

// The value whose radio button IsChecked(control) says is checked, of
// Setting's buttons; Setting's Designed value when none is.
template <class TIsChecked>
constexpr int32_t CheckedValue(const TSettingInfo& Setting, TIsChecked IsChecked) {
  for (int32_t V = Setting.Range.Min; V <= Setting.Range.Max; ++V) {
    if (IsChecked(RadioControl(Setting, V))) return V;
  }
  return Setting.Designed;
}

// The setting whose option Option is; nothing for an option of no setting.
constexpr std::optional<TSettingId> SettingOfOption(TOptionId Option) {
  for (const TSettingInfo& S : SettingsTable) {
    if (S.Option.Name != nullptr && S.Option.Id == Option) return S.Id;
  }
  return std::nullopt;
}

// The last of Setting's controls: the last button of radio buttons, else
// its one control.
constexpr TDialogControl LastControl(const TSettingInfo& Setting) {
  return Setting.Kind() == ckRadioButton ? RadioControl(Setting, Setting.Range.Max)
                                         : Setting.Control;
}

// The setting Control belongs to (a radio button belongs to the setting of
// its buttons); nothing for a control of no setting.
constexpr std::optional<TSettingId> SettingOfControl(TDialogControl Control) {
  for (const TSettingInfo& S : SettingsTable) {
    if (Control >= S.Control && Control <= LastControl(S)) return S.Id;
  }
  return std::nullopt;
}

// The value a radio button of Setting's stands for.
constexpr int32_t RadioValue(const TSettingInfo& Setting, TDialogControl Button) {
  return int32_t{Button} - int32_t{Setting.Control} + Setting.Range.Min;
}

// The layout and the table agree: each setting's control is of a setting's
// kind, radio buttons have a button for each value and a choice an item for
// each, a label is a label; and every control of those kinds is a setting's.
static_assert(
    [] {
      bool Labelled[dcControlCount] = {};
      for (const TSettingInfo& S : SettingsTable) {
        const TControlPlace& P = DialogLayout[S.Control];
        const int32_t Values = S.Range.Max - S.Range.Min + 1;
        switch (P.Kind) {
          case ckSpinField:
          case ckScrollBar:
            break;
          case ckRadioButton:
            if (S.Control + Values > dcControlCount) return false;
            for (int32_t V = S.Range.Min; V <= S.Range.Max; ++V) {
              if (DialogLayout[RadioControl(S, V)].Kind != ckRadioButton) return false;
            }
            break;
          case ckChoice:
            if (P.Items.size() != size_t(Values)) return false;
            break;
          default:
            return false;
        }
        if (S.Label != dcControlCount) {
          if (DialogLayout[S.Label].Kind != ckLabel) return false;
          Labelled[S.Label] = true;
        }
      }
      for (int C = 0; C < dcControlCount; ++C) {
        const TControlKind K = DialogLayout[C].Kind;
        const bool OfSetting =
            K == ckSpinField || K == ckRadioButton || K == ckScrollBar || K == ckChoice;
        if (OfSetting && !SettingOfControl(static_cast<TDialogControl>(C))) return false;
        if (K == ckLabel && !Labelled[C]) return false;
      }
      return true;
    }(),
    "the dialog's layout and the settings table disagree");

}  // namespace Kestrino
