// Modal dialogs shown through GTK 3. The dialog's logic lives in the caller's
// handler, which owns every control's state; the view asks it for the layout
// again after every event, so it always shows the stored state. Tests drive
// handlers without a display through an answerer.
//
// Texts are in code page 936; "&" marks an access key.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

enum class Plat_ControlKind {
    Label,  // static text
    Check,  // check box
    Radio,  // radio button; the buttons of one group exclude each other
    Slider, // track bar
    Combo,  // drop-down list
    Button, // push button, in the row of buttons at the foot of the dialog
    Text,   // read-only text box of several lines (scrolls)
    Icon,   // the program's icon
    Edit,   // one-line text field; when the dialog opens, the first one has the focus, its text selected
};

struct Plat_Control {
    Plat_ControlKind kind = Plat_ControlKind::Label;
    int id = 0;
    std::string text; // caption, label or the text box's content
    bool enabled = true;
    bool visible = true;
    bool sameRow = false; // placed right of the control before it instead of below
    // Check, Radio.
    bool checked = false;
    int group = 0;
    // Slider; tick 0: no marks.
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    int tick = 0;
    // Combo; selected -1: none.
    std::vector<std::string> items;
    int selected = -1;
};

struct Plat_DialogLayout {
    std::string title;
    // A tab control above the controls (none when empty); the controls are
    // those of the selected tab's page.
    std::vector<std::string> tabs;
    int tab = 0;
    // A text box under the controls, above the buttons, showing Tip() of the
    // control under the pointer (0: none).
    int tipId = 0;
    int defaultButton = 0; // focused; Return presses it
    bool lowerRight = false; // placed in the lower right corner of the screen instead of centred
    // Placed with its top-left corner (its frame's, with a window manager) at
    // `origin` instead of centred; kept whole on its monitor.
    bool placeAt = false;
    POINT origin{};
    std::vector<Plat_Control> controls;
};

constexpr int PLAT_DIALOG_CANCEL = 2; // IDCANCEL: Escape and the title bar's close button

class Plat_DialogHandler {
  public:
    virtual ~Plat_DialogHandler() = default;
    virtual Plat_DialogLayout Layout() = 0;
    // A button, check box or radio button was clicked (Return: the default
    // button; Escape and closing the window: PLAT_DIALOG_CANCEL). The handler
    // changes its own state: a check box toggles, a radio button is chosen.
    virtual void Clicked(int id) = 0;
    // An edit field's text changed (code page 936).
    virtual void Edited(int /*id*/, const std::string& /*text*/) {}
    // A combo's selection changed.
    virtual void Selected(int /*id*/, int /*index*/) {}
    // A slider moved: `dragging` while the thumb is held, false once it is
    // released or when the keys or a click moved it.
    virtual void Scrolled(int /*id*/, int /*position*/, bool /*dragging*/) {}
    virtual void TabChanged(int /*index*/) {}
    // The tip of a control, or null.
    virtual const char* Tip(int /*id*/) { return nullptr; }
    // Asked after every event: true once the dialog ends, with its result.
    virtual bool Ended(int* result) = 0;
    // Where the dialog's top-left corner was (as `origin` places it) when it
    // ended; not called when it could not be shown.
    virtual void Placed(POINT /*topLeft*/) {}
};

// Shows the dialog modally over `owner` (may be null) and returns the result
// the handler ended it with; every window keeps getting its messages and
// timers meanwhile (Plat_RunModal). Without a display and without an
// answerer the dialog cannot be shown: the title goes to the debugger output
// and the result is -1. A WM_QUIT during the dialog ends it with -1 too.
int Plat_RunDialog(HWND owner, Plat_DialogHandler& handler);

// Tests drive dialogs without a display: the answerer gets the handler and
// returns the result. An empty one removes it.
using Plat_DialogAnswerer = std::function<int(Plat_DialogHandler& handler)>;
void Plat_SetDialogAnswerer(Plat_DialogAnswerer answerer);
