// Helpers shared by the GTK views of the platform layer (GTK files only).
#pragma once

#include <gtk/gtk.h>

#include "platform/win32/types.h"

namespace platwin {

// The active, visible toolkit window, or null: new dialogs and boxes stay
// over it.
GtkWindow* ActiveToolkitWindow();

// A shown window that no toolkit window owns goes over the middle of its
// native owner window, as a dialog does over the window that opened it.
void PlaceOverOwner(GtkWindow* window, HWND owner);

} // namespace platwin
