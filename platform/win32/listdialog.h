// A modeless dialog of one list view in report form (columns with headers),
// shown through GTK 3 beside the game's window while the game runs on. The
// caller's handler owns the rows; the view asks it for them when it opens and
// each time it is told to refresh, and sets only the cells that changed. The
// list stretches over the dialog as the dialog is sized.
//
// Texts are in code page 936.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

struct Plat_ListColumn {
    std::string title;
    int width = 0; // pixels
};

struct Plat_ListLayout {
    std::string title;
    std::vector<Plat_ListColumn> columns;
    std::vector<std::vector<std::string>> rows; // one text per column
};

class Plat_ListHandler {
  public:
    virtual ~Plat_ListHandler() = default;
    virtual Plat_ListLayout Layout() = 0;
    // The user starts to edit a row's label: a double-click, Return or F2 on it.
    virtual void BeginLabelEdit(int row) = 0;
    // The title bar's close button; the dialog stays until its owner closes it.
    virtual void CloseAsked() = 0;
};

struct Plat_ListDialog;

// Opens the dialog at the lower right of the work area of the monitor that
// holds `owner` (or the game's window). Null without a display; the title then
// goes to the debugger output.
Plat_ListDialog* Plat_OpenListDialog(HWND owner, Plat_ListHandler* handler);
// Asks the handler for the rows again and shows them.
void Plat_RefreshListDialog(Plat_ListDialog* dialog);
// Closes the view and frees the dialog (null: nothing).
void Plat_CloseListDialog(Plat_ListDialog* dialog);

// Tests keep list dialogs off the screen: while on, dialogs open without a
// view (no display needed) and hold what they would show.
void Plat_UseListDialogStandIn(bool on);

// What the dialog shows now (texts as shown: UTF-8 from the view, code page
// 936 from a stand-in); false for null.
bool Plat_ShownListDialog(const Plat_ListDialog* dialog, Plat_ListLayout* out);
// The dialog's window on the screen, as the desktop reports it; false for a stand-in.
bool Plat_ListDialogRect(const Plat_ListDialog* dialog, RECT* out);

enum class Plat_ListInput {
    EditLabel, // starts editing row `row`'s label, as a double-click does
    Close,     // the title bar's close button
};
// Drives the dialog as a user would; false for null or a row out of range.
bool Plat_DriveListDialog(Plat_ListDialog* dialog, Plat_ListInput input, int row = 0);
