// Helpers shared by the GTK views of the platform layer (GTK files only).
#pragma once

#include <gtk/gtk.h>

#include "platform/win32/types.h"

namespace platwin {

// The active, visible toolkit window, or null: new dialogs and boxes stay
// over it.
GtkWindow* ActiveToolkitWindow();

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

// Presses a key in a toolkit window through the toolkit's own dispatch, as
// a typed key arrives (for the tests' drivers).
void SendToolkitKey(GtkWidget* window, guint keyval);
// A virtual key's press and release for the window as the display sends
// them, read by the toolkit now or at its next turn; false for a key no
// dialog uses.
bool TypeToolkitKey(GtkWidget* window, int vk, bool readNow);

// A modal dialog's or message box's time on the screen, as Windows gives
// it: its owner's top-level window is disabled meanwhile (no input, no
// close request), the dialog takes the keyboard as it shows, and before it
// goes the keyboard goes back to what was under it: the dialog it was
// opened over, else the game's window, which is activated (a full-screen
// game that the dialog's activation minimised shows again). Where another
// program took the keyboard from the dialog, it keeps it; a dialog closed
// by keys typed before it had the keyboard gives it back all the same.
class ModalScope {
  public:
    // Before the dialog shows; `parent` is the dialog it goes over, if any.
    ModalScope(HWND owner, GtkWindow* parent);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    // Shows the dialog and gives it the keyboard.
    void Show(GtkWidget* dialog);
    // Just before the dialog is destroyed: the owner takes input, and the
    // keyboard, back before it goes, and the keys the dialog did not take.
    void Closing(GtkWidget* dialog);

  private:
    void GiveBack(); // once: at the closing, else at the end of the scope
    // Whether the dialog it was opened over is still up: the keyboard goes
    // back there rather than to the game.
    bool OverADialog() const;

    HWND m_owner;
    HWND m_disabled = nullptr;
    GtkWindow* m_parent;
    bool m_giveBack = true;
    bool m_givenBack = false;
};

} // namespace platwin
