// Whole battles on the headless harness, from the script's battle command to
// the result the script goes on with: two computer sides that fight it out.
#include "tests/battle/core/DuelFixture.h"

#include "battle/core/Controls.h"

namespace {

class WholeBattleTest : public DuelFixture {};

TEST_F(WholeBattleTest, TwoComputerSidesFightUntilOneIsGone) {
    struct Case {
        const char* name;
        float annHp, annPower, orcHp, orcPower;
        int32_t result; // what variable 12 holds when the loser's end script runs
        size_t strikes; // Ann and the Orc by turns, Ann first
        bool annStands;
    };
    // Ann comes first in the turn list (the lower race): in the first case
    // she fells the Orc in the third round before it strikes again; in the
    // second the Orc outlasts her.
    const Case cases[] = {
        {"the party wins", 30, 10, 25, 8, 1, 5, true},
        {"the enemy wins", 15, 4, 40, 6, 2, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rules = DuelRules{};
        ScriptMachine.SetVar(42, -1);
        ASSERT_TRUE(StartDuel(c.annHp, c.annPower, c.orcHp, c.orcPower));
        const int32_t annNumber = ann->GetUnitNumber(), orcNumber = orc->GetUnitNumber();
        // Both sides are the computer's.
        ann->controlMode = 2;
        orc->controlMode = 2;
        int inputFrames = 0;
        const bool ended = FramesUntil(
            [&] {
                inputFrames += Kind() == CONTROLKIND_INPUT;
                return B() == nullptr;
            },
            3000);
        ASSERT_TRUE(ended) << "rounds " << rules.rounds << " strikes " << rules.strikes.size();
        Frame(); // the starting script goes on with the result
        EXPECT_EQ(inputFrames, 0) << "no side waited for the player";
        EXPECT_EQ(Var(42), c.result) << "the loser's end script ran";
        EXPECT_EQ(Var(SCRIPT_VAR_RESULT), c.result);
        EXPECT_EQ(Var(40), c.result);
        EXPECT_EQ(rules.rounds, 3) << "a turn step after each round's actions";
        ASSERT_EQ(rules.strikes.size(), c.strikes);
        for (size_t i = 0; i < rules.strikes.size(); ++i) {
            const bool annStrikes = i % 2 == 0;
            EXPECT_EQ(rules.strikes[i],
                      std::make_pair(annStrikes ? annNumber : orcNumber, annStrikes ? orcNumber : annNumber))
                << i;
        }
        EXPECT_EQ(rules.hp[annNumber] > 0, c.annStands);
        EXPECT_EQ(rules.hp[orcNumber] > 0, !c.annStands);
    }
}

} // namespace
