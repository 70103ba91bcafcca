#include "platform/win32/SettingsDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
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
  TWin32Dialog(HINSTANCE AInstance, TSettingsFile& File) : Instance(AInstance), Form(File, *this) {}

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
  bool SetValue(TSettingId Setting, int32_t Value) override {
    const TSettingInfo& S = SettingsTable[Setting];
    const int32_t Old = this->Value(Setting);
    switch (S.Kind()) {
      case ckSpinField:
        Fields[Setting].SetValue(Value);
        break;
      case ckScrollBar:
        SetScrollPos(Controls[S.Control], SB_CTL, std::clamp(Value, S.Range.Min, S.Range.Max),
                     TRUE);
        break;
      case ckRadioButton: {
        const TDialogControl Button = RadioControl(S, Value);
        const bool Was = IsDlgButtonChecked(Wnd, ControlId(Button)) == BST_CHECKED;
        CheckRadioButton(Wnd, ControlId(RadioControl(S, S.Range.Min)),
                         ControlId(RadioControl(S, S.Range.Max)), ControlId(Button));
        Checked[Setting] = Button;
        return !Was;
      }
      case ckChoice:
        SendMessageA(Controls[S.Control], CB_SETCURSEL, static_cast<WPARAM>(Value), 0);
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
        return Fields[Setting].Value();
      case ckScrollBar:
        return GetScrollPos(Controls[S.Control], SB_CTL);
      case ckRadioButton:
        return CheckedValue(S, [&](TDialogControl C) {
          return IsDlgButtonChecked(Wnd, ControlId(C)) == BST_CHECKED;
        });
      case ckChoice: {
        const LRESULT Index = SendMessageA(Controls[S.Control], CB_GETCURSEL, 0, 0);
        return Index == CB_ERR ? S.Designed : static_cast<int32_t>(Index);
      }
      default:
        return 0;
    }
  }

  void SetLabel(TSettingId Setting, const std::string& Text) override {
    const HWND Label = Controls[SettingsTable[Setting].Label];
    SetWindowTextA(Label, Text.c_str());
    InvalidateRect(Label, nullptr, TRUE);
  }

  uint32_t FaceColor() override { return GetSysColor(COLOR_BTNFACE); }  // already 0x00BBGGRR

  int32_t PictureSide() override { return Side; }

  void ShowPicture(const TBitmap& Picture) override {
    ImageView.Draw(Picture);
    InvalidateRect(Controls[PictureBox], nullptr, FALSE);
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
        for (const TSpinField& F : Fields) {
          if (F.UpDown != nullptr && F.UpDown == Header->hwndFrom) F.Step(Delta);
        }
        return TRUE;
      }
      case WM_HSCROLL:
        if (const std::optional<TDialogControl> C = ControlOf(reinterpret_cast<HWND>(L));
            C && DialogLayout[*C].Kind == ckScrollBar) {
          ScrollBy(*C, LOWORD(W));
        }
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
        if (PictureBox != dcControlCount && Item->hwndItem == Controls[PictureBox] && Image) {
          Image->Put(Item->hDC, {0, 0, Side, Side});
        }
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
    std::optional<TDialogControl> C;
    for (int I = 0; I < dcControlCount && !C; ++I) {
      if (ControlId(TDialogControl(I)) == Id) C = TDialogControl(I);
    }
    if (!C) return;
    switch (DialogLayout[*C].Kind) {
      case ckDefaultButton:
      case ckCancelButton:
        Form.ControlClicked(*C);
        return;
      case ckRadioButton: {
        // A click on the button already checked changes nothing.
        if (Notification != BN_CLICKED) return;
        const TSettingId Setting = *SettingOfControl(*C);
        if (IsDlgButtonChecked(Wnd, Id) != BST_CHECKED || *C == Checked[Setting]) return;
        Checked[Setting] = *C;
        Form.ControlClicked(*C);
        return;
      }
      default:
        return;
    }
  }

  // The control whose window Child is.
  std::optional<TDialogControl> ControlOf(HWND Child) const {
    for (int I = 0; I < dcControlCount; ++I) {
      if (Child != nullptr && Controls[I] == Child) return TDialogControl(I);
    }
    return std::nullopt;
  }

  // The scroll bar moves by one for a line or a page, and to the thumb.
  void ScrollBy(TDialogControl Scroll, int Request) {
    SCROLLINFO Info{};
    Info.cbSize = sizeof Info;
    Info.fMask = SIF_ALL;
    GetScrollInfo(Controls[Scroll], SB_CTL, &Info);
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
    if (SetValue(*SettingOfControl(Scroll), Position)) Form.ControlClicked(Scroll);
  }

  // A child window with the layout's caption of C, placed by LayOut.
  HWND Control(const char* Class, TDialogControl C, DWORD Style, int Id, DWORD ExStyle = 0) {
    const std::string Caption(DialogLayout[C].Caption);
    return CreateWindowExA(ExStyle, Class, Caption.c_str(), WS_CHILD | WS_VISIBLE | Style, 0, 0, 0,
                           0, Wnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance,
                           nullptr);
  }

  // Setting's spin field at C.
  void SpinField(TSettingId Setting, TDialogControl C) {
    TSpinField& Field = Fields[Setting];
    Field.Edit = Control(WC_EDITA, C, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, ControlId(C),
                         WS_EX_CLIENTEDGE);
    // No UDS_SETBUDDYINT: the field, not the control, reads and writes the
    // number (UDN_DELTAPOS). The control's own position stays at 0, in a
    // range wide enough that it never holds an arrow back at a limit of its
    // own; the range only gives the arrows their directions. No alignment
    // style either: the layout places both parts, at every density.
    Field.UpDown = Control(UPDOWN_CLASSA, C, UDS_ARROWKEYS, ArrowsId(C));
    SendMessageA(Field.UpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Field.Edit), 0);
    SendMessageA(Field.UpDown, UDM_SETRANGE32, static_cast<WPARAM>(-0x40000000), 0x40000000);
    SendMessageA(Field.UpDown, UDM_SETPOS32, 0, 0);
    Field.Range = SettingsTable[Setting].Range;
    Controls[C] = Field.Edit;
  }

  // Control C, as its kind makes it, showing its setting's designed value
  // once the setting's last control is there.
  void CreateControl(TDialogControl C) {
    const std::optional<TSettingId> Setting = SettingOfControl(C);
    const int Id = ControlId(C);
    switch (DialogLayout[C].Kind) {
      case ckGroupBox:
        Controls[C] = Control(WC_BUTTONA, C, BS_GROUPBOX | WS_GROUP, Id);
        break;
      case ckSpinField:
        SpinField(*Setting, C);
        break;
      case ckRadioButton: {
        // The first of a setting's buttons starts their group and takes the tab.
        const DWORD First = C == SettingsTable[*Setting].Control ? WS_GROUP | WS_TABSTOP : 0;
        Controls[C] = Control(WC_BUTTONA, C, BS_AUTORADIOBUTTON | First, Id);
        break;
      }
      case ckScrollBar: {
        Controls[C] = Control(WC_SCROLLBARA, C, SBS_HORZ | WS_TABSTOP | WS_GROUP, Id);
        SCROLLINFO Info{};
        Info.cbSize = sizeof Info;
        Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        const TSettingInfo& S = SettingsTable[*Setting];
        Info.nMin = S.Range.Min;
        Info.nMax = S.Range.Max;
        Info.nPos = S.Designed;
        SetScrollInfo(Controls[C], SB_CTL, &Info, FALSE);
        return;
      }
      case ckLabel:
        Controls[C] = Control(WC_STATICA, C, SS_LEFT | SS_NOPREFIX, Id);
        break;
      case ckChoice:
        Controls[C] =
            Control(WC_COMBOBOXA, C, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, Id);
        for (const std::string_view Item : DialogLayout[C].Items) {
          const std::string Text(Item);
          SendMessageA(Controls[C], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text.c_str()));
        }
        break;
      case ckPicture:
        Controls[C] = Control(WC_STATICA, C, SS_OWNERDRAW, Id);
        PictureBox = C;
        break;
      case ckDefaultButton:
        Controls[C] = Control(WC_BUTTONA, C, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, Id);
        break;
      case ckCancelButton:
        Controls[C] = Control(WC_BUTTONA, C, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, Id);
        break;
      case ckKindCount:
        break;
    }
    if (Setting && C == LastControl(SettingsTable[*Setting])) {
      SetValue(*Setting, SettingsTable[*Setting].Designed);
    }
  }

  // Every control, in the tab order.
  void CreateControls() {
    for (int I = 0; I < dcControlCount; ++I) CreateControl(TDialogControl(I));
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
      if (DialogLayout[C].Kind == ckSpinField) {
        Fields[*SettingOfControl(C)].Place(R, ScaleToDpi(SpinArrowWidth, Dpi));
      } else if (DialogLayout[C].Kind == ckChoice) {
        PlaceChoice(Controls[C], R);
      } else {
        MoveWindow(Controls[C], R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, FALSE);
      }
    }
    if (Old != nullptr) DeleteObject(Old);

    const TRect Picture = ControlRect(PictureBox, Dpi);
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

  // Room for the three items when the list is dropped, at 96 dpi.
  static constexpr int DroppedListHeight = 80;

  HINSTANCE Instance;
  TSettingsForm Form;
  int32_t Dpi = LayoutDpi;
  bool Built = false;  // the controls and the preview made
  HFONT Font = nullptr;
  std::array<HWND, dcControlCount> Controls{};      // a number field's edit
  std::array<TSpinField, stSettingCount> Fields{};  // the spin fields', by setting
  // The button of each setting shown by radio buttons that the dialog
  // last saw checked.
  std::array<TDialogControl, stSettingCount> Checked{};
  TDialogControl PictureBox = dcControlCount;  // the picture box, once made
  int32_t Side = PreviewSide;                  // the picture box's
  std::unique_ptr<TDibPicture> Image;
  TBitmap ImageView;  // a view of Image's pixels
};

}  // namespace

void RunWin32SettingsDialog(HINSTANCE Instance, TSettingsFile& File) {
  TWin32Dialog Dialog(Instance, File);
  Dialog.Run();
}

}  // namespace Kestrino
