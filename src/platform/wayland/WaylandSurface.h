// The saver's surface on one output: a layer-shell surface on the overlay
// layer where the compositor offers the protocol, else a fullscreen
// xdg_toplevel; its configure, its two wl_shm buffers, its frame callbacks
// and what it owes the compositor of the picture.
//
// Frames are paced by the compositor: a surface commits only once the
// callback of its last commit has come and a buffer of its is free.
// Until then what the picture changed only piles up (TBufferDamage): an
// output the compositor does not show (hidden, powered off) stops the
// callbacks, so it gets no frames and costs no work.
#pragma once

#include <wayland-client.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/wayland/BufferDamage.h"
#include "platform/wayland/OutputLayout.h"
#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/WaylandDisplay.h"
#include "shell/FrameClock.h"

struct zwlr_layer_surface_v1;
struct xdg_surface;
struct xdg_toplevel;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace Kestrino {

class TWaylandSurface {
 public:
  // Display and Output outlive the surface. The surface asks for its
  // configure at once; it is shown at its first Flush after it.
  TWaylandSurface(TWaylandDisplay& ADisplay, TWaylandOutput& AOutput);
  ~TWaylandSurface();
  TWaylandSurface(const TWaylandSurface&) = delete;
  TWaylandSurface& operator=(const TWaylandSurface&) = delete;

  TWaylandOutput& Output() const { return Out; }
  wl_surface* Surface() const { return Surf; }
  bool Configured() const { return HasConfigure; }
  // The compositor closed the layer surface: it shows no more.
  bool Closed() const { return WasClosed; }

  // Its logical rectangle (the output's place, the configured size) and
  // the scale its pixels are drawn at.
  TOutputGeometry Geometry() const;

  // Its rectangle of the monitors' layout, in device pixels. A new size
  // makes the buffers anew; the whole surface is then owed.
  void Place(const TRect& Device);
  const TRect& Placed() const { return Where; }

  // The picture changed in Rect (of the layout): the surface owes its part.
  void Changed(const TRect& Rect);
  // Owes the whole surface.
  void ChangedAll() { Changed(Where); }

  // Commits what it owes, from Picture whose top-left lies at (Left, Top)
  // of the layout, when its last frame callback has come and a buffer is
  // free; else does nothing. True when it committed.
  bool Flush(const TBitmapView& Picture, int32_t Left, int32_t Top);

  // Keyboard interactivity of a layer surface: exclusive, or none (while a
  // password dialog must take the keys). Nothing for an xdg_toplevel.
  void TakeKeyboard(bool Exclusive);

  // Waiting for the callback of its last commit, made at CommittedAt.
  bool AwaitingFrame() const { return Waiting; }
  TTimePoint CommittedAt() const { return Committed; }
  // When the last frame callback came (TTimePoint::min() before the first).
  TTimePoint LastFrameAt() const { return LastFrame; }

  // A frame callback came.
  std::function<void()> FrameDone;
  // Its first configure came, its size or scale changed, or it was
  // closed: the layout changes.
  std::function<void()> Reshaped;
  // The user asked its xdg_toplevel to close.
  std::function<void()> CloseAsked;

 private:
  friend struct TSurfaceEvents;
  void Configure(uint32_t Width, uint32_t Height);
  void ApplyScale();

  TWaylandDisplay& Display;
  TWaylandOutput& Out;
  wl_surface* Surf = nullptr;
  zwlr_layer_surface_v1* Layer = nullptr;
  xdg_surface* XdgSurface = nullptr;
  xdg_toplevel* Toplevel = nullptr;
  wp_viewport* Viewport = nullptr;
  wp_fractional_scale_v1* Fractional = nullptr;
  uint32_t FractionalScale = 0;                  // the preferred scale x 120; 0 before it is said
  uint32_t Width = 0, Height = 0;                // configured, logical; 0 leaves it to the output
  uint32_t PendingWidth = 0, PendingHeight = 0;  // an xdg_toplevel's, until its configure
  bool HasConfigure = false, WasClosed = false;
  TRect Where;
  TBufferDamage Damage{0, 0};
  std::unique_ptr<TShmBuffer> Buffers[2];
  wl_callback* Frame = nullptr;
  bool Waiting = false;
  TTimePoint Committed{}, LastFrame = TTimePoint::min();
};

}  // namespace Kestrino
