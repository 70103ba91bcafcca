// The settings panel in a browser: the shell's settings dialog
// (TSettingsForm) over the page's controls, which the page lays out from
// the dialog's one table (KestrinoControlRect, KestrinoControlCaption).
//
// The page names the controls as the module does (KestrinoControlNames),
// calls KestrinoOpenSettings when it shows the panel, then
// KestrinoSettingsEvent for each click or change; an event that returns 1
// closed the panel (OK saved, or Cancel).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/web/WebServices.h"
#include "shell/DialogLayout.h"
#include "shell/SettingsUnit.h"

namespace Kestrino {
namespace {

// The controls of the page's panel.
class TWebControls : public TSettingsControls {
 public:
  explicit TWebControls(int32_t ASide) : Side(ASide) {}
  bool Closed = false;

  bool SetValue(TSettingId Setting, int32_t Value) override {
    const TSettingInfo& S = SettingsTable[Setting];
    const int32_t Pulled = std::clamp(Value, S.Range.Min, S.Range.Max);
    const bool Changed = Pulled != this->Value(Setting);
    switch (S.Kind) {
      case TSettingControl::SpinField:
        KestrinoPageSetText(S.Control, std::to_string(Pulled).c_str());
        break;
      case TSettingControl::ScrollBar:
        KestrinoPageSetPosition(S.Control, Pulled);
        break;
      case TSettingControl::RadioButtons:
        KestrinoPageCheck(RadioControl(S, Pulled));
        break;
      case TSettingControl::Choice:
        // The page has no such control: one window, one scene.
        Held[Setting] = Pulled;
        break;
    }
    return Changed;
  }
  int32_t Value(TSettingId Setting) override {
    const TSettingInfo& S = SettingsTable[Setting];
    switch (S.Kind) {
      case TSettingControl::SpinField:
        return SpinFieldValue(PageText(KestrinoPageText(S.Control)).value_or(""), S.Range);
      case TSettingControl::ScrollBar:
        return KestrinoPagePosition(S.Control);
      case TSettingControl::RadioButtons:
        return CheckedValue(S, [](TDialogControl C) { return KestrinoPageChecked(C) != 0; });
      case TSettingControl::Choice:
        return Held[Setting];
    }
    return 0;
  }
  void SetLabel(TSettingId Setting, const std::string& Text) override {
    KestrinoPageSetText(SettingsTable[Setting].Label, Text.c_str());
  }
  // The panel's colour, as the page's style sheet gives it (#f0f0f0).
  uint32_t FaceColor() override { return 0xF0F0F0; }
  int32_t PictureSide() override { return Side; }
  void ShowPicture(const TBitmap& Picture) override {
    Preview.Put(Picture, {{0, 0, Picture.Width(), Picture.Height()}});
  }
  void ShowError(const std::string& Message) override { KestrinoPageAlert(Message.c_str()); }
  void Close() override { Closed = true; }

 private:
  const int32_t Side;
  // What the settings without a control on the page hold, by setting.
  std::array<int32_t, stSettingCount> Held = [] {
    std::array<int32_t, stSettingCount> Designed{};
    for (const TSettingInfo& S : SettingsTable) Designed[S.Id] = S.Designed;
    return Designed;
  }();
  TCanvasPicture Preview{wcPreview};
};

struct TWebSettings {
  explicit TWebSettings(int32_t Side) : Controls(Side) {}
  TWebSettingsStore Store;
  TWebControls Controls;
  TSettingsForm Form{Store, Controls};
};

std::unique_ptr<TWebSettings> Settings;

}  // namespace
}  // namespace Kestrino

using namespace Kestrino;

extern "C" {

EMSCRIPTEN_KEEPALIVE int32_t KestrinoControlCount() { return dcControlCount; }

// Where Control lies at 96 dpi, which is in CSS pixels: Part 0 to 3 are its
// left, top, right and bottom. The controls are numbered as TDialogControl;
// number KestrinoControlCount() is the whole client area.
EMSCRIPTEN_KEEPALIVE int32_t KestrinoControlRect(int32_t Control, int32_t Part) {
  if (Control < 0 || Control > dcControlCount) return 0;
  const TRect R = Control == dcControlCount ? TRect{0, 0, DialogClientWidth, DialogClientHeight}
                                            : DialogLayout[Control].Rect;
  const int32_t Parts[] = {R.Left, R.Top, R.Right, R.Bottom};
  return Part >= 0 && Part < 4 ? Parts[Part] : 0;
}

EMSCRIPTEN_KEEPALIVE const char* KestrinoControlCaption(int32_t Control) {
  static std::string Text;
  Text = Control >= 0 && Control < dcControlCount ? std::string(DialogLayout[Control].Caption) : "";
  return Text.c_str();
}

// The range of the setting Control shows: Part 0 its minimum, 1 its
// maximum; 0 for a control of no setting.
EMSCRIPTEN_KEEPALIVE int32_t KestrinoControlRange(int32_t Control, int32_t Part) {
  if (Control < 0 || Control >= dcControlCount) return 0;
  const std::optional<TSettingId> Setting = SettingOfControl(static_cast<TDialogControl>(Control));
  if (!Setting) return 0;
  const TIntRange Range = SettingsTable[*Setting].Range;
  return Part == 0 ? Range.Min : Part == 1 ? Range.Max : 0;
}

// The controls' numbers by name, as JSON: {"BallSizeGroup":0,...}, so that
// the page names them as TDialogControl does.
EMSCRIPTEN_KEEPALIVE const char* KestrinoControlNames() {
  static const std::string Names = [] {
    std::string Json = "{";
    for (int32_t C = 0; C < dcControlCount; ++C) {
      if (C > 0) Json += ",";
      Json.append("\"").append(DialogLayout[C].Name).append("\":").append(std::to_string(C));
    }
    return Json + "}";
  }();
  return Names.c_str();
}

// The panel is shown, its preview PictureSide device pixels square: the
// dialog's creation, which loads the stored settings into the controls.
EMSCRIPTEN_KEEPALIVE void KestrinoOpenSettings(int32_t PictureSide) {
  ReportFaultsInPage();
  Settings = std::make_unique<TWebSettings>(std::max(PictureSide, 1));
  Settings->Form.FormCreate();
}

// The user clicked or changed Control (a radio button, the scroll bar, OK,
// Cancel), or, with Step not 0, pressed an arrow of the spin field Control:
// up for 1, down for -1.
EMSCRIPTEN_KEEPALIVE int32_t KestrinoSettingsEvent(int32_t Control, int32_t Step) {
  if (!Settings) return 1;
  if (Control < 0 || Control >= dcControlCount) return 0;
  const auto C = static_cast<TDialogControl>(Control);
  TWebControls& Controls = Settings->Controls;
  const std::optional<TSettingId> Setting = SettingOfControl(C);
  if (Step != 0 && Setting && SettingsTable[*Setting].Kind == TSettingControl::SpinField) {
    Controls.SetValue(*Setting, Controls.Value(*Setting) + (Step > 0 ? 1 : -1));
  } else if (Step == 0) {
    Settings->Form.ControlClicked(C);
  }
  if (!Controls.Closed) return 0;
  Settings.reset();
  return 1;
}

}  // extern "C"
