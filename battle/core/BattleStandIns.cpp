/*
 * Keeps the little state the battle reads back while its marks and pop-ups show nothing and its
 * barks stay silent. Marks and pop-ups are listeners that open the step channel on construction;
 * callers then feed them keys, records and numbers. The voice calls answer false and leave the
 * list they are given untouched.
 */
#include "battle/core/BattleStandIns.h"

#include <tuple>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/TimelineItems.h"
#include "battle/core/UnitCommand.h"

// ---- The player's orders.

// ---- Unit marks, pop-ups and voice barks.

BTLUNITMARKS::BTLUNITMARKS(BATTLESYSTEM* battle, bool enable) : BTLLISTENER(battle) {
    EnableChannel(BTLCH_STEP, enable);
}

// A key is stored once however often it is set, so one RemoveAlphaCap undoes repeated calls; the
// alpha is ignored.
void BTLUNITMARKS::SetAlphaCap(uintptr_t key, float) {
    for (uintptr_t cap : caps)
        if (cap == key) return;
    caps.push_back(key);
}

void BTLUNITMARKS::RemoveAlphaCap(uintptr_t key) {
    for (size_t i = 0; i < caps.size(); ++i)
        if (caps[i] == key) {
            caps.erase(caps.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void BTLUNITMARKS::SetUnitStatus(const UNITSTATUS&, bool, bool) {
    ++statusCount;
}

// With floor 1, Reset(-1) arms and shows 1, while Reset(0) gives 0.
void POPUPCOUNTER::Reset(int32_t value) {
    armed = value < 0 ? floor : value;
    if (armed < 0) armed = 0;
    shown = armed;
}

BTLPOPUPS::BTLPOPUPS(BATTLESYSTEM* battle, bool enable)
    : BTLLISTENER(battle), counter{POPUPCOUNTER(0), POPUPCOUNTER(1)} {
    EnableChannel(BTLCH_STEP, enable);
}

void BTLPOPUPS::ResetQueues() {
    counter[0].Reset();
    counter[1].Reset();
}

// A null unit gives number 0 and counts as party.
VOICECANDIDATE::VOICECANDIDATE(const BTLUNIT* from, int32_t kind, int32_t flags)
    : unit(from ? static_cast<uint32_t>(from->GetUnitNumber()) : 0), kind(static_cast<int16_t>(kind)),
      partyMark(!from || from->IsParty() ? 1 : 0), flags(flags) {}

// Compares the same four fields as operator==, so sorting puts equal candidates side by side.
bool VOICECANDIDATE::operator<(const VOICECANDIDATE& o) const {
    return std::tie(unit, kind, partyMark, flags) < std::tie(o.unit, o.kind, o.partyMark, o.flags);
}

bool VOICECANDIDATE::operator==(const VOICECANDIDATE& o) const {
    return std::tie(unit, kind, partyMark, flags) == std::tie(o.unit, o.kind, o.partyMark, o.flags);
}

bool Battle_PlayVoiceFromList(std::vector<VOICECANDIDATE>*) {
    return false;
}

bool Battle_PlayVoiceForSide(int32_t, bool) {
    return false;
}

bool Battle_PlayVoiceBark(BTLUNIT*, int32_t) {
    return false;
}

void Battle_ResetVoiceBarks() {}
