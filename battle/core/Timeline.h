// Timelines: what the player watches between two commands is played from
// queues of timed items. An ANIMEQUEUE holds items (each with a start and an
// end on one shared clock) and sync markers; an ANIMEDIRECTOR holds queues.
// Builders fill the battle's director while a command is prepared; the action
// control takes every queue into its own director, links queues that share
// sync markers, moves the whole so that it starts at clock 0, and steps each
// item once per battle step until every queue is empty.
//
// Times are seconds as doubles; NaN means not set (a NaN start begins at
// once, a NaN end equals the start).
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "engine/core/ChangeCounter.h"

class ANIMEDIRECTOR;
class ANIMEQUEUE;
class BATTLESYSTEM;
class BTLOBJECT;
class CONTROLSYSTEM;
class UNITCTRL;

// Linear interpolation without clamping: a + (b - a) (t - t0) / (t1 - t0).
float LerpFloatByTime(double t, double t0, double t1, float a, float b);
float LerpFloatByFloatTime(float t, float t0, float t1, float a, float b);
double LerpDouble(double t, double t0, double t1, double a, double b);
// The larger (smaller) of two values; a NaN counts as missing.
float MaxFloatNaN(float a, float b);
double MaxDoubleNaN(double a, double b);
float MinFloatNaN(float a, float b);
double MinDoubleNaN(double a, double b);

// What an item sees while it runs: the control that plays it, the battle and
// director behind it, the control's clock and the step message.
struct ANIMECONTEXT {
    CONTROLSYSTEM* control = nullptr;
    BATTLESYSTEM* battle = nullptr;
    ANIMEDIRECTOR* director = nullptr;
    const double* clock = nullptr;
    const FRAMEMESSAGE* message = nullptr;

    double Now() const { return *clock; }
    double StepLength() const { return message ? message->stepLength : 0.0; }
};

// Run states of an item.
enum ANIMESTATE : int32_t {
    ANIMESTATE_WAIT_START = 0,
    ANIMESTATE_WAIT_PERMIT = 1,
    ANIMESTATE_RUNNING = 2,
    ANIMESTATE_END_REACHED = 3,
    ANIMESTATE_FINISHED = 4,
};

class ANIMEITEM {
  public:
    // A NaN end becomes the start.
    ANIMEITEM(int32_t kind, double start, double end, BTLOBJECT* unit = nullptr, int32_t option = 0);
    ANIMEITEM(const ANIMEITEM&) = delete;
    ANIMEITEM& operator=(const ANIMEITEM&) = delete;
    // Leaves the unit lock without calling End.
    virtual ~ANIMEITEM();

    // Moves the begun, start and end times (those that are set).
    virtual void Shift(double dt);
    virtual bool CanStart(const ANIMECONTEXT& context);
    // False: the item finishes in this step.
    virtual bool Begin(const ANIMECONTEXT& context);
    // False: finished.
    virtual bool Update(const ANIMECONTEXT& context);
    virtual void End();

    // One step; false once the item has finished.
    bool Run(const ANIMECONTEXT& context);
    // The begun time once begun, else the start time.
    double StartTime() const;
    double EndTime() const { return end; }

    // The unit lock: while an item holds its unit, no other item of that unit
    // may start in the same director.
    bool HoldsUnit() const { return holdDirector != nullptr; }
    void ReleaseUnit();

    int32_t kind;
    int32_t option;
    uint32_t stepStamp = 0;
    double begun;
    double start;
    double end;
    int32_t state = ANIMESTATE_WAIT_START;
    bool firstRun = true;
    bool running = false;
    BTLOBJECT* unit;

  protected:
    // The lock test of unit items (see ANIMEUNITITEM).
    bool TakeUnit(const ANIMECONTEXT& context);

  private:
    friend class ANIMEDIRECTOR;
    ANIMEDIRECTOR* holdDirector = nullptr;
};

// Items of one unit that must not overlap another item of the same unit.
class ANIMEUNITITEM : public ANIMEITEM {
  public:
    using ANIMEITEM::ANIMEITEM;
    bool CanStart(const ANIMECONTEXT& context) override { return TakeUnit(context); }
    void End() override { ReleaseUnit(); }
};

// Unit animation items: Play starts the animation; timed while start < end.
class ANIMEPLAYITEM : public ANIMEUNITITEM {
  public:
    ANIMEPLAYITEM(int32_t kind, double start, double end, BTLOBJECT* unit, int32_t parameter)
        : ANIMEUNITITEM(kind, start, end, unit), parameter(parameter) {}
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;
    // True when the play could start.
    virtual bool Play(bool timed) = 0;

    int32_t parameter;
};

class ANIMEQUEUE {
  public:
    ANIMEQUEUE() = default;
    ANIMEQUEUE(const ANIMEQUEUE&) = delete;
    ANIMEQUEUE& operator=(const ANIMEQUEUE&) = delete;
    // Deletes every item and marker it still holds.
    virtual ~ANIMEQUEUE();

    // The queue owns the item from now on; kind 1 goes to the sync markers.
    // False (nothing added) for null.
    bool Add(ANIMEITEM* item);
    // The item that ends last. Entries that are null or have a NaN end are
    // passed over, so appended items never start at once behind them.
    ANIMEITEM* LastItem() const;
    double EndTime(double fallback) const;
    bool Empty() const { return items.empty(); }
    void Shift(double dt);
    // Drops null entries of both arrays.
    void Compact();

    std::vector<ANIMEITEM*> items;
    std::vector<ANIMEITEM*> markers;
};

class ANIMEDIRECTOR {
  public:
    ANIMEDIRECTOR() = default;
    ANIMEDIRECTOR(const ANIMEDIRECTOR&) = delete;
    ANIMEDIRECTOR& operator=(const ANIMEDIRECTOR&) = delete;
    virtual ~ANIMEDIRECTOR();

    ANIMEQUEUE* NewQueue();
    bool HasQueue(const ANIMEQUEUE* queue) const;
    // Every queue gone or without items (markers do not count).
    bool AllFinished() const;
    // The latest queue end, or the fallback when no queue ends above -inf.
    double EndTime(double fallback) const;
    // Deletes every queue; linking is needed again.
    void Clear();
    // Exchanges the queue lists, the linking flags and the unit locks.
    void Swap(ANIMEDIRECTOR& other);
    // Drops empty entries and queues, links queues through shared sync
    // markers (when needed) and, unless keepTimes, moves everything so that
    // the earliest counting item starts at clock 0. Queues still to be
    // linked that prove to be one, or to carry no marker, keep their times.
    // Always true.
    bool Prune(bool keepTimes);
    // Turns committed orders into queues; true when something was laid.
    bool BuildSequence(BATTLESYSTEM* battle, const std::vector<UNITCTRL*>& commands, int flags);

    // One battle step of every queue: each item runs at most once per stamp
    // (items added meanwhile run in the same step); finished items and empty
    // queues are deleted. True while something is left.
    bool Step(const ANIMECONTEXT& context, ChangeCounter& stepCounter);

    // Whether an item other than `except` holds the unit.
    bool IsUnitHeld(const BTLOBJECT* unit, const ANIMEITEM* except) const;

    bool needsLinking = true;
    std::vector<ANIMEQUEUE*> queues;

  private:
    friend class ANIMEITEM;
    struct HOLD {
        const BTLOBJECT* unit;
        int32_t count;
    };
    void AddHold(const BTLOBJECT* unit);
    void DropHold(const BTLOBJECT* unit);
    // False when no queue carries a sync marker (nothing to link).
    bool Link();
    void MoveToClockZero();

    std::vector<HOLD> holds;
};
