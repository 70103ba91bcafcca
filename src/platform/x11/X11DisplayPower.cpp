/*
 * Asks the server for the DPMS state at most once per interval and reports only changes between
 * lit and dark.
 */
#include "platform/x11/X11DisplayPower.h"

#include <X11/extensions/dpms.h>

namespace Kestrino {

TX11DisplayPower::TX11DisplayPower(Display* ADisplay) : D(ADisplay) {
  int Events = 0, Errors = 0;
  if (DPMSQueryExtension(D, &Events, &Errors) && DPMSCapable(D)) Next = TSteadyClock::now();
}

bool TX11DisplayPower::Check(TTimePoint Now) {
  if (Now < Next) return false;
  // Set before the query, so a failed one also waits a full interval, with Lit unchanged.
  Next = Now + PowerCheckInterval;
  CARD16 Level = DPMSModeOn;
  BOOL Enabled = False;
  if (!DPMSInfo(D, &Level, &Enabled)) return false;
  const bool WasLit = Lit;
  Lit = !Enabled || Level == DPMSModeOn;
  // Standby to Off is dark to dark, so false.
  return Lit != WasLit;
}

}  // namespace Kestrino
