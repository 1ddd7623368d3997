// Calls from the adventure layer into the battle, its camp menus and the
// title screen, which are not built yet. Each does nothing until its part
// exists; the comment names what it will call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/types.h"
#include "script/CScript.h"

class D3DTexture;

// Battle_SceneFrame: draws the battle into the target (null: the back
// buffer); 0 when no battle was drawn.
int Seam_Battle_SceneFrame(D3DTexture* target);
void Seam_Battle_End(int result);           // Battle_End
void Seam_BtlThinkReset();                  // BtlThinkReset
void Seam_BtlThinkUpdateBalloon(double dt); // BtlThinkUpdateBalloon
void Seam_BtlThinkTerminate(int flag);      // BtlThinkTerminate
// BtlThinkOnMessage: the camp menu's handling of a window message.
LRESULT Seam_BtlThinkOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Tests watch these through the overrides (null: the seam's own behaviour).
struct ScriptSeamOverrides {
    int (*battleSceneFrame)(D3DTexture* target);
    void (*resetCall)(const char* name); // every reset-time call, by its name
};
extern ScriptSeamOverrides ScriptSeamTest;

// Save slots and title data: the rules layer's party block and the title
// screen's balloon and choice menu.
// BtlThinkSaveParty: appends the party block; 0 fails the save. Until the
// rules layer exists the party is empty: no units, no entries, zero gems.
int Seam_BtlThinkSaveParty(std::vector<uint8_t>& data);
// BtlThinkLoadParty: restores the party from a complete block (the caller
// has checked its length); 0 fails the load.
int Seam_BtlThinkLoadParty(const uint8_t* block);
// The party's unit and inventory counts, which the block keeps in one byte.
void Seam_BtlThinkPartyCounts(int* units, int* entries);
void Seam_Title_CloseBalloon(); // the title's open balloon (UI_CloseBalloon until then)
// The title's choice menu: count alternatives, which of the four are
// enabled, their texts (null when not given); false when it could not open.
bool Seam_TitleChoiceMenu_Open(int count, const bool enabled[4], const char* const texts[4]);
void Seam_TitleChoiceMenu_Choose(int index); // the chosen index, confirmed by the next update

struct SaveSeamOverrides {
    int (*saveParty)(std::vector<uint8_t>& data);
    int (*loadParty)(const uint8_t* block);
    void (*partyCounts)(int* units, int* entries);
    void (*closeBalloon)();
    bool (*openChoice)(int count, const bool enabled[4], const char* const texts[4]);
    void (*choose)(int index);
};
extern SaveSeamOverrides SaveSeamTest;

// The title screen's calls into the title data (seen-flags, balloons, gallery
// and scene replay). Each calls the function its comment names; with the
// test overrides set it gives the answer after the colon instead.
int Seam_TitleData_ItemState(int entry);                                     // TitleData::ItemState: 0
int Seam_TitleData_GetFlag(int entry);                                       // TitleData::GetFlag: 0
bool Seam_TitleData_SetState(int entry, int value);                          // TitleData::SetState: false
int Seam_TitleData_ItemCount();                                              // TitleData::ItemCount: 0
const char* Seam_TitleData_BalloonText(int entry);                           // TitleData::BalloonText: "*"
bool Seam_TitleData_HasBalloons();                                           // TitleData::HasBalloons: false
bool Seam_TitleData_ShowPicture(int entry);                                  // TitleData::ShowPicture: false
bool Seam_TitleData_ShowGallery(int entry);                                  // TitleData::ShowGallery: false
void Seam_TitleData_OpenAlternatives(int entry, const char* const texts[4]); // TitleData::OpenAlternatives
bool Seam_TitleData_PlayAlternative(int n, const char* label); // TitleData::PlayAlternative: false
int Seam_TitleData_ExtraPackFlag();                            // the title data's extra-pack flag: 0
int Seam_TitleData_SecondFlag();                               // the title data's second flag: 0

// Tests stand in for the title data through these (null: the answer above).
struct TitleSeamOverrides {
    int (*itemState)(int entry);
    int (*getFlag)(int entry);
    bool (*setState)(int entry, int value);
    const char* (*balloonText)(int entry);
    bool (*hasBalloons)();
    // Every other call, by its name and first argument.
    void (*call)(const char* name, int argument);
};
extern TitleSeamOverrides TitleSeamTest;
