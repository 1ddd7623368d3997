#include "script/ScriptSeams.h"

#include "script/SaveSlots.h"
#include "script/TitleData.h"
#include "script/TitleScreen.h"
#include "sprite/UIWindow.h"

ScriptSeamOverrides ScriptSeamTest{};

namespace {
void Note(const char* name) {
    if (ScriptSeamTest.resetCall) ScriptSeamTest.resetCall(name);
}
} // namespace

int Seam_Battle_SceneFrame(D3DTexture* target) {
    return ScriptSeamTest.battleSceneFrame ? ScriptSeamTest.battleSceneFrame(target) : 0;
}
void Seam_Battle_End(int) {
    Note("Battle_End");
}
void Seam_BtlThinkReset() {
    Note("BtlThinkReset");
}
void Seam_BtlThinkUpdateBalloon(double) {}
void Seam_BtlThinkTerminate(int) {
    Note("BtlThinkTerminate");
}
LRESULT Seam_BtlThinkOnMessage(HWND, UINT, WPARAM, LPARAM) {
    return 1;
}

// Save slots and title data.

SaveSeamOverrides SaveSeamTest{};

int Seam_BtlThinkSaveParty(std::vector<uint8_t>& data) {
    if (SaveSeamTest.saveParty) return SaveSeamTest.saveParty(data);
    data.push_back(0); // units
    data.push_back(0); // inventory entries
    data.insert(data.end(), SAVE_PARTY_GEM_SIZE, 0);
    return 1;
}
int Seam_BtlThinkLoadParty(const uint8_t* block) {
    return SaveSeamTest.loadParty ? SaveSeamTest.loadParty(block) : 1;
}
void Seam_BtlThinkPartyCounts(int* units, int* entries) {
    *units = 0;
    *entries = 0;
    if (SaveSeamTest.partyCounts) SaveSeamTest.partyCounts(units, entries);
}
void Seam_Title_CloseBalloon() {
    if (SaveSeamTest.closeBalloon)
        SaveSeamTest.closeBalloon();
    else
        Title_CloseBalloon();
}
bool Seam_TitleChoiceMenu_Open(int count, const bool enabled[4], const char* const texts[4]) {
    if (SaveSeamTest.openChoice) return SaveSeamTest.openChoice(count, enabled, texts);
    uint8_t flags[4];
    for (int i = 0; i < 4; ++i)
        flags[i] = enabled[i] ? 1 : 0;
    return Title_ChoiceMenu().Open(count, flags, texts);
}
void Seam_TitleChoiceMenu_Choose(int index) {
    if (SaveSeamTest.choose)
        SaveSeamTest.choose(index);
    else
        Title_ChoiceMenu().chosen = index;
}

TitleSeamOverrides TitleSeamTest{};

namespace {
void NoteTitle(const char* name, int argument) {
    if (TitleSeamTest.call) TitleSeamTest.call(name, argument);
}
} // namespace

int Seam_TitleData_ItemState(int entry) {
    return TitleSeamTest.itemState ? TitleSeamTest.itemState(entry) : TitleData::ItemState(entry);
}
int Seam_TitleData_GetFlag(int entry) {
    return TitleSeamTest.getFlag ? TitleSeamTest.getFlag(entry) : TitleData::GetFlag(entry);
}
bool Seam_TitleData_SetState(int entry, int value) {
    return TitleSeamTest.setState ? TitleSeamTest.setState(entry, value) : TitleData::SetState(entry, value);
}
int Seam_TitleData_ItemCount() {
    return TitleData::ItemCount();
}
const char* Seam_TitleData_BalloonText(int entry) {
    return TitleSeamTest.balloonText ? TitleSeamTest.balloonText(entry) : TitleData::BalloonText(entry);
}
bool Seam_TitleData_HasBalloons() {
    return TitleSeamTest.hasBalloons ? TitleSeamTest.hasBalloons() : TitleData::HasBalloons();
}
bool Seam_TitleData_ShowPicture(int entry) {
    if (TitleSeamTest.call) {
        NoteTitle("ShowPicture", entry);
        return false;
    }
    return TitleData::ShowPicture(entry);
}
bool Seam_TitleData_ShowGallery(int entry) {
    if (TitleSeamTest.call) {
        NoteTitle("ShowGallery", entry);
        return false;
    }
    return TitleData::ShowGallery(entry);
}
void Seam_TitleData_OpenAlternatives(int entry, const char* const texts[4]) {
    if (TitleSeamTest.call)
        NoteTitle("OpenAlternatives", entry);
    else
        TitleData::OpenAlternatives(entry, texts);
}
bool Seam_TitleData_PlayAlternative(int n, const char* label) {
    if (TitleSeamTest.call) {
        NoteTitle("PlayAlternative", n);
        return false;
    }
    return TitleData::PlayAlternative(n, label);
}
int Seam_TitleData_ExtraPackFlag() {
    return TitleData::Data().extraPack;
}
int Seam_TitleData_SecondFlag() {
    return TitleData::Data().secondFlag;
}
