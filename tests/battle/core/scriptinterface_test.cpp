// The battle procedures of the script run against a harness battle: unit
// queries by name and number, the camera and its three times, the script
// queue with its sync ids, hit marks now and delayed, secret items and
// breakable objects.
#include "tests/battle/core/BattleHarness.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/BattleServices.h"
#include "battle/core/ScriptInterface.h"
#include "script/GameHooks.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptValue.h"

namespace {

ScriptValue I(int32_t v) {
    return ScriptValue::Literal(v);
}
ScriptValue F(float v) {
    return ScriptValue::Float(v);
}
ScriptValue T(const char* v) {
    return ScriptValue::Text(v);
}

// Stands for a number the script leaves out. The procedures take a value this large as not given,
// so the component concerned keeps what it had or the call does nothing.
constexpr float kGone = 1e9f;
// The id of the one record SetUp writes to BtEffect.dat, so any other number, such as 99, is an
// unknown effect.
constexpr int kEffect = 12;

// Lives at namespace scope because the lambda that counts in it has no captures. It outlasts a
// test, so SetUp sets it back to 0.
int g_dispatched = 0;

} // namespace

// Runs the script's system procedures as a script would, by number and argument list, against the
// harness battle. Call brings the answer back through the result variable. ScriptQueue, Items and
// MarkerIds then let a test read what was queued without playing it.
class ScriptInterfaceTest : public BattleHarness {
  protected:
    void SetUp() override {
        BattleHarness::SetUp();
        ScriptInterface_Install();
        g_dispatched = 0;
        BattleSeam.Effect_Dispatch = [](const EFFECTREQUEST*) {
            ++g_dispatched;
            return Fixture::FakeEffects::Token();
        };
        // The table file has to be on disk before ReloadBattleTables below, which reads the effect
        // records that the hit mark tests look up.
        ASSERT_TRUE(Fixture::WriteDataFile(
            folders->Prog(), "BtEffect.dat",
            Fixture::KdbImage(std::vector<Battle::BTEFFECT_RECORD>{Fixture::EffectRecord(kEffect, 1)})));
        Fixture::ReloadBattleTables();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the script hooks first, then the harness they were
        // installed on.
        ScriptBattleHooks_Reset();
        BattleHarness::TearDown();
    }

    // A battle with Ann (race 5) on (2, 3), Bob (race 7) on (4, 4) and Cid,
    // who keeps the party alive, on (7, 6); in its opening.
    BATTLESYSTEM* Start() {
        WriteUnits({Harness::Unit(5, "Ann", 2, 3), Harness::Unit(7, "Bob", 4, 4, UNITFLAG_ENEMY),
                    Harness::Unit(6, "Cid", 7, 6)});
        // Null when the battle does not start or never reaches battle mode, so each test asserts
        // on the result before it touches a unit.
        if (!StartFromScript() || !FramesUntil([] { return GameMode == GAMEMODE_BATTLE; })) return nullptr;
        return B();
    }

    // Runs procedure `number` with the arguments; variable 9 afterwards (-77
    // when the procedure left it alone).
    static int32_t Call(int number, std::vector<ScriptValue> args = {}) {
        // No case expects -77, so a result left over from the call before cannot pass for an
        // answer.
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, -77);
        // The number goes in front, as the script passes it: Call(330, {T("ann"), I(n)}) hands
        // over 330, "ann", n.
        args.insert(args.begin(), I(number));
        CallSystem(ScriptArgList(args), 0.016f);
        return Var(SCRIPT_VAR_RESULT);
    }

    // The queue that the next script item would go to. It changes when a queue is started, when an
    // anime runs alongside and on procedure 370, so ask again after such a call. Null without a
    // battle.
    static ANIMEQUEUE* ScriptQueue() { return Battle_GetScriptQueue(false, nullptr, nullptr); }
    // Needs a running battle that has the unit, since the pointer is used unchecked.
    static int Number(const char* name) { return UnitNamed(name)->GetUnitNumber(); }

    // Picks by the item's real type and keeps the queue's order. The pointers are the queue's own
    // items, not copies.
    template <class Item> static std::vector<Item*> Items(const ANIMEQUEUE* queue) {
        std::vector<Item*> out;
        for (ANIMEITEM* i : queue->items)
            if (auto* item = dynamic_cast<Item*>(i)) out.push_back(item);
        return out;
    }
    // A marker keeps its sync id in option. Two queues with equal lists are tied together at the
    // same markers.
    static std::vector<int32_t> MarkerIds(const ANIMEQUEUE* queue) {
        std::vector<int32_t> out;
        for (ANIMEITEM* m : queue->markers)
            out.push_back(m->option);
        return out;
    }
};

TEST_F(ScriptInterfaceTest, UnitQueriesFindUnitsByNameAndByNumber) {
    ASSERT_TRUE(Start());
    const int ann = Number("Ann"), bob = Number("Bob");
    // By name and by number the queries come in pairs: 331 and 332 compare the race, 336 and 337
    // read it, 360/361 and 365/366 give column and row. 330 compares a name with a number, 335
    // turns a name into a number and 355 looks on a cell. 9999 is no unit's number; a miss answers
    // 0.
    struct Case {
        int number;
        std::vector<ScriptValue> args;
        int32_t result;
    } cases[] = {
        {330, {T("ann"), I(ann)}, 1}, // names compare without case
        {330, {T("Ann"), I(bob)}, 0}, {330, {T("Ann"), I(0)}, 0}, {330, {T("*"), I(0)}, 0},
        {331, {T("Bob"), I(7)}, 1},   {331, {T("Bob"), I(5)}, 0}, {332, {I(bob), I(7)}, 1},
        {332, {I(9999), I(7)}, 0},    {335, {T("Bob")}, bob},     {335, {T("Nobody")}, 0},
        {336, {T("Ann")}, 5},         {337, {I(bob)}, 7},         {355, {I(2), I(3)}, ann},
        {355, {I(0), I(0)}, 0},       {360, {T("Ann")}, 2},       {361, {T("Ann")}, 3},
        {365, {I(bob)}, 4},           {366, {I(bob)}, 4},         {366, {I(9999)}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(Call(c.number, c.args), c.result);
    }

    // Directions: script 1-4 are 0-3, 5 is 4; others change nothing.
    Call(400, {T("Ann"), I(3)});
    EXPECT_EQ(UnitNamed("Ann")->direction, 2);
    Call(401, {I(bob), I(5)});
    EXPECT_EQ(UnitNamed("Bob")->direction, 4);
    Call(401, {I(bob), I(9)});
    EXPECT_EQ(UnitNamed("Bob")->direction, 4);
    // Reading goes back to the script's count, one above the stored direction: Bob's 4 reads as 5
    // and Ann's 2 as 3.
    EXPECT_EQ(Battle_GetUnitScriptDir("Bob"), 5);
    EXPECT_EQ(Battle_GetUnitScriptDir(ann), 3);
}

TEST_F(ScriptInterfaceTest, LookAtMovesOnlyTheGivenComponents) {
    BATTLESYSTEM* b = Start();
    ASSERT_TRUE(b);
    BTLCAMERA& camera = b->camera;
    // Jump sets the target without a movement, so y = 2 and z = 3 are known values that the call
    // must leave alone.
    camera.lookAt.Jump(D3DXVECTOR3(1, 2, 3));
    // Ann is followed beforehand so that the null check further down shows that a look at a point
    // ends the following.
    b->follow.Set(UnitNamed("Ann"), std::nan(""));

    Call(340, {F(6)}); // x alone
    // The script's x is a grid column, not a world coordinate, so the expected value comes from
    // the grid's own conversion. Only its x is compared.
    const D3DXVECTOR3 x = b->grid.GridToWorld3D(FloatTriple{6, 0, 0}, 0);
    EXPECT_FLOAT_EQ(camera.lookAt.target.x, x.x);
    EXPECT_FLOAT_EQ(camera.lookAt.target.y, 2);
    EXPECT_FLOAT_EQ(camera.lookAt.target.z, 3);
    EXPECT_EQ(b->follow.unit, nullptr);

    // All three not given: the look-at stays, the angles and distance move.
    camera.lookAt.Jump(D3DXVECTOR3(1, 2, 3));
    // The arguments are x, y, z, then the yaw in degrees, one more angle and the distance. Here
    // only yaw 90 and distance 50 are given, and the yaw arrives in radians, about 1.5708.
    Call(340, {F(kGone), F(kGone), F(kGone), F(90), F(kGone), F(50)});
    EXPECT_FALSE(camera.lookAt.IsMoving());
    EXPECT_EQ(camera.lookAt.target, D3DXVECTOR3(1, 2, 3));
    EXPECT_NEAR(camera.angles.target.yaw, 90 * 0.017453292f, 1e-6);
    EXPECT_FLOAT_EQ(camera.distance.target, 50);
}

TEST_F(ScriptInterfaceTest, CameraTimesServeOneLookAtAndLookCharUsesTheAutomaticDuration) {
    BATTLESYSTEM* b = Start();
    ASSERT_TRUE(b);
    BTLCAMERA& camera = b->camera;
    camera.lookAt.Jump(D3DXVECTOR3(0, 0, 0));
    camera.distance.Jump(20);

    // The three times belong to the look-at, the angles and the distance, in that order. Those not
    // given become NaN, which leaves the movement its automatic duration.
    Call(350, {F(2), F(kGone), F(kGone)});
    EXPECT_DOUBLE_EQ(b->cameraTimes[0], 2);
    EXPECT_TRUE(std::isnan(b->cameraTimes[1]) && std::isnan(b->cameraTimes[2]));

    // The look-at takes the 2 seconds set above, while the distance, whose time is NaN, falls back
    // to AutoDuration for its new target of 200.
    Call(340, {F(8), F(0), F(7), F(kGone), F(kGone), F(200)});
    EXPECT_DOUBLE_EQ(camera.lookAt.duration, 2);
    EXPECT_DOUBLE_EQ(camera.distance.duration, camera.distance.AutoDuration(200.0f));
    // A look at a point uses the times up, so the next camera call does not inherit them.
    for (double t : b->cameraTimes)
        EXPECT_TRUE(std::isnan(t));

    // Back to a known start, so that the automatic duration to Bob can be worked out again below.
    camera.lookAt.Jump(D3DXVECTOR3(0, 0, 0));
    Call(345, {T("Bob"), F(kGone), F(kGone), F(60)});
    EXPECT_EQ(b->follow.unit, UnitNamed("Bob"));
    const D3DXVECTOR3 bob = b->grid.GridToWorld3D(UnitNamed("Bob")->GetPosition(), 0);
    EXPECT_EQ(camera.lookAt.target, bob);
    EXPECT_DOUBLE_EQ(camera.lookAt.duration, camera.lookAt.AutoDuration(bob));

    // Set times stay with a look at a unit.
    Call(350, {F(0)});
    Call(346, {I(Number("Ann"))});
    EXPECT_FALSE(camera.lookAt.IsMoving()); // time 0 jumps
    // Unlike the look at a point, a look at a unit leaves the times as they are, and 351 is needed
    // to clear them.
    EXPECT_DOUBLE_EQ(b->cameraTimes[0], 0);
    Call(351);
    EXPECT_TRUE(std::isnan(b->cameraTimes[0]));
}

TEST_F(ScriptInterfaceTest, PoseSixHidesTheUnitAndTheBoardTidyUpTakesItOff) {
    ASSERT_TRUE(Start());
    Fixture::FakeUnit* ann = UnitNamed("Ann");
    // Pose 6 only makes the unit invisible at first. It stays on its cell until the opening is
    // over and the board is tidied up.
    Call(402, {T("Ann"), I(6)});
    EXPECT_FALSE(ann->visible);
    // Main or input control means the opening has ended. Before that the unit need not have been
    // marked for removal.
    ASSERT_TRUE(FramesUntil([] { return Kind() == CONTROLKIND_MAIN || Kind() == CONTROLKIND_INPUT; }));
    EXPECT_TRUE(ann->removing);
    EXPECT_LT(ann->GetCell().x, 0); // off the board

    Fixture::FakeUnit* bob = UnitNamed("Bob");
    Call(403, {I(bob->GetUnitNumber()), I(5)});
    EXPECT_TRUE(bob->visible);
    EXPECT_EQ(bob->anime, ANIMEID::FromKind(ANIMEKIND_CAST));
}

TEST_F(ScriptInterfaceTest, HitMarksStartAtOnceOnUnitsAndOnFullyGivenPoints) {
    ASSERT_TRUE(Start());
    // 405 and 406 take a unit, 407 and 408 three coordinates, and then the effect id. `started` is
    // the number of dispatches expected from that one call; a point needs all of its coordinates.
    struct Case {
        int number;
        std::vector<ScriptValue> args;
        int started;
    } cases[] = {
        {405, {T("Ann"), I(kEffect), I(3)}, 1},
        {406, {I(Number("Bob")), I(kEffect)}, 1},
        {405, {T("Nobody"), I(kEffect)}, 0},
        {405, {T("Ann"), I(99)}, 0}, // no such effect
        {407, {F(1), F(0), F(2), I(kEffect), I(1)}, 1},
        {408, {F(1), F(0.5f), F(2), I(kEffect)}, 1},
        {407, {F(1), F(kGone), F(2), I(kEffect)}, 0}, // y missing
        {408, {F(kGone), F(0), F(2), I(kEffect)}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Counted afresh for each row, otherwise the marks started by earlier rows would add up.
        g_dispatched = 0;
        Call(c.number, c.args);
        EXPECT_EQ(g_dispatched, c.started);
    }
}

TEST_F(ScriptInterfaceTest, SyncIdsRunFromTenThousandAndOneAfterBeginAnime) {
    BATTLESYSTEM* b = Start();
    ASSERT_TRUE(b);
    ASSERT_EQ(Kind(), CONTROLKIND_OPENING);
    // Nothing queued: nothing starts, but the counter is reset.
    EXPECT_EQ(Call(371), 0);
    EXPECT_EQ(Kind(), CONTROLKIND_OPENING);
    EXPECT_EQ(Call(372), 0);

    // The first argument is the marker's time after the queue's end, the second the id. Without an
    // id the counter gives the next one, and 999999999 counts as no id, while 55 is used as it
    // stands.
    EXPECT_EQ(Call(376), 10001);
    EXPECT_EQ(Call(376, {F(0.5f)}), 10002);
    EXPECT_EQ(Call(376, {F(0), I(999999999)}), 10003);
    EXPECT_EQ(Call(376, {F(0), I(55)}), 55);
    EXPECT_EQ(MarkerIds(ScriptQueue()), (std::vector<int32_t>{10001, 10002, 10003, 55}));
    EXPECT_DOUBLE_EQ(ScriptQueue()->markers[1]->start, 0.5);

    // Items follow one another; the queue plays over the opening.
    Call(375, {F(1.5f)});
    Call(380, {T("Ann"), I(2)});
    // A negative wait adds an item but no time, so the queue still ends at 1.5. The turn before it
    // has no length either.
    Call(375, {F(-3)});
    ASSERT_EQ(ScriptQueue()->items.size(), 3u);
    EXPECT_EQ(ScriptQueue()->items[1]->kind, ANIMEKIND_TURN);
    EXPECT_DOUBLE_EQ(ScriptQueue()->items[1]->start, 1.5);
    EXPECT_DOUBLE_EQ(ScriptQueue()->EndTime(0), 1.5);
    EXPECT_EQ(Call(371), 1);
    EXPECT_EQ(Kind(), CONTROLKIND_ACTION);
    EXPECT_EQ(Call(372), 1);
    // A refused start still sets the counter back, as the 10001 on the next call shows.
    EXPECT_EQ(Call(371), 0); // not over an action control
    EXPECT_EQ(Call(376), 10001);
    // The queue plays out and the opening comes back.
    ASSERT_TRUE(FramesUntil([] { return Kind() != CONTROLKIND_ACTION; }));
    EXPECT_EQ(Kind(), CONTROLKIND_OPENING);
    // Script direction 2 is stored as 1. The turn item sets it while the queue plays.
    EXPECT_EQ(UnitNamed("Ann")->direction, 1);
    EXPECT_TRUE(ScriptQueue()->Empty()); // a new one
}

TEST_F(ScriptInterfaceTest, ADelayedHitMarkRunsInAQueueOfItsOwn) {
    BATTLESYSTEM* b = Start();
    ASSERT_TRUE(b);
    Call(375, {F(1)});
    ANIMEQUEUE* script = ScriptQueue();
    // The arguments are the unit, the effect, the delay and the hit value.
    Call(410, {T("Ann"), I(kEffect), F(1.5f), I(4)});
    EXPECT_DOUBLE_EQ(script->EndTime(0), 1); // the delay adds nothing
    ASSERT_EQ(b->director.queues.size(), 2u);
    // The test does not rely on the order in which the director keeps the two queues.
    ANIMEQUEUE* own = b->director.queues[1] == script ? b->director.queues[0] : b->director.queues[1];
    ASSERT_EQ(own->items.size(), 1u);
    auto* effect = dynamic_cast<ANIMEEFFECTITEM*>(own->items[0]);
    ASSERT_TRUE(effect);
    // The script queue ends at 1 and the delay is 1.5, so the mark starts at 2.5.
    EXPECT_DOUBLE_EQ(effect->start, 2.5);
    EXPECT_EQ(effect->value, 4);
    // Equal ids tie the new queue to the script queue, so the delay counts from the script's own
    // progress.
    EXPECT_EQ(MarkerIds(own), MarkerIds(script));
    EXPECT_EQ(ScriptQueue(), script); // later items still go to the script queue

    // Without a delay the item goes into the script queue; the hit value of
    // the point form is the argument after the delay.
    Call(412, {F(1), F(0), F(2), I(kEffect), F(kGone), I(6)});
    auto effects = Items<ANIMEEFFECTITEM>(script);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->value, 6);
    EXPECT_DOUBLE_EQ(effects[0]->start, 1);
    Call(413, {F(1), F(kGone), F(2), I(kEffect)}); // a coordinate missing: nothing
    EXPECT_EQ(Items<ANIMEEFFECTITEM>(script).size(), 1u);
}

TEST_F(ScriptInterfaceTest, AnAnimeRunAlongsideSendsLaterItemsToANewQueue) {
    BATTLESYSTEM* b = Start();
    ASSERT_TRUE(b);
    // The anime runs 2 seconds after the 1 second wait, so its item ends at 3.
    UnitNamed("Ann")->animeLength = 2;
    Call(375, {F(1)});
    ANIMEQUEUE* first = ScriptQueue();
    Call(386, {T("Ann"), T("slash"), I(1), I(1)});
    ASSERT_EQ(first->items.size(), 3u);
    EXPECT_EQ(first->items[1]->kind, ANIMEKIND_UNIT_ANIME);
    EXPECT_DOUBLE_EQ(first->items[1]->end, 3);
    EXPECT_EQ(first->items[2]->kind, ANIMEKIND_APPLY_STATE);
    // The new queue begins with a wait up to 1, the time at which the anime starts. Later items
    // therefore run beside the anime and not after it, and the shared marker keeps both queues in
    // step.
    ANIMEQUEUE* second = ScriptQueue();
    ASSERT_NE(second, first);
    ASSERT_EQ(second->items.size(), 1u);
    EXPECT_EQ(second->items[0]->kind, ANIMEKIND_WAIT);
    EXPECT_DOUBLE_EQ(second->items[0]->end, 1);
    EXPECT_EQ(MarkerIds(second), MarkerIds(first));
    Call(375, {F(1)});
    EXPECT_EQ(second->items.size(), 2u);

    // Without a name only the state item; "*" is no name.
    Call(387, {I(Number("Bob")), T("*")});
    EXPECT_EQ(second->items.back()->kind, ANIMEKIND_APPLY_STATE);
    // 370 opens a new queue at once.
    Call(370);
    EXPECT_NE(ScriptQueue(), second);
    EXPECT_TRUE(ScriptQueue()->Empty());
}

TEST_F(ScriptInterfaceTest, CameraAndStandItemsGoIntoTheQueueAndClearTheTimes) {
    BATTLESYSTEM* b = Start();
    ASSERT_TRUE(b);
    Call(350, {F(2), F(3), F(4)});
    // Arguments left off the end count as not given, just like kGone, so the second angle and the
    // distance become NaN in the item.
    Call(390, {F(1), F(0), F(2), F(45)});
    ANIMEQUEUE* q = ScriptQueue();
    // One call lays two items, because the look-at and the angles with the distance have times of
    // their own.
    ASSERT_EQ(q->items.size(), 2u);
    auto* look = dynamic_cast<ANIMELOOKATITEM*>(q->items[0]);
    auto* angles = dynamic_cast<ANIMECAMERAITEM*>(q->items[1]);
    ASSERT_TRUE(look && angles);
    EXPECT_DOUBLE_EQ(look->moveTime, 2);
    EXPECT_DOUBLE_EQ(angles->angleTime, 3);
    EXPECT_DOUBLE_EQ(angles->distanceTime, 4);
    EXPECT_NEAR(angles->yaw, 45 * 0.017453292f, 1e-6);
    EXPECT_TRUE(std::isnan(angles->pitch) && std::isnan(angles->distance));
    for (double t : b->cameraTimes)
        EXPECT_TRUE(std::isnan(t));

    Call(395, {T("Bob")});
    EXPECT_EQ(q->items[2]->kind, ANIMEKIND_FOLLOW);
    // Pose 6 in the queue becomes a visibility item. An ordinary pose, as in the next call, adds
    // two items, and an unknown unit adds none.
    Call(382, {T("Ann"), I(6)});
    EXPECT_EQ(q->items.back()->kind, ANIMEKIND_VISIBLE);
    const size_t before = q->items.size();
    Call(383, {I(Number("Ann")), I(1)});
    EXPECT_EQ(q->items.size(), before + 2);
    Call(382, {T("Nobody"), I(1)});
    EXPECT_EQ(q->items.size(), before + 2);
}

TEST_F(ScriptInterfaceTest, SecretItemsArePlacedReadChangedAndRemoved) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Call(420, {I(2), I(2), I(7), I(8), I(0), I(255)}), 1);
    EXPECT_EQ(Call(420, {I(-1), I(2), I(7)}), 0);
    // The rows run in order on one item and build on each other: 422 reads parameter 1 as 8, 425
    // writes 30, and the next 422 reads 30. 426 and 427 write what 423 and 424 read. On an empty
    // cell a read gives 0, or -1 for 423, and a write answers 0.
    struct Case {
        int number;
        std::vector<ScriptValue> args;
        int32_t result;
    } cases[] = {
        {422, {I(2), I(2), I(0)}, 7},  {422, {I(2), I(2), I(1)}, 8}, {422, {I(2), I(2), I(2)}, 0},
        {422, {I(5), I(5), I(0)}, 0},  {423, {I(2), I(2)}, -1},      {424, {I(2), I(2)}, 255},
        {423, {I(5), I(5)}, -1},       {424, {I(5), I(5)}, 0},       {425, {I(2), I(2), I(1), I(30)}, 1},
        {422, {I(2), I(2), I(1)}, 30}, {426, {I(2), I(2), I(4)}, 1}, {423, {I(2), I(2)}, 4},
        {427, {I(2), I(2), I(51)}, 1}, {424, {I(2), I(2)}, 51},      {427, {I(5), I(5), I(51)}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(Call(c.number, c.args), c.result);
    }
    ASSERT_TRUE(Battle_GetSecretItemParams(2, 2));
    EXPECT_EQ(Battle_GetSecretItemParams(2, 2)[1], 30);
    Call(421, {I(2), I(2)});
    EXPECT_EQ(Call(423, {I(2), I(2)}), -1);
    EXPECT_EQ(Battle_GetSecretItemParams(2, 2), nullptr);
}

TEST_F(ScriptInterfaceTest, BreakablesAreMadeNamedOnACharacterBoundaryBrokenAndRemoved) {
    BATTLESYSTEM* b = Start();
    ASSERT_TRUE(b);
    // Sixteen double-byte characters: 32 bytes, cut to 30, not into the last.
    std::string name = "\x82\xa0";
    for (int i = 1; i < 16; ++i)
        name += "\x82\xa0";
    EXPECT_EQ(Call(430, {I(3), I(3), I(1001), T(name.c_str()), I(2), I(1)}), 1);
    ASSERT_EQ(b->GetBreakables().size(), 1u);
    auto* object = static_cast<Fixture::FakeBreakable*>(b->GetBreakables()[0]);
    EXPECT_EQ(object->showCalls, 1);
    // Thirty bytes are fifteen whole characters. A cut after an odd number of bytes would leave
    // half a character at the end.
    EXPECT_EQ(Battle::FieldText(object->info.name), name.substr(0, 30));

    // A refused object answers 0 and leaves one line in the log. The list still holds only the
    // first object.
    EXPECT_EQ(Call(430, {I(3), I(4), I(5), T("crate")}), 0);
    EXPECT_EQ(LogLines("BattleAddBreakable error ").size(), 1u);

    EXPECT_EQ(Call(430, {I(5), I(5), I(1002), T("crate")}), 1);
    // Names are compared without case here too, so CRATE breaks the object called crate.
    Call(431, {T("CRATE")});
    EXPECT_TRUE(static_cast<Fixture::FakeBreakable*>(b->FindBreakableByName("crate"))->broken);
    Call(432, {I(3), I(3), I(1)});
    EXPECT_EQ(b->FindBreakableAt(3, 3), nullptr);
    // Removal takes the object off its cell but keeps it in a list of removed ones.
    EXPECT_EQ(b->GetRemovedBreakables().size(), 1u);
}

TEST_F(ScriptInterfaceTest, TheScriptQueueAndSyncIdsDoNotOutliveTheBattle) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Call(376), 10001);
    ScriptMachine.Clear();
    Battle_End(0);
    // Without a battle the procedures do nothing and answer 0 (a colour -1).
    EXPECT_EQ(Battle_GetScriptQueue(false, nullptr, nullptr), nullptr);
    EXPECT_EQ(Call(335, {T("Ann")}), 0);
    EXPECT_EQ(Call(420, {I(1), I(1), I(1)}), 0);
    EXPECT_EQ(Call(423, {I(1), I(1)}), -1);
    EXPECT_EQ(Call(371), 0);

    WriteGlobals();
    BATTLESYSTEM* second = Start();
    ASSERT_TRUE(second);
    EXPECT_EQ(Call(376), 10001);
    // The queue has to belong to the second battle's director; a pointer kept from the first
    // battle would fail here.
    EXPECT_TRUE(second->director.HasQueue(ScriptQueue()));
}

TEST_F(ScriptInterfaceTest, RulesLayerQueriesAnswerByNameAndByNumber) {
    BATTLESYSTEM* b = Start();
    ASSERT_TRUE(b);
    // Static, because the seam's lambda has no captures and returns its address.
    static RaceInfo race{};
    race.id = 7;
    race.picture = 31;
    BattleSeam.BtRace_Find = [](int32_t id) -> const RaceInfo* { return id == 7 ? &race : nullptr; };
    const int bob = Number("Bob");
    EXPECT_EQ(Battle_GetUnitRaceParam("Bob"), 31);
    EXPECT_EQ(Battle_GetUnitRaceParam(bob), 31);
    EXPECT_EQ(Battle_GetUnitRaceParam("Ann"), 0);

    // The starting values differ from the expected ones, so it shows which outputs the call
    // writes. For an unknown unit column and row become -1 and the level NaN.
    int column = 0, row = 0, direction = 9, state = 9;
    float level = 0;
    EXPECT_EQ(Battle_GetUnitPose(bob, &column, &row, &level, &direction, &state), 1);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(Battle_GetUnitPose("Nobody", &column, &row, &level, &direction, &state), 0);
    EXPECT_EQ(column, -1);
    EXPECT_EQ(row, -1);
    EXPECT_TRUE(std::isnan(level));

    EXPECT_EQ(Battle_AddUnitTimer("Bob", ACTIONRESULTBASE(1, 5, 0)), 1);
    EXPECT_EQ(Battle_AddUnitTimer(bob, ACTIONRESULTBASE(1, 6, 0)), 1);
    // Both timers land in Bob's one list, whether he was given by name or by number.
    EXPECT_EQ(b->timers[UnitNamed("Bob")].items.size(), 2u);
    EXPECT_EQ(Battle_AddUnitTimer(9999, ACTIONRESULTBASE(1, 6, 0)), 0);

    EXPECT_EQ(Battle_GetUnitIDAtCell(4, 4), bob);
    EXPECT_EQ(Battle_GetUnitIDAtCell(0, 0), 0);
    ASSERT_TRUE(Battle_GetCellInfo(4, 4));
    EXPECT_EQ(Battle_GetCellInfo(4, 4)->point.x, 4);
    EXPECT_EQ(Battle_GetCellInfo(-1, 0), nullptr);
    EXPECT_EQ(Battle_GetMapBounds(), &b->mapBounds);
    EXPECT_EQ(Battle_ReturnOne(), 1);
}

TEST_F(ScriptInterfaceTest, AMoveIsFollowedByTheStateItemOnlyWhenARouteExists) {
    ASSERT_TRUE(Start());
    // A route exists to column 5 only; the planner lays a two-second item.
    BattleSeam.PlanUnitMove = [](BTLUNIT* unit, const GRIDPOINT& target, float, ANIMEQUEUE* queue) {
        if (target.x != 5 || target.z != 6 || target.level != 0) return false;
        // Laid at the queue's end, so after the 1 second wait it runs from 1 to 3.
        return queue->Add(new ANIMEWAITITEM(unit, queue->EndTime(0), queue->EndTime(0) + 2));
    };
    Call(375, {F(1)});
    ANIMEQUEUE* q = ScriptQueue();
    // Without a route neither the move nor the state item is added, and the queue keeps only its
    // wait.
    Call(384, {T("Ann"), I(4), I(6)});
    EXPECT_EQ(q->items.size(), 1u);
    Call(385, {I(Number("Ann")), I(5), I(6)});
    ASSERT_EQ(q->items.size(), 3u);
    EXPECT_EQ(q->items[2]->kind, ANIMEKIND_APPLY_STATE);
    EXPECT_DOUBLE_EQ(q->items[2]->start, 3);
    Call(381, {I(Number("Bob")), I(4)});
    auto* turn = dynamic_cast<ANIMETURNITEM*>(q->items.back());
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->direction, 3);
    // The state item takes no time, so the turn starts at 3 as well.
    EXPECT_DOUBLE_EQ(turn->start, 3);
}

TEST_F(ScriptInterfaceTest, TheSecondLookAtFormCountsTheLevelFromTheGround) {
    FieldGridSpec ground;
    // Flat ground well above zero makes the two look-at forms give different heights. On ground at
    // level 0 they would agree and the test would show nothing.
    ground.height = [](float, float) { return 5.0f; };
    WriteField("@camera 0 0 0 30 40 60\n@light 0 0 0 0 0\n", true, true, Harness::Board(), ground);
    BATTLESYSTEM* b = Start();
    ASSERT_TRUE(b);
    const float base = b->grid.LevelAt(FloatTriple{2, 3, 0}, true);
    ASSERT_GT(base, 0);
    // The arguments are column, level, row, while FloatTriple takes column, row, level. 341 adds
    // the ground's level to the given 1; 340 below takes the 1 as it is.
    Call(341, {F(2), F(1), F(3)});
    const D3DXVECTOR3 raised = b->grid.GridToWorld3D(FloatTriple{2, 3, base + 1}, 0);
    EXPECT_NEAR(b->camera.lookAt.target.y, raised.y, 1e-4f);
    Call(340, {F(2), F(1), F(3)});
    EXPECT_NEAR(b->camera.lookAt.target.y, b->grid.GridToWorld3D(FloatTriple{2, 3, 1}, 0).y, 1e-4f);

    // 391 is the queued form and has to count from the ground in the same way.
    Call(391, {F(2), F(1), F(3)});
    auto* look = dynamic_cast<ANIMELOOKATITEM*>(ScriptQueue()->items.at(0));
    ASSERT_TRUE(look);
    ASSERT_EQ(look->points.size(), 1u);
    EXPECT_NEAR(look->points[0].position.y, raised.y, 1e-4f);
}
