#include "platform/win32/MessagePump.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace Kestrino {

bool DispatchMessages() {
  bool Quit = false;
  MSG Message;
  while (PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE)) {
    if (Message.message == WM_QUIT) {
      Quit = true;
      continue;
    }
    TranslateMessage(&Message);
    DispatchMessageA(&Message);
  }
  return !Quit;
}

void WaitForMessages(TTimePoint Until) {
  DWORD Timeout = INFINITE;
  if (Until != TTimePoint::max()) {
    const TTimePoint Now = TSteadyClock::now();
    if (Now >= Until) return;
    // Rounded up: a wait that ends a little early would only wake to wait
    // again. Below INFINITE, which means no bound.
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Until - Now).count();
    Timeout = static_cast<DWORD>(std::min<decltype(Left)>(Left, INFINITE - 1));
  }
  // MWMO_INPUTAVAILABLE: a message that came while the last one was being
  // dispatched ends the wait too, not only one that comes during it.
  MsgWaitForMultipleObjectsEx(0, nullptr, Timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace Kestrino
