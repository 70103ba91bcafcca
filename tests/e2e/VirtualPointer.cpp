// A pointer device for a compositor that has none: sway's headless backend
// has no input devices, so its seat offers clients no wl_pointer, and the
// cursor that `swaymsg seat seat0 cursor ...` moves and presses reaches no
// one. This program adds a virtual pointer (zwlr_virtual_pointer_manager_v1)
// to the default seat and holds it until it is ended; it sends no events of
// its own. A tool such as wlrctl would hold it only while it sends one.
//
// Debian ships no description of that protocol, and the program uses one
// request of it: the two interfaces are spelt out here as wayland-scanner
// would (the request's opcode is its place in the interface, 0).
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

extern const wl_interface VirtualPointerInterface;

const wl_interface* CreateTypes[] = {&wl_seat_interface, &VirtualPointerInterface};
const wl_message ManagerRequests[] = {{"create_virtual_pointer", "?on", CreateTypes}};
const wl_interface ManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, ManagerRequests, 0, nullptr};
const wl_interface VirtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};

wl_proxy* Manager = nullptr;

void Global(void*, wl_registry* Registry, uint32_t Name, const char* Interface, uint32_t) {
  if (std::strcmp(Interface, ManagerInterface.name) == 0) {
    Manager = static_cast<wl_proxy*>(wl_registry_bind(Registry, Name, &ManagerInterface, 1));
  }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

}  // namespace

int main() {
  wl_display* Display = wl_display_connect(nullptr);
  if (Display == nullptr) {
    std::fprintf(stderr, "virtual pointer: no Wayland display\n");
    return 1;
  }
  wl_registry* Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &RegistryListener, nullptr);
  wl_display_roundtrip(Display);
  if (Manager == nullptr) {
    std::fprintf(stderr, "virtual pointer: the compositor offers no %s\n", ManagerInterface.name);
    return 1;
  }
  // No seat: the compositor's default one.
  wl_proxy_marshal_constructor(Manager, 0, &VirtualPointerInterface, nullptr, nullptr);
  wl_display_roundtrip(Display);
  while (wl_display_dispatch(Display) != -1) {
  }
  return 0;
}
