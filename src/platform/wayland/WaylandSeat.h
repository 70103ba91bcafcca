// The seat's keyboard and pointer, as the saver's input: keys through
// xkbcommon with the compositor's keymap, buttons and the wheel, the
// pointer's place on our surfaces.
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
