// Message boxes and the common-controls start-up, shown through GTK 3. Texts
// are in the system code page (936).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Starts the toolkit; false when there is no display.
BOOL InitCommonControlsEx();
void InitCommonControls();

// Modal box. Returns the pressed button (IDOK, IDCANCEL, IDYES, IDNO); 0
// for an unknown button set. Escape or a close request answers as the box's
// close result says (a Yes/No box refuses them and stays). While it is up,
// every window keeps getting its messages and timers (Plat_RunModal), and
// the owner's top-level window is disabled, as a modal dialog's owner is.
// Without a display and without an answerer the text goes to the debugger
// output and the default button is the result, so a failure is never silent.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The buttons of a box type, left to right, the default one, and the result
// of closing the box without a button (0: the box cannot be closed so).
struct Plat_MessageBoxButtons {
    std::vector<int> ids;
    int defaultId = 0;
    int closeId = 0;
};
// False for a button set that is not offered.
bool Plat_MessageBoxLayout(UINT type, Plat_MessageBoxButtons* out);

// Tests answer boxes without a display: the answerer gets the code-page 936
// texts and the type and returns the result. An empty one removes it.
using Plat_MessageBoxAnswerer = std::function<int(const std::string& text, const std::string& caption, UINT type)>;
void Plat_SetMessageBoxAnswerer(Plat_MessageBoxAnswerer answerer);

// Drives the box now on screen, for tests on a display: a button id presses
// that button; PLAT_BOX_ENTER takes the default button as Enter does;
// PLAT_BOX_CLOSE asks the box to close as its title bar or a window manager
// does; PLAT_BOX_ESCAPE presses Escape in it. False without a box.
constexpr int PLAT_BOX_ENTER = -1;
constexpr int PLAT_BOX_CLOSE = -2;
constexpr int PLAT_BOX_ESCAPE = -3;
bool Plat_DriveOpenMessageBox(int action);
// The keyboard types a virtual key (press and release) into the box now on
// screen, which has the focus: the toolkit reads it now, or at its next turn
// after what it has already. False without a box.
bool Plat_TypeIntoOpenMessageBox(int vk, bool readNow);
// UTF-8 title of the box now on screen; empty without one.
std::string Plat_OpenMessageBoxTitle();
