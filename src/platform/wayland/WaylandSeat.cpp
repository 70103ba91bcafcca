/*
 * Turns the seat's Wayland events into the callbacks its owner sets. The seat announces its
 * capabilities, Capabilities makes or drops the keyboard and pointer objects to match, and their
 * listeners find the object again through the data pointer given at registration. Keymap and
 * modifier events only update Keys, by which later key presses are judged. Each callback is tested
 * before its call, so an owner may clear them while the seat lives on.
 */
#include "platform/wayland/WaylandSeat.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace Kestrino {

struct TSeatEvents {
  static TWaylandSeat& Of(void* Data) { return *static_cast<TWaylandSeat*>(Data); }

  static void Capabilities(void* Data, wl_seat*, uint32_t Caps) { Of(Data).Capabilities(Caps); }
  static void Name(void*, wl_seat*, const char*) {}

  static void Keymap(void* Data, wl_keyboard*, uint32_t Format, int32_t Fd, uint32_t Size) {
    // Another format or an empty map leaves the keymap as it was. The descriptor is ours in either
    // case, so the close stands outside the test.
    if (Format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && Size > 0) {
      void* Map = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
      if (Map != MAP_FAILED) {
        // The text ends with a NUL, which the keymap's text does not hold.
        std::string Text(static_cast<const char*>(Map), Size);
        while (!Text.empty() && Text.back() == '\0') Text.pop_back();
        Of(Data).Keys.SetKeymap(Text);
        munmap(Map, Size);
      }
    }
    close(Fd);
  }
  static void KeyboardEnter(void* Data, wl_keyboard*, uint32_t, wl_surface* Surface, wl_array*) {
    if (Of(Data).Focus) Of(Data).Focus(Surface, true);
  }
  static void KeyboardLeave(void* Data, wl_keyboard*, uint32_t, wl_surface* Surface) {
    if (Of(Data).Focus) Of(Data).Focus(Surface, false);
  }
  static void Key(void* Data, wl_keyboard*, uint32_t, uint32_t, uint32_t Key, uint32_t State) {
    TWaylandSeat& S = Of(Data);
    // The key is judged with the modifiers as last sent, so the order in which the events are
    // handled matters.
    if (State == WL_KEYBOARD_KEY_STATE_PRESSED && S.Key) S.Key(S.Keys.EndsSaver(Key));
  }
  static void Modifiers(void* Data, wl_keyboard*, uint32_t, uint32_t Depressed, uint32_t Latched,
                        uint32_t Locked, uint32_t Group) {
    Of(Data).Keys.SetModifiers(Depressed, Latched, Locked, Group);
  }
  static void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

  static void PointerEnter(void* Data, wl_pointer* Pointer, uint32_t Serial, wl_surface* Surface,
                           wl_fixed_t X, wl_fixed_t Y) {
    // No cursor over the saver.
    wl_pointer_set_cursor(Pointer, Serial, nullptr, 0, 0);
    TWaylandSeat& S = Of(Data);
    // Motion events name no surface, so the one entered is kept for them.
    S.PointerOn = Surface;
    // The coordinates are 24.8 fixed point and lose their fraction: 2624 is 10.25 and becomes 10.
    if (S.Pointer) S.Pointer(Surface, wl_fixed_to_int(X), wl_fixed_to_int(Y));
  }
  static void PointerLeave(void* Data, wl_pointer*, uint32_t, wl_surface*) {
    Of(Data).PointerOn = nullptr;
  }
  static void Motion(void* Data, wl_pointer*, uint32_t, wl_fixed_t X, wl_fixed_t Y) {
    TWaylandSeat& S = Of(Data);
    if (S.PointerOn != nullptr && S.Pointer) {
      S.Pointer(S.PointerOn, wl_fixed_to_int(X), wl_fixed_to_int(Y));
    }
  }
  static void PointerButton(void* Data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t State) {
    if (State == WL_POINTER_BUTTON_STATE_PRESSED && Of(Data).Button) Of(Data).Button();
  }
  // A scroll counts as a button press whatever its axis or distance, and one turn of the wheel may
  // call Button several times.
  static void Axis(void* Data, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {
    if (Of(Data).Button) Of(Data).Button();
  }
  static void Frame(void*, wl_pointer*) {}
  static void AxisSource(void*, wl_pointer*, uint32_t) {}
  static void AxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void AxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
};

namespace {

constexpr wl_seat_listener SeatListener{TSeatEvents::Capabilities, TSeatEvents::Name};
// The initializers are positional, so the handlers must stand in the order of the protocol's
// events.
constexpr wl_keyboard_listener KeyboardListener{
    TSeatEvents::Keymap, TSeatEvents::KeyboardEnter, TSeatEvents::KeyboardLeave,
    TSeatEvents::Key,    TSeatEvents::Modifiers,     TSeatEvents::RepeatInfo};
// Bound at version 5 at most: the later events never come.
constexpr wl_pointer_listener PointerListener{
    .enter = TSeatEvents::PointerEnter,
    .leave = TSeatEvents::PointerLeave,
    .motion = TSeatEvents::Motion,
    .button = TSeatEvents::PointerButton,
    .axis = TSeatEvents::Axis,
    .frame = TSeatEvents::Frame,
    .axis_source = TSeatEvents::AxisSource,
    .axis_stop = TSeatEvents::AxisStop,
    .axis_discrete = TSeatEvents::AxisDiscrete,
    .axis_value120 = nullptr,
};

}  // namespace

// The listener keeps this as its data, so the object must stay at one address while events can
// come.
TWaylandSeat::TWaylandSeat(wl_seat* ASeat) : Seat(ASeat) {
  if (Seat != nullptr) wl_seat_add_listener(Seat, &SeatListener, this);
}

TWaylandSeat::~TWaylandSeat() {
  if (Keyboard != nullptr) wl_keyboard_destroy(Keyboard);
  if (PointerDevice != nullptr) wl_pointer_destroy(PointerDevice);
}

// Caps is the whole set, not a change: 3 is pointer and keyboard, and a 1 after it means that only
// the keyboard went. Objects are made only where none is held, so a repeated set changes nothing.
void TWaylandSeat::Capabilities(uint32_t Caps) {
  const bool HasKeyboard = (Caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool HasPointer = (Caps & WL_SEAT_CAPABILITY_POINTER) != 0;
  // A keyboard the seat loses is inert from then on (wlroots sends it
  // nothing more): the next one that comes needs an object of its own.
  if (HasKeyboard && Keyboard == nullptr) {
    Keyboard = wl_seat_get_keyboard(Seat);
    wl_keyboard_add_listener(Keyboard, &KeyboardListener, this);
  } else if (!HasKeyboard && Keyboard != nullptr) {
    // The release request exists from version 3 on; for an older keyboard only the client's object
    // can be dropped.
    if (wl_keyboard_get_version(Keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
      wl_keyboard_release(Keyboard);
    } else {
      wl_keyboard_destroy(Keyboard);
    }
    Keyboard = nullptr;
    if (KeyboardGone) KeyboardGone();
  }
  if (HasPointer && PointerDevice == nullptr) {
    PointerDevice = wl_seat_get_pointer(Seat);
    wl_pointer_add_listener(PointerDevice, &PointerListener, this);
  } else if (!HasPointer && PointerDevice != nullptr) {
    wl_pointer_destroy(PointerDevice);
    PointerDevice = nullptr;
    // The destroyed pointer object delivers no leave event, so the surface is forgotten here.
    PointerOn = nullptr;
  }
}

}  // namespace Kestrino
