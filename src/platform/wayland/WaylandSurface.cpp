/*
 * Covers one output with a surface and keeps it showing its part of the saver's picture. The
 * constructor asks for a configure; its size goes through Configure into Geometry, from which the
 * owner computes a rectangle in device pixels and gives it to Place. From then on Changed collects
 * what is out of date, and Flush copies it into one of two shared-memory buffers and commits.
 * After a commit, Flush does nothing until the frame callback clears Waiting, and a buffer is used
 * again only once the compositor has released it.
 */
#include "platform/wayland/WaylandSurface.h"

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace Kestrino {

struct TSurfaceEvents {
  static TWaylandSurface& Of(void* Data) { return *static_cast<TWaylandSurface*>(Data); }

  static void LayerConfigure(void* Data, zwlr_layer_surface_v1* Layer, uint32_t Serial, uint32_t W,
                             uint32_t H) {
    // A configure must be acknowledged before the commit that answers it, so this comes before
    // anything that could lead to a Flush.
    zwlr_layer_surface_v1_ack_configure(Layer, Serial);
    Of(Data).Configure(W, H);
  }
  static void LayerClosed(void* Data, zwlr_layer_surface_v1*) {
    TWaylandSurface& S = Of(Data);
    // Flush stops at once. The surface is not destroyed inside this callback, which still runs on
    // it: the port's Reshaped only sets a flag, and its Upkeep drops the surface later.
    S.WasClosed = true;
    if (S.Reshaped) S.Reshaped();
  }
  // The size is only kept here; the xdg_surface configure that follows closes the sequence and
  // applies it. A size of 0 leaves the choice to the client, and Geometry then uses the output's
  // own size.
  static void ToplevelConfigure(void* Data, xdg_toplevel*, int32_t W, int32_t H, wl_array*) {
    TWaylandSurface& S = Of(Data);
    S.PendingWidth = W > 0 ? uint32_t(W) : 0;
    S.PendingHeight = H > 0 ? uint32_t(H) : 0;
  }
  static void ToplevelClose(void* Data, xdg_toplevel*) {
    if (Of(Data).CloseAsked) Of(Data).CloseAsked();
  }
  static void XdgConfigure(void* Data, xdg_surface* Surface, uint32_t Serial) {
    xdg_surface_ack_configure(Surface, Serial);
    TWaylandSurface& S = Of(Data);
    S.Configure(S.PendingWidth, S.PendingHeight);
  }
  static void PreferredScale(void* Data, wp_fractional_scale_v1*, uint32_t Scale) {
    TWaylandSurface& S = Of(Data);
    if (Scale == S.FractionalScale) return;
    S.FractionalScale = Scale;
    // Before the configure the first layout has not been read yet.
    if (S.HasConfigure && S.Reshaped) S.Reshaped();
  }
  static void FrameDone(void* Data, wl_callback* Callback, uint32_t) {
    TWaylandSurface& S = Of(Data);
    wl_callback_destroy(Callback);
    // A frame callback fires once. The pointer is cleared so that the destructor does not destroy
    // it a second time.
    S.Frame = nullptr;
    S.Waiting = false;
    S.LastFrame = TSteadyClock::now();
    if (S.FrameDone) S.FrameDone();
  }
  static void Released(void* Data, wl_buffer* Buffer) {
    TWaylandSurface& S = Of(Data);
    // The event names only the wl_buffer, so the slot is found by its handle and Damage can count
    // it as free again.
    for (int I = 0; I < 2; ++I) {
      if (S.Buffers[I] && S.Buffers[I]->Handle() == Buffer) S.Damage.Released(I);
    }
  }
};

namespace {

constexpr zwlr_layer_surface_v1_listener LayerListener{TSurfaceEvents::LayerConfigure,
                                                       TSurfaceEvents::LayerClosed};
constexpr xdg_surface_listener XdgSurfaceListener{TSurfaceEvents::XdgConfigure};
// Bound at version 2 at most: the later events never come.
constexpr xdg_toplevel_listener ToplevelListener{.configure = TSurfaceEvents::ToplevelConfigure,
                                                 .close = TSurfaceEvents::ToplevelClose,
                                                 .configure_bounds = nullptr,
                                                 .wm_capabilities = nullptr};
constexpr wp_fractional_scale_v1_listener FractionalListener{TSurfaceEvents::PreferredScale};
constexpr wl_callback_listener FrameListener{TSurfaceEvents::FrameDone};

}  // namespace

TWaylandSurface::TWaylandSurface(TWaylandDisplay& ADisplay, TWaylandOutput& AOutput)
    : Display(ADisplay), Out(AOutput) {
  Surf = wl_compositor_create_surface(Display.Compositor());
  // Both protocols are needed: without a viewport, a buffer at a fractional scale could not be
  // fitted to the logical size.
  if (Display.FractionalScale() != nullptr && Display.Viewporter() != nullptr) {
    Viewport = wp_viewporter_get_viewport(Display.Viewporter(), Surf);
    Fractional =
        wp_fractional_scale_manager_v1_get_fractional_scale(Display.FractionalScale(), Surf);
    wp_fractional_scale_v1_add_listener(Fractional, &FractionalListener, this);
  }
  if (Display.LayerShell() != nullptr) {
    // Above everything, fullscreen windows and panels included, over the
    // whole output, with every key.
    Layer = zwlr_layer_shell_v1_get_layer_surface(Display.LayerShell(), Surf, Out.Output,
                                                  ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "kestrino");
    // A size of 0 by 0 lets the compositor choose, which the protocol allows only with opposite
    // edges anchored, as all four are below.
    zwlr_layer_surface_v1_set_size(Layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(
        Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // With -1 the surface is not moved aside for the space that panels reserve.
    zwlr_layer_surface_v1_set_exclusive_zone(Layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        Layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    zwlr_layer_surface_v1_add_listener(Layer, &LayerListener, this);
  } else {
    XdgSurface = xdg_wm_base_get_xdg_surface(Display.WmBase(), Surf);
    xdg_surface_add_listener(XdgSurface, &XdgSurfaceListener, this);
    Toplevel = xdg_surface_get_toplevel(XdgSurface);
    xdg_toplevel_add_listener(Toplevel, &ToplevelListener, this);
    xdg_toplevel_set_title(Toplevel, "Balls");
    xdg_toplevel_set_app_id(Toplevel, "kestrino");
    xdg_toplevel_set_fullscreen(Toplevel, Out.Output);
  }
  // The first commit carries no buffer: it asks for the configure.
  wl_surface_commit(Surf);
}

TWaylandSurface::~TWaylandSurface() {
  // The callback goes first, so that FrameDone cannot run on a dead object. The role objects go
  // before the wl_surface, and the toplevel before its xdg_surface, as xdg-shell demands.
  if (Frame != nullptr) wl_callback_destroy(Frame);
  Buffers[0].reset();
  Buffers[1].reset();
  if (Fractional != nullptr) wp_fractional_scale_v1_destroy(Fractional);
  if (Viewport != nullptr) wp_viewport_destroy(Viewport);
  if (Layer != nullptr) zwlr_layer_surface_v1_destroy(Layer);
  if (Toplevel != nullptr) xdg_toplevel_destroy(Toplevel);
  if (XdgSurface != nullptr) xdg_surface_destroy(XdgSurface);
  wl_surface_destroy(Surf);
}

void TWaylandSurface::Configure(uint32_t W, uint32_t H) {
  // The first configure adds the surface to the layout, a new size changes
  // it.
  const bool Reshapes = !HasConfigure || W != Width || H != Height;
  // Stored only after the comparison above. A first configure of 0 by 0 still counts as a reshape,
  // through HasConfigure.
  Width = W;
  Height = H;
  HasConfigure = true;
  if (Reshapes && Reshaped) Reshaped();
}

TOutputGeometry TWaylandSurface::Geometry() const {
  TRect Logical = Out.Logical();
  // The place comes from the output, the size from the configure: a left edge of 1920 and a width
  // of 1280 give a right edge of 3200.
  if (Width > 0 && Height > 0) {
    Logical.Right = Logical.Left + int32_t(Width);
    Logical.Bottom = Logical.Top + int32_t(Height);
  }
  // The fractional scale comes in 120ths: 180 / 120.0 = 1.5. Without one the output's whole scale
  // serves, taken as 1 at least.
  const double Scale = FractionalScale != 0 && Viewport != nullptr ? FractionalScale / 120.0
                                                                   : double(std::max(Out.Scale, 1));
  return {Logical, Scale};
}

void TWaylandSurface::Place(const TRect& Device) {
  const bool Resized = Device.Right - Device.Left != Where.Right - Where.Left ||
                       Device.Bottom - Device.Top != Where.Bottom - Where.Top;
  Where = Device;
  ApplyScale();
  // A mere move, say from 0..1920 to 1920..3840, keeps the buffers and what they owe. A new size
  // makes both useless, and Flush allocates the buffers anew.
  if (!Resized) return;
  Buffers[0].reset();
  Buffers[1].reset();
  Damage = TBufferDamage(Where.Right - Where.Left, Where.Bottom - Where.Top);
}

void TWaylandSurface::ApplyScale() {
  const TOutputGeometry G = Geometry();
  if (Viewport != nullptr && FractionalScale != 0) {
    // Device pixels at a fractional scale: the buffer is drawn onto the
    // logical size.
    wl_surface_set_buffer_scale(Surf, 1);
    // At 1.5 a buffer of 2880 by 1800 is shown on 1920 by 1200 logical units.
    wp_viewport_set_destination(Viewport, G.Logical.Right - G.Logical.Left,
                                G.Logical.Bottom - G.Logical.Top);
  } else {
    wl_surface_set_buffer_scale(Surf, std::max(Out.Scale, 1));
  }
}

// Rect is in the layout's device pixels and is kept relative to Where, so Place must have run
// first.
void TWaylandSurface::Changed(const TRect& Rect) { Damage.Changed(RelativeTo(Rect, Where)); }

bool TWaylandSurface::Flush(const TBitmapView& Picture, int32_t Left, int32_t Top) {
  // A buffer attached before the first configure is a protocol error. While Waiting, changes
  // gather in Damage and go out together in a later commit.
  if (!HasConfigure || WasClosed || Waiting || !Damage.Owes()) return false;
  const int B = Damage.FreeBuffer();
  // The compositor still holds both buffers. Nothing is lost: the damage stays owed until a
  // release.
  if (B < 0) return false;
  const int32_t W = Where.Right - Where.Left, H = Where.Bottom - Where.Top;
  if (!Buffers[B]) {
    Buffers[B] = std::make_unique<TShmBuffer>(Display.Shm(), W, H, TSurfaceEvents::Released, this);
    if (!Buffers[B]->Made()) {
      // An empty slot makes the next Flush try again, and since Damage.Commit has not run yet, the
      // changes are still owed.
      Buffers[B].reset();
      return false;
    }
  }
  // Copy is what must be written into this buffer, Damage what the compositor is told has changed.
  // They are separate because the two buffers take turns, and one may have missed earlier changes.
  const TBufferDamage::TCommit C = Damage.Commit(B);
  const TBitmapView View(Buffers[B]->Pixels(), W, H, W);
  // The offset is the picture's corner seen from the surface: a picture at 0 and a surface at 1920
  // give -1920.
  for (const TRect& R : C.Copy)
    CopyFromPicture(View, R, Picture, Left - Where.Left, Top - Where.Top);
  wl_surface_attach(Surf, Buffers[B]->Handle(), 0, 0);
  for (const TRect& R : C.Damage) {
    wl_surface_damage_buffer(Surf, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  }
  // The callback must be requested before the commit, as it belongs to the state the commit
  // applies.
  Frame = wl_surface_frame(Surf);
  wl_callback_add_listener(Frame, &FrameListener, this);
  wl_surface_commit(Surf);
  Waiting = true;
  Committed = TSteadyClock::now();
  return true;
}

void TWaylandSurface::TakeKeyboard(bool Exclusive) {
  // An xdg toplevel has no such setting, so the fallback window ignores the call.
  if (Layer == nullptr) return;
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      Layer, Exclusive ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                       : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  // The setting takes effect only with a commit; no new buffer is attached, so the picture stays.
  wl_surface_commit(Surf);
}

}  // namespace Kestrino
