#include "platform/win32/SettingsDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/win32/Win32FrontEnd.h"
#include "platform/win32/Win32Window.h"
#include "shell/SettingsUnit.h"

namespace Kestrino {
namespace {

constexpr const char* DialogClassName = "KestrinoSettings";
constexpr int ClientWidth = 231, ClientHeight = 394;
constexpr int ImageSide = 113;

// An edit field with an up-down control beside it, inside the field's
// width. A value set from outside is pulled into the range; the text reads
// as SpinFieldValue says, and the arrows step from that value (the up-down
// control's own reading knows decimal only).
struct TSpinField {
  HWND Edit = nullptr;
  TIntRange Range{0, 0};

  void SetValue(int32_t V) const {
    SetWindowTextA(Edit, std::to_string(std::clamp(V, Range.Min, Range.Max)).c_str());
  }

  int32_t Value() const {
    const int Length = GetWindowTextLengthA(Edit);
    std::string Text(static_cast<size_t>(std::max(Length, 0)) + 1, '\0');
    Text.resize(static_cast<size_t>(GetWindowTextA(Edit, Text.data(), Length + 1)));
    return SpinFieldValue(Text, Range);
  }

  // Clamped, so that holding an arrow down at either end stays there.
  void Step(int Delta) const {
    SetValue(
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{Value()} + Delta, Range.Min, Range.Max)));
  }
};

class TWin32Dialog : public TSettingsControls, private TWin32Window {
 public:
  TWin32Dialog(HINSTANCE Instance, TSaverGlobals& G, TSettingsFile& File)
      : Instance(Instance), Form(G, File, *this), Image(ImageSide, ImageSide) {
    Image.Attach(ImageView);
  }

  ~TWin32Dialog() override {
    if (Font != nullptr) DeleteObject(Font);
  }

  void Run() {
    INITCOMMONCONTROLSEX Common{sizeof Common, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Common);

    // A dialog frame around a client area of the layout's size, centred on
    // the screen.
    const DWORD Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD ExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT Frame{0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&Frame, Style, FALSE, ExStyle);
    const int Width = Frame.right - Frame.left, Height = Frame.bottom - Frame.top;
    const int X = (GetSystemMetrics(SM_CXSCREEN) - Width) / 2;
    const int Y = (GetSystemMetrics(SM_CYSCREEN) - Height) / 2;
    if (!Create(Instance, DialogClassName, ExStyle, "Settings", Style, X, Y, Width, Height)) return;
    CreateControls();
    Form.FormCreate();
    ShowWindow(Wnd, SW_SHOW);
    SetFocus(GetNextDlgTabItem(Wnd, nullptr, FALSE));

    // Tab, the arrow keys, Enter (OK) and Escape (Cancel).
    RunMessageLoop(
        [](HWND Dialog, MSG& Message) { return IsDialogMessageA(Dialog, &Message) != 0; });
  }

  // The controls, for the shared logic.
  void SetSizeValue(int32_t V) override { Size.SetValue(V); }
  int32_t SizeValue() override { return Size.Value(); }
  void SetNumBallsValue(int32_t V) override { Balls.SetValue(V); }
  int32_t NumBallsValue() override { return Balls.Value(); }

  bool SetRestitutionPosition(int32_t Position) override {
    const int Old = RestitutionPosition();
    SetScrollPos(Scroll, SB_CTL, std::clamp(Position, RestitutionRange.Min, RestitutionRange.Max),
                 TRUE);
    return RestitutionPosition() != Old;
  }

  int32_t RestitutionPosition() override { return GetScrollPos(Scroll, SB_CTL); }

  void SetRestitutionLabel(const std::string& Text) override {
    // The label is as large as its text.
    SetWindowTextA(Label, Text.c_str());
    const HDC Dc = GetDC(Label);
    const HGDIOBJ Old = SelectObject(Dc, Font);
    SIZE Extent{};
    GetTextExtentPoint32A(Dc, Text.c_str(), static_cast<int>(Text.size()), &Extent);
    SelectObject(Dc, Old);
    ReleaseDC(Label, Dc);
    SetWindowPos(Label, nullptr, 0, 0, Extent.cx, Extent.cy, SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(Label, nullptr, TRUE);
  }

  bool IsChecked(TRenderMode B) override {
    return IsDlgButtonChecked(Wnd, RadioId(B)) == BST_CHECKED;
  }

  void Check(TRenderMode B) override {
    CheckRadioButton(Wnd, idFlatRadio, idWireRadio, RadioId(B));
    Checked = B;
  }

  uint32_t FaceColor() override { return GetSysColor(COLOR_BTNFACE); }  // already 0x00BBGGRR

  void ShowPicture(const TBitmap& Picture) override {
    ImageView.Draw(Picture);
    InvalidateRect(GetDlgItem(Wnd, idImage), nullptr, FALSE);
  }

  void ShowError(const std::string& Message) override {
    MessageBoxA(Wnd, Message.c_str(), MessageCaption, MB_OK | MB_ICONERROR);
  }

  void Close() override { DestroyWindow(Wnd); }

 private:
  std::optional<LRESULT> Handle(UINT Message, WPARAM W, LPARAM L) override {
    switch (Message) {
      case WM_COMMAND:
        Command(LOWORD(W), HIWORD(W));
        return 0;
      case DM_GETDEFID:
        return MAKELRESULT(IDOK, DC_HASDEFID);
      case WM_NOTIFY: {
        const auto* Header = reinterpret_cast<const NMHDR*>(L);
        if (Header->code != UDN_DELTAPOS) return {};
        // The field steps itself; the up-down control changes nothing.
        const int Delta = reinterpret_cast<const NMUPDOWN*>(L)->iDelta;
        if (Header->idFrom == idSizeUpDown) Size.Step(Delta);
        if (Header->idFrom == idNumBallsUpDown) Balls.Step(Delta);
        return TRUE;
      }
      case WM_HSCROLL:
        if (reinterpret_cast<HWND>(L) == Scroll) ScrollBy(LOWORD(W));
        return 0;
      case WM_CTLCOLORSTATIC: {
        // Labels, group boxes and radio buttons on the dialog's own colour.
        const HDC Dc = reinterpret_cast<HDC>(W);
        SetBkColor(Dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(Dc, GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      case WM_DRAWITEM: {
        const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(L);
        if (Item->CtlID == idImage) Image.Put(Item->hDC, {0, 0, ImageSide, ImageSide});
        return TRUE;
      }
      case WM_CLOSE:
        Form.CancelBitBtnClick();  // the close box writes nothing
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return {};
    }
  }

  void Command(int Id, int Notification) {
    switch (Id) {
      case IDOK:
        Form.OKBitBtnClick();
        return;
      case IDCANCEL:
        Form.CancelBitBtnClick();
        return;
      case idFlatRadio:
      case idGouraudRadio:
      case idPhongRadio:
      case idWireRadio: {
        // A click on the button already checked changes nothing.
        if (Notification != BN_CLICKED) return;
        const auto B = static_cast<TRenderMode>(Id - int{idFlatRadio});
        if (IsDlgButtonChecked(Wnd, Id) != BST_CHECKED || B == Checked) return;
        Checked = B;
        static constexpr void (TSettingsForm::*Handlers[])() = {
            &TSettingsForm::FlatRadioButtonClick, &TSettingsForm::GouraudRadioButtonClick,
            &TSettingsForm::PhongRadioButtonClick, &TSettingsForm::WireRadioButtonClick};
        (Form.*Handlers[B])();
        return;
      }
      default:
        return;
    }
  }

  // The scroll bar moves by one for a line or a page, and to the thumb.
  void ScrollBy(int Request) {
    SCROLLINFO Info{};
    Info.cbSize = sizeof Info;
    Info.fMask = SIF_ALL;
    GetScrollInfo(Scroll, SB_CTL, &Info);
    int Position = Info.nPos;
    switch (Request) {
      case SB_LINELEFT:
      case SB_PAGELEFT:
        --Position;
        break;
      case SB_LINERIGHT:
      case SB_PAGERIGHT:
        ++Position;
        break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        Position = Info.nTrackPos;
        break;
      case SB_LEFT:
        Position = Info.nMin;
        break;
      case SB_RIGHT:
        Position = Info.nMax;
        break;
      default:
        return;
    }
    if (SetRestitutionPosition(Position)) Form.RestScrollBarChange();
  }

  HWND Control(const char* Class, const char* Text, DWORD Style, int X, int Y, int W, int H, int Id,
               DWORD ExStyle = 0) {
    const HWND Child =
        CreateWindowExA(ExStyle, Class, Text, WS_CHILD | WS_VISIBLE | Style, X, Y, W, H, Wnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance, nullptr);
    SendMessageA(Child, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    return Child;
  }

  // Group boxes are siblings of their controls, which sit at the box's place
  // plus their own. Created in the tab order.
  TSpinField SpinField(int X, int Y, int EditId, int UpDownId, TIntRange Range, int Value) {
    TSpinField Field{Control(WC_EDITA, "", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, X, Y, 49, 22,
                             EditId, WS_EX_CLIENTEDGE),
                     Range};
    // No UDS_SETBUDDYINT: the field, not the control, reads and writes the
    // number (UDN_DELTAPOS). The control's own position stays at 0, in a
    // range wide enough that it never holds an arrow back at a limit of its
    // own; the range only gives the arrows their directions.
    const HWND UpDown =
        Control(UPDOWN_CLASSA, "", UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 0, 0, UpDownId);
    SendMessageA(UpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Field.Edit), 0);
    SendMessageA(UpDown, UDM_SETRANGE32, static_cast<WPARAM>(-0x40000000), 0x40000000);
    SendMessageA(UpDown, UDM_SETPOS32, 0, 0);
    Field.SetValue(Value);
    return Field;
  }

  void CreateControls() {
    Font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
    SendMessageA(Wnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    const DWORD Group = BS_GROUPBOX | WS_GROUP;

    Control(WC_BUTTONA, "Ball Size", Group, 16, 8, 97, 65, -1);
    Size = SpinField(16 + 24, 8 + 24, idSizeEdit, idSizeUpDown, RadiusRange, 100);

    Control(WC_BUTTONA, "Shading", Group, 16, 144, 201, 201, -1);
    const DWORD Radio = BS_AUTORADIOBUTTON;
    Control(WC_BUTTONA, "Flat", Radio | WS_GROUP | WS_TABSTOP, 16 + 16, 144 + 24, 49, 17,
            idFlatRadio);
    Control(WC_BUTTONA, "Gouraud", Radio, 16 + 16, 144 + 168, 65, 17, idGouraudRadio);
    Control(WC_BUTTONA, "Phong", Radio, 16 + 112, 144 + 168, 65, 17, idPhongRadio);
    Control(WC_BUTTONA, "Wireframe", Radio, 16 + 112, 144 + 24, 73, 17, idWireRadio);
    Control(WC_STATICA, "", SS_OWNERDRAW, 16 + 45, 144 + 48, ImageSide, ImageSide, idImage);
    Check(mdGouraud);  // checked from the start

    Control(WC_BUTTONA, "Num Balls", Group, 120, 8, 97, 65, -1);
    Balls = SpinField(120 + 24, 8 + 24, idNumBallsEdit, idNumBallsUpDown, NumBallsRange, 5);

    Control(WC_BUTTONA, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 32, 360, 75, 25, IDOK);
    Control(WC_BUTTONA, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 128, 360, 75, 25,
            IDCANCEL);

    Control(WC_BUTTONA, "Ball Restitution", Group, 16, 80, 201, 57, -1);
    Scroll = Control(WC_SCROLLBARA, "", SBS_HORZ | WS_TABSTOP | WS_GROUP, 16 + 16, 80 + 24, 145, 17,
                     idRestScrollBar);
    SCROLLINFO Info{};
    Info.cbSize = sizeof Info;
    Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    Info.nMin = RestitutionRange.Min;
    Info.nMax = RestitutionRange.Max;
    Info.nPos = 85;
    SetScrollInfo(Scroll, SB_CTL, &Info, FALSE);
    Label = Control(WC_STATICA, "", SS_LEFT | SS_NOPREFIX, 16 + 168, 80 + 26, 0, 0, idRestLabel);
  }

  static int RadioId(TRenderMode B) { return int{idFlatRadio} + int{B}; }

  HINSTANCE Instance;
  TSettingsForm Form;
  HFONT Font = nullptr;
  TSpinField Size, Balls;
  HWND Scroll = nullptr, Label = nullptr;
  TRenderMode Checked = mdGouraud;
  TDibPicture Image;
  TBitmap ImageView;  // a view of Image's pixels
};

}  // namespace

void RunWin32SettingsDialog(HINSTANCE Instance, TSaverGlobals& G, TSettingsFile& File) {
  TWin32Dialog Dialog(Instance, G, File);
  Dialog.Run();
}

}  // namespace Kestrino
