// The seat's keyboard and pointer, as the saver's input: keys through
// xkbcommon with the compositor's keymap, buttons and the wheel, the
// pointer's place on our surfaces.
//
// A keyboard or pointer object is made when the seat says it has one, and
// the compositor sends its events only to the objects there are then: a
// device that sends keys the moment it appears (a virtual keyboard made for
// one key, as wtype's is) may send them before the saver's object exists.
// Real devices, and a virtual one that waits a moment (wtype -s 100), are
// heard from their first key.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>

#include "platform/wayland/WaylandKeyboard.h"

namespace Kestrino {

class TWaylandSeat {
 public:
  // Seat lives as long as the seat object; it may be null (no input).
  explicit TWaylandSeat(wl_seat* ASeat);
  ~TWaylandSeat();
  TWaylandSeat(const TWaylandSeat&) = delete;
  TWaylandSeat& operator=(const TWaylandSeat&) = delete;

  // A key pressed (releases and the compositor's repeats say nothing):
  // whether it ends the saver (TWaylandKeyboard::EndsSaver).
  std::function<void(bool Ends)> Key;
  // A button pressed or a wheel turned.
  std::function<void()> Button;
  // The pointer came onto Surface, or moved on it, to (X, Y) in its
  // surface-local coordinates.
  std::function<void(wl_surface* Surface, int32_t X, int32_t Y)> Pointer;
  // The keyboard focus came to (Entered) or left Surface.
  std::function<void(wl_surface* Surface, bool Entered)> Focus;
  // The seat lost its keyboard (the last one unplugged, a virtual one
  // gone): no surface has the focus, and none took it from ours.
  std::function<void()> KeyboardGone;

 private:
  friend struct TSeatEvents;
  void Capabilities(uint32_t Caps);

  wl_seat* Seat;
  wl_keyboard* Keyboard = nullptr;
  wl_pointer* PointerDevice = nullptr;
  wl_surface* PointerOn = nullptr;  // the surface the pointer is over
  TWaylandKeyboard Keys;
};

}  // namespace Kestrino
