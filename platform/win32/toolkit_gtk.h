// Helpers shared by the GTK views of the platform layer (GTK files only).
#pragma once

#include <gtk/gtk.h>

namespace platwin {

// The active, visible toolkit window, or null: new dialogs and boxes stay
// over it.
GtkWindow* ActiveToolkitWindow();

} // namespace platwin
