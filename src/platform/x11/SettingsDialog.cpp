#include "platform/x11/SettingsDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shell/SettingsUnit.h"

namespace Kestrino {
namespace {

// MS Sans Serif, 11 pixels high, stands as FLTK's sans at 11 pixels.
constexpr Fl_Font DialogFont = FL_HELVETICA;
constexpr int DialogFontSize = 11;

// An integer field with up and down buttons. A value set from outside is
// pulled into the range; the text reads as SpinFieldValue says, so it takes
// any text, "$10" as well as "16".
class TSpinField : public Fl_Group {
 public:
  TSpinField(int X, int Y, int W, int H, TIntRange Range) : Fl_Group(X, Y, W, H), Range(Range) {
    // Children belong to the group, which deletes them.
    Input = new Fl_Input(X, Y, W - 16, H);
    Up = new Fl_Repeat_Button(X + W - 16, Y, 16, H / 2, "@8>");
    Down = new Fl_Repeat_Button(X + W - 16, Y + H / 2, 16, H - H / 2, "@2>");
    Input->textfont(DialogFont);
    Input->textsize(DialogFontSize);
    Up->labelsize(7);
    Down->labelsize(7);
    Up->callback(Step, this);
    Down->callback(Step, this);
    end();
  }

  void SetValue(int32_t V) {
    Input->value(std::to_string(std::clamp(V, Range.Min, Range.Max)).c_str());
  }

  int32_t Value() const { return SpinFieldValue(Input->value(), Range); }

 private:
  static void Step(Fl_Widget* Button, void* Data) {
    auto* Self = static_cast<TSpinField*>(Data);
    Self->SetValue(Self->Value() + (Button == Self->Up ? 1 : -1));
  }

  const TIntRange Range;
  Fl_Input* Input;
  Fl_Repeat_Button *Up, *Down;
};

// A group box: an etched frame with its caption at the top left.
void StyleGroup(Fl_Group& G) {
  G.box(FL_ENGRAVED_FRAME);
  G.align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  G.labelfont(DialogFont);
  G.labelsize(DialogFontSize);
}

void StyleLabel(Fl_Widget& W) {
  W.labelfont(DialogFont);
  W.labelsize(DialogFontSize);
}

// The dialog's window. Enter presses the default button whatever has the
// focus: FLTK would otherwise offer an Enter that no control takes to the
// focused control's group first, which moves the focus to the next control
// in the group (from a spin field's up button or a radio button just
// clicked) and so swallows the key.
class TDialogWindow : public Fl_Double_Window {
 public:
  TDialogWindow(int W, int H, const char* Caption) : Fl_Double_Window(W, H, Caption) {}

  int handle(int Event) override {
    const bool Enter = Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
    if (Event == FL_KEYBOARD && Enter && DefaultButton != nullptr) {
      DefaultButton->do_callback();
      return 1;
    }
    return Fl_Double_Window::handle(Event);
  }

  Fl_Button* DefaultButton = nullptr;
};

// Callbacks into the shared logic.
template <void (TSettingsForm::*Handler)()>
void Call(Fl_Widget*, void* Form) {
  (static_cast<TSettingsForm*>(Form)->*Handler)();
}

class TFltkDialog : public TSettingsControls {
 public:
  TFltkDialog(TSaverGlobals& G, TSettingsFile& File) : Form(G, File, *this) {
    // FLTK owns every widget through its parent. Children are made in the
    // tab order; their places are the layout's, in client pixels, a control
    // inside a group box at the box's position plus its own.
    Window = std::make_unique<TDialogWindow>(231, 394, "Settings");
    Window->labelfont(DialogFont);

    auto* BallSize = new Fl_Group(16, 8, 97, 65, "Ball Size");
    StyleGroup(*BallSize);
    Size = new TSpinField(16 + 24, 8 + 24, 49, 22, RadiusRange);
    BallSize->end();

    auto* Shading = new Fl_Group(16, 144, 201, 201, "Shading");
    StyleGroup(*Shading);
    Flat = RadioButton(16 + 16, 144 + 24, 49, "Flat", Call<&TSettingsForm::FlatRadioButtonClick>);
    Gouraud = RadioButton(16 + 16, 144 + 168, 65, "Gouraud",
                          Call<&TSettingsForm::GouraudRadioButtonClick>);
    Phong =
        RadioButton(16 + 112, 144 + 168, 65, "Phong", Call<&TSettingsForm::PhongRadioButtonClick>);
    Wire = RadioButton(16 + 112, 144 + 24, 73, "Wireframe",
                       Call<&TSettingsForm::WireRadioButtonClick>);
    Gouraud->setonly();  // checked from the start
    Picture = new Fl_Box(16 + 45, 144 + 48, 113, 113);
    Shading->end();

    auto* NumBalls = new Fl_Group(120, 8, 97, 65, "Num Balls");
    StyleGroup(*NumBalls);
    Balls = new TSpinField(120 + 24, 8 + 24, 49, 22, NumBallsRange);
    NumBalls->end();

    auto* Ok = new Fl_Return_Button(32, 360, 75, 25, "OK");  // also Enter
    StyleLabel(*Ok);
    Ok->callback(Call<&TSettingsForm::OKBitBtnClick>, &Form);
    Window->DefaultButton = Ok;
    auto* Cancel = new Fl_Button(128, 360, 75, 25, "Cancel");
    StyleLabel(*Cancel);
    Cancel->shortcut(FL_Escape);
    Cancel->callback(Call<&TSettingsForm::CancelBitBtnClick>, &Form);

    auto* Restitution = new Fl_Group(16, 80, 201, 57, "Ball Restitution");
    StyleGroup(*Restitution);
    Scroll = new Fl_Scrollbar(16 + 16, 80 + 24, 145, 17);
    Scroll->type(FL_HORIZONTAL);
    Scroll->bounds(RestitutionRange.Min, RestitutionRange.Max);
    Scroll->step(1);
    Scroll->linesize(1);
    Scroll->slider_size(0.1);
    Scroll->value(85);
    Scroll->callback(Call<&TSettingsForm::RestScrollBarChange>, &Form);
    Label = new Fl_Box(16 + 168, 80 + 26, 32, 13);
    StyleLabel(*Label);
    Label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    Restitution->end();
    Window->end();

    // The close box and Escape cancel: nothing is written.
    Window->callback(Call<&TSettingsForm::CancelBitBtnClick>, &Form);
    Form.FormCreate();
  }

  void Run() {
    Window->position((Fl::w() - Window->w()) / 2, (Fl::h() - Window->h()) / 2);
    Window->show();
    while (Window->shown()) Fl::wait();
  }

  // The controls, for the shared logic.
  void SetSizeValue(int32_t V) override { Size->SetValue(V); }
  int32_t SizeValue() override { return Size->Value(); }
  void SetNumBallsValue(int32_t V) override { Balls->SetValue(V); }
  int32_t NumBallsValue() override { return Balls->Value(); }
  bool SetRestitutionPosition(int32_t Position) override {
    const int Old = Scroll->value();
    Scroll->value(std::clamp(Position, RestitutionRange.Min, RestitutionRange.Max));
    return Scroll->value() != Old;
  }
  int32_t RestitutionPosition() override { return Scroll->value(); }
  void SetRestitutionLabel(const std::string& Text) override {
    LabelText = Text;
    Label->label(LabelText.c_str());
    Label->redraw();
  }
  bool IsChecked(TRenderMode B) override { return Button(B)->value() != 0; }
  void Check(TRenderMode B) override { Button(B)->setonly(); }
  uint32_t FaceColor() override {
    // FLTK gives 0xRRGGBB00; the logic takes a Windows colour, 0x00BBGGRR.
    const uint32_t C = Fl::get_color(FL_BACKGROUND_COLOR);
    return (C >> 24 & 0xFF) | (C >> 8 & 0xFF00) | (C << 8 & 0xFF0000);
  }
  void ShowPicture(const TBitmap& Bitmap) override {
    Rgb.resize(static_cast<size_t>(Bitmap.Width()) * Bitmap.Height() * 3);
    size_t K = 0;
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
      const uint32_t* Row = Bitmap.Row(Y);
      for (int32_t X = 0; X < Bitmap.Width(); ++X) {
        Rgb[K++] = static_cast<unsigned char>(Row[X] >> 16);
        Rgb[K++] = static_cast<unsigned char>(Row[X] >> 8);
        Rgb[K++] = static_cast<unsigned char>(Row[X]);
      }
    }
    Image = std::make_unique<Fl_RGB_Image>(Rgb.data(), Bitmap.Width(), Bitmap.Height(), 3);
    Picture->image(Image.get());
    Picture->redraw();
  }
  void ShowError(const std::string& Message) override { fl_alert("%s", Message.c_str()); }
  void Close() override { Window->hide(); }

 private:
  Fl_Round_Button* RadioButton(int X, int Y, int W, const char* Caption, Fl_Callback* Handler) {
    auto* B = new Fl_Round_Button(X, Y, W, 17, Caption);
    B->type(FL_RADIO_BUTTON);
    StyleLabel(*B);
    B->callback(Handler, &Form);
    return B;
  }

  Fl_Round_Button* Button(TRenderMode B) {
    switch (B) {
      case mdFlat:
        return Flat;
      case mdGouraud:
        return Gouraud;
      case mdPhong:
        return Phong;
      default:
        return Wire;
    }
  }

  TSettingsForm Form;
  std::unique_ptr<TDialogWindow> Window;
  TSpinField* Size = nullptr;
  TSpinField* Balls = nullptr;
  Fl_Round_Button *Flat = nullptr, *Gouraud = nullptr, *Phong = nullptr, *Wire = nullptr;
  Fl_Box* Picture = nullptr;
  Fl_Scrollbar* Scroll = nullptr;
  Fl_Box* Label = nullptr;
  std::string LabelText;
  std::vector<unsigned char> Rgb;
  std::unique_ptr<Fl_RGB_Image> Image;
};

}  // namespace

void RunFltkSettingsDialog(TSaverGlobals& G, TSettingsFile& File) {
  TFltkDialog Dialog(G, File);
  Dialog.Run();
}

}  // namespace Kestrino
