#include "platform/win32/SettingsDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "platform/win32/DibPicture.h"
#include "platform/win32/MessageCaption.h"
#include "platform/win32/Win32Window.h"
#include "shell/SettingsUnit.h"

namespace Kestrino {
namespace {

constexpr const char* DialogClassName = "KestrinoSettings";

// User32's function Name, looked up as the program runs (the functions of
// per-monitor densities came with Windows 10 1607); null where it has none.
template <class TFunction>
TFunction* User32Function(const char* Name) {
  return reinterpret_cast<TFunction*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), Name)));
}

// The pixel density of the screen W is on, which the process (per-monitor
// aware by its manifest) lays out for itself; where Windows cannot tell a
// window's, the screen's.
int32_t WindowDpi(HWND W) {
  static const auto GetDpi = User32Function<UINT WINAPI(HWND)>("GetDpiForWindow");
  if (GetDpi != nullptr) {
    if (const UINT Dpi = GetDpi(W); Dpi != 0) return static_cast<int32_t>(Dpi);
  }
  const HDC Screen = GetDC(nullptr);
  const int Dpi = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  return Dpi > 0 ? Dpi : LayoutDpi;
}

// The window rectangle around a client area of Client, with the frame's
// metrics at Dpi where Windows has them.
RECT FrameAround(RECT Client, DWORD Style, DWORD ExStyle, int32_t Dpi) {
  static const auto AdjustForDpi =
      User32Function<BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (AdjustForDpi == nullptr || !AdjustForDpi(&Client, Style, FALSE, ExStyle, Dpi)) {
    AdjustWindowRectEx(&Client, Style, FALSE, ExStyle);
  }
  return Client;
}

int Width(const RECT& R) { return R.right - R.left; }
int Height(const RECT& R) { return R.bottom - R.top; }

// An edit field with an up-down control at its right, inside the field's
// rectangle. A value set from outside is pulled into the range; the text
// reads as SpinFieldValue says, and the arrows step from that value (the
// up-down control's own reading knows decimal only).
struct TSpinField {
  HWND Edit = nullptr;
  HWND UpDown = nullptr;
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

  // Both parts in Rect, the arrows Arrows wide.
  void Place(const TRect& Rect, int Arrows) const {
    MoveWindow(Edit, Rect.Left, Rect.Top, Rect.Right - Rect.Left - Arrows, Rect.Bottom - Rect.Top,
               FALSE);
    MoveWindow(UpDown, Rect.Right - Arrows, Rect.Top, Arrows, Rect.Bottom - Rect.Top, FALSE);
  }
};

class TWin32Dialog : public TSettingsControls, private TWin32Window {
 public:
  TWin32Dialog(HINSTANCE AInstance, TSaverGlobals& G, TSettingsFile& File)
      : Instance(AInstance), Form(G, File, *this) {}

  ~TWin32Dialog() override {
    if (Font != nullptr) DeleteObject(Font);
  }

  void Run() {
    INITCOMMONCONTROLSEX Common{sizeof Common, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Common);

    // Made first at the layout's own size: its density is that of the
    // screen it is on, known once it is there. Then a dialog frame around a
    // client area of the layout's size at that density, centred on the
    // screen but with its caption on it.
    const DWORD Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD ExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    const RECT Client{0, 0, DialogClientWidth, DialogClientHeight};
    RECT Frame = FrameAround(Client, Style, ExStyle, LayoutDpi);
    const int ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (!Create(Instance, DialogClassName, ExStyle, "Settings", Style,
                (ScreenWidth - Width(Frame)) / 2, (ScreenHeight - Height(Frame)) / 2, Width(Frame),
                Height(Frame))) {
      return;
    }
    Dpi = WindowDpi(Wnd);
    Frame =
        FrameAround({0, 0, ScaleToDpi(DialogClientWidth, Dpi), ScaleToDpi(DialogClientHeight, Dpi)},
                    Style, ExStyle, Dpi);
    SetWindowPos(Wnd, nullptr, std::max(0, (ScreenWidth - Width(Frame)) / 2),
                 std::max(0, (ScreenHeight - Height(Frame)) / 2), Width(Frame), Height(Frame),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    CreateControls();
    LayOut();
    Form.FormCreate();
    Built = true;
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
    SetScrollPos(Controls[dcRestitutionScroll], SB_CTL,
                 std::clamp(Position, RestitutionRange.Min, RestitutionRange.Max), TRUE);
    return RestitutionPosition() != Old;
  }

  int32_t RestitutionPosition() override {
    return GetScrollPos(Controls[dcRestitutionScroll], SB_CTL);
  }

  void SetRestitutionLabel(const std::string& Text) override {
    SetWindowTextA(Controls[dcRestitutionLabel], Text.c_str());
    InvalidateRect(Controls[dcRestitutionLabel], nullptr, TRUE);
  }

  bool IsChecked(TRenderMode B) override {
    return IsDlgButtonChecked(Wnd, RadioId(B)) == BST_CHECKED;
  }

  void Check(TRenderMode B) override {
    CheckRadioButton(Wnd, idFlatRadio, idWireRadio, RadioId(B));
    Checked = B;
  }

  void SetMonitorsChoice(int32_t Index) override {
    SendMessageA(Controls[dcMonitorsChoice], CB_SETCURSEL, static_cast<WPARAM>(Index), 0);
  }

  int32_t MonitorsChoice() override {
    const LRESULT Index = SendMessageA(Controls[dcMonitorsChoice], CB_GETCURSEL, 0, 0);
    return Index == CB_ERR ? 0 : static_cast<int32_t>(Index);
  }

  uint32_t FaceColor() override { return GetSysColor(COLOR_BTNFACE); }  // already 0x00BBGGRR

  int32_t PictureSide() override { return Side; }

  void ShowPicture(const TBitmap& Picture) override {
    ImageView.Draw(Picture);
    InvalidateRect(Controls[dcPicture], nullptr, FALSE);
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
        if (reinterpret_cast<HWND>(L) == Controls[dcRestitutionScroll]) ScrollBy(LOWORD(W));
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
        if (Item->CtlID == idImage && Image) Image->Put(Item->hDC, {0, 0, Side, Side});
        return TRUE;
      }
      case WM_DPICHANGED: {
        // Moved to a screen of another density (or the user changed it):
        // everything at the new one, in the rectangle Windows suggests,
        // which keeps the frame's size on the screen.
        Dpi = HIWORD(W);
        // Sizing the window for its first density may already take it to
        // a screen of another, before there is anything to lay out.
        if (Built) {
          LayOut();
          Form.PictureResized();
        }
        const RECT& Suggested = *reinterpret_cast<const RECT*>(L);
        SetWindowPos(Wnd, nullptr, Suggested.left, Suggested.top, Width(Suggested),
                     Height(Suggested), SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(Wnd, nullptr, TRUE);
        return 0;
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
    GetScrollInfo(Controls[dcRestitutionScroll], SB_CTL, &Info);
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

  // A child window with the layout's caption of C, placed by LayOut.
  HWND Control(const char* Class, TDialogControl C, DWORD Style, int Id, DWORD ExStyle = 0) {
    const std::string Caption(DialogLayout[C].Caption);
    return CreateWindowExA(ExStyle, Class, Caption.c_str(), WS_CHILD | WS_VISIBLE | Style, 0, 0, 0,
                           0, Wnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance,
                           nullptr);
  }

  TSpinField SpinField(TDialogControl C, int EditId, int UpDownId, TIntRange Range, int Value) {
    TSpinField Field;
    Field.Edit =
        Control(WC_EDITA, C, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, EditId, WS_EX_CLIENTEDGE);
    // No UDS_SETBUDDYINT: the field, not the control, reads and writes the
    // number (UDN_DELTAPOS). The control's own position stays at 0, in a
    // range wide enough that it never holds an arrow back at a limit of its
    // own; the range only gives the arrows their directions. No alignment
    // style either: the layout places both parts, at every density.
    Field.UpDown = Control(UPDOWN_CLASSA, C, UDS_ARROWKEYS, UpDownId);
    SendMessageA(Field.UpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Field.Edit), 0);
    SendMessageA(Field.UpDown, UDM_SETRANGE32, static_cast<WPARAM>(-0x40000000), 0x40000000);
    SendMessageA(Field.UpDown, UDM_SETPOS32, 0, 0);
    Field.Range = Range;
    Field.SetValue(Value);
    return Field;
  }

  // Every control, in the tab order.
  void CreateControls() {
    const DWORD Group = BS_GROUPBOX | WS_GROUP;
    const DWORD Radio = BS_AUTORADIOBUTTON;
    Controls[dcBallSizeGroup] = Control(WC_BUTTONA, dcBallSizeGroup, Group, -1);
    Size = SpinField(dcSizeField, idSizeEdit, idSizeUpDown, RadiusRange, 100);
    Controls[dcSizeField] = Size.Edit;

    Controls[dcShadingGroup] = Control(WC_BUTTONA, dcShadingGroup, Group, -1);
    for (const TRenderMode Mode : {mdFlat, mdGouraud, mdPhong, mdWireframe}) {
      const DWORD First = Mode == mdFlat ? WS_GROUP | WS_TABSTOP : 0;
      Controls[RadioOf(Mode)] = Control(WC_BUTTONA, RadioOf(Mode), Radio | First, RadioId(Mode));
    }
    Controls[dcPicture] = Control(WC_STATICA, dcPicture, SS_OWNERDRAW, idImage);
    Check(mdGouraud);  // checked from the start

    Controls[dcNumBallsGroup] = Control(WC_BUTTONA, dcNumBallsGroup, Group, -1);
    Balls = SpinField(dcNumBallsField, idNumBallsEdit, idNumBallsUpDown, NumBallsRange, 5);
    Controls[dcNumBallsField] = Balls.Edit;

    Controls[dcMonitorsGroup] = Control(WC_BUTTONA, dcMonitorsGroup, Group, -1);
    Controls[dcMonitorsChoice] =
        Control(WC_COMBOBOXA, dcMonitorsChoice,
                CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, idMonitorsCombo);
    for (const std::string_view Item : MonitorsChoiceItems) {
      const std::string Text(Item);
      SendMessageA(Controls[dcMonitorsChoice], CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(Text.c_str()));
    }
    SetMonitorsChoice(0);

    Controls[dcOk] = Control(WC_BUTTONA, dcOk, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK);
    Controls[dcCancel] =
        Control(WC_BUTTONA, dcCancel, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, IDCANCEL);

    Controls[dcRestitutionGroup] = Control(WC_BUTTONA, dcRestitutionGroup, Group, -1);
    Controls[dcRestitutionScroll] = Control(WC_SCROLLBARA, dcRestitutionScroll,
                                            SBS_HORZ | WS_TABSTOP | WS_GROUP, idRestScrollBar);
    SCROLLINFO Info{};
    Info.cbSize = sizeof Info;
    Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    Info.nMin = RestitutionRange.Min;
    Info.nMax = RestitutionRange.Max;
    Info.nPos = 85;
    SetScrollInfo(Controls[dcRestitutionScroll], SB_CTL, &Info, FALSE);
    Controls[dcRestitutionLabel] =
        Control(WC_STATICA, dcRestitutionLabel, SS_LEFT | SS_NOPREFIX, idRestLabel);
  }

  // Every control at its place and the font at its height for the dialog's
  // density, and the picture box's picture at its side.
  void LayOut() {
    const HFONT Old = Font;
    const std::string FontName(DialogFontName);
    Font = CreateFontA(-ScaleToDpi(DialogFontHeight, Dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, FontName.c_str());
    SendMessageA(Wnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    for (int I = 0; I < dcControlCount; ++I) {
      const auto C = static_cast<TDialogControl>(I);
      const TRect R = ControlRect(C, Dpi);
      SendMessageA(Controls[C], WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
      if (C == dcSizeField || C == dcNumBallsField) {
        (C == dcSizeField ? Size : Balls).Place(R, ScaleToDpi(SpinArrowWidth, Dpi));
      } else if (C == dcMonitorsChoice) {
        PlaceChoice(Controls[C], R);
      } else {
        MoveWindow(Controls[C], R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, FALSE);
      }
    }
    if (Old != nullptr) DeleteObject(Old);

    const TRect Picture = ControlRect(dcPicture, Dpi);
    Side = Picture.Right - Picture.Left;
    Image = std::make_unique<TDibPicture>(Side, Side);
    Image->Attach(ImageView);
    InvalidateRect(Wnd, nullptr, TRUE);
  }

  // A drop-down list's window is as high as it is when dropped, and its
  // closed height follows the font; the selection field's height is set so
  // that the closed box fills Rect. What a field's height makes of the box
  // is the system's: Wine's box comes out 2 pixels higher than the height
  // it reports, so the height is set once more by what the first setting
  // missed.
  void PlaceChoice(HWND Combo, const TRect& Rect) {
    const int Height = Rect.Bottom - Rect.Top;
    const int Dropped = Height + ScaleToDpi(DroppedListHeight, Dpi);
    MoveWindow(Combo, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Dropped, FALSE);
    LRESULT Field = SendMessageA(Combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    if (Field == CB_ERR) return;
    for (int Try = 0; Try < 2; ++Try) {
      RECT Closed{};
      GetWindowRect(Combo, &Closed);
      const int Missed = Height - (Closed.bottom - Closed.top);
      if (Missed == 0) return;
      Field += Missed;
      SendMessageA(Combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Field);
    }
  }

  static int RadioId(TRenderMode B) { return int{idFlatRadio} + int{B}; }

  // Room for the three items when the list is dropped, at 96 dpi.
  static constexpr int DroppedListHeight = 80;

  HINSTANCE Instance;
  TSettingsForm Form;
  int32_t Dpi = LayoutDpi;
  bool Built = false;  // the controls and the preview made
  HFONT Font = nullptr;
  std::array<HWND, dcControlCount> Controls{};  // a number field's edit
  TSpinField Size, Balls;
  TRenderMode Checked = mdGouraud;
  int32_t Side = PreviewSide;  // the picture box's
  std::unique_ptr<TDibPicture> Image;
  TBitmap ImageView;  // a view of Image's pixels
};

}  // namespace

void RunWin32SettingsDialog(HINSTANCE Instance, TSaverGlobals& G, TSettingsFile& File) {
  TWin32Dialog Dialog(Instance, G, File);
  Dialog.Run();
}

}  // namespace Kestrino
