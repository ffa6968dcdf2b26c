// The window system's close request: a WM_DELETE_WINDOW client message to a top-level window,
// sent from a connection of its own as a window manager sends it.
#pragma once

#include <qwindowdefs.h>

// Sends the request to the X window of a top-level widget (its winId()) and returns once the X
// server has taken it; false when the display cannot be reached. Safe on any thread.
bool sendWindowSystemClose(WId window);
