// The title screen: built by its script through system procedure 9 (items
// from layout files, pictures with normal, hovered and selected images), then
// run in game mode 6, where the frame tick calls Title_Update and the window
// procedure Title_WindowProc. A click stores the item's id in variable 9 and
// starts the item's script label, which runs in mode 1 and comes back here.
// Beside the items: the load menu of the save slots, the choice menu of scene
// alternatives, balloon help and keyboard and pad navigation.
//
// Title layout file (data folder), records of 244 bytes, little-endian:
//   0 image 0 name [32]   32 image 1 name [32]   64 image 2 name [32]
//      (empty or "*": no image)
//   96 flags (bit 0 shadow, bit 1 highlight)   100 columns   104 rows
//   108 maximum cells   112 fill order (1 row by row, else column by column)
//   116 cell width   120 cell height   124 step x   128 step y
//   132 first x   136 first y (800x600 frame)
//   140, 148, 156 source x, y of images 0, 1, 2
//   164 script name [32] ("*...": "title")   196 label [32] ("*...": none)
//   228 first id   232 first alternate id   236 required state (low byte)
//   240 first title-data entry (with 236: -1 for no state test)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "script/CScript.h"
#include "script/PadNavigator.h"
#include "sprite/UIWindow.h"

class D3DTexture;
class BalloonHelp;

constexpr size_t TITLE_LAYOUT_RECORD = 244;

struct TitleItem {
    TitleItem() = default;
    TitleItem(const TitleItem&) = delete;
    TitleItem& operator=(const TitleItem&) = delete;
    ~TitleItem();

    // Image k or the highest image below it that has a texture.
    // redraw false: only the highlight and the balloon of image k.
    void DrawImage(int k, int alpha, double time, bool redraw = true);

    D3DTexture* textures[3] = {};
    std::string names[3];
    int32_t flags = 0;
    RECT screen{};
    RECT source[3]{};
    std::string script;
    std::string label; // empty: starts no script
    int32_t id = -1;
    int32_t altId = -1;
    int32_t entry = -1;
};

class TitleController {
  public:
    TitleController();
    TitleController(const TitleController&) = delete;
    TitleController& operator=(const TitleController&) = delete;
    ~TitleController();

    bool AddItems(const char* name);
    void BuildHotSpots();
    void Draw();
    void OnMouseMove(POINT p);
    void OnLButtonDown(POINT p);
    bool OnLButtonUp(POINT p);
    bool OnRButtonDown(POINT p);
    // Command 7: the items kept by command 6 go.
    void DropOldItems();

    // Top-most item under the point: any, clickable, right-clickable; -1 for none.
    int HitAny(POINT p) const;
    int HitClickable(POINT p) const;
    int HitRightClickable(POINT p) const;

    int32_t savedMode;
    std::vector<TitleItem*> items;
    uint32_t oldCount = 0;
    double time = 0;
    int32_t hovered = -1, pressed = -1, selected = -1, activated = -1;
    uint8_t endFlag = 0;
    PadNavigator navigator;
};

// The title screen, null when none exists.
extern TitleController* TitleCtrl;

// The load menu of the save slots (command 9) and the choice menu of a
// scene's alternatives (through the title data). Each confirms a decision in
// the title's next update.
struct TitleLoadMenu {
    UIWindowHandle window;
    UIWindowItem templates[2];
    int32_t count = 21;
    int32_t chosen = -1;

    bool Open();
    void Confirm();
    void Close();
};

struct TitleChoiceMenu {
    UIWindowHandle window;
    UIWindowItem templates[2];
    int32_t count = 0;
    int32_t chosen = -1;

    // enabled: four flags or null (every entry enabled); texts: four texts or null.
    bool Open(int entries, const uint8_t* enabled, const char* const* texts);
    void Confirm();
    void Close();
};

TitleLoadMenu& Title_LoadMenu();
TitleChoiceMenu& Title_ChoiceMenu();

// System procedure 9; false makes the script yield.
bool Title_Command(ScriptArgList args);
// The game-mode-6 tick; always 1.
int Title_Update(double dt);
// 0 when the message was handled, 1 to pass it on.
LRESULT Title_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void Title_Close();
// Closes the title's balloon help, when one is open.
void Title_CloseBalloon();
// The title's open balloon, or null.
BalloonHelp* Title_Balloon();
