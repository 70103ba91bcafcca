#include "platform/wayland/WaylandSaverPort.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace Kestrino {

TWaylandSaverPort::TWaylandSaverPort(TWaylandDisplay& ADisplay, TPosixServices& AOs)
    : Display(ADisplay), Os(AOs) {
  if (TWaylandSeat* Seat = Display.Input()) Listen(*Seat);
  Display.Added = [this](TWaylandOutput& O) {
    AddSurface(O);
    Pending.push_back({TSaverEventKind::MonitorsChanged});
  };
  Display.Changed = [this](TWaylandOutput&) {
    Pending.push_back({TSaverEventKind::MonitorsChanged});
  };
  Display.PowerChanged = [this](TWaylandOutput&) { PowerChanged(); };
  Display.Removed = [this](TWaylandOutput& O) {
    RemoveSurface(O);
    Pending.push_back({TSaverEventKind::MonitorsChanged});
    PowerChanged();
  };
  for (const std::unique_ptr<TWaylandOutput>& O : Display.Outputs()) {
    if (O->Done) AddSurface(*O);
  }
  Configure();
  Pending.clear();  // the first layout is read as the loop starts, not as a change
  Os.CursorCountChanged = [this](int Count) { CursorCountChanged(Count); };
}

TWaylandSaverPort::~TWaylandSaverPort() {
  Os.CursorCountChanged = nullptr;
  if (TWaylandSeat* Seat = Display.Input()) {
    Seat->Key = nullptr;
    Seat->Button = nullptr;
    Seat->Pointer = nullptr;
    Seat->Focus = nullptr;
    Seat->KeyboardGone = nullptr;
  }
  Display.Added = Display.Changed = Display.Removed = Display.PowerChanged = nullptr;
  Surfaces.clear();
  wl_display_flush(Display.Display());
}

// The seat's input as the loop's events.
void TWaylandSaverPort::Listen(TWaylandSeat& Seat) {
  Seat.Key = [this](bool Ends) { Pending.push_back({TSaverEventKind::Key, Ends}); };
  Seat.Button = [this] { Pending.push_back({TSaverEventKind::Button}); };
  Seat.Pointer = [this](wl_surface* Surface, int32_t X, int32_t Y) {
    // In the outputs' layout: the output's logical place, plus the place
    // on its surface.
    if (TWaylandSurface* S = Find(Surface)) {
      const TRect L = S->Geometry().Logical;
      Pending.push_back({TSaverEventKind::Motion, false, {L.Left + X, L.Top + Y}});
    }
  };
  Seat.Focus = [this](wl_surface* Surface, bool Entered) {
    if (Find(Surface) == nullptr) return;
    if (Entered) {
      Focused.insert(Surface);
    } else {
      Focused.erase(Surface);
    }
  };
  // A keyboard unplugged took no focus from us: the next one's entering
  // is no return (wtype's virtual keyboard comes and goes with each use).
  Seat.KeyboardGone = [this] {
    Focused.clear();
    EverFocused = FocusLost = false;
  };
}

void TWaylandSaverPort::AddSurface(TWaylandOutput& Output) {
  auto S = std::make_unique<TWaylandSurface>(Display, Output);
  S->FrameDone = [this] {
    if (ToldUnshown) {
      ToldUnshown = false;
      Pending.push_back({TSaverEventKind::Obscured, false});
    }
  };
  S->Reshaped = [this] {
    Reshaped = true;
    Pending.push_back({TSaverEventKind::MonitorsChanged});
  };
  // A fullscreen window's close (its title bar's button, a key of the
  // compositor's) is input, as any key is: the password check decides.
  S->CloseAsked = [this] { Pending.push_back({TSaverEventKind::Key, true}); };
  Surfaces.push_back(std::move(S));
}

void TWaylandSaverPort::RemoveSurface(const TWaylandOutput& Output) {
  std::erase_if(Surfaces, [&](const std::unique_ptr<TWaylandSurface>& S) {
    if (&S->Output() != &Output) return false;
    Focused.erase(S->Surface());
    return true;
  });
}

TWaylandSurface* TWaylandSaverPort::Find(wl_surface* Surface) {
  for (const std::unique_ptr<TWaylandSurface>& S : Surfaces) {
    if (S->Surface() == Surface) return S.get();
  }
  return nullptr;
}

// Waits (a roundtrip at a time, a bounded number of them) until every
// surface has its configure, and places them.
void TWaylandSaverPort::Configure() {
  for (int Round = 0; Round < 50 && !Lost; ++Round) {
    const bool All = std::all_of(
        Surfaces.begin(), Surfaces.end(),
        [](const std::unique_ptr<TWaylandSurface>& S) { return S->Configured() || S->Closed(); });
    if (All) break;
    if (wl_display_roundtrip(Display.Display()) < 0) Lost = true;
  }
  Monitors();
}

TMonitorList TWaylandSaverPort::Monitors() {
  std::vector<TOutputGeometry> Geometries;
  std::vector<TWaylandSurface*> Shown;
  for (const std::unique_ptr<TWaylandSurface>& S : Surfaces) {
    if (!S->Configured() || S->Closed()) continue;
    Geometries.push_back(S->Geometry());
    Shown.push_back(S.get());
  }
  TMonitorList Layout = LayOutOutputs(Geometries);
  for (size_t I = 0; I < Shown.size(); ++I) Shown[I]->Place(Layout[I].Rect);
  // There is always a monitor: with no output, a small one nobody sees.
  if (Layout.empty()) Layout.push_back({{0, 0, 640, 480}, true});
  return Layout;
}

TBitmapView TWaylandSaverPort::MakePicture(int32_t Width, int32_t Height) {
  Picture = TBitmap();
  Picture.SetSize(Width, Height);
  if (Picture.Width() != std::max(Width, 0) || Picture.Height() != std::max(Height, 0)) {
    Picture = TBitmap();
    return {};
  }
  return Picture;
}

void TWaylandSaverPort::CoverScreen(const TRect& Screen) {
  PictureAt = Screen;
  // A new layout: every surface shows the new picture, black where it has
  // none.
  for (const std::unique_ptr<TWaylandSurface>& S : Surfaces) S->ChangedAll();
  FlushAll();
}

void TWaylandSaverPort::Present(const std::vector<TRect>& Parts, const std::string& Caption) {
  // The callbacks and releases that came since the last wait let the
  // surfaces take this frame now.
  if (!Dispatch(0)) Lost = true;
  for (const TRect& Part : Parts) {
    const TRect R{Part.Left + PictureAt.Left, Part.Top + PictureAt.Top, Part.Right + PictureAt.Left,
                  Part.Bottom + PictureAt.Top};
    for (const std::unique_ptr<TWaylandSurface>& S : Surfaces) S->Changed(R);
  }
  FlushAll();
  const TTimePoint Now = TSteadyClock::now();
  if (!Caption.empty() && Now >= CaptionAt + std::chrono::seconds(1)) {
    CaptionAt = Now;
    std::fprintf(stderr, "kestrino: %s\n", Caption.c_str());
  }
}

void TWaylandSaverPort::CoverPlainly(const TRect&, const std::string& Why, bool Tell) {
  Picture = TBitmap();
  for (const std::unique_ptr<TWaylandSurface>& S : Surfaces) S->ChangedAll();
  FlushAll();
  if (Tell) std::fprintf(stderr, "kestrino: %s\n", Why.c_str());
}

void TWaylandSaverPort::FlushAll() {
  bool Any = false;
  for (const std::unique_ptr<TWaylandSurface>& S : Surfaces) {
    Any = S->Flush(Picture, PictureAt.Left, PictureAt.Top) || Any;
  }
  if (Any) wl_display_flush(Display.Display());
}

void TWaylandSaverPort::WaitEvents(TTimePoint Deadline, std::vector<TSaverEvent>& Events) {
  if (!Activated && !Lost) {
    Activated = true;
    FlushAll();  // the surfaces show: black until the first frame
    Pending.push_back({TSaverEventKind::Activated});
  }
  for (;;) {
    const TTimePoint Now = TSteadyClock::now();
    Upkeep(Now);
    Events.insert(Events.end(), Pending.begin(), Pending.end());
    Pending.clear();
    if (Lost) {
      Events.push_back({TSaverEventKind::Close});
      return;
    }
    if (!Events.empty() || Now >= Deadline) return;
    // Once it has said that none is shown, only a callback can change it.
    const TTimePoint Wake =
        std::min(Deadline, ToldUnshown ? TTimePoint::max() : NextShownCheck(Pacing(), Now));
    int TimeoutMs = -1;
    if (Wake != TTimePoint::max()) {
      const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Wake - Now).count();
      TimeoutMs = static_cast<int>(std::clamp<long long>(Left, 0, 1000 * 60 * 60));
    }
    // The connection is watched always: a keyboard that comes and goes
    // at once (wtype's virtual one) must be bound while it is there, or
    // its keys go to none of ours.
    if (!Dispatch(TimeoutMs)) Lost = true;
  }
}

// Reads and handles what the compositor sent, waiting up to TimeoutMs
// (-1: without end) for it. False when the connection is lost.
bool TWaylandSaverPort::Dispatch(int TimeoutMs) {
  wl_display* D = Display.Display();
  while (wl_display_prepare_read(D) != 0) {
    if (wl_display_dispatch_pending(D) < 0) return false;
  }
  if (wl_display_flush(D) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(D);
    return false;
  }
  pollfd P{wl_display_get_fd(D), POLLIN, 0};
  const int Ready = poll(&P, 1, TimeoutMs);
  if (Ready > 0) {
    if (wl_display_read_events(D) < 0) return false;
  } else {
    wl_display_cancel_read(D);
    if (Ready < 0 && errno != EINTR) return false;
  }
  if (wl_display_dispatch_pending(D) < 0) return false;
  FocusSettled();
  FlushAll();  // frame callbacks and releases may have let surfaces commit
  return true;
}

// After a dispatch: the keyboard left all our surfaces, or came back to one.
// A move between two of ours within one dispatch is no loss.
void TWaylandSaverPort::FocusSettled() {
  if (!Focused.empty()) {
    if (FocusLost && Activated) Pending.push_back({TSaverEventKind::Activated});
    FocusLost = false;
    EverFocused = true;
  } else if (EverFocused) {
    FocusLost = true;
  }
}

// Drops closed surfaces and makes new ones for their outputs, and tells the
// loop when no surface is shown.
void TWaylandSaverPort::Upkeep(TTimePoint Now) {
  if (wl_display_get_error(Display.Display()) != 0) Lost = true;
  if (Reshaped) {
    Reshaped = false;
    std::erase_if(Surfaces, [&](const std::unique_ptr<TWaylandSurface>& S) {
      if (!S->Closed()) return false;
      Focused.erase(S->Surface());
      return true;
    });
    // An output whose surface the compositor closed, but which is still
    // there, is covered again at once by a new one: no output may show
    // what the saver covers.
    for (const std::unique_ptr<TWaylandOutput>& O : Display.Outputs()) {
      const bool Covered = std::any_of(
          Surfaces.begin(), Surfaces.end(),
          [&](const std::unique_ptr<TWaylandSurface>& S) { return &S->Output() == O.get(); });
      if (O->Done && !Covered) AddSurface(*O);
    }
  }
  if (!ToldUnshown && NoneShown(Pacing(), Now)) {
    ToldUnshown = true;
    Pending.push_back({TSaverEventKind::Obscured, true});
  }
}

std::vector<TFramePacing> TWaylandSaverPort::Pacing() const {
  std::vector<TFramePacing> List;
  for (const std::unique_ptr<TWaylandSurface>& S : Surfaces) {
    List.push_back({S->AwaitingFrame(), S->CommittedAt(), S->LastFrameAt()});
  }
  return List;
}

// The display is on while any output is: an output powered off gets no
// frames anyway (no callbacks for it), and with all of them off the loop
// stops drawing. Some compositors go on answering the frame callbacks of a
// powered-off output (sway 1.7's headless outputs), so the power is asked
// of the compositor where it tells it, not inferred from the callbacks.
void TWaylandSaverPort::PowerChanged() {
  bool On = Display.Outputs().empty();
  for (const std::unique_ptr<TWaylandOutput>& O : Display.Outputs()) On = On || O->PoweredOn;
  if (On == PoweredOn) return;
  PoweredOn = On;
  Pending.push_back({TSaverEventKind::DisplayPower, On});
}

// The cursor count follows the password check: raised while it runs, when
// the surfaces let the keys go to its dialog; lowered after, when they take
// them again.
void TWaylandSaverPort::CursorCountChanged(int Count) {
  WantInput = Count < LastCount;
  LastCount = Count;
  for (const std::unique_ptr<TWaylandSurface>& S : Surfaces) S->TakeKeyboard(WantInput);
  wl_display_flush(Display.Display());
}

}  // namespace Kestrino
