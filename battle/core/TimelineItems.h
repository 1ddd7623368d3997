// The timeline's item kinds and the builders that lay them: camera moves,
// light envelopes, marks and windows, unit states and animations, sounds and
// voices, effects and hit marks, pop-up counters, waits and falls. Kinds 31
// to 39 (skill, shot, move and bump items) are built with the skill road.
//
// Items test their unit, breakable and record before use: an item whose
// target is missing does nothing and finishes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/core/ActionResult.h"
#include "battle/core/AnimeId.h"
#include "battle/core/VoiceBarks.h"
#include "battle/core/EffectPoint.h"
#include "battle/core/Timeline.h"

class BREAKABLE;
class EFFECTHOOK;
class BTLUNIT;
class FloatListMin;

enum ANIMEITEM_KIND : int32_t {
    ANIMEKIND_SYNC = 1,
    ANIMEKIND_LOOKAT = 2,
    ANIMEKIND_CAMERA = 3,
    ANIMEKIND_FIELD_LIGHT = 4,
    ANIMEKIND_UNIT_LIGHT = 5,
    ANIMEKIND_ACTION_NAME = 6,
    ANIMEKIND_MARKS = 7,
    ANIMEKIND_HIDE_MARKS = 8,
    ANIMEKIND_DISPLAY = 9,
    ANIMEKIND_SHOW_BREAKABLE = 10,
    ANIMEKIND_GRID_POSITION = 11,
    ANIMEKIND_TURN = 12,
    ANIMEKIND_SHAKE = 13,
    ANIMEKIND_EFFECT = 14,
    ANIMEKIND_HIT_MARK = 15,
    ANIMEKIND_SOUND = 16, // also the voice bark
    ANIMEKIND_FOLLOW = 18,
    ANIMEKIND_UNFOLLOW = 19,
    ANIMEKIND_VISIBLE = 20,
    ANIMEKIND_REQUEST_ANIME = 21,
    ANIMEKIND_PLAY_ANIME = 22,
    ANIMEKIND_APPLY_STATE = 23,
    ANIMEKIND_REACTION = 24,
    ANIMEKIND_BREAK = 25,
    ANIMEKIND_POPUP0 = 26,
    ANIMEKIND_POPUP1 = 27,
    ANIMEKIND_WAIT = 28,
    ANIMEKIND_UNIT_ANIME = 29,
    ANIMEKIND_TRANSITION = 30,
    ANIMEKIND_MOVE = 38,
    ANIMEKIND_BUMP = 39,
    ANIMEKIND_FALL = 40,
};

// What the unit marks show of a unit: its rules flags and 21 status words,
// valid while the unit is alive or shown in a state up to 4.
struct UNITSTATUS {
    UNITSTATUS() = default;
    // Reloads the unit's rules record first when asked.
    UNITSTATUS(BTLUNIT* unit, bool reload);

    BTLUNIT* unit = nullptr;
    bool valid = false;
    int32_t flags = 0;
    uint32_t values[21] = {};
};

// A named unit fell: the battle turns these into death scripts.
struct DEATHRECORD {
    int32_t values[2] = {0, 0};
    BTLUNIT* killer = nullptr;
    BTLUNIT* victim = nullptr;
};

// Kind 1: a sync marker; queues that share an id meet there.
class ANIMESYNCITEM : public ANIMEITEM {
  public:
    ANIMESYNCITEM(int32_t id, double time) : ANIMEITEM(ANIMEKIND_SYNC, time, time, nullptr, id) {}
    int32_t Id() const { return option; }
};

// Kind 2: the camera looks at the points' centre (none: its own target).
class ANIMELOOKATITEM : public ANIMEITEM {
  public:
    ANIMELOOKATITEM(std::vector<EFFECTPOINT> points, double moveTime, double start, double end);
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;

    std::vector<EFFECTPOINT> points;
    double moveTime;

  private:
    D3DXVECTOR3 Target(const ANIMECONTEXT& context) const;
    void Apply(const ANIMECONTEXT& context, const D3DXVECTOR3& value) const;
};

// Kind 3: camera yaw, pitch (radians) and distance; NaN leaves one alone.
class ANIMECAMERAITEM : public ANIMEITEM {
  public:
    ANIMECAMERAITEM(float yaw, float pitch, float distance, double angleTime, double distanceTime,
                    double start, double end);
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;

    float yaw, pitch, distance;
    double angleTime, distanceTime;

  private:
    void Apply(const ANIMECONTEXT& context, float y, float p, float d) const;
};

// Kinds 4 (the field light) and 5 (the units' light): a level request that
// ramps from 1 to the level, holds it and ramps back.
class ANIMELIGHTITEM : public ANIMEITEM {
  public:
    ANIMELIGHTITEM(bool field, float level, double start, double rampInEnd, double rampOutStart, double end);
    ~ANIMELIGHTITEM() override;
    void Shift(double dt) override;
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;
    void End() override;

    float level;
    double rampInEnd, rampOutStart;

  private:
    void Drop();
    FloatListMin* set = nullptr;
    int32_t key = -1;
};

// Kind 6: the window with the action's name.
class ANIMEACTIONNAMEITEM : public ANIMEITEM {
  public:
    ANIMEACTIONNAMEITEM(int32_t unitNumber, int32_t action, double start)
        : ANIMEITEM(ANIMEKIND_ACTION_NAME, start, start), unitNumber(unitNumber), action(action) {}
    bool Begin(const ANIMECONTEXT& context) override;
    int32_t unitNumber, action;
};

// Kind 7: hands a unit's mark record to the unit marks.
class ANIMEMARKITEM : public ANIMEITEM {
  public:
    ANIMEMARKITEM(BTLUNIT* unit, double start);
    ANIMEMARKITEM(const UNITSTATUS& status, double start);
    bool Begin(const ANIMECONTEXT& context) override;
    UNITSTATUS status;
};

// Kind 8: hides the unit marks and the secret items until its end.
class ANIMEHIDEITEM : public ANIMEITEM {
  public:
    ANIMEHIDEITEM(BATTLESYSTEM* battle, double start, double end);
    ~ANIMEHIDEITEM() override;
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;
    void End() override;

  private:
    void Drop();
    BATTLESYSTEM* battle;
    bool registered = false;
};

// Kind 9: a unit's display state (mode 0), deformed form (1) or weak look
// (2), with an optional mark record.
class ANIMEDISPLAYITEM : public ANIMEUNITITEM {
  public:
    ANIMEDISPLAYITEM(BTLUNIT* unit, int32_t mode, int32_t value, double start, double end,
                     const UNITSTATUS* status = nullptr);
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;

    BTLUNIT* target;
    int32_t mode, value;
    bool hasStatus;
    UNITSTATUS status;
};

// Kind 10: shows a breakable object's intact model (value 0).
class ANIMESHOWITEM : public ANIMEITEM {
  public:
    ANIMESHOWITEM(BREAKABLE* breakable, int32_t value, double start, double end);
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;
    BREAKABLE* breakable;
    int32_t value;
};

// Kind 11: puts a unit on a grid point.
class ANIMEGRIDPOSITEM : public ANIMEUNITITEM {
  public:
    ANIMEGRIDPOSITEM(BTLUNIT* unit, const GRIDPOINT& point, int32_t value, double start);
    bool Begin(const ANIMECONTEXT& context) override;
    BTLUNIT* target;
    GRIDPOINT point;
    int32_t value;
};

// Kind 12: turns a unit to a facing (mode 0), towards a cell (1) or towards
// another unit (2).
class ANIMETURNITEM : public ANIMEUNITITEM {
  public:
    static ANIMETURNITEM* ToDirection(BTLUNIT* unit, int32_t direction, double start);
    static ANIMETURNITEM* ToAngle(BTLUNIT* unit, float angle, double start);
    static ANIMETURNITEM* ToCell(BTLUNIT* unit, const GRIDPOINT& cell, double start);
    static ANIMETURNITEM* ToUnit(BTLUNIT* unit, int32_t unitNumber, double start);
    bool Begin(const ANIMECONTEXT& context) override;

    BTLUNIT* target;
    int32_t mode = 0;
    int32_t direction = -1;
    GRIDPOINT cell{-1, -1, 0};
    int32_t unitNumber = 0;

  private:
    ANIMETURNITEM(BTLUNIT* unit, double start);
};

// Kind 13: a camera shake of (end - start) seconds; with `keepShort` the item
// itself ends at its start.
class ANIMESHAKEITEM : public ANIMEITEM {
  public:
    ANIMESHAKEITEM(float amplitude, double start, double end, bool keepShort);
    bool Begin(const ANIMECONTEXT& context) override;
    float amplitude;
    double duration;
};

// Kind 14: a battle effect on the target, from the unit (or at the second
// point when one is set).
class ANIMEEFFECTITEM : public ANIMEITEM {
  public:
    ANIMEEFFECTITEM(BTLUNIT* source, const EFFECTPOINT& target, const EFFECTPOINT& second, int32_t effectId,
                    float value, double start, int32_t option = 0);
    ~ANIMEEFFECTITEM() override;
    bool Begin(const ANIMECONTEXT& context) override;
    // The hook that reshapes the effect's points; the item keeps a reference.
    void SetHook(EFFECTHOOK* payload);

    BTLUNIT* source;
    EFFECTPOINT target;
    EFFECTPOINT second;
    int32_t effectId;
    int32_t value;
    EFFECTHOOK* hook = nullptr;
};

// Kind 15: a hit mark on the target (the unit when none) by the battle's
// hit-mark timers.
class ANIMEHITMARKITEM : public ANIMEITEM {
  public:
    ANIMEHITMARKITEM(BTLUNIT* unit, BTLOBJECT* target, const ACTIONRESULTBASE& result, double start);
    bool Begin(const ANIMECONTEXT& context) override;
    BTLOBJECT* target;
    ACTIONRESULTBASE result;
};

// Kind 16: a one-shot sound of the sound folder.
class ANIMESOUNDITEM : public ANIMEITEM {
  public:
    ANIMESOUNDITEM(std::string name, double start)
        : ANIMEITEM(ANIMEKIND_SOUND, start, start), name(std::move(name)) {}
    bool Begin(const ANIMECONTEXT& context) override;
    std::string name;
};

// Kind 16 as a voice bark of one of the candidates.
class ANIMEVOICEITEM : public ANIMEITEM {
  public:
    ANIMEVOICEITEM(std::vector<VOICECANDIDATE> candidates, double start)
        : ANIMEITEM(ANIMEKIND_SOUND, start, start), candidates(std::move(candidates)) {}
    bool Begin(const ANIMECONTEXT& context) override;
    std::vector<VOICECANDIDATE> candidates;
};

// Kind 18: the camera follows the unit (unless `onlyIfFree` and it already
// follows one); kind 19: it stops following.
class ANIMEFOLLOWITEM : public ANIMEITEM {
  public:
    ANIMEFOLLOWITEM(BTLUNIT* unit, double time, bool onlyIfFree, double start);
    explicit ANIMEFOLLOWITEM(double start); // kind 19
    bool Begin(const ANIMECONTEXT& context) override;
    BTLUNIT* target;
    double time;
    bool onlyIfFree;
};

// Kinds 20 (visibility), 21 (request an anime), 22 (play an anime) and 23
// (apply the display state): one call on the unit.
class ANIMEUNITCALLITEM : public ANIMEUNITITEM {
  public:
    static ANIMEUNITCALLITEM* Visible(BTLUNIT* unit, bool on, double start);
    static ANIMEUNITCALLITEM* RequestAnime(BTLUNIT* unit, const ANIMEID& anime, bool hold, double start);
    static ANIMEUNITCALLITEM* PlayAnime(BTLUNIT* unit, const ANIMEID& anime, double start);
    static ANIMEUNITCALLITEM* ApplyState(BTLUNIT* unit, int32_t value, double start);
    bool CanStart(const ANIMECONTEXT& context) override;
    bool Begin(const ANIMECONTEXT& context) override;

    BTLUNIT* target;
    ANIMEID anime;
    int32_t value = 0;

  private:
    ANIMEUNITCALLITEM(int32_t kind, BTLUNIT* unit, double start);
};

// Kind 24: a reaction shown as a display state for its mode's time, the
// unit's fades timed to match; a defeat takes the unit off the board at the
// end.
class ANIMEREACTIONITEM : public ANIMEUNITITEM {
  public:
    ANIMEREACTIONITEM(BATTLESYSTEM* battle, BTLUNIT* unit, int32_t mode, bool timing, bool defeat,
                      double start, double end, const UNITSTATUS* status = nullptr);
    ~ANIMEREACTIONITEM() override;
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;

    // Seconds a reaction of the mode is shown (timing: the short form).
    static double Duration(int32_t mode, bool timing);

    BATTLESYSTEM* battle;
    BTLUNIT* target;
    int32_t mode;
    bool timing, defeat;
    bool hasStatus;
    UNITSTATUS status;

  private:
    void RemoveTarget();
    // Hands the timing flag and both fade times to the unit.
    void ApplyTiming();
};

// Kind 25: breaks a breakable object; one destroyed before it began takes
// the object off the board.
class ANIMEBREAKITEM : public ANIMEITEM {
  public:
    ANIMEBREAKITEM(BATTLESYSTEM* battle, BREAKABLE* breakable, double start, double end);
    ~ANIMEBREAKITEM() override;
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;
    BATTLESYSTEM* battle;
    BREAKABLE* breakable;
};

// Kinds 26 and 27: the pop-up counters.
class ANIMEPOPUPITEM : public ANIMEITEM {
  public:
    ANIMEPOPUPITEM(int32_t counter, int32_t count, double start)
        : ANIMEITEM(counter ? ANIMEKIND_POPUP1 : ANIMEKIND_POPUP0, start, start), count(count) {}
    bool Begin(const ANIMECONTEXT& context) override;
    int32_t count;
};

// Kind 28: holds its unit (or none) until the end.
class ANIMEWAITITEM : public ANIMEUNITITEM {
  public:
    ANIMEWAITITEM(BTLOBJECT* unit, double start, double end)
        : ANIMEUNITITEM(ANIMEKIND_WAIT, start, end, unit) {}
    bool Update(const ANIMECONTEXT& context) override;
};

// Kind 29: a unit anime, timed from the anime's length unless given.
class ANIMEUNITANIMEITEM : public ANIMEPLAYITEM {
  public:
    ANIMEUNITANIMEITEM(BTLUNIT* unit, const ANIMEID& anime, double start, double end, bool untimed);
    bool Play(bool timed) override;
    BTLUNIT* target;
    ANIMEID anime;
};

// Kind 30: a unit's transition anime (0 damage, 1 defence) for a time.
class ANIMETRANSITIONITEM : public ANIMEPLAYITEM {
  public:
    ANIMETRANSITIONITEM(BTLUNIT* unit, int32_t index, double duration, double start, bool untimed);
    bool Play(bool timed) override;
    BTLUNIT* target;
    double duration;
};

// Kind 40: a unit drops onto its cell's standing point.
class ANIMEFALLITEM : public ANIMEUNITITEM {
  public:
    ANIMEFALLITEM(BATTLESYSTEM* battle, BTLUNIT* unit, double start, double end);
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;

    BTLUNIT* target;
    GRIDPOINT cell{-1, -1, 0};
    float fromLevel = 0;
    float standLevel = 0;

  private:
    void Place(float level) const;
};

// Builders.

// Seven candidate lists at seven times become kind-16 voice items; the fifth
// time waits 0.6 s after every other, lists at equal times merge.
void Timeline_QueueVoiceItems(ANIMEQUEUE* queue, std::vector<VOICECANDIDATE> lists[7], const double times[7]);

// The reaction of one unit after an action; the time at which it ends (0
// when nothing timed was added). `death`: the action's values for the death
// script of a named unit.
double Timeline_QueueReaction(BATTLESYSTEM* battle, ANIMEQUEUE* queue, BTLUNIT* unit, bool alive, bool hit,
                              bool noBark, double defeatTime, double aliveTime,
                              std::vector<VOICECANDIDATE>* candidates, ANIMEDIRECTOR* director,
                              const DEATHRECORD* death = nullptr);

// A kind-15 hit mark for a result of kind 1, or 2 unless `onlyAmounts`.
bool Timeline_QueueHitMark(ANIMEQUEUE* queue, BTLUNIT* unit, BTLOBJECT* target,
                           const ACTIONRESULTBASE& result, double time, bool onlyAmounts);
