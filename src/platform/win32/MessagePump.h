// The thread's message queue, as the Win32 ports' waits (TSaverPort::
// WaitEvents) pump it: the messages are dispatched to their windows, whose
// procedures only note what happened, and the wait sleeps until more come.
#pragma once

#include "shell/FrameClock.h"

namespace Kestrino {

// Dispatches every message waiting for the thread (PeekMessage, then
// TranslateMessage and DispatchMessage). Returns false when one of them
// was WM_QUIT, which is not dispatched.
bool DispatchMessages();

// Sleeps until a message comes for the thread, or until Until on the
// steady clock (TTimePoint::max(): no bound); at once when Until has
// passed or a message waits already.
void WaitForMessages(TTimePoint Until);

}  // namespace Kestrino
