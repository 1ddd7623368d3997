/*
 * Builds, copies and reads the results an action has on units. The makers at the end turn a unit
 * number and amount into either a plain result or a step, through the shared Fill and Step
 * helpers. The holder keeps each result on the heap behind its base type, so the code casts back
 * to the step form wherever the difference matters. Message records are duplicated on every copy,
 * so no two results share one.
 */
#include "battle/core/ActionResult.h"

#include <cstring>

int32_t ActionResult_HitMarkEffect(const ACTIONRESULTBASE& result) {
    // A miss is decided before the display mode is looked at, so the mode stored in a miss has no
    // influence on its mark.
    if (result.kind == ACTIONRESULT_MISS) return 80;
    if (result.kind != ACTIONRESULT_AMOUNT) return 0;
    switch (result.displayMode) {
    case 0:
    case 1:
        return 76;
    case 2:
        return 77;
    case 3:
        return 78;
    case 4:
        return 79;
    default:
        return 0;
    }
}

std::unique_ptr<BTLMESSAGE> ACTIONRESULT::CopyMessage(const BTLMESSAGE* record) {
    if (!record) return nullptr;
    auto copy = std::make_unique<BTLMESSAGE>();
    std::memcpy(copy->values, record->values, sizeof(copy->values));
    // Clearing first leaves zeros behind a short name. A name that fills the whole field stays
    // without terminator in the copy too, so readers of the copy must bound their reads as well.
    std::memset(copy->name, 0, sizeof(copy->name));
    // A full-length name has no terminator; never read past the record.
    std::memcpy(copy->name, record->name, strnlen(record->name, sizeof(record->name)));
    return copy;
}

ACTIONRESULT::ACTIONRESULT(const ACTIONRESULT& other)
    : ACTIONRESULTBASE(other), unitNumber(other.unitNumber), hit(other.hit), variant(other.variant),
      messageA(CopyMessage(other.messageA.get())), messageB(CopyMessage(other.messageB.get())),
      extra(other.extra), sort(other.sort) {}

ACTIONRESULT& ACTIONRESULT::operator=(const ACTIONRESULT& other) {
    // Both operands being the same object would only rebuild the records from themselves.
    if (this == &other) return *this;
    ACTIONRESULTBASE::operator=(other);
    unitNumber = other.unitNumber;
    hit = other.hit;
    variant = other.variant;
    messageA = CopyMessage(other.messageA.get());
    messageB = CopyMessage(other.messageB.get());
    extra = other.extra;
    sort = other.sort;
    return *this;
}

ACTIONRESULTHOLDER& ACTIONRESULTHOLDER::operator=(const ACTIONRESULTHOLDER& other) {
    // Without this check, clearing the results below would also empty the source before it is
    // read.
    if (this == &other) return *this;
    command = other.command;
    chain = other.chain;
    effectId = other.effectId;
    results.clear();
    for (const auto& r : other.results) {
        // Add is chosen by static type. Passing a step as its base would pick the plain overload
        // and lose its value, push flag, knock-back and further results.
        if (const ACTIONRESULTSTEP* step = ActionResult_AsStep(r.get()))
            Add(*step);
        else
            Add(*r);
    }
    return *this;
}

void ACTIONRESULTHOLDER::Reset(int32_t newCommand) {
    command = newCommand;
    results.clear();
    chain = 0;
    effectId = 0;
}

ACTIONRESULT* ACTIONRESULTHOLDER::Add(const ACTIONRESULT& result) {
    // Constructs exactly the base type, whatever the argument really is. Callers holding a base
    // pointer must ask ActionResult_AsStep first, as the assignment above does.
    results.push_back(std::make_unique<ACTIONRESULT>(result));
    return results.back().get();
}

ACTIONRESULTSTEP* ACTIONRESULTHOLDER::Add(const ACTIONRESULTSTEP& step) {
    auto copy = std::make_unique<ACTIONRESULTSTEP>(step);
    // Taken before the move empties the pointer. The address stays valid when the vector grows,
    // since only the owning pointers move, but it ends with Reset or an assignment to the holder.
    ACTIONRESULTSTEP* out = copy.get();
    results.push_back(std::move(copy));
    return out;
}

ACTIONRESULTSTEP* ActionResult_AsStep(ACTIONRESULT* result) {
    // The cast can tell the forms apart at run time because the base has a virtual destructor; a
    // null argument gives null.
    return dynamic_cast<ACTIONRESULTSTEP*>(result);
}

const ACTIONRESULTSTEP* ActionResult_AsStep(const ACTIONRESULT* result) {
    return dynamic_cast<const ACTIONRESULTSTEP*>(result);
}

namespace {

// Negating the smallest 32-bit value would overflow, so each caller filters ACTIONRESULT_NO_AMOUNT
// first.
int32_t Magnitude(int32_t amount) {
    // Only the "none" amount has no magnitude, and it never gets here.
    return amount < 0 ? -amount : amount;
}

// Sets the fields the makers vary and leaves the message records and sort at their defaults.
void Fill(ACTIONRESULT* r, int32_t unit, int32_t kind, int32_t amount, int32_t mode, int32_t hit,
          int32_t variant, int32_t extra) {
    r->unitNumber = unit;
    r->kind = kind;
    r->amount = amount;
    r->displayMode = mode;
    r->hit = hit;
    r->variant = variant;
    r->extra = extra;
}

ACTIONRESULTSTEP Step(int32_t unit, int32_t kind, int32_t amount, int32_t mode, int32_t hit, int32_t variant,
                      int32_t extra, int32_t value, int32_t pushFlag) {
    ACTIONRESULTSTEP s;
    Fill(&s, unit, kind, amount, mode, hit, variant, extra);
    s.value = value;
    s.pushFlag = pushFlag;
    return s;
}

} // namespace

ACTIONRESULT ActionResult_Plain(int32_t unit, int32_t a) {
    return ActionResult_PlainMode(unit, a, 1);
}

ACTIONRESULT ActionResult_PlainMode(int32_t unit, int32_t a, int32_t displayMode) {
    ACTIONRESULT r;
    Fill(&r, unit, ACTIONRESULT_NONE, 0, displayMode, 1, a, 0);
    return r;
}

ACTIONRESULT ActionResult_Base(int32_t unit) {
    ACTIONRESULT r;
    Fill(&r, unit, ACTIONRESULT_MISS, 0, 1, 0, 0, 0);
    return r;
}

ACTIONRESULT ActionResult_Amount(int32_t unit, int32_t amount, int32_t b) {
    if (amount == ACTIONRESULT_NO_AMOUNT) return ActionResult_Base(unit);
    ACTIONRESULT r;
    // The sign is dropped and the mode is 1 either way: -25 and 25 both store 25 and show effect
    // 76.
    Fill(&r, unit, ACTIONRESULT_AMOUNT, Magnitude(amount), 1, 1, b, 0);
    return r;
}

// Unlike ActionResult_Amount, this keeps the sign as the display mode: -30 stores 30 with mode 2,
// which shows effect 77. Unit number, hit and variant stay as they were, also when the amount is
// none.
void ActionResult_SetAmount(ACTIONRESULT* result, int32_t amount) {
    if (amount == ACTIONRESULT_NO_AMOUNT) {
        result->kind = ACTIONRESULT_MISS;
        result->amount = 0;
        return;
    }
    result->kind = ACTIONRESULT_AMOUNT;
    result->amount = Magnitude(amount);
    result->displayMode = amount < 0 ? 2 : 1;
}

ACTIONRESULTSTEP ActionResult_Mode1(int32_t unit, int32_t a, int32_t b) {
    // Here a becomes the variant, whose bit 0 matters for pushes, and b the step's value.
    return Step(unit, ACTIONRESULT_NONE, 0, 1, 1, a, 0, b, 1);
}

ACTIONRESULTSTEP ActionResult_Mode2(int32_t unit, int32_t a) {
    return Step(unit, ACTIONRESULT_NONE, 0, 2, 1, 0, 0, a, 0);
}

ACTIONRESULTSTEP ActionResult_Status(const BTLMESSAGE* record, int32_t a) {
    ACTIONRESULTSTEP s = Step(0, ACTIONRESULT_NONE, 0, 0, 1, 0, 0, a, 0);
    s.messageA = ACTIONRESULT::CopyMessage(record);
    return s;
}

ACTIONRESULTSTEP ActionResult_StatusAlt(const BTLMESSAGE* record, int32_t a) {
    ACTIONRESULTSTEP s = Step(0, ACTIONRESULT_NONE, 0, 0, 1, 0, 0, a, 0);
    s.messageB = ACTIONRESULT::CopyMessage(record);
    return s;
}

ACTIONRESULTSTEP ActionResult_Mode0(int32_t unit, int32_t a) {
    return Step(unit, ACTIONRESULT_NONE, 0, 0, 1, 0, 1, a, 0);
}

ACTIONRESULTSTEP ActionResult_NoAmount(int32_t unit, int32_t a) {
    return Step(unit, ACTIONRESULT_MISS, 0, 1, 0, 0, 0, a, 0);
}

ACTIONRESULTSTEP ActionResult_Amount1(int32_t unit, int32_t amount, int32_t b, int32_t c) {
    if (amount == ACTIONRESULT_NO_AMOUNT) {
        ACTIONRESULTSTEP s = ActionResult_NoAmount(unit, c);
        // Flag 2 tells this form from the one ActionResult_NoAmount makes, which carries 0. The
        // argument b is dropped here and the variant stays 0.
        s.pushFlag = 2;
        return s;
    }
    return Step(unit, ACTIONRESULT_AMOUNT, Magnitude(amount), 1, 1, b, 0, c, 1);
}

ACTIONRESULTSTEP ActionResult_Amount2(int32_t unit, int32_t amount, int32_t b) {
    if (amount == ACTIONRESULT_NO_AMOUNT) return ActionResult_NoAmount(unit, b);
    return Step(unit, ACTIONRESULT_AMOUNT, Magnitude(amount), 2, 1, 0, 0, b, 0);
}

ACTIONRESULTSTEP ActionResult_Amount3(int32_t unit, int32_t amount, int32_t b) {
    if (amount == ACTIONRESULT_NO_AMOUNT) return ActionResult_NoAmount(unit, b);
    return Step(unit, ACTIONRESULT_AMOUNT, Magnitude(amount), 3, 1, 0, 0, b, 0);
}
