// The keyboard of a Wayland seat, read through xkbcommon with the keymap
// the compositor sends, so that which key produces a character is decided
// by the user's own layout, as the X server decides it on X11.
#pragma once

#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace Kestrino {

// The keysyms that end the saver though they may produce no character in
// some keymaps: Return, KP_Enter, Escape, BackSpace, Tab.
bool IsEndingKeysym(uint32_t Keysym);

class TWaylandKeyboard {
 public:
  TWaylandKeyboard();
  ~TWaylandKeyboard();
  TWaylandKeyboard(const TWaylandKeyboard&) = delete;
  TWaylandKeyboard& operator=(const TWaylandKeyboard&) = delete;

  // The compositor's keymap, as the text of an XKB keymap; false (the old
  // one kept) when it cannot be compiled.
  bool SetKeymap(const std::string& Text);
  // A keymap compiled from RMLVO names (rules "evdev", model "pc105"), as a
  // test or a compositor without a keymap of its own needs.
  bool SetKeymapFromNames(const char* Layout, const char* Variant = "");
  bool HasKeymap() const { return State != nullptr; }

  // wl_keyboard.modifiers.
  void SetModifiers(uint32_t Depressed, uint32_t Latched, uint32_t Locked, uint32_t Group);
  // The mask bit of the modifier Name (XKB_MOD_NAME_SHIFT, ...); 0 when the
  // keymap has none.
  uint32_t ModifierMask(const char* Name) const;

  // Whether the press of Key (a wl_keyboard key: an evdev code) ends the
  // saver: it produces a character in the state as it is, or it is one of
  // IsEndingKeysym's. Without a keymap, every key does.
  bool EndsSaver(uint32_t Key) const;

 private:
  void Use(xkb_keymap* Keymap);

  xkb_context* Context = nullptr;
  xkb_keymap* Keymap = nullptr;
  xkb_state* State = nullptr;
};

}  // namespace Kestrino
