/*
 * Answers whether a pressed key ends the saver by asking xkbcommon what the key produces. Both
 * keymap setters compile a new keymap and hand it to Use, which replaces keymap and state
 * together. SetModifiers then keeps that state current for EndsSaver.
 */
#include "platform/wayland/WaylandKeyboard.h"

#include <xkbcommon/xkbcommon.h>

namespace Kestrino {

bool IsEndingKeysym(uint32_t Keysym) {
  switch (Keysym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
    case XKB_KEY_Escape:
    case XKB_KEY_BackSpace:
    case XKB_KEY_Tab:
      return true;
    default:
      return false;
  }
}

TWaylandKeyboard::TWaylandKeyboard() : Context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

TWaylandKeyboard::~TWaylandKeyboard() {
  Use(nullptr);
  if (Context != nullptr) xkb_context_unref(Context);
}

// Takes over the caller's reference to NewKeymap; the state holds one of its own. A new state
// starts with no modifiers set, so those given before are gone until the next SetModifiers.
void TWaylandKeyboard::Use(xkb_keymap* NewKeymap) {
  if (State != nullptr) xkb_state_unref(State);
  if (Keymap != nullptr) xkb_keymap_unref(Keymap);
  Keymap = NewKeymap;
  State = NewKeymap != nullptr ? xkb_state_new(NewKeymap) : nullptr;
}

bool TWaylandKeyboard::SetKeymap(const std::string& Text) {
  if (Context == nullptr) return false;
  xkb_keymap* New = xkb_keymap_new_from_buffer(
      Context, Text.data(), Text.size(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (New == nullptr) return false;
  Use(New);
  return true;
}

bool TWaylandKeyboard::SetKeymapFromNames(const char* Layout, const char* Variant) {
  if (Context == nullptr) return false;
  const xkb_rule_names Names{"evdev", "pc105", Layout, Variant, nullptr};
  xkb_keymap* New = xkb_keymap_new_from_names(Context, &Names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (New == nullptr) return false;
  Use(New);
  return true;
}

void TWaylandKeyboard::SetModifiers(uint32_t Depressed, uint32_t Latched, uint32_t Locked,
                                    uint32_t Group) {
  if (State != nullptr) xkb_state_update_mask(State, Depressed, Latched, Locked, 0, 0, Group);
}

uint32_t TWaylandKeyboard::ModifierMask(const char* Name) const {
  if (Keymap == nullptr) return 0;
  const xkb_mod_index_t Index = xkb_keymap_mod_get_index(Keymap, Name);
  // The index becomes a bit: index 2 gives 1u << 2 = 4.
  return Index == XKB_MOD_INVALID ? 0 : 1u << Index;
}

bool TWaylandKeyboard::EndsSaver(uint32_t Key) const {
  if (State == nullptr) return true;
  // wl_keyboard sends evdev codes; XKB's are 8 higher, as X11's are.
  const xkb_keycode_t Code = Key + 8;
  // Escape is evdev 1, so 9 here. Shift alone gives no character and is not in the list, so it
  // does not end the saver.
  return xkb_state_key_get_utf32(State, Code) != 0 ||
         IsEndingKeysym(xkb_state_key_get_one_sym(State, Code));
}

}  // namespace Kestrino
