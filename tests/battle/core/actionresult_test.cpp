// The result records: the makers' fields, the form without amount, copies
// owning their message records, and results shown one a second on a battle.
#include "tests/battle/core/BattleHarness.h"

#include "battle/core/ActionResult.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One row: a step as its maker built it, then the values expected in it. The last, effect, is not
// a field of the step but what ActionResult_HitMarkEffect returns for it.
struct MakerCase {
    const char* name;
    ACTIONRESULTSTEP made;
    int32_t unit, kind, amount, mode, hit, variant, extra, value, push, effect;
};

// Some makers return the smaller ACTIONRESULT. Widening it lets one table hold both forms, and the
// fields it lacks are then checked at their defaults.
ACTIONRESULTSTEP AsStep(const ACTIONRESULT& r) {
    return ACTIONRESULTSTEP(r);
}

TEST(ActionResultTest, MakersFillTheirFields) {
    const int32_t none = ACTIONRESULT_NO_AMOUNT;
    // Amounts lose their sign, so -12 is stored as 12. A missing amount turns kind 1 into 2 and
    // clears hit and variant, whatever was passed. The effect for kind 1 is 75 plus the mode, as
    // in 76, 77 and 78; kind 2 gives 80 and kind 0 gives 0.
    const MakerCase cases[] = {
        {"Plain", AsStep(ActionResult_Plain(4, 7)), 4, 0, 0, 1, 1, 7, 0, 0, 0, 0},
        {"Amount", AsStep(ActionResult_Amount(4, -12, 3)), 4, 1, 12, 1, 1, 3, 0, 0, 0, 76},
        {"Amount none", AsStep(ActionResult_Amount(4, none, 3)), 4, 2, 0, 1, 0, 0, 0, 0, 0, 80},
        {"Mode1", ActionResult_Mode1(4, 7, 9), 4, 0, 0, 1, 1, 7, 0, 9, 1, 0},
        {"Mode2", ActionResult_Mode2(4, 7), 4, 0, 0, 2, 1, 0, 0, 7, 0, 0},
        {"Mode0", ActionResult_Mode0(4, 7), 4, 0, 0, 0, 1, 0, 1, 7, 0, 0},
        {"NoAmount", ActionResult_NoAmount(4, 7), 4, 2, 0, 1, 0, 0, 0, 7, 0, 80},
        {"Amount1", ActionResult_Amount1(4, -25, 1, 6), 4, 1, 25, 1, 1, 1, 0, 6, 1, 76},
        {"Amount1 none", ActionResult_Amount1(4, none, 1, 6), 4, 2, 0, 1, 0, 0, 0, 6, 2, 80},
        {"Amount2", ActionResult_Amount2(4, 30, 5), 4, 1, 30, 2, 1, 0, 0, 5, 0, 77},
        {"Amount2 none", ActionResult_Amount2(4, none, 5), 4, 2, 0, 1, 0, 0, 0, 5, 0, 80},
        {"Amount3", ActionResult_Amount3(4, 8, 5), 4, 1, 8, 3, 1, 0, 0, 5, 0, 78},
        {"Amount3 none", ActionResult_Amount3(4, none, 5), 4, 2, 0, 1, 0, 0, 0, 5, 0, 80},
        {"Status", ActionResult_Status(nullptr, 7), 0, 0, 0, 0, 1, 0, 0, 7, 0, 0},
    };
    for (const MakerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ACTIONRESULTSTEP& r = c.made;
        EXPECT_EQ(r.unitNumber, c.unit);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.amount, c.amount);
        EXPECT_EQ(r.displayMode, c.mode);
        EXPECT_EQ(r.hit, c.hit);
        EXPECT_EQ(r.variant, c.variant);
        EXPECT_EQ(r.extra, c.extra);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.pushFlag, c.push);
        EXPECT_EQ(ActionResult_HitMarkEffect(r), c.effect);
        EXPECT_EQ(r.knockBack.kind, 0);
        EXPECT_TRUE(r.further.empty());
    }
}

TEST(ActionResultTest, SetAmountAndUnshownModes) {
    ACTIONRESULT r = ActionResult_PlainMode(2, 0, 3);
    EXPECT_EQ(r.displayMode, 3);
    // Setting an amount also overrides the mode: the 3 given to the maker becomes 2.
    ActionResult_SetAmount(&r, -40);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.amount, 40);
    EXPECT_EQ(r.displayMode, 2);
    ActionResult_SetAmount(&r, ACTIONRESULT_NO_AMOUNT);
    EXPECT_EQ(r.kind, 2);
    // The last number is the mode. Modes 5 and -1 fall outside the range and give no effect, while
    // 4 is the highest that has one.
    EXPECT_EQ(ActionResult_HitMarkEffect(ACTIONRESULTBASE{1, 5, 5}), 0);
    EXPECT_EQ(ActionResult_HitMarkEffect(ACTIONRESULTBASE{1, 5, -1}), 0);
    EXPECT_EQ(ActionResult_HitMarkEffect(ACTIONRESULTBASE{1, 5, 4}), 79);
}

TEST(ActionResultTest, CopiesOwnTheirMessageRecordsAndOutliveTheSource) {
    BTLMESSAGE a{};
    a.values[0] = 11;
    std::memset(a.name, 'N', sizeof(a.name)); // a full name has no terminator
    BTLMESSAGE b{};
    b.values[7] = 22;
    std::strcpy(b.name, "Sleep");

    ACTIONRESULTHOLDER holder;
    holder.Reset(31);
    // Add returns the stored step, so the second message can be attached after the result is
    // already in the holder.
    ACTIONRESULTSTEP* first = holder.Add(ActionResult_Status(&a, 1));
    a.values[0] = 0; // the maker took a copy
    first->messageB = ACTIONRESULT::CopyMessage(&b);
    holder.Add(ActionResult_Plain(3, 0));

    // The source lives on the heap so that it can be destroyed before the checks. If a copy shared
    // its message records, they would be gone by then.
    auto source = std::make_unique<ACTIONRESULTSTEP>(*first);
    ACTIONRESULTSTEP copy = *source;
    ACTIONRESULTHOLDER holderCopy = holder;
    EXPECT_NE(copy.messageA.get(), source->messageA.get());
    source.reset();
    // Empties the holder that first points into, so first must not be used from here on.
    holder.Reset(0);

    ASSERT_TRUE(copy.messageA && copy.messageB);
    EXPECT_EQ(copy.messageA->values[0], 11);
    // The length is passed explicitly because reading up to a terminator would run past the 32
    // characters.
    EXPECT_EQ(std::string(copy.messageA->name, sizeof(copy.messageA->name)), std::string(32, 'N'));
    EXPECT_STREQ(copy.messageB->name, "Sleep");
    EXPECT_EQ(copy.messageB->values[7], 22);

    ASSERT_EQ(holderCopy.results.size(), 2u);
    EXPECT_EQ(holderCopy.command, 31);
    const ACTIONRESULTSTEP* kept = ActionResult_AsStep(holderCopy.results[0].get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->messageA->values[0], 11);
    // The second result was added in the plain form and must stay so through the copy, hence null
    // instead of a step.
    EXPECT_EQ(ActionResult_AsStep(holderCopy.results[1].get()), nullptr);
    EXPECT_TRUE(holder.results.empty());
}

} // namespace

// ---- Shown on a battle.

namespace {

class HitMarkTest : public BattleHarness {};

TEST_F(HitMarkTest, ResultsOfOneUnitShowOneSecondApart) {
    // The file must exist before the tables are reloaded, and the reload must come before the
    // battle begins. Records 76 and 80 are the effects that an amount in mode 1 and a missing
    // amount ask for.
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtEffect.dat",
                                       Fixture::KdbImage(std::vector<Battle::BTEFFECT_RECORD>{
                                           Fixture::EffectRecord(76, 1), Fixture::EffectRecord(80, 1)})));
    Fixture::ReloadBattleTables();
    WriteUnits({Harness::Unit(3, "Ann", 1, 1)});
    GameMode = GAMEMODE_ADVENTURE;
    ASSERT_EQ(Battle_Begin(1, 1, 1), 1);
    BTLOBJECT* ann = UnitNamed("Ann");
    // The three results are queued for Ann without a step in between, so the gaps measured below
    // come from the queue itself.
    ASSERT_TRUE(B()->AddTimer(ann, ActionResult_Amount1(0, -25, 0, 0)));
    ASSERT_TRUE(B()->AddTimer(ann, ActionResult_Amount2(0, ACTIONRESULT_NO_AMOUNT, 0)));
    ASSERT_TRUE(B()->AddTimer(ann, ActionResult_Amount1(0, 3, 0, 0)));
    FRAMEMESSAGE message;
    message.stepLength = Harness::kStep;
    message.timeRuns = message.logicActive = true;
    // The call list is shared and already holds whatever the start of the battle recorded.
    Fixture::FakeEffects::calls.clear();
    std::vector<int> shownAt;
    for (int step = 0; step < 200; ++step) {
        // Calls past this count were made by the current step, which dates each shown effect by
        // its step number.
        const size_t before = Fixture::FakeEffects::calls.size();
        B()->Step(&message);
        for (size_t i = before; i < Fixture::FakeEffects::calls.size(); ++i)
            if (Fixture::FakeEffects::calls[i] == "Effect_Dispatch") shownAt.push_back(step);
    }
    ASSERT_EQ(shownAt.size(), 3u);
    // Sixty steps of Harness::kStep make the one second in the test's name. The last result thus
    // shows 120 steps after the first, well inside the 200 played.
    EXPECT_EQ(shownAt[1] - shownAt[0], 60);
    EXPECT_EQ(shownAt[2] - shownAt[1], 60);
}

} // namespace
