// The connection to a Wayland compositor: its globals, and its outputs as
// they come, change and go.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/wayland/OutputLayout.h"
#include "platform/wayland/WaylandSeat.h"

struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct zwlr_output_power_manager_v1;
struct zwlr_output_power_v1;

namespace Kestrino {

// One wl_output and what the compositor says of it. Its logical rectangle
// comes from zxdg_output_v1 where the compositor offers it, else from the
// output's position and its mode divided by its scale.
struct TWaylandOutput {
  uint32_t Name = 0;  // the global's
  wl_output* Output = nullptr;
  zxdg_output_v1* XdgOutput = nullptr;
  int32_t X = 0, Y = 0;          // wl_output.geometry
  int32_t ModeW = 0, ModeH = 0;  // the current mode
  int32_t Scale = 1;             // wl_output.scale
  TRect XdgLogical;              // from zxdg_output_v1, when it said
  bool HasXdgPosition = false, HasXdgSize = false;
  bool Done = false;  // its first description is complete
  // What its last complete description said.
  TRect Told;
  int32_t ToldScale = 0, ToldModeW = 0, ToldModeH = 0;
  // Its power, where the compositor tells it (zwlr_output_power_v1).
  zwlr_output_power_v1* Power = nullptr;
  bool PoweredOn = true;

  // The rectangle in the compositor's logical coordinates.
  TRect Logical() const;
};

class TWaylandDisplay {
 public:
  // Connects to $WAYLAND_DISPLAY and reads the globals and the outputs'
  // first descriptions; Connected() is false when there is no compositor
  // or it lacks what the saver needs (wl_compositor 4, wl_shm, a shell).
  TWaylandDisplay();
  ~TWaylandDisplay();
  TWaylandDisplay(const TWaylandDisplay&) = delete;
  TWaylandDisplay& operator=(const TWaylandDisplay&) = delete;

  bool Connected() const { return D != nullptr; }
  // Why it is not connected, in a few words.
  const char* Failure() const { return Why; }

  wl_display* Display() const { return D; }
  wl_compositor* Compositor() const { return CompositorGlobal; }
  wl_shm* Shm() const { return ShmGlobal; }
  zwlr_layer_shell_v1* LayerShell() const { return LayerShellGlobal; }
  xdg_wm_base* WmBase() const { return WmBaseGlobal; }
  wp_fractional_scale_manager_v1* FractionalScale() const { return FractionalGlobal; }
  wp_viewporter* Viewporter() const { return ViewporterGlobal; }
  // The first seat's input, listened to from its binding on (an event
  // without a listener is lost); null without a seat.
  TWaylandSeat* Input() const { return SeatInput.get(); }

  const std::vector<std::unique_ptr<TWaylandOutput>>& Outputs() const { return OutputList; }

  // Told as the compositor tells: an output fully described for the first
  // time (Added), described anew (Changed), its global gone (Removed, just
  // before it is destroyed). Its power turned on or off (PowerChanged).
  std::function<void(TWaylandOutput&)> Added, Changed, Removed, PowerChanged;

  // The registry's listener.
  static void Global(void* Data, wl_registry* Registry, uint32_t Name, const char* Interface,
                     uint32_t Version);
  static void GlobalRemove(void* Data, wl_registry* Registry, uint32_t Name);

 private:
  void AddOutput(uint32_t Name, uint32_t Version);
  void OutputDone(TWaylandOutput& O);
  void WatchXdgOutput(TWaylandOutput& O);
  void WatchPower(TWaylandOutput& O);
  void Release();
  void Forget(TWaylandOutput& O);
  friend struct TOutputEvents;

  wl_display* D = nullptr;
  const char* Why = "";
  wl_registry* Registry = nullptr;
  wl_compositor* CompositorGlobal = nullptr;
  wl_shm* ShmGlobal = nullptr;
  zwlr_layer_shell_v1* LayerShellGlobal = nullptr;
  xdg_wm_base* WmBaseGlobal = nullptr;
  zxdg_output_manager_v1* XdgOutputs = nullptr;
  wp_fractional_scale_manager_v1* FractionalGlobal = nullptr;
  wp_viewporter* ViewporterGlobal = nullptr;
  zwlr_output_power_manager_v1* PowerManager = nullptr;
  wl_seat* SeatGlobal = nullptr;
  std::unique_ptr<TWaylandSeat> SeatInput;
  std::vector<std::unique_ptr<TWaylandOutput>> OutputList;
};

}  // namespace Kestrino
