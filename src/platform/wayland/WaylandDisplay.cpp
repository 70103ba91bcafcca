/*
 * Connects to the compositor, binds the globals the saver uses and keeps a list of outputs up to
 * date. Registry events create and remove outputs; the output listeners store each piece of a
 * description as it arrives, and a done event makes OutputDone compare the whole with what was
 * last told and call Added or Changed. The listeners get the output as their data and find the
 * display through one static pointer, which must be set before events are dispatched. Objects are
 * torn down dependents first, before the disconnect.
 */
#include "platform/wayland/WaylandDisplay.h"

#include <algorithm>
#include <cstring>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-output-power-management-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace Kestrino {

// Position and size fall back separately, so an xdg position can go with a size taken from the
// mode. Without an xdg size, a mode 3840 wide at scale 2 gives 1920 logical. The scale is raised
// to at least 1 so that the division is never by zero.
TRect TWaylandOutput::Logical() const {
  const int32_t S = std::max(Scale, 1);
  const int32_t Left = HasXdgPosition ? XdgLogical.Left : X;
  const int32_t Top = HasXdgPosition ? XdgLogical.Top : Y;
  const int32_t W = HasXdgSize ? XdgLogical.Right - XdgLogical.Left : ModeW / S;
  const int32_t H = HasXdgSize ? XdgLogical.Bottom - XdgLogical.Top : ModeH / S;
  return {Left, Top, Left + W, Top + H};
}

// The outputs' listeners, which reach the display's private parts.
struct TOutputEvents {
  static void Geometry(void* Data, wl_output*, int32_t X, int32_t Y, int32_t, int32_t, int32_t,
                       const char*, const char*, int32_t) {
    auto* O = static_cast<TWaylandOutput*>(Data);
    O->X = X;
    O->Y = Y;
  }
  static void Mode(void* Data, wl_output*, uint32_t Flags, int32_t W, int32_t H, int32_t) {
    // A compositor may list modes that are not in use; only the current one gives the output its
    // size.
    if ((Flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* O = static_cast<TWaylandOutput*>(Data);
    O->ModeW = W;
    O->ModeH = H;
  }
  static void Scale(void* Data, wl_output*, int32_t Factor) {
    static_cast<TWaylandOutput*>(Data)->Scale = Factor;
  }
  static void Name(void*, wl_output*, const char*) {}
  static void Description(void*, wl_output*, const char*) {}
  static void XdgPosition(void* Data, zxdg_output_v1*, int32_t X, int32_t Y) {
    auto* O = static_cast<TWaylandOutput*>(Data);
    // Position and size come as separate events, so moving the rectangle must keep its size. With
    // {0, 0, 1920, 1080} held, position (1920, 0) makes it {1920, 0, 3840, 1080}.
    const int32_t W = O->XdgLogical.Right - O->XdgLogical.Left;
    const int32_t H = O->XdgLogical.Bottom - O->XdgLogical.Top;
    O->XdgLogical = {X, Y, X + W, Y + H};
    O->HasXdgPosition = true;
  }
  static void XdgSize(void* Data, zxdg_output_v1*, int32_t W, int32_t H) {
    auto* O = static_cast<TWaylandOutput*>(Data);
    O->XdgLogical.Right = O->XdgLogical.Left + W;
    O->XdgLogical.Bottom = O->XdgLogical.Top + H;
    O->HasXdgSize = true;
  }
  static void XdgName(void*, zxdg_output_v1*, const char*) {}
  static void XdgDescription(void*, zxdg_output_v1*, const char*) {}

  // Shared by all outputs, because a listener's data pointer is already taken by the output
  // itself.
  static TWaylandDisplay* Owner;
  static void PowerMode(void* Data, zwlr_output_power_v1*, uint32_t Mode) {
    auto* O = static_cast<TWaylandOutput*>(Data);
    const bool On = Mode != ZWLR_OUTPUT_POWER_V1_MODE_OFF;
    // PoweredOn starts true, so a first report of "on" is silent, and repeats do not reach
    // PowerChanged.
    if (On == O->PoweredOn) return;
    O->PoweredOn = On;
    if (Owner->PowerChanged) Owner->PowerChanged(*O);
  }
  // Another client controls it, or the output went: it is taken to be on.
  static void PowerFailed(void* Data, zwlr_output_power_v1* Power) {
    auto* O = static_cast<TWaylandOutput*>(Data);
    zwlr_output_power_v1_destroy(Power);
    // Cleared so that Forget does not destroy the object a second time. Passing through PowerMode
    // then reports the change if the output had been off.
    O->Power = nullptr;
    PowerMode(Data, nullptr, ZWLR_OUTPUT_POWER_V1_MODE_ON);
  }
  // Both kinds of done end in OutputDone, which checks for itself whether the description is
  // whole, so their order does not matter.
  static void Done(void* Data, wl_output*) {
    Owner->OutputDone(*static_cast<TWaylandOutput*>(Data));
  }
  static void XdgDone(void* Data, zxdg_output_v1*) {
    Owner->OutputDone(*static_cast<TWaylandOutput*>(Data));
  }
};
TWaylandDisplay* TOutputEvents::Owner = nullptr;

namespace {

// The entries are positional and must follow the protocol's event order, in which done comes
// before scale. Name and description events exist from wl_output version 4, above the 3 bound
// here, but their slots are filled all the same.
constexpr wl_output_listener OutputListener{TOutputEvents::Geometry, TOutputEvents::Mode,
                                            TOutputEvents::Done,     TOutputEvents::Scale,
                                            TOutputEvents::Name,     TOutputEvents::Description};
constexpr zxdg_output_v1_listener XdgOutputListener{
    TOutputEvents::XdgPosition, TOutputEvents::XdgSize, TOutputEvents::XdgDone,
    TOutputEvents::XdgName, TOutputEvents::XdgDescription};

constexpr zwlr_output_power_v1_listener PowerListener{TOutputEvents::PowerMode,
                                                      TOutputEvents::PowerFailed};

// A client that leaves pings unanswered may be treated as hung by the compositor.
void Ping(void*, xdg_wm_base* Base, uint32_t Serial) { xdg_wm_base_pong(Base, Serial); }
constexpr xdg_wm_base_listener WmBaseListener{Ping};

constexpr wl_registry_listener RegistryListener{TWaylandDisplay::Global,
                                                TWaylandDisplay::GlobalRemove};

template <typename T>
T* Bind(wl_registry* Registry, uint32_t Name, const wl_interface* Interface, uint32_t Offered,
        uint32_t Wanted) {
  // Binding a version above the offered one is a protocol error, and a version above the wanted
  // one could bring events the listeners do not handle. Offered 6 and wanted 4 binds 4; offered 2
  // binds 2.
  return static_cast<T*>(wl_registry_bind(Registry, Name, Interface, std::min(Offered, Wanted)));
}

}  // namespace

TWaylandDisplay::TWaylandDisplay() {
  D = wl_display_connect(nullptr);
  if (D == nullptr) {
    Why = "no compositor answers there";
    return;
  }
  // The listeners of the outputs reach their display through this; there
  // is one display in the program.
  TOutputEvents::Owner = this;
  Registry = wl_display_get_registry(D);
  wl_registry_add_listener(Registry, &RegistryListener, this);
  // The globals, then the outputs' (and their xdg outputs') descriptions.
  wl_display_roundtrip(D);
  // Objects bound while the first round trip is dispatched send their own events afterwards, so a
  // second is needed before the output list can be judged.
  wl_display_roundtrip(D);
  if (CompositorGlobal == nullptr || ShmGlobal == nullptr ||
      (LayerShellGlobal == nullptr && WmBaseGlobal == nullptr)) {
    Why = "it offers no wl_compositor 4, wl_shm or shell the saver can use";
  } else if (OutputList.empty()) {
    Why = "it has no output";
  } else {
    return;
  }
  Release();
  wl_display_disconnect(D);
  // A null D makes Connected() false and keeps the destructor from releasing everything again.
  D = nullptr;
}

TWaylandDisplay::~TWaylandDisplay() {
  if (D == nullptr) return;
  Release();
  wl_display_disconnect(D);
}

// Destroys every object of ours but the display (libwayland frees none of
// them at the disconnect).
void TWaylandDisplay::Release() {
  // The seat's input was built on SeatGlobal, so it goes before the seat; likewise the outputs'
  // objects go before the managers that made them.
  SeatInput.reset();
  for (const std::unique_ptr<TWaylandOutput>& O : OutputList) Forget(*O);
  OutputList.clear();
  if (SeatGlobal != nullptr) wl_seat_destroy(SeatGlobal);
  if (PowerManager != nullptr) zwlr_output_power_manager_v1_destroy(PowerManager);
  if (ViewporterGlobal != nullptr) wp_viewporter_destroy(ViewporterGlobal);
  if (FractionalGlobal != nullptr) wp_fractional_scale_manager_v1_destroy(FractionalGlobal);
  if (XdgOutputs != nullptr) zxdg_output_manager_v1_destroy(XdgOutputs);
  if (WmBaseGlobal != nullptr) xdg_wm_base_destroy(WmBaseGlobal);
  if (LayerShellGlobal != nullptr) {
    // The layer shell has a destroy request only from version 3. For an older one just the
    // client's proxy is freed, since sending an unknown request would be a protocol error.
    if (zwlr_layer_shell_v1_get_version(LayerShellGlobal) >= 3) {
      zwlr_layer_shell_v1_destroy(LayerShellGlobal);
    } else {
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(LayerShellGlobal));
    }
  }
  if (ShmGlobal != nullptr) wl_shm_destroy(ShmGlobal);
  if (CompositorGlobal != nullptr) wl_compositor_destroy(CompositorGlobal);
  if (Registry != nullptr) wl_registry_destroy(Registry);
  // After a failed connection the accessors return null rather than pointers to destroyed objects.
  SeatGlobal = nullptr;
  PowerManager = nullptr;
  ViewporterGlobal = nullptr;
  FractionalGlobal = nullptr;
  XdgOutputs = nullptr;
  WmBaseGlobal = nullptr;
  LayerShellGlobal = nullptr;
  ShmGlobal = nullptr;
  CompositorGlobal = nullptr;
  Registry = nullptr;
}

// Runs once for each global announced, in whatever order the compositor chooses. Interfaces that
// match none of the names are ignored.
void TWaylandDisplay::Global(void* Data, wl_registry* Registry, uint32_t Name,
                             const char* Interface, uint32_t Version) {
  auto* Self = static_cast<TWaylandDisplay*>(Data);
  const auto Is = [&](const wl_interface& I) { return std::strcmp(Interface, I.name) == 0; };
  if (Is(wl_compositor_interface)) {
    // An older compositor global leaves the pointer null, which the constructor then reports as a
    // failure.
    if (Version >= 4) {
      Self->CompositorGlobal =
          Bind<wl_compositor>(Registry, Name, &wl_compositor_interface, Version, 4);
    }
  } else if (Is(wl_shm_interface)) {
    Self->ShmGlobal = Bind<wl_shm>(Registry, Name, &wl_shm_interface, Version, 1);
  } else if (Is(zwlr_layer_shell_v1_interface)) {
    Self->LayerShellGlobal =
        Bind<zwlr_layer_shell_v1>(Registry, Name, &zwlr_layer_shell_v1_interface, Version, 4);
  } else if (Is(xdg_wm_base_interface)) {
    Self->WmBaseGlobal = Bind<xdg_wm_base>(Registry, Name, &xdg_wm_base_interface, Version, 2);
    xdg_wm_base_add_listener(Self->WmBaseGlobal, &WmBaseListener, Self);
  } else if (Is(zxdg_output_manager_v1_interface)) {
    Self->XdgOutputs =
        Bind<zxdg_output_manager_v1>(Registry, Name, &zxdg_output_manager_v1_interface, Version, 3);
    // Outputs announced before this manager are caught up here; those announced later are handled
    // in AddOutput. The power manager below does the same.
    for (const std::unique_ptr<TWaylandOutput>& O : Self->OutputList) Self->WatchXdgOutput(*O);
  } else if (Is(zwlr_output_power_manager_v1_interface)) {
    Self->PowerManager = Bind<zwlr_output_power_manager_v1>(
        Registry, Name, &zwlr_output_power_manager_v1_interface, Version, 1);
    for (const std::unique_ptr<TWaylandOutput>& O : Self->OutputList) Self->WatchPower(*O);
  } else if (Is(wp_fractional_scale_manager_v1_interface)) {
    Self->FractionalGlobal = Bind<wp_fractional_scale_manager_v1>(
        Registry, Name, &wp_fractional_scale_manager_v1_interface, Version, 1);
  } else if (Is(wp_viewporter_interface)) {
    Self->ViewporterGlobal =
        Bind<wp_viewporter>(Registry, Name, &wp_viewporter_interface, Version, 1);
  } else if (Is(wl_seat_interface)) {
    if (Self->SeatGlobal != nullptr) return;  // the first seat is the saver's
    Self->SeatGlobal = Bind<wl_seat>(Registry, Name, &wl_seat_interface, Version, 5);
    Self->SeatInput = std::make_unique<TWaylandSeat>(Self->SeatGlobal);
  } else if (Is(wl_output_interface)) {
    Self->AddOutput(Name, Version);
  }
}

void TWaylandDisplay::GlobalRemove(void* Data, wl_registry*, uint32_t Name) {
  auto* Self = static_cast<TWaylandDisplay*>(Data);
  auto& List = Self->OutputList;
  const auto It =
      std::find_if(List.begin(), List.end(),
                   [&](const std::unique_ptr<TWaylandOutput>& O) { return O->Name == Name; });
  // The name may belong to a global that is not an output; such removals are passed over.
  if (It == List.end()) return;
  // Taken off the list before Removed is called, so the callback no longer finds it in Outputs(),
  // while the object itself lives until this function returns.
  std::unique_ptr<TWaylandOutput> Gone = std::move(*It);
  List.erase(It);
  // An output whose description was never completed was never announced, so it leaves without a
  // word.
  if (Gone->Done && Self->Removed) Self->Removed(*Gone);
  Self->Forget(*Gone);
}

// Lets go of the output's objects.
void TWaylandDisplay::Forget(TWaylandOutput& O) {
  // The power and xdg objects were made from the wl_output and go before it.
  if (O.Power != nullptr) zwlr_output_power_v1_destroy(O.Power);
  if (O.XdgOutput != nullptr) zxdg_output_v1_destroy(O.XdgOutput);
  // The release request, which tells the compositor too, exists from wl_output version 3; below
  // that only the client's side can be destroyed.
  if (wl_output_get_version(O.Output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(O.Output);
  } else {
    wl_output_destroy(O.Output);
  }
}

void TWaylandDisplay::AddOutput(uint32_t Name, uint32_t Version) {
  auto O = std::make_unique<TWaylandOutput>();
  O->Name = Name;
  O->Output = Bind<wl_output>(Registry, Name, &wl_output_interface, Version, 3);
  // The listeners keep this raw pointer. It stays valid when the list grows, because only the
  // unique_ptr moves and not the output it owns.
  wl_output_add_listener(O->Output, &OutputListener, O.get());
  WatchXdgOutput(*O);
  WatchPower(*O);
  OutputList.push_back(std::move(O));
}

void TWaylandDisplay::WatchPower(TWaylandOutput& O) {
  // Does nothing without a manager or when already watching, so it can be called both when the
  // output appears and when the manager does.
  if (PowerManager == nullptr || O.Power != nullptr) return;
  O.Power = zwlr_output_power_manager_v1_get_output_power(PowerManager, O.Output);
  zwlr_output_power_v1_add_listener(O.Power, &PowerListener, &O);
}

void TWaylandDisplay::WatchXdgOutput(TWaylandOutput& O) {
  if (XdgOutputs == nullptr || O.XdgOutput != nullptr) return;
  O.XdgOutput = zxdg_output_manager_v1_get_xdg_output(XdgOutputs, O.Output);
  zxdg_output_v1_add_listener(O.XdgOutput, &XdgOutputListener, &O);
}

void TWaylandDisplay::OutputDone(TWaylandOutput& O) {
  // A description is whole once it has a mode (and, with xdg outputs, the
  // logical rectangle); each done after that may carry a change.
  if (O.ModeW <= 0 || O.ModeH <= 0) return;
  if (O.XdgOutput != nullptr && !(O.HasXdgPosition && O.HasXdgSize)) return;
  // Only what the saver's layout reads counts: sway, for one, describes
  // every output again when one is powered on.
  const TRect Logical = O.Logical();
  // Scale and mode are compared besides the rectangle: going from 1920x1080 at scale 1 to
  // 3840x2160 at scale 2 leaves the logical rectangle the same but doubles the device pixels.
  const bool Same = Logical == O.Told && O.Scale == O.ToldScale && O.ModeW == O.ToldModeW &&
                    O.ModeH == O.ToldModeH;
  // Recorded before the callbacks run, so the next done is compared with this description.
  O.Told = Logical;
  O.ToldScale = O.Scale;
  O.ToldModeW = O.ModeW;
  O.ToldModeH = O.ModeH;
  if (!O.Done) {
    O.Done = true;
    // No callback can be set yet during the constructor's round trips, so outputs completed there
    // are not announced; the owner finds them in Outputs().
    if (Added) Added(O);
  } else if (!Same && Changed) {
    Changed(O);
  }
}

}  // namespace Kestrino
