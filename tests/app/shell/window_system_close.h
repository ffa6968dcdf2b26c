// The window system's close request: a WM_DELETE_WINDOW client message to a top-level window,
// sent from a connection of its own as a window manager sends it.
#pragma once

class QWidget;

// Sends the request to window's X window and returns once the X server has taken it; false
// when the display cannot be reached.
bool sendWindowSystemClose(const QWidget& window);
