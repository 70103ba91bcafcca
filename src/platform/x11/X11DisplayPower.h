// Whether the monitors are lit, as the DPMS extension tells.
//
// The server sends no event when the monitors go dark or light up again, so
// the state is asked for, one round trip, once every PowerCheckInterval
// while the saver runs: the saver stops drawing within a second of the
// monitors going dark and draws again within a second of their lighting up,
// and a look a second costs next to nothing while they are dark.
#pragma once

#include <X11/Xlib.h>

#include <chrono>

#include "shell/FrameClock.h"

namespace Kestrino {

inline constexpr std::chrono::seconds PowerCheckInterval{1};

class TX11DisplayPower {
 public:
  // Without DPMS (or on a server whose monitors cannot be powered down)
  // the monitors are always lit and no look is ever due.
  explicit TX11DisplayPower(Display* D);

  // Whether the monitors were lit at the last look: DPMS disabled or On.
  // Standby, Suspend and Off are all dark.
  bool On() const { return Lit; }

  // When the next look is due.
  TTimePoint NextCheck() const { return Next; }

  // Looks at the state when a look is due at Now; whether On changed.
  bool Check(TTimePoint Now);

 private:
  Display* const D;
  bool Lit = true;
  TTimePoint Next = TTimePoint::max();
};

}  // namespace Kestrino
