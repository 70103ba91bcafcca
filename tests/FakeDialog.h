// A fake of the settings dialog's controls, behaving as the real ones do:
// spin fields and the scroll bar pull values into their ranges, and the
// Gouraud button starts checked.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "shell/SettingsUnit.h"

namespace Kestrino {

class TFakeControls : public TSettingsControls {
 public:
  int32_t Size = 100, Balls = 5, Position = 85, Monitors = 0;
  int32_t Side = PreviewSide;  // the picture box's
  uint32_t Face = 0xC0C0C0;    // the dialog's colour
  std::string Label;
  TRenderMode Checked = mdGouraud;
  std::vector<TBitmap> Pictures;
  std::vector<std::string> Errors;
  bool Closed = false;

  void SetSizeValue(int32_t Value) override { Size = std::clamp(Value, 10, 200); }
  int32_t SizeValue() override { return Size; }
  void SetNumBallsValue(int32_t Value) override { Balls = std::clamp(Value, 1, 20); }
  int32_t NumBallsValue() override { return Balls; }
  bool SetRestitutionPosition(int32_t Value) override {
    const int32_t Old = Position;
    Position = std::clamp(Value, 10, 100);
    return Position != Old;
  }
  int32_t RestitutionPosition() override { return Position; }
  void SetRestitutionLabel(const std::string& Text) override { Label = Text; }
  bool IsChecked(TRenderMode Button) override { return Checked == Button; }
  void Check(TRenderMode Button) override { Checked = Button; }
  // A drop-down list holds one of its items.
  void SetMonitorsChoice(int32_t Index) override { Monitors = std::clamp(Index, 0, 2); }
  int32_t MonitorsChoice() override { return Monitors; }
  uint32_t FaceColor() override { return Face; }
  int32_t PictureSide() override { return Side; }
  void ShowPicture(const TBitmap& Picture) override { Pictures.push_back(Picture); }
  void ShowError(const std::string& Message) override { Errors.push_back(Message); }
  void Close() override { Closed = true; }

  // What a click on Button does: the control checks it, then its handler runs.
  void Click(TSettingsForm& Form, TRenderMode Button) {
    Check(Button);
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
