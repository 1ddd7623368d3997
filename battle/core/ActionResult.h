// What an action did to each unit, as the rules layer reports it to the battle
// core: the shown part (hit marks), the result of one unit with its message
// records, and the step form that may push the unit and carries its
// knock-back. The rules layer builds them through the makers below; every
// copy owns its own message records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "battle/core/UnitCommand.h"
#include "platform/d3dx9/math.h"

class BTLOBJECT;

// Result kinds.
constexpr int32_t ACTIONRESULT_NONE = 0;   // no number is shown
constexpr int32_t ACTIONRESULT_AMOUNT = 1; // an amount, effect by display mode
constexpr int32_t ACTIONRESULT_MISS = 2;   // effect 80

// The amount a maker reads as "none": the result is shown without amount.
constexpr int32_t ACTIONRESULT_NO_AMOUNT = INT32_MIN;

struct ACTIONRESULTBASE {
    ACTIONRESULTBASE() = default;
    ACTIONRESULTBASE(int32_t kind, int32_t amount, int32_t displayMode)
        : kind(kind), amount(amount), displayMode(displayMode) {}
    virtual ~ACTIONRESULTBASE() = default;
    ACTIONRESULTBASE(const ACTIONRESULTBASE&) = default;
    ACTIONRESULTBASE& operator=(const ACTIONRESULTBASE&) = default;

    int32_t kind = ACTIONRESULT_NONE;
    int32_t amount = 0; // >= 0
    int32_t displayMode = 0;
};

// The BtEffect id of a hit mark: kind 1 by display mode (0, 1: 76; 2: 77;
// 3: 78; 4: 79), kind 2: 80; 0 when the result shows none.
int32_t ActionResult_HitMarkEffect(const ACTIONRESULTBASE& result);

// The result of one unit.
struct ACTIONRESULT : ACTIONRESULTBASE {
    ACTIONRESULT() = default;
    ~ACTIONRESULT() override = default;
    // Copies own new copies of both message records.
    ACTIONRESULT(const ACTIONRESULT& other);
    ACTIONRESULT& operator=(const ACTIONRESULT& other);
    ACTIONRESULT(ACTIONRESULT&&) noexcept = default;
    ACTIONRESULT& operator=(ACTIONRESULT&&) noexcept = default;

    // A new owned copy of the record (null for null); the name is copied
    // bounded, since a record's name need not be terminated.
    static std::unique_ptr<BTLMESSAGE> CopyMessage(const BTLMESSAGE* record);

    int32_t unitNumber = 0; // 0 for a result that only carries a record
    int32_t hit = 0;        // 1 reached the unit, 0 without amount
    int32_t variant = 0;    // passed through; for a step, bit 0 allows an ordinary push
    std::unique_ptr<BTLMESSAGE> messageA;
    std::unique_ptr<BTLMESSAGE> messageB;
    int32_t extra = 0; // 1 for ActionResult_Mode0
    int32_t sort = 0;  // bit 0: its hit effects go with the second group
};

// Knock-back kinds.
constexpr int32_t KNOCKBACK_OPEN = 1;    // no push, or a push ending on an open cell
constexpr int32_t KNOCKBACK_CLIMB = 2;   // a push up a low step (scan outcome)
constexpr int32_t KNOCKBACK_HELD = 3;    // held in place
constexpr int32_t KNOCKBACK_STOPPED = 4; // stopped at a step, or a deep fall
constexpr int32_t KNOCKBACK_BUMPED = 5;  // an object, a blocked cell, the edge or a high step
constexpr int32_t KNOCKBACK_UNIT = 6;    // pushed into a unit

// Where a traced push of a unit ends; all zero until the trace fills it.
struct KNOCKBACKRECORD {
    int32_t kind = 0;
    BTLOBJECT* struckPiece = nullptr;
    int32_t struckUnit = 0;       // the unit on a struck object's cell once that object is gone
    int32_t collidedUnit = 0;     // kind 6: the unit the push runs into
    int32_t mode = 0;             // the knock-back mode of the action's settings
    double value = 0;             // taken from the action's settings
    D3DXVECTOR3 start{0, 0, 0};   // the target cell, at its ground height
    D3DXVECTOR3 end{0, 0, 0};     // where the push stops
    D3DXVECTOR3 landing{0, 0, 0}; // where the unit comes to rest
    D3DXVECTOR3 settle{0, 0, 0};  // the end of the push's travel before the fall
    double pushTime = 0;
    double fallTime = 0;
    double totalTime = 0;
    int32_t direction = 0; // script direction 1-4
};

// The result form the action executor uses.
struct ACTIONRESULTSTEP : ACTIONRESULT {
    ACTIONRESULTSTEP() = default;
    // The result with value 0 and no push.
    explicit ACTIONRESULTSTEP(const ACTIONRESULT& result) : ACTIONRESULT(result) {}

    int32_t value = 0;
    int32_t pushFlag = 0; // 1 may push (traced), 2 the form without amount of ActionResult_Amount1
    KNOCKBACKRECORD knockBack;
    std::vector<ACTIONRESULT> further; // appended by the rules layer
};

// What the trace hands to the rules layer's impact damage with the result
// step: the knock-back's kind and the cells it touched.
struct KNOCKBACKREPORT {
    int32_t kind = 0;
    int32_t direction = 0; // script direction 1-4, 0 none
    int32_t value = 0;     // the action's knock-back value
    int32_t unitNumber = 0;
    int32_t struckUnit = 0; // kind 6
    BTLOBJECT* struckPiece = nullptr;
    GRIDPOINT source{-1, -1, 0};
    GRIDPOINT target{-1, -1, 0};
    GRIDPOINT landing{-1, -1, 0};
    GRIDPOINT end{-1, -1, 0};
};

// The rules layer's record of one action's outcome; reset per action.
struct ACTIONRESULTHOLDER {
    ACTIONRESULTHOLDER() = default;
    ACTIONRESULTHOLDER(const ACTIONRESULTHOLDER& other) { *this = other; }
    ACTIONRESULTHOLDER& operator=(const ACTIONRESULTHOLDER& other);
    ACTIONRESULTHOLDER(ACTIONRESULTHOLDER&&) noexcept = default;
    ACTIONRESULTHOLDER& operator=(ACTIONRESULTHOLDER&&) noexcept = default;

    // Results emptied, chain flag and effect id 0.
    void Reset(int32_t command);
    // Appends a copy of the result (or step) and returns it.
    ACTIONRESULT* Add(const ACTIONRESULT& result);
    ACTIONRESULTSTEP* Add(const ACTIONRESULTSTEP& step);

    int32_t command = 0;
    std::vector<std::unique_ptr<ACTIONRESULT>> results; // steps where made as steps
    int32_t chain = 0;
    int32_t effectId = 0;
};

// The record the rules layer's action executor reads for one action.
struct ACTIONEXECREQUEST {
    int32_t command = 0;
    const SkillData* parameter = nullptr;
    TARGETSPEC* target = nullptr;
    int32_t unitNumber = 0;
    int32_t unitX = 0;
    int32_t unitZ = 0;
    int32_t aimX = 0;
    int32_t aimZ = 0;
    std::vector<TARGETCELL> targets;
    bool lastUnit = false;
    int32_t reserved = 0;
    bool lastAction = false;
    // The executor's chain flag of the running action (the knock-back trace
    // reads it to count earlier pushes).
    int32_t chain = 0;
};

// The step of a result, or null for a plain result.
ACTIONRESULTSTEP* ActionResult_AsStep(ACTIONRESULT* result);
const ACTIONRESULTSTEP* ActionResult_AsStep(const ACTIONRESULT* result);

// The makers. Arguments are (unit number, ...); an amount of
// ACTIONRESULT_NO_AMOUNT gives the form without amount.
ACTIONRESULT ActionResult_Plain(int32_t unit, int32_t a);
ACTIONRESULT ActionResult_Amount(int32_t unit, int32_t amount, int32_t b);
ACTIONRESULT ActionResult_Base(int32_t unit); // the base form without amount
ACTIONRESULTSTEP ActionResult_Mode1(int32_t unit, int32_t a, int32_t b);
ACTIONRESULTSTEP ActionResult_Mode2(int32_t unit, int32_t a);
ACTIONRESULTSTEP ActionResult_Status(const BTLMESSAGE* record, int32_t a);
ACTIONRESULTSTEP ActionResult_StatusAlt(const BTLMESSAGE* record, int32_t a);
ACTIONRESULTSTEP ActionResult_Mode0(int32_t unit, int32_t a);
ACTIONRESULTSTEP ActionResult_NoAmount(int32_t unit, int32_t a);
ACTIONRESULTSTEP ActionResult_Amount1(int32_t unit, int32_t amount, int32_t b, int32_t c);
ACTIONRESULTSTEP ActionResult_Amount2(int32_t unit, int32_t amount, int32_t b);
ACTIONRESULTSTEP ActionResult_Amount3(int32_t unit, int32_t amount, int32_t b);
// The makers that exist beside them: the plain form with display mode 2 or
// 3, and the amount set on an existing result (mode 1 positive, 2 negative,
// kind 2 for none).
ACTIONRESULT ActionResult_PlainMode(int32_t unit, int32_t a, int32_t displayMode);
void ActionResult_SetAmount(ACTIONRESULT* result, int32_t amount);
