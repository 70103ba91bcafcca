#include "platform/x11/SettingsDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xresource.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/SettingsUnit.h"

namespace Kestrino {

int32_t ServerDpi() {
  fl_open_display();
  // The resource database as the server held it when the display was
  // opened (xrdb's, which desktops fill in).
  if (const char* Resources = XResourceManagerString(fl_display)) {
    XrmInitialize();
    const XrmDatabase Database = XrmGetStringDatabase(Resources);
    char* Type = nullptr;
    XrmValue Value{};
    std::optional<int32_t> Dpi;
    if (XrmGetResource(Database, "Xft.dpi", "Xft.Dpi", &Type, &Value) && Value.addr != nullptr) {
      Dpi = DpiOfText(Value.addr);
    }
    XrmDestroyDatabase(Database);
    if (Dpi) return *Dpi;
  }
  return DpiOfScreen(DisplayWidth(fl_display, fl_screen), DisplayWidthMM(fl_display, fl_screen));
}

namespace {

// MS Sans Serif stands as FLTK's sans, at the layout's height scaled.
constexpr Fl_Font DialogFont = FL_HELVETICA;

// An integer field with up and down buttons. A value set from outside is
// pulled into the range; the text reads as SpinFieldValue says, so it takes
// any text, "$10" as well as "16".
class TSpinField : public Fl_Group {
 public:
  TSpinField(int X, int Y, int W, int H, TIntRange ARange, int32_t Dpi)
      : Fl_Group(X, Y, W, H), Range(ARange) {
    // Children belong to the group, which deletes them.
    const int Arrows = ScaleToDpi(SpinArrowWidth, Dpi);
    Input = new Fl_Input(X, Y, W - Arrows, H);
    Up = new Fl_Repeat_Button(X + W - Arrows, Y, Arrows, H / 2, "@8>");
    Down = new Fl_Repeat_Button(X + W - Arrows, Y + H / 2, Arrows, H - H / 2, "@2>");
    Input->textfont(DialogFont);
    Input->textsize(ScaleToDpi(DialogFontHeight, Dpi));
    Up->labelsize(ScaleToDpi(7, Dpi));
    Down->labelsize(ScaleToDpi(7, Dpi));
    Up->callback(Step, this);
    Down->callback(Step, this);
    end();
  }

  void SetValue(int32_t V) {
    Input->value(std::to_string(std::clamp(V, Range.Min, Range.Max)).c_str());
  }

  int32_t Value() const { return SpinFieldValue(Input->value(), Range); }
  int TextSize() const { return Input->textsize(); }

 private:
  static void Step(Fl_Widget* Button, void* Data) {
    auto* Self = static_cast<TSpinField*>(Data);
    Self->SetValue(Self->Value() + (Button == Self->Up ? 1 : -1));
  }

  const TIntRange Range;
  Fl_Input* Input;
  Fl_Repeat_Button *Up, *Down;
};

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

}  // namespace

class TFltkDialog : public TSettingsControls {
 public:
  TFltkDialog(TSettingsFile& File, int32_t ADpi)
      : Dpi(ADpi), FontSize(ScaleToDpi(DialogFontHeight, ADpi)), Form(File, *this) {
    // FLTK owns every widget through its parent. Children are made in the
    // tab order, at the layout's places (in the window's pixels, as FLTK
    // places a group's children too), each group box open for the controls
    // in it.
    Window = std::make_unique<TDialogWindow>(ScaleToDpi(DialogClientWidth, Dpi),
                                             ScaleToDpi(DialogClientHeight, Dpi), "Settings");
    Window->labelfont(DialogFont);
    Fl_Group* Open = nullptr;
    std::optional<TDialogControl> OpenBox;
    for (int I = 0; I < dcControlCount; ++I) {
      const auto C = static_cast<TDialogControl>(I);
      if (Open != nullptr && GroupOf(C) != OpenBox) {
        Open->end();
        Open = nullptr;
      }
      if (Fl_Group* Box = Make(C)) {
        Open = Box;
        OpenBox = C;
      }
    }
    if (Open != nullptr) Open->end();
    Window->end();

    // The close box and Escape cancel: nothing is written.
    Window->callback(
        [](Fl_Widget*, void* Self) { static_cast<TSettingsForm*>(Self)->CancelBitBtnClick(); },
        &Form);
    Form.FormCreate();
  }

  void Show() {
    Window->position((Fl::w() - Window->w()) / 2, (Fl::h() - Window->h()) / 2);
    Window->show();
  }

  void Run() {
    Show();
    while (Window->shown()) Fl::wait();
  }

  // Until the window is mapped and drawn.
  void WaitForExpose() {
    Window->wait_for_expose();
    Fl::flush();
  }

  unsigned long WindowId() const { return fl_xid(Window.get()); }

  TFltkSettingsDialog::TPlaced Placed(TDialogControl C) const {
    const Fl_Widget& W = *Widgets[C];
    TFltkSettingsDialog::TPlaced P{{W.x(), W.y(), W.x() + W.w(), W.y() + W.h()}, 0};
    switch (DialogLayout[C].Kind) {
      case ckSpinField:
        P.FontSize = static_cast<const TSpinField&>(W).TextSize();
        break;
      case ckChoice:
        P.FontSize = static_cast<const Fl_Choice&>(W).textsize();
        break;
      case ckScrollBar:
      case ckPicture:
        break;
      default:
        P.FontSize = W.labelsize();
        break;
    }
    return P;
  }

  const int32_t Dpi;

  // The controls, for the shared logic.
  bool SetValue(TSettingId Setting, int32_t Value) override {
    const TSettingInfo& S = SettingsTable[Setting];
    const int32_t Old = this->Value(Setting);
    switch (S.Kind()) {
      case ckSpinField:
        As<TSpinField>(S.Control)->SetValue(Value);
        break;
      case ckScrollBar:
        As<Fl_Scrollbar>(S.Control)->value(std::clamp(Value, S.Range.Min, S.Range.Max));
        break;
      case ckRadioButton: {
        Fl_Round_Button* B = Radio(RadioControl(S, Value));
        if (B->value() != 0) return false;
        B->setonly();
        return true;
      }
      case ckChoice:
        As<Fl_Choice>(S.Control)->value(Value);
        break;
      default:
        break;
    }
    return this->Value(Setting) != Old;
  }
  int32_t Value(TSettingId Setting) override {
    const TSettingInfo& S = SettingsTable[Setting];
    switch (S.Kind()) {
      case ckSpinField:
        return As<TSpinField>(S.Control)->Value();
      case ckScrollBar:
        return static_cast<int32_t>(As<Fl_Scrollbar>(S.Control)->value());
      case ckRadioButton:
        return CheckedValue(S, [&](TDialogControl C) { return Radio(C)->value() != 0; });
      case ckChoice:
        return As<Fl_Choice>(S.Control)->value();
      default:
        return 0;
    }
  }
  void SetLabel(TSettingId Setting, const std::string& Text) override {
    Fl_Widget* Label = Widgets[SettingsTable[Setting].Label];
    LabelText = Text;
    Label->label(LabelText.c_str());
    Label->redraw();
  }
  uint32_t FaceColor() override {
    // FLTK gives 0xRRGGBB00; the logic takes a Windows colour, 0x00BBGGRR.
    const uint32_t C = Fl::get_color(FL_BACKGROUND_COLOR);
    return (C >> 24 & 0xFF) | (C >> 8 & 0xFF00) | (C << 8 & 0xFF0000);
  }
  int32_t PictureSide() override { return Picture->w(); }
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
  // Keeps Widget as the control C, with the layout's caption in the
  // dialog's font.
  template <class TWidget>
  TWidget* Add(TDialogControl C, TWidget* Widget) {
    Widgets[C] = Widget;
    // The captions are string literals, so their views end with a zero.
    if (!DialogLayout[C].Caption.empty()) Widget->label(DialogLayout[C].Caption.data());
    Widget->labelfont(DialogFont);
    Widget->labelsize(FontSize);
    return Widget;
  }

  // A widget at the layout's place of C, at the dialog's density.
  template <class TWidget>
  TWidget* Place(TDialogControl C) {
    const TRect R = ControlRect(C, Dpi);
    return Add(C, new TWidget(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top));
  }

  // Control C, as its kind makes it, showing its setting's designed value
  // once the setting's last control is there; a group box, open for its
  // controls, or null.
  Fl_Group* Make(TDialogControl C) {
    const std::optional<TSettingId> Setting = SettingOfControl(C);
    switch (DialogLayout[C].Kind) {
      case ckGroupBox: {
        // An etched frame with its caption at the top left.
        auto* G = Place<Fl_Group>(C);
        G->box(FL_ENGRAVED_FRAME);
        G->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
        return G;
      }
      case ckSpinField: {
        const TRect R = ControlRect(C, Dpi);
        Add(C, new TSpinField(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top,
                              SettingsTable[*Setting].Range, Dpi));
        break;
      }
      case ckRadioButton:
        Place<Fl_Round_Button>(C)->type(FL_RADIO_BUTTON);
        Widgets[C]->callback(Clicked, this);
        break;
      case ckScrollBar: {
        auto* Scroll = Place<Fl_Scrollbar>(C);
        Scroll->type(FL_HORIZONTAL);
        const TIntRange Range = SettingsTable[*Setting].Range;
        Scroll->bounds(Range.Min, Range.Max);
        Scroll->step(1);
        Scroll->linesize(1);
        Scroll->slider_size(0.1);
        Scroll->callback(Clicked, this);
        break;
      }
      case ckLabel:
        Place<Fl_Box>(C)->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        break;
      case ckChoice: {
        auto* Choice = Place<Fl_Choice>(C);
        // The items too are string literals.
        for (const std::string_view Item : DialogLayout[C].Items) Choice->add(Item.data());
        Choice->textfont(DialogFont);
        Choice->textsize(FontSize);
        break;
      }
      case ckPicture:
        Picture = Place<Fl_Box>(C);
        break;
      case ckDefaultButton:
        Window->DefaultButton = Place<Fl_Return_Button>(C);  // also Enter
        Widgets[C]->callback(Clicked, this);
        break;
      case ckCancelButton:
        Place<Fl_Button>(C)->shortcut(FL_Escape);
        Widgets[C]->callback(Clicked, this);
        break;
      case ckKindCount:
        break;
    }
    if (Setting && C == LastControl(SettingsTable[*Setting])) {
      SetValue(*Setting, SettingsTable[*Setting].Designed);
    }
    return nullptr;
  }

  // The user clicked or changed a control.
  static void Clicked(Fl_Widget* Widget, void* Data) {
    auto* Self = static_cast<TFltkDialog*>(Data);
    const auto It = std::find(Self->Widgets.begin(), Self->Widgets.end(), Widget);
    if (It != Self->Widgets.end()) {
      Self->Form.ControlClicked(static_cast<TDialogControl>(It - Self->Widgets.begin()));
    }
  }

  // Control C, made as a TWidget.
  template <class TWidget>
  TWidget* As(TDialogControl C) const {
    return static_cast<TWidget*>(Widgets[C]);
  }

  Fl_Round_Button* Radio(TDialogControl C) const { return As<Fl_Round_Button>(C); }

  const int32_t FontSize;
  TSettingsForm Form;
  std::unique_ptr<TDialogWindow> Window;
  std::array<Fl_Widget*, dcControlCount> Widgets{};
  Fl_Box* Picture = nullptr;
  std::string LabelText;
  std::vector<unsigned char> Rgb;
  std::unique_ptr<Fl_RGB_Image> Image;
};

TFltkSettingsDialog::TFltkSettingsDialog(TSettingsFile& File)
    : Dialog(std::make_unique<TFltkDialog>(File, ServerDpi())) {}

TFltkSettingsDialog::~TFltkSettingsDialog() = default;

void TFltkSettingsDialog::Run() { Dialog->Run(); }

unsigned long TFltkSettingsDialog::Show() {
  Dialog->Show();
  Dialog->WaitForExpose();
  return Dialog->WindowId();
}

int32_t TFltkSettingsDialog::Dpi() const { return Dialog->Dpi; }

TFltkSettingsDialog::TPlaced TFltkSettingsDialog::Placed(TDialogControl Control) const {
  return Dialog->Placed(Control);
}

void RunFltkSettingsDialog(TSettingsFile& File) {
  TFltkSettingsDialog Dialog(File);
  Dialog.Run();
}

}  // namespace Kestrino
