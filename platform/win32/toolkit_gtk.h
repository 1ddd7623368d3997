// Helpers shared by the GTK views of the platform layer (GTK files only).
#pragma once

#include <gtk/gtk.h>

#include "platform/win32/types.h"

namespace platwin {

// The active, visible toolkit window, or null: new dialogs and boxes stay
// over it.
GtkWindow* ActiveToolkitWindow();

// Called as a box or dialog has closed: when it was over a game window rather
// than over another toolkit window, the activation goes back to its owner, as
// it does on Windows. Nothing else would give it back without a window
// manager, and the game would stay inactive (a windowed one paused).
void ReturnActivation(HWND owner, bool overToolkitWindow);

// Places a built dialog before it shows: over `parent` when a dialog opened
// it, else centred on the monitor that holds the game's window (`owner`'s,
// or the primary monitor before there is one); whole on that monitor either
// way, and kept whole when it grows.
void PlaceDialog(GtkWindow* window, GtkWindow* parent, HWND owner);
// Places a built dialog with its top-left corner (the frame's, once known)
// at a screen point, whole on the monitor that holds the point.
void PlaceDialogAt(GtkWindow* window, POINT topLeft);
// Moves a shown dialog back onto its monitor where it has left it.
void KeepDialogWhole(GtkWindow* window);
// Places a built dialog in the lower right corner of the work area (or of the
// whole monitor) of the monitor that holds the game's window.
void PlaceDialogLowerRight(GtkWindow* window, HWND owner, bool workArea);

} // namespace platwin
