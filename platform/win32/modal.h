// Nested modal loops for dialogs, menus and message boxes. As on Windows, a
// modal loop keeps every window alive: toolkit events, native window events,
// posted messages and window timers are all handled while it runs.
#pragma once

#include <functional>

// Runs until `ended` returns true. Messages for every window are dispatched
// meanwhile (no accelerators, as in Windows' own modal loops). A WM_QUIT ends
// the loop early: it is put back for the outer loop and the result is false.
bool Plat_RunModal(const std::function<bool()>& ended);

// Number of modal loops now running (0 outside any).
int Plat_ModalDepth();

// Tests on a display: called as the window of a modal dialog or message box
// is destroyed, for the test's desktop to act at that moment (a key typed as
// the dialog goes); an empty one removes it.
void Plat_SetModalWindowGoneWatcher(std::function<void()> watcher);
