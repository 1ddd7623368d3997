// The start-up dialog's pages shown through GTK 3: check boxes, combos and
// buttons whose state the caller's logic owns. The view asks the logic for
// the layout again after every change, so it always shows the stored state.
// Texts are in code page 936; "&" marks an access key.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

struct Plat_PageCheck {
    int id;
    std::string text;
    bool checked;
    bool enabled;
};

struct Plat_PageCombo {
    int id;
    std::string label;
    std::vector<std::string> items;
    int selected; // -1: none
    bool enabled;
};

struct Plat_PageButton {
    int id;
    std::string text;
};

struct Plat_PageLayout {
    std::string title;
    int tipId = 0;         // the text box that shows the tips
    int defaultButton = 0; // focused; Return presses it
    bool placeAt = false;  // top-left corner at `origin` instead of centred
    POINT origin{};
    std::vector<Plat_PageCheck> checks;
    std::vector<Plat_PageCombo> combos;
    std::vector<Plat_PageButton> buttons;
};

class Plat_PageHandler {
  public:
    virtual ~Plat_PageHandler() = default;
    virtual Plat_PageLayout Layout() = 0;
    // A button or check box was clicked: the id that ends the page, or 0.
    virtual int Clicked(int id) = 0;
    virtual void Selected(int id, int index) = 0;
    // The tip of a control, or null.
    virtual const char* Tip(int id) = 0;
    // Where the page's top-left corner was when it ended.
    virtual void Placed(POINT /*topLeft*/) {}
};

// Shows the page modally and returns the id that ended it; closing the
// window ends it with `closeId`. 0 when there is no display.
int Plat_RunStartupPage(Plat_PageHandler& handler, int closeId);

// Tests drive pages without a display: the answerer gets the handler and
// returns the result. An empty one removes it.
using Plat_StartupPageAnswerer = std::function<int(Plat_PageHandler& handler)>;
void Plat_SetStartupPageAnswerer(Plat_StartupPageAnswerer answerer);
