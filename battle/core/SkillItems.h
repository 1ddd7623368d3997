// The items of close actions and character skills. Kind 31 plays the actor's
// anime and times the action's blows from its markers 1 to 3. Kind 32 plays
// a character's own skill: the anime, an offset path that carries the actor
// (jumps, dashes, circles round the target) and the effect requests it fires
// at their times. QueueActionEffect turns an effect record into effect items
// at the action's hit times.
//
// Path keys and request times are on the timeline's clock; offsets are in the
// actor's own frame (across, forward, up in levels).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "battle/core/AnimeId.h"
#include "battle/core/BattleObjects.h"
#include "battle/core/BattleTypes.h"
#include "battle/core/EffectPoint.h"
#include "battle/core/Timeline.h"

class ANIMEQUEUE;
class BATTLESYSTEM;
class EFFECTHOOK;
struct ActionInfo;
struct SEQUENCECONTEXT;
struct SKILLTIMING;
struct SkillData;

enum SKILLITEM_KIND : int32_t {
    ANIMEKIND_SKILL_ANIME = 31,
    ANIMEKIND_SKILL_EFFECT = 32,
};

// An effect the skill items ask for at a time: from a source, toward a
// target (both optional), with a reference on the payload.
struct SKILLREQUEST {
    SKILLREQUEST(int32_t id, double time, EFFECTHOOK* payload = nullptr, uint8_t flag = 0);
    SKILLREQUEST(int32_t id, double time, const EFFECTPOINT& source, EFFECTHOOK* payload = nullptr,
                 uint8_t flag = 0);
    SKILLREQUEST(int32_t id, double time, const EFFECTPOINT& source, const EFFECTPOINT& target,
                 EFFECTHOOK* payload = nullptr, uint8_t flag = 0);
    SKILLREQUEST(const SKILLREQUEST& other);
    SKILLREQUEST& operator=(const SKILLREQUEST& other);
    ~SKILLREQUEST();

    int32_t id;
    double time;
    bool hasSource = false;
    EFFECTPOINT source;
    bool hasTarget = false;
    EFFECTPOINT target;
    EFFECTHOOK* payload = nullptr;
    uint8_t flag = 0;
};

// Lays the effect of record `id` at the action's hit times: the command's own
// variant first (command x 100 + the results' effect id + 200000), then the
// record itself. NaN start: the last hit. False when no record exists.
bool QueueActionEffect(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor, int32_t id,
                       int32_t command, double start, const EFFECTPOINT* source,
                       const std::vector<EFFECTPOINT>* list, EFFECTHOOK* payload, bool multi, bool fromEnd);

// Kind 31.
class SKILLANIMEITEM : public ANIMEPLAYITEM {
  public:
    SKILLANIMEITEM(BTLUNIT* actor, const std::vector<EFFECTPOINT>& hitTargets, SKILLTIMING* timing,
                   const SkillData* parameter, const ActionInfo* action, const ANIMEID& anime,
                   double holdTime, bool continued, double start);
    bool Play(bool timed) override;

    // The (marker, time) pairs of the anime for marker numbers 0-7 (others
    // are passed over); without any, each wanted marker lies at the anime's end.
    const std::vector<ANIMEMARKER>& Markers(std::initializer_list<int32_t> wanted);

    BTLUNIT* actor;
    ANIMEID anime;
    std::map<uint32_t, std::vector<ANIMEMARKER>> markerCache;
    double animeLength;
};

// The path a kind-32 item carries its actor along.
enum SKILLPATH : int32_t {
    SKILLPATH_NONE = 0,
    SKILLPATH_JUMP,     // to the aim and back, high
    SKILLPATH_HOP,      // up and down on the spot
    SKILLPATH_LEAP,     // to the target and back
    SKILLPATH_STRIKE,   // at the target, then back
    SKILLPATH_CIRCLE,   // round the target
    SKILLPATH_RISE,     // rise, strike at the target, back
    SKILLPATH_APPROACH, // close to the target, back
};

// Kind 32.
class SKILLEFFECTITEM : public ANIMEPLAYITEM {
  public:
    // The item of the actor's race and the action id's last digit; requests
    // that have a source go to `requests` for the skill road to queue.
    static SKILLEFFECTITEM* Create(BATTLESYSTEM* battle, BTLUNIT* actor,
                                   const std::vector<EFFECTPOINT>& hitTargets, const ANIMEID& anime,
                                   const SkillData* parameter, const ActionInfo* action, SKILLTIMING* timing,
                                   std::vector<SKILLREQUEST>* requests, double start, int32_t option,
                                   const GRIDPOINT& aimCell);
    ~SKILLEFFECTITEM() override;

    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;
    void End() override;
    bool Play(bool timed) override;

    double AnimeEnd(double from) const;
    void BuildPath();
    GRIDPOINT TargetCentre() const;
    FloatTriple TargetOffset(float extra, const GRIDPOINT* cell) const;
    bool SamplePath(double t0, const FloatTriple& from, double t1, const FloatTriple& to, float apex,
                    int32_t n);
    bool UpdatePath(double now);
    bool FireRequests(double now);
    void SetOffset(double time, const FloatTriple& offset);

    BATTLESYSTEM* battle;
    BTLUNIT* actor;
    EFFECTPOINT anchor;
    std::vector<EFFECTPOINT> targets;
    ANIMEID anime;
    const SkillData* parameter;
    const ActionInfo* action;
    std::map<double, FloatTriple> path;
    std::map<double, std::vector<SKILLREQUEST>> requestMap;
    double lastApplied = 2.2250738585072014e-308;
    int32_t pathKind = SKILLPATH_NONE;
    GRIDPOINT aimCell{-1, -1, 0};
    // Effect instances started, for the tests.
    int32_t started = 0;

  private:
    SKILLEFFECTITEM(BATTLESYSTEM* battle, BTLUNIT* actor, const std::vector<EFFECTPOINT>& hitTargets,
                    const ANIMEID& anime, const SkillData* parameter, const ActionInfo* action,
                    SKILLTIMING* timing, double start, int32_t option);
    // The time of the n-th marker `number` after the start; NaN when none.
    double Marker(int32_t number, int32_t nth = 0) const;
    GRIDPOINT CellOf(const EFFECTPOINT& point) const;
    void Fire(const SKILLREQUEST& request);
    void Barrage(SKILLTIMING* timing, std::vector<SKILLREQUEST>* requests, int32_t shotId, int32_t leadId,
                 double low, double high);

    std::vector<ANIMEMARKER> markers; // 1-7 of the anime
};
