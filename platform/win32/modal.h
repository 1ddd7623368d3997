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

// Tests on a display: called once a closing modal dialog or message box has
// read the last keys the display sent it, before its window goes, for the
// test's desktop to type at that moment: a key typed from then on reaches
// the window that has the keyboard, and is lost if that is still the dialog.
// An empty one removes it.
void Plat_SetModalKeysReadWatcher(std::function<void()> watcher);
