// The settings panel in a browser: the shell's settings dialog
// (TSettingsForm) over the page's controls, which the page lays out from
// the dialog's one table (KestrinoControlRect, KestrinoControlCaption).
//
// The page calls KestrinoOpenSettings when it shows the panel, then
// KestrinoSettingsEvent for each click or change; an event that returns 1
// closed the panel (OK saved, or Cancel).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/web/WebServices.h"
#include "shell/DialogLayout.h"
#include "shell/SettingsUnit.h"

namespace Kestrino {
namespace {

// The controls of the page's panel.
class TWebControls : public TSettingsControls {
 public:
  explicit TWebControls(int32_t Side) : Side(Side) {}
  bool Closed = false;

  void SetSizeValue(int32_t Value) override { SetField(dcSizeField, Value, RadiusRange); }
  int32_t SizeValue() override { return FieldValue(dcSizeField, RadiusRange); }
  void SetNumBallsValue(int32_t Value) override { SetField(dcNumBallsField, Value, NumBallsRange); }
  int32_t NumBallsValue() override { return FieldValue(dcNumBallsField, NumBallsRange); }
  bool SetRestitutionPosition(int32_t Position) override {
    const int32_t Pulled = std::clamp(Position, RestitutionRange.Min, RestitutionRange.Max);
    const bool Changed = Pulled != RestitutionPosition();
    KestrinoPageSetPosition(dcRestitutionScroll, Pulled);
    return Changed;
  }
  int32_t RestitutionPosition() override { return KestrinoPagePosition(dcRestitutionScroll); }
  void SetRestitutionLabel(const std::string& Text) override {
    KestrinoPageSetText(dcRestitutionLabel, Text.c_str());
  }
  bool IsChecked(TRenderMode Button) override { return KestrinoPageChecked(RadioOf(Button)) != 0; }
  void Check(TRenderMode Button) override { KestrinoPageCheck(RadioOf(Button)); }
  // The page has no Monitors choice: one window, one scene.
  void SetMonitorsChoice(int32_t Index) override { MonitorsIndex = Index; }
  int32_t MonitorsChoice() override { return MonitorsIndex; }
  // The panel's colour, as the page's style sheet gives it (#f0f0f0).
  uint32_t FaceColor() override { return 0xF0F0F0; }
  int32_t PictureSide() override { return Side; }
  void ShowPicture(const TBitmap& Picture) override {
    Preview.Put(Picture, {{0, 0, Picture.Width(), Picture.Height()}});
  }
  void ShowError(const std::string& Message) override { KestrinoPageAlert(Message.c_str()); }
  void Close() override { Closed = true; }

 private:
  static void SetField(TDialogControl Field, int32_t Value, TIntRange Range) {
    KestrinoPageSetText(Field, std::to_string(std::clamp(Value, Range.Min, Range.Max)).c_str());
  }
  static int32_t FieldValue(TDialogControl Field, TIntRange Range) {
    return SpinFieldValue(PageText(KestrinoPageText(Field)).value_or(""), Range);
  }

  const int32_t Side;
  int32_t MonitorsIndex = 0;
  TCanvasPicture Preview{wcPreview};
};

struct TWebSettings {
  explicit TWebSettings(int32_t Side) : Controls(Side) {}
  TSaverGlobals G;
  TWebSettingsStore Store;
  TWebControls Controls;
  TSettingsForm Form{G, Store, Controls};
};

std::unique_ptr<TWebSettings> Settings;

// The events of KestrinoSettingsEvent.
enum TWebSettingsEvent : int32_t {
  seFlat = 0,  // the radio buttons, in the render modes' order
  seGouraud,
  sePhong,
  seWireframe,
  seRestitution,  // the scroll bar moved
  seOk,
  seCancel,
  seSizeUp,  // a spin field's arrows
  seSizeDown,
  seNumBallsUp,
  seNumBallsDown,
};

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

// The panel is shown, its preview PictureSide device pixels square: the
// dialog's creation, which loads the stored settings into the controls.
EMSCRIPTEN_KEEPALIVE void KestrinoOpenSettings(int32_t PictureSide) {
  ReportFaultsInPage();
  Settings = std::make_unique<TWebSettings>(std::max(PictureSide, 1));
  Settings->Form.FormCreate();
}

EMSCRIPTEN_KEEPALIVE int32_t KestrinoSettingsEvent(int32_t Event) {
  if (!Settings) return 1;
  TSettingsForm& Form = Settings->Form;
  TWebControls& C = Settings->Controls;
  switch (Event) {
    case seFlat:
      Form.FlatRadioButtonClick();
      break;
    case seGouraud:
      Form.GouraudRadioButtonClick();
      break;
    case sePhong:
      Form.PhongRadioButtonClick();
      break;
    case seWireframe:
      Form.WireRadioButtonClick();
      break;
    case seRestitution:
      Form.RestScrollBarChange();
      break;
    case seOk:
      Form.OKBitBtnClick();
      break;
    case seCancel:
      Form.CancelBitBtnClick();
      break;
    case seSizeUp:
    case seSizeDown:
      C.SetSizeValue(C.SizeValue() + (Event == seSizeUp ? 1 : -1));
      break;
    case seNumBallsUp:
    case seNumBallsDown:
      C.SetNumBallsValue(C.NumBallsValue() + (Event == seNumBallsUp ? 1 : -1));
      break;
    default:
      break;
  }
  if (!C.Closed) return 0;
  Settings.reset();
  return 1;
}

}  // extern "C"
