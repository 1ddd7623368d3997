// What the skill road shares while it lays one committed command: the
// command's aim, the points the current action's effects aim at, the rules
// layer's request and results for that action, the watches over the units,
// the action's timing record folded into the command's summary, the sync
// registries through which later units wait for earlier ones, and the voice
// candidates that are played at the summary's times.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "battle/core/ActionResult.h"
#include "battle/core/VoiceBarks.h"
#include "battle/core/BattleTypes.h"
#include "battle/core/EffectPoint.h"
#include "battle/core/SkillTiming.h"
#include "battle/core/SyncRegistry.h"
#include "battle/core/UnitWatch.h"

class ANIMEDIRECTOR;
class ANIMEITEM;
class ANIMEQUEUE;
class BATTLESYSTEM;
class BTLUNIT;

// The voice lists are played at these times of the summary.
enum VOICETIME : int32_t {
    VOICETIME_FIRST_VALUE = 0,
    VOICETIME_START = 1,
    VOICETIME_SECOND_START = 2,
    VOICETIME_FIRST_HIT = 3,
    VOICETIME_LAST_HIT = 4,
    VOICETIME_END = 5,
    VOICETIME_KNOCK_START = 6,
    VOICETIME_COUNT = 7,
};

using VOICELISTS = std::array<std::vector<VOICECANDIDATE>, VOICETIME_COUNT>;

// The times of every action of a command, folded (NaN: none yet).
struct SEQUENCESUMMARY {
    SEQUENCESUMMARY() { Clear(); }
    void Clear();
    // The smallest first value, start, second start, first hit and pending
    // time; the largest last hit, end and settle time.
    void Fold(const SKILLTIMING& timing);
    // The seven voice times, in VOICETIME order.
    void VoiceTimes(double out[VOICETIME_COUNT]) const;

    double firstValue, start, secondStart, firstHit, pendingTime;
    double lastHit, end, settleTime;
    double knockStart; // the earliest start of a knock-back
    double knockEnd;   // the largest result end of an action that knocked a unit away
};

struct SEQUENCECONTEXT {
    SEQUENCECONTEXT() = default;
    // With both watches over the battle's units.
    explicit SEQUENCECONTEXT(BATTLESYSTEM* battle);

    BATTLESYSTEM* battle = nullptr;
    // Where side queues are opened; null: the battle's director.
    ANIMEDIRECTOR* director = nullptr;
    GRIDPOINT targetCell{-1, -1, 0};
    // Column, row, level; a NaN column: none.
    FloatTriple aimPoint{std::numeric_limits<float>::quiet_NaN(), 0, 0};
    std::vector<EFFECTPOINT> hitTargets;
    ACTIONEXECREQUEST request;
    ACTIONRESULTHOLDER results;
    // Refreshed before each execution and updated after it; null in a
    // context made without a battle.
    std::unique_ptr<UNITSETWATCH> setWatch;
    std::unique_ptr<UNITFLAGWATCH> flagWatch;
    // Units that appeared during the command (the set watch's extra units,
    // and the new units by summon).
    std::map<BTLUNIT*, bool> appeared;
    std::map<BTLUNIT*, bool> newUnits;
    bool firstAction = true;
    // Units the command hit, moved or summoned.
    std::vector<BTLUNIT*> touched;
    bool firstCommand = true;
    // Effect items laid on hit units; the numbers that pop up follow it.
    int32_t popupCount = 0;
    int32_t combo = 1;
    // Unit -> its open knock-back item (0) and its last reaction anime (1).
    std::map<BTLUNIT*, ANIMEITEM*> reactions[2];
    // Units knocked away by this command: their own later orders are void.
    std::map<BTLUNIT*, bool> pushed;
    int32_t syncId = 100;
    SYNCREGISTRY current;
    SYNCREGISTRY visible;
    SKILLTIMING timing;
    SEQUENCESUMMARY summary;
    // The first hit time of every point struck by the command.
    std::vector<std::pair<EFFECTPOINT, double>> hitWindows;
    bool dimPass = false;
    // The stage lists and each unit's own lists of voice candidates.
    VOICELISTS stageVoices;
    std::map<BTLUNIT*, VOICELISTS> unitVoices;

    // What the hit road hands to the next planned action of the same actor:
    // it starts no earlier than `nextStart` (NaN: none) and, after a unit was
    // knocked away, with the continue flag.
    double nextStart = std::numeric_limits<double>::quiet_NaN();
    bool continueNext = false;

    // The actor's answers asked of the struck units (gathered once per
    // command with the actor's calls).
    bool statusFollowUpA = false;
    bool statusFollowUpB = false;
    bool allyVoice = false;
    bool rivalVoice = false;
    bool allyAnswer = false;
    bool rivalAnswer = false;

    int32_t NextSyncId() { return syncId++; }
    // The director side queues go to: `director`, else the battle's.
    ANIMEDIRECTOR* SideDirector();
    // A new side queue tied to `queue` by a sync pair at t; null without a
    // director or queue.
    ANIMEQUEUE* TiedQueue(ANIMEQUEUE* queue, double t);
    // The lists of a unit (made on first use).
    VOICELISTS& VoicesOf(BTLUNIT* unit) { return unitVoices[unit]; }
    // Every stage and unit list emptied.
    void ClearVoices();
};
