// The unit tables that the battle core and the rules layer share, read as
// record tables (engine/data/KDB.h), each sorted stably by its leading id:
//   "BtAction.dat"     ActionInfo     212 bytes  one per battle action
//   "BtRace.dat"       RaceInfo        56 bytes  one per race
//   "BtBreakable.dat"  BreakableInfo  156 bytes  one per breakable object type
// The records only lay out the bytes; the readers that apply an action's
// base-action inheritance belong to the rules layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/data/KDB.h"

// A field of an action record that holds this (integers), NaN (floats) or a
// text beginning with '$' takes its value from the base action.
constexpr int32_t ACTIONINFO_INHERIT = INT32_MIN;
constexpr char ACTIONINFO_INHERIT_TEXT = '$';

struct ActionInfo {
    int32_t id;           // sort key
    int32_t baseId;       // the action whose fields marked fields take
    int32_t value8;       // read by no caller
    int32_t kind;         // 1-9
    uint32_t flags;       // first flag word
    char anime[4][32];    // anime names 0-3; "*" = none
    uint32_t flags2;      // bit 3: a timing mode of the battle core
    int32_t value152;     // second effect id added to the action's timeline
    uint32_t flags3;      // bit 0 read by the battle core
    int32_t effectId;     // effect record id of the action's visual effect
    float launchDistance; // forward distance of the launch point
    float launchHeight;   // first launch height
    float launchHeight2;  // second launch height; also the shot count
    float spreadAngle;    // degrees
    uint32_t value180;    // selector 1-5 of the result handling
    int32_t pair184[2];   // the two hit-effect ids, each inherited on its own
    char text192[16];     // name handed to a timeline item of kind 16; "*" = none
    float value208;       // seconds, combined with the effect record's timing

    // Readers of the fields: a field holding the marker takes the base
    // action's field (one level: the base's is returned as it stands); without
    // a base record the field's own value. Texts are read within their field.
    // The rules layer defines them (battle/units/ActionTables.cpp); the core
    // reaches them through BattleSeam.
    int32_t GetValue8() const;
    int32_t GetKind() const;
    uint32_t GetFlags() const;
    std::string_view GetAnimeName(int index) const; // 0-3; "" for other indexes
    uint32_t GetFlags2() const;
    int32_t GetValue152() const;
    uint32_t GetFlags3() const;
    int32_t GetEffectId() const;
    float GetLaunchDistance() const;
    float GetOffset164() const { return GetLaunchDistance(); }
    float GetDistance() const { return GetLaunchDistance(); }
    float GetValue164() const { return GetLaunchDistance(); }
    float GetHeight() const;
    float GetHeight168() const { return GetHeight(); }
    float GetValue176() const;
    uint32_t GetValue180() const;
    int32_t GetPair184(int index) const; // 0 or 1; 0 for other indexes
    std::string_view GetText192() const;
    float GetValue208() const;
    // The float at 172 rounded half up, at least 1.
    int32_t GetShotCount() const;
    // The float at 176 in radians.
    float GetSpreadAngle() const;
    // The float at 168 (primary) or at 172.
    float GetLaunchHeight(bool primary) const;
};
static_assert(sizeof(ActionInfo) == 212);
static_assert(offsetof(ActionInfo, anime) == 20 && offsetof(ActionInfo, flags2) == 148 &&
              offsetof(ActionInfo, effectId) == 160 && offsetof(ActionInfo, value180) == 180 &&
              offsetof(ActionInfo, text192) == 192 && offsetof(ActionInfo, value208) == 208);

struct RaceInfo {
    int32_t id;             // sort key, also the key of the rules layer's race table
    int32_t picture;        // formatted into the sprite and face names
    int32_t defaultCommand; // command number
    uint32_t flags;         // bit 0 stays on the board when down; bit 1 sprite load option
    char voicePrefix[4];    // voice barks: "%sB_%03d%s" prefix; empty or "*" = none
    char voiceSuffix[4];    // and suffix
    float walkTime;         // seconds per cell
    float jumpFactor;
    float jumpMinimum; // seconds
    float flyFactor;
    float flyMinimum;  // seconds
    float size;        // world units
    float lowerHeight; // world units above the ground
    float upperHeight;
};
static_assert(sizeof(RaceInfo) == 56);
static_assert(offsetof(RaceInfo, voicePrefix) == 16 && offsetof(RaceInfo, walkTime) == 24 &&
              offsetof(RaceInfo, upperHeight) == 52);

constexpr uint32_t RACEINFO_STAYS_WHEN_DOWN = 0x1;
constexpr uint32_t RACEINFO_SPRITE_OPTION = 0x2;

struct BreakableInfo {
    int32_t type;        // sort key; field ids 1000-1999 name it
    uint32_t flags;      // bit 0 clear: the cell it raises cannot be entered
    int32_t terrainKind; // the terrain kind of the cell it raises
    int32_t rulesValue;  // handed to the rules layer with the breakable
    float size;          // world units
    float height;        // board levels
    float modelLevel;    // added to the position level when the model is placed
    char intactModel[32];
    char brokenModel[32];
    char breakAnime[32];
    char breakSound[32]; // empty or "*" = none
};
static_assert(sizeof(BreakableInfo) == 156);
static_assert(offsetof(BreakableInfo, intactModel) == 28 && offsetof(BreakableInfo, breakSound) == 124);

constexpr uint32_t BREAKABLEINFO_PASSABLE = 0x1;

namespace Kessap {

template <> struct KDBFile<ActionInfo> { static constexpr const char* Name = "BtAction.dat"; };
template <> struct KDBFile<RaceInfo> { static constexpr const char* Name = "BtRace.dat"; };
template <> struct KDBFile<BreakableInfo> { static constexpr const char* Name = "BtBreakable.dat"; };
template <> struct KDBKey<ActionInfo> : KDBFirstIdKey<ActionInfo> {};
template <> struct KDBKey<RaceInfo> : KDBFirstIdKey<RaceInfo> {};
template <> struct KDBKey<BreakableInfo> : KDBFirstIdKey<BreakableInfo> {};

} // namespace Kessap
