// The skill road: committed orders (one command record per unit: its route
// and its planned actions) become the queues of the battle's director. Each
// unit's queue gets its move before or after its actions; the rules layer
// carries every action out while it is laid, so the items only show what
// already happened. Queues of later units wait, through the sync registries
// of the context, for what earlier units did to the units and cells they
// touch. ANIMEDIRECTOR::BuildSequence (Timeline.h) drives it.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/VoiceBarks.h"
#include "battle/core/BattleTypes.h"

class ANIMEDIRECTOR;
class ANIMEQUEUE;
class BATTLESYSTEM;
class BTLUNIT;
class UNITCTRL;
struct SEQUENCECONTEXT;
struct UNITACTIONPART;
struct UNITROUTEPART;

// What the rules layer gets to pay for one unit's turn; it may add voice
// candidates, which the turn's result items play.
struct TURNRECORD {
    int32_t unitNumber = 0;
    const UNITCTRL* command = nullptr;
    std::vector<VOICECANDIDATE> candidates;
};

// A finished move as the rules layer is told of it.
struct MOVERECORD {
    int32_t unitNumber = 0;
    GRIDPOINT start{-1, -1, 0};
    GRIDPOINT end{-1, -1, 0};
    const UNITROUTEPART* route = nullptr;
    bool beforeActions = false;
    int32_t facing = 0; // script direction, 0 none
    int32_t bump = 0;   // the bump's motion, 0 when the move ran into nothing
    std::vector<VOICECANDIDATE> candidates;
};

// Lays the unit's move into the queue. False when its remaining orders are
// void: it was knocked away earlier in this command, its move ran into
// something, or it is no longer alive.
bool RegistMoveFromCommand(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* unit,
                           const UNITROUTEPART* route, bool beforeActions);
// Lays every planned action of the unit (the rules layer carries each out on
// the way); the holder's aim and target cells may be replaced by the aim
// chosen for its first action. Always true.
bool RegistSkillFromCommand(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* unit,
                            UNITACTIONPART* actions, UNITCTRL* record, const std::vector<UNITCTRL*>* list);
// The framing of a laid sequence (the items' options steer it): the camera
// follows the first unit an item asks to be looked at first, and the first
// one it asks to be looked at (both when more than 1.0 s apart); the light
// dims around the span of the dimmed items; the marks hide around the items
// that ask for it. Each in a queue of its own.
void Sequence_Frame(ANIMEDIRECTOR* director, BATTLESYSTEM* battle);
