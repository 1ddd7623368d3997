// What the battle's main road calls of battle parts that are built later, in
// their plainest working form. Each block names what replaces it; when that
// lands, the block goes (and with it this header once it is empty).
//
//   Script procedures, unit marks and pop-ups, voice barks:
//     BTLUNITMARKS keeps its hiding keys and the last record it was handed;
//     BTLPOPUPS keeps its counters' values and is never busy; the barks are
//     silent (no candidate plays).
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "battle/core/EventChannels.h"

class BATTLESYSTEM;
class BTLUNIT;
struct UNITSTATUS;

// ---- Unit marks, pop-ups and voice barks.

class BTLUNITMARKS : public BTLLISTENER {
  public:
    BTLUNITMARKS(BATTLESYSTEM* battle, bool enable);

    // While a key is registered the marks are drawn at most at that alpha.
    void SetAlphaCap(uintptr_t key, float alpha);
    void RemoveAlphaCap(uintptr_t key);
    void ResetAlpha() { caps.clear(); }
    // One unit (null: every live unit).
    void Refresh(BTLUNIT*, bool, bool) {}
    // The mark record of a unit (a timeline item hands it over).
    void SetUnitStatus(const UNITSTATUS& status, bool ordersAllowed, bool ordersSuppressed);
    void ResetRotation() {}

    size_t CapCount() const { return caps.size(); }
    int32_t StatusCount() const { return statusCount; }

  private:
    std::vector<uintptr_t> caps;
    int32_t statusCount = 0;
};

// A number counter of the pop-ups.
class POPUPCOUNTER {
  public:
    explicit POPUPCOUNTER(int32_t floor) : floor(floor) {}
    // Arms the counter at max(0, value); a negative value: the default floor.
    void Reset(int32_t value = -1);
    void Show(int32_t value) { shown = value; }
    void ShowNext() { ++shown; }
    int32_t Shown() const { return shown; }
    int32_t Armed() const { return armed; }

  private:
    int32_t floor;
    int32_t armed = -1;
    int32_t shown = 0;
};

class BTLPOPUPS : public BTLLISTENER {
  public:
    BTLPOPUPS(BATTLESYSTEM* battle, bool enable);
    // Both counters back to their floors.
    void ResetQueues();
    // A counter's newest number is still appearing.
    bool IsBusy() const { return false; }

    POPUPCOUNTER counter[2];
};

// A voice-bark candidate: a unit (by number), a bark kind 1-30, whether it
// speaks for the party, and a flag word (-1: the unit's own).
struct VOICECANDIDATE {
    uint32_t unit = 0;
    int16_t kind = 0;
    int16_t partyMark = 1;
    int32_t flags = -1;

    VOICECANDIDATE() = default;
    VOICECANDIDATE(const BTLUNIT* unit, int32_t kind, int32_t flags = -1);
    bool operator<(const VOICECANDIDATE& o) const;
    bool operator==(const VOICECANDIDATE& o) const;
};

// Plays the first allowed candidate; true when one played.
bool Battle_PlayVoiceFromList(std::vector<VOICECANDIDATE>* candidates);
// A bark of the kind from the party's (true) or the enemy's live units.
bool Battle_PlayVoiceForSide(int32_t kind, bool party);
bool Battle_PlayVoiceBark(BTLUNIT* unit, int32_t kind);
// Forgets the cool-downs of earlier barks.
void Battle_ResetVoiceBarks();
