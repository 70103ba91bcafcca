// A fake of the settings dialog's controls, behaving as the real ones do:
// each shows its setting's designed value at first (Gouraud checked), and
// spin fields and the scroll bar pull values into their ranges.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "shell/SettingsUnit.h"

namespace Kestrino {

class TFakeControls : public TSettingsControls {
 public:
  // What each setting's control holds, by TSettingId.
  std::array<int32_t, stSettingCount> Shown = [] {
    std::array<int32_t, stSettingCount> Designed{};
    for (const TSettingInfo& S : SettingsTable) Designed[S.Id] = S.Designed;
    return Designed;
  }();
  int32_t Side = PreviewSide;  // the picture box's
  uint32_t Face = 0xC0C0C0;    // the dialog's colour
  std::string Label;
  std::vector<TBitmap> Pictures;
  std::vector<std::string> Errors;
  bool Closed = false;

  bool SetValue(TSettingId Setting, int32_t Value) override {
    const TIntRange Range = SettingsTable[Setting].Range;
    const int32_t Old = Shown[Setting];
    Shown[Setting] = std::clamp(Value, Range.Min, Range.Max);
    return Shown[Setting] != Old;
  }
  int32_t Value(TSettingId Setting) override { return Shown[Setting]; }
  void SetLabel(TSettingId, const std::string& Text) override { Label = Text; }
  uint32_t FaceColor() override { return Face; }
  int32_t PictureSide() override { return Side; }
  void ShowPicture(const TBitmap& Picture) override { Pictures.push_back(Picture); }
  void ShowError(const std::string& Message) override { Errors.push_back(Message); }
  void Close() override { Closed = true; }

  // What a click on Button does: the control checks it, then its handler runs.
  void Click(TSettingsForm& Form, TRenderMode Button) {
    Shown[stRenderMode] = Button;
    switch (Button) {
      case mdFlat:
        Form.FlatRadioButtonClick();
        break;
      case mdGouraud:
        Form.GouraudRadioButtonClick();
        break;
      case mdPhong:
        Form.PhongRadioButtonClick();
        break;
      case mdWireframe:
        Form.WireRadioButtonClick();
        break;
    }
  }
};

}  // namespace Kestrino
