// The toolkit's own window messages, in one place. They sit high in the WM_APP range, clear
// of the application's messages.
#pragma once

#include <windows.h>

namespace qvui {

// Posted to a layered window to draw it once after any number of invalidations.
constexpr UINT kLayeredRepaint = WM_APP + 0x3F0;
// Posted to a window to run the calls queued for its thread (WindowBase::PostToUi).
constexpr UINT kPostedCall = WM_APP + 0x3F1;
// Posted to the window to carry out a default action (wParam: child id) from its own
// message loop, as a click would be, after the screen reader's call has returned.
constexpr UINT kAccessibleAction = WM_APP + 0x3F2;

}  // namespace qvui
