// The settings panel in a browser: the shell's settings dialog
// (TSettingsForm) over the page's controls, which the page lays out from
// the dialog's one layout (KestrinoDialog), each control by its kind.
//
// The page numbers the controls in the layout's order, calls KestrinoOpenSettings when it shows the
// panel, then KestrinoSettingsEvent for each click or change; an event that returns 1 closed the
// panel (OK saved, or Cancel).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    if (!S.InBrowser) {
      // The page has no such control: one window, one scene.
      Held[Setting] = Pulled;
      return Changed;
    }
    switch (S.Kind()) {
      case ckSpinField:
        KestrinoPageSetText(S.Control, std::to_string(Pulled).c_str());
        break;
      case ckScrollBar:
        KestrinoPageSetPosition(S.Control, Pulled);
        break;
      case ckRadioButton:
        KestrinoPageCheck(RadioControl(S, Pulled));
        break;
      default:
        Held[Setting] = Pulled;
        break;
    }
    return Changed;
  }
  int32_t Value(TSettingId Setting) override {
    const TSettingInfo& S = SettingsTable[Setting];
    if (!S.InBrowser) return Held[Setting];
    switch (S.Kind()) {
      case ckSpinField:
        return SpinFieldValue(PageText(KestrinoPageText(S.Control)).value_or(""), S.Range);
      case ckScrollBar:
        return KestrinoPagePosition(S.Control);
      case ckRadioButton:
        return CheckedValue(S, [](TDialogControl C) { return KestrinoPageChecked(C) != 0; });
      default:
        return Held[Setting];
    }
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

// TControlKind's enumerators without their ck.
constexpr std::string_view KindNames[] = {"GroupBox",  "SpinField",     "RadioButton",
                                          "ScrollBar", "Label",         "Choice",
                                          "Picture",   "DefaultButton", "CancelButton"};
static_assert(std::size(KindNames) == ckKindCount);

// Text as a JSON string; the layout's texts have no control characters.
std::string Quoted(std::string_view Text) {
  std::string Json = "\"";
  for (const char Ch : Text) {
    if (Ch == '"' || Ch == '\\') Json += '\\';
    Json += Ch;
  }
  return Json + "\"";
}

// The setting Control shows, its label included.
std::optional<TSettingId> SettingOf(TDialogControl Control) {
  if (const std::optional<TSettingId> Setting = SettingOfControl(Control)) return Setting;
  for (const TSettingInfo& S : SettingsTable) {
    if (S.Label == Control) return S.Id;
  }
  return std::nullopt;
}

// Whether the page shows Control: not the controls of a setting the browser
// does not keep, nor a group box of only such controls.
bool Shown(TDialogControl Control) {
  if (const std::optional<TSettingId> Setting = SettingOf(Control)) {
    return SettingsTable[*Setting].InBrowser;
  }
  if (DialogLayout[Control].Kind != ckGroupBox) return true;
  bool Empty = true;
  for (int32_t I = Control + 1; I < dcControlCount; ++I) {
    const auto C = static_cast<TDialogControl>(I);
    if (GroupOf(C) != Control) continue;
    Empty = false;
    if (Shown(C)) return true;
  }
  return Empty;
}

}  // namespace
}  // namespace Kestrino

using namespace Kestrino;

extern "C" {

// The dialog as the page builds it, as JSON: the client area's size, and
// each control in the layout's order (the page numbers them so): its name,
// kind (as TControlKind's enumerator without its ck), caption, rectangle at
// 96 dpi (which is in CSS pixels) as left, top, right and bottom, the
// caption of the group box it lies in, its setting's key and range, and
// whether the page shows it:
// {"width":231,"height":458,"controls":[{"name":"BallSizeGroup",...},...]}.
EMSCRIPTEN_KEEPALIVE const char* KestrinoDialog() {
  static const std::string Json = [] {
    std::string Text = "{\"width\":" + std::to_string(DialogClientWidth) +
                       ",\"height\":" + std::to_string(DialogClientHeight) + ",\"controls\":[";
    for (int32_t I = 0; I < dcControlCount; ++I) {
      const auto C = static_cast<TDialogControl>(I);
      const TControlPlace& P = DialogLayout[C];
      const std::optional<TSettingId> Setting = SettingOf(C);
      const std::optional<TDialogControl> Group = GroupOf(C);
      const TRect& R = P.Rect;
      if (I > 0) Text += ",";
      Text += "{\"name\":" + Quoted(P.Name) + ",\"kind\":" + Quoted(KindNames[P.Kind]) +
              ",\"caption\":" + Quoted(P.Caption) + ",\"rect\":[" + std::to_string(R.Left) + "," +
              std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
              std::to_string(R.Bottom) +
              "],\"group\":" + Quoted(Group ? DialogLayout[*Group].Caption : "");
      if (Setting) {
        const TSettingInfo& S = SettingsTable[*Setting];
        Text += ",\"setting\":" + Quoted(S.Key) + ",\"min\":" + std::to_string(S.Range.Min) +
                ",\"max\":" + std::to_string(S.Range.Max);
      }
      Text += std::string(",\"shown\":") + (Shown(C) ? "true" : "false") + "}";
    }
    return Text + "]}";
  }();
  return Json.c_str();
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
  if (Step != 0 && Setting && SettingsTable[*Setting].Kind() == ckSpinField) {
    Controls.SetValue(*Setting, Controls.Value(*Setting) + (Step > 0 ? 1 : -1));
  } else if (Step == 0) {
    Settings->Form.ControlClicked(C);
  }
  if (!Controls.Closed) return 0;
  Settings.reset();
  return 1;
}

}  // extern "C"
