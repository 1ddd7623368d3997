// The battle's menus and status windows for the player's units: the command
// menu of the acting unit (skill.dat entries 900-909), its action, spell and
// item lists with greyed rows, the retreat question, the unit status window
// and the handling of window messages while a menu owns the input. The camp
// screens (CampMenus.h) share the camp window list kept here.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/types.h"
#include "sprite/UIWindow.h"

// The command menu's entries by their skill.dat ids.
enum BTLCOMMANDENTRY : int32_t {
    BTLENTRY_MOVE = 900,
    BTLENTRY_ACTION = 901,
    BTLENTRY_SPELL = 902,
    BTLENTRY_ITEM = 903,
    BTLENTRY_END = 904,
    BTLENTRY_KEEP = 905,
    BTLENTRY_RETREAT = 906,
    BTLENTRY_STATUS = 909,
};

// Colour of greyed rows and entries.
constexpr D3DCOLOR BTLMENU_GREY = 0xFF808080;

// Plays one of the menus' sounds ("se001" confirm, "se002" cancel, "se003"
// refusal, ...) from the sound folder at the sound volume.
void BtlThinkMenuSound(const char* name);

// 1 when a menu or a range display opened (0 with the refusal sound).
int BtlThinkOpenCommandMenu(int32_t unitNumber, int mayAct, int keepList);
// Opens the list of entry 901, 902 or 903 beside the menu: 1 when it opened.
int BtlThinkFillCommandMenu(UIWindow* menu, int32_t unitNumber, int32_t entry);
// Ends the unit's command input; with commit the reserved commands go. 1.
int BtlThinkEndUnitInput(int32_t unitNumber, int commit);

// The unit status window (0: closes it). 1.
int BtlThinkOpenStatusWindow(int32_t unitNumber);
// For the unit selected on the battle panel; negative coordinates close it.
// Nothing while a menu is open. 1.
int BtlThinkShowSelectedStatus(int32_t x, int32_t z);
void BtlThinkCloseStatusWindow();

// 0 when the menus handled the message (Enter, Esc, PageUp and PageDown,
// clicks and wheel steps while a camp menu owns the input).
LRESULT BtlThinkOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The camp window list: the windows of the open camp screen.
void BtlThinkAddCampWindow(UIWindow* window);
std::vector<UIWindow*> BtlThinkCampWindows();
// Closes every camp window (the command menu and its lists among them).
void BtlThinkCloseCampWindows();
// Also closes the balloon help and the bust picture, forgets the status copy
// and clears the menu-open flag.
void BtlThinkCloseMenus();
// Forgets the menus' state at a battle's start and end (closing their windows).
void BtlThinkResetMenus();

// The open command menu, the unit status window (null when closed).
UIWindow* BtlThinkCommandMenu();
UIWindow* BtlThinkStatusWindow();

// Asks a yes/no question as a modal window of two rows, "是" (1) and "否"
// (0); answer(1) or answer(0) follows the choice, cancel answers 0.
using BtlThinkAnswerFn = void (*)(int answer, uintptr_t user);
UIWindow* BtlThinkAsk(const char* question, BtlThinkAnswerFn answer, uintptr_t user);
