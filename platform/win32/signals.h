// The session's requests to end the program: SIGTERM (kill, a shut-down),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal or the login ends).
// Each becomes a WM_QUIT on the window thread, which every modal loop hands
// on to the main message loop, so the program leaves through its normal
// shut-down from wherever it is: game window, dialog, message box or menu.
#pragma once

// Starts taking the three signals (once per process). Requests after the
// first one change nothing: the first is being served.
void Plat_WatchTerminationSignals();

// The signal that asked the program to end, 0 while none did.
int Plat_TerminationSignal();

// Platform helper: true once, on the window thread, for the first request;
// the caller posts the WM_QUIT.
bool Plat_TakeTerminationRequest();

// Tests stand for the session: a request as if the signal had come.
void Plat_RequestTermination(int signal);
// Tests forget any request.
void Plat_ResetTermination();
