// Drives the dialog now on screen (the innermost one) through its widgets, as
// a user would, and reads back what the widgets show: for tests on a display.
#pragma once

#include <string>
#include <vector>

enum class Plat_DialogInput {
    Click,  // the button, check box or radio button `id`
    Select, // item `value` of combo `id`
    Hold,   // takes hold of slider `id`'s thumb (value 1) or lets it go (0)
    Move,   // moves slider `id` to `value`, dragging it while it is held
    Tab,    // picks tab `value`
    Point,  // the pointer enters control `id`
    Enter,  // the Return key, in the focused widget
    Escape, // the Escape key
    Close,  // the title bar's close button
};

// False without a dialog or without such a control.
bool Plat_DriveOpenDialog(Plat_DialogInput input, int id = 0, int value = 0);
// Replaces the text of edit field `id` as typing would (UTF-8); false without one.
bool Plat_TypeIntoOpenDialog(int id, const std::string& text);

// Texts are UTF-8 as shown, without access-key marks.
struct Plat_ShownControl {
    bool enabled = false;
    bool visible = false;
    bool checked = false;
    bool focused = false;
    std::string text;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    std::vector<std::string> items;
    int selected = -1;
};
// The first control with `id` (buttons included); false without one.
bool Plat_OpenDialogControl(int id, Plat_ShownControl* out);

struct Plat_ShownDialog {
    std::string title;
    std::string tip; // the tip box's text
    int tab = -1;    // the shown tab; -1 without tabs
    int depth = 0;   // dialogs on screen
};
// False without a dialog.
bool Plat_OpenDialog(Plat_ShownDialog* out);
