// What the rules layer shows besides its menus: the skill's caption when an
// action plays (and the combo slow motion), the one pop-up notice above the
// other windows, the icons of gems, elements and skill types cut from
// "bttex08", shadowed texts and rate texts, and the balloon help of screen
// regions that menus register. The menus (command, status and camp windows)
// build on these.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/types.h"
#include "sprite/UIWindow.h"

class D3DFont;

// ---- The pop-up slot and the menu flag ----------------------------------------------

// Set while a camp menu owns the input; window messages then go to the menus.
extern bool BtlThinkMenuOpen;
// The pop-up window (a notice or a skill's caption) while it is open, else null.
UIWindow* BtlThinkPopupWindow();
void BtlThinkClosePopup();
// Closes the pop-up and opens a notice of one line in its place (a refusal
// such as "not enough gems"); null when the window cannot be made.
UIWindow* BtlThinkShowPopup(const char* text);

// ---- The skill caption ----------------------------------------------------------------

constexpr double BTLTHINK_CAPTION_SECONDS = 2.0;
constexpr float BTLTHINK_COMBO_SPEED = 0.25f;

// Replaces the pop-up by the skill's name one eighth of the screen down, for
// two seconds, with the skill's element or type icon in front; a name that
// begins with "*" is not shown. When the combo slow motion is on and the
// unit scored a combo, the game runs at a quarter of its speed until the next
// turn.
void BtlThinkShowSkillCaption(int32_t unitNumber, int32_t skillId);

// ---- Icons -----------------------------------------------------------------------------

constexpr int BTLTHINK_ICON_SIZE = 24;
// The 24 x 24 cell of "bttex08" (left, top) of a gem (kind 1-21; form 1 the
// effect form), an element (1-5) or a skill type (1-5); false for others.
bool BtlThinkGemIconCell(int form, int kind, int* left, int* top);
bool BtlThinkElementIconCell(int element, int* left, int* top);
bool BtlThinkTypeIconCell(int type, int* left, int* top);
void BtlThinkDrawGemIcon(int form, int kind, int x, int y);
void BtlThinkDrawElementIcon(int element, int x, int y);
void BtlThinkDrawTypeIcon(int type, int x, int y);

// ---- Texts -----------------------------------------------------------------------------

// The text twice: black one pixel right and two down, then in the colour.
void BtlThinkDrawShadowText(int x, D3DFont* font, int y, D3DCOLOR colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// A resistance as the player reads it: 0 "-----" in white; below 0 a
// weakness "+n%" (n = trunc(-100 v)) in cyan; up to 1 a reduction "-n%" in
// red; above 1 absorption "n%" and "absorbs" in green.
std::string BtlThinkRateText(float value, D3DCOLOR* colour);
void BtlThinkShowRatePopup(int x, int y, D3DFont* font, float value);
// The frame of a help box in the window's frame pictures around the box.
void BtlThinkDrawHelpFrame(UIWindow* window, const RECT& box);

// ---- Balloon help of screen regions ----------------------------------------------------

struct BTLTHINKHELPREGION {
    RECT rect; // client pixels
    UIWindowHandle window;
    int32_t value;
    std::string text;
};
void BtlThinkAddHelpRegion(int32_t top, UIWindow* window, int32_t left, int32_t width, int32_t height,
                           int32_t value, const char* text);
void BtlThinkClearHelpRegions();
// Forgets the regions the window owns.
void BtlThinkRemoveWindowRegions(UIWindow* window);
// The region under the mouse, or null.
const BTLTHINKHELPREGION* BtlThinkRegionAtCursor();
// A left click on the region under the mouse: its window gets the choice of
// the region's value (UIMSG_DECIDE). 1 when a region had a window to tell.
int BtlThinkClickHelpRegion();
// Every frame while a menu is open and no pop-up shows: the cursor shape, and
// the balloon of the region under the mouse once it stayed there for the
// balloon time.
void BtlThinkUpdateBalloon(double elapsedSeconds);
void BtlThinkCloseBalloon();
// The balloon open now, or null.
const class BalloonHelp* BtlThinkBalloon();
// Milliseconds until the hovered region's balloon opens.
int32_t BtlThinkBalloonCountdown();
