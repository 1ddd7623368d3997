// The effects bridge on a running fixture battle: what a BtEffect record puts
// into the launch request (size roll, direction, value), where effect points
// lie on a piece and on the ground, the sound delay and the object's life,
// the field dimmer, the request's questions about units, and spawning that
// fails without leaving anything behind.
#include "tests/battle/core/BattleHarness.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "battle/core/BattleEffect.h"
#include "battle/core/EffectRequest.h"

namespace {

using Harness::Unit;

// What the effects were handed at the last dispatch.
struct Launched {
    // Starting values that SetUp restores before each test, so a count or a refusal set by one
    // test does not carry over into the next.
    int count = 0;
    EFFECTREQUEST request;
    // The points are copied out by value, so a test can look at them after the launch without
    // following the pointers in the copied request.
    std::vector<D3DXVECTOR3> targets;
    std::vector<D3DXVECTOR3> sources;
    uint32_t targetCount = 0;
    uint32_t sourceCount = 0;
    uint32_t extraCount = 0;
    // When set, Record still counts and copies the launch but returns null, which plays the case
    // of effects that could not make anything.
    bool refuse = false;
};
// Record receives nothing but the request, so what it sees has to go into a variable at file
// level, where the tests read it.
Launched launched;

// Stands in for the effects' dispatch. Every call is counted and copied before the answer is
// chosen, so a refused launch can be inspected as well as an accepted one. The token only has to
// be non-null.
CEffect* Record(const EFFECTREQUEST* r) {
    ++launched.count;
    launched.request = *r;
    launched.targetCount = r->targetCount;
    launched.sourceCount = r->sourceCount;
    launched.extraCount = r->attachCount;
    // At least one point is read even when the count is 0, because a launch without points still
    // passes one origin point. The pointer must therefore be valid for every request, and
    // targets[0] can be read after any launch.
    launched.targets.assign(r->targetPoints, r->targetPoints + std::max(r->targetCount, 1u));
    launched.sources.assign(r->sourcePoints, r->sourcePoints + std::max(r->sourceCount, 1u));
    return launched.refuse ? nullptr : Fixture::FakeEffects::Token();
}

class BattleEffectTest : public BattleHarness {
  protected:
    // The base fixture is set up first; then the record is emptied and Record is hooked in, so
    // launches during the test itself start from count 0.
    void SetUp() override {
        BattleHarness::SetUp();
        launched = Launched();
        BattleSeam.Effect_Dispatch = Record;
    }

    // Replaces the effect table with the given records and has the battle tables read again. The
    // tests call it before Start, so the battle runs with these records from its beginning.
    void WriteEffects(std::vector<Battle::BTEFFECT_RECORD> records) {
        // Puts the records in ascending id order, whatever order the test lists them in. The
        // vector is taken by value, so sorting does not touch the caller's.
        std::sort(records.begin(), records.end(), [](auto& a, auto& b) { return a.id < b.id; });
        // A failed ASSERT leaves only this helper: the reload is skipped, but the calling test
        // goes on.
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtEffect.dat", Fixture::KdbImage(records)));
        Fixture::ReloadBattleTables();
    }

    // A battle with Ann on (1, 1) and Orc on (5, 5), past its opening.
    BATTLESYSTEM* Start() {
        WriteUnits({Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
        // Null tells the caller that the script did not start or that battle mode was not reached.
        // Nothing is reported here, so each test has to check the result before using it.
        if (!StartFromScript() || !FramesUntil([] { return GameMode == GAMEMODE_BATTLE; })) return nullptr;
        return B();
    }

    // One fixed step to every listener, as the battle's update gives it.
    static void Step(BATTLESYSTEM* battle, double length = Harness::kStep) {
        // Fires the update channel directly instead of running a whole frame, so a test can count
        // steps exactly. With the default length, 72 steps make 1.2 s, that is 1/60 s each.
        FRAMEMESSAGE message;
        message.stepLength = length;
        message.logicActive = message.timeRuns = message.drawEnabled = true;
        battle->dispatcher.FireChannel1(&message);
    }

    // Only addresses are compared and the listener is never dereferenced, so the question can
    // still be asked about an object that has already gone.
    static bool Attached(BATTLESYSTEM* battle, const EVENTLISTENER* listener) {
        const auto& list = battle->dispatcher.GetAttached();
        return std::find(list.begin(), list.end(), listener) != list.end();
    }
    // Returns the first attached listener whose dynamic type fits, or null. With two of the same
    // type attached, the second is not seen, so a test must let the earlier one go before looking
    // for a new one.
    template <class T> static T* Find(BATTLESYSTEM* battle) {
        for (EVENTLISTENER* l : battle->dispatcher.GetAttached())
            if (auto* t = dynamic_cast<T*>(l)) return t;
        return nullptr;
    }
};

TEST_F(BattleEffectTest, TheRecordFillsTheRequest) {
    Battle::BTEFFECT_RECORD r = Fixture::EffectRecord(10, 42);
    r.size[0] = 2;
    r.size[1] = -3;
    r.parameter = 7;
    r.value = 0.75f;
    r.direction = 2;
    Battle::BTEFFECT_RECORD caller = Fixture::EffectRecord(11, 43);
    caller.flags = Battle::BTEFFECT_FLAG_KEEP_SOURCE;
    caller.direction = 5;
    WriteEffects({r, caller});
    BATTLESYSTEM* battle = Start();
    ASSERT_NE(battle, nullptr);
    Fixture::FakeUnit* orc = UnitNamed("Orc");
    orc->sizeInCells = 1.5f;

    // Sizes 2 (times the unit's 1.5) and -3 (its magnitude) meet at 3.
    const EFFECTPOINT onOrc = EFFECTPOINT::On(orc);
    D3DXVECTOR3 middle;
    orc->GetMiddleWorldPoint(&middle);
    // Lies 5 straight above the target, so nothing is left of the difference once its height is
    // dropped. This forces the fallback direction checked below.
    const EFFECTPOINT above = EFFECTPOINT::At(middle + D3DXVECTOR3(0, 5, 0));
    ASSERT_TRUE(Battle_SpawnEffectFrom(battle, 10, &onOrc, &above, 99, nullptr));
    EXPECT_EQ(launched.request.effectNumber, 42);
    EXPECT_FLOAT_EQ(launched.request.scale, 3.0f);
    EXPECT_EQ(launched.request.variant, 7);
    EXPECT_FLOAT_EQ(launched.request.timeValue, 0.75f) << "the record's value, not the caller's";
    // Code 2 flattens a source straight above the target to nothing: +x.
    EXPECT_FLOAT_EQ(launched.request.direction.x, 1.0f);
    EXPECT_FLOAT_EQ(launched.request.direction.y, 0.0f);
    EXPECT_FLOAT_EQ(launched.request.direction.z, 0.0f);
    EXPECT_EQ(launched.targetCount, 1u);
    EXPECT_EQ(launched.sourceCount, 1u);
    EXPECT_EQ(launched.extraCount, 1u) << "a single origin point without extras";

    // Flag 4 takes the caller's value; a given position becomes the vector.
    const D3DXVECTOR3 at(1, 2, 3);
    ASSERT_TRUE(Battle_SpawnEffectAt(battle, 11, &onOrc, &at, 1234, nullptr));
    EXPECT_EQ(launched.request.timeAmount, 1234);
    // The vector arrives as given and is not normalised: (1, 2, 3) is about 3.74 long.
    EXPECT_EQ(launched.request.direction, at);
    EXPECT_EQ(launched.request.variant, -1) << "a parameter not given";
    EXPECT_EQ(launched.sourceCount, 0u) << "no source: count 0 with one origin point";
    EXPECT_EQ(launched.sources[0], D3DXVECTOR3(0, 0, 0));
}

TEST_F(BattleEffectTest, AttachCodesPlacePointsOnThePieceAndLiftThemOffTheGround) {
    WriteEffects({Fixture::EffectRecord(1, 1)});
    BATTLESYSTEM* battle = Start();
    ASSERT_NE(battle, nullptr);
    Fixture::FakeUnit* ann = UnitNamed("Ann");
    D3DXVECTOR3 lower, upper;
    ann->GetLowerWorldPoint(&lower);
    ann->GetUpperWorldPoint(&upper);
    const float ground = battle->grid.GroundHeightAt(lower, true);
    // The expected heights below use the ground and the lower point interchangeably, which only
    // holds if the two agree.
    ASSERT_NEAR(lower.y, ground, 1e-4f) << "the fake stands on the ground";

    Battle::BTEFFECT_RECORD r = Fixture::EffectRecord(1, 1);
    const EFFECTPOINT on = EFFECTPOINT::On(ann);
    // The code runs from the upper point at 0 to the lower point at 1 and may go beyond. For a
    // piece 2 high, 0.99 gives 0.02 above the ground, which is raised to 0.1, while 1.01 gives
    // 0.02 below it and is left there.
    struct Case {
        float attach;
        float y;
    } cases[] = {
        {0.0f, upper.y},                                // the second reference height
        {0.5f, (upper.y + lower.y) / 2},                // between the two
        {1.0f, ground + 0.1f},                          // the first, lifted off the ground
        {0.99f, ground + 0.1f},                         // just above the ground: lifted
        {1.01f, lower.y - 0.01f * (upper.y - lower.y)}, // below the ground: stays
    };
    for (const Case& c : cases) {
        r.attach = c.attach;
        const D3DXVECTOR3 p = on.GetPoint(&r, true);
        EXPECT_NEAR(p.y, c.y, 1e-4f) << "attach " << c.attach;
        EXPECT_NEAR(p.x, lower.x, 1e-4f);
    }
    // Kind 1 reads its own code.
    r.attach = 0;
    // The two codes differ on purpose: reading attach by mistake would give the upper point
    // instead of the middle height.
    r.sourceAttach = 0.5f;
    EXPECT_NEAR(EFFECTPOINT::On(ann, EFFECTPOINT_SOURCE).GetPoint(&r, true).y, (upper.y + lower.y) / 2,
                1e-4f);

    // 100: the board centre just above the ground; 101: a position put on
    // the ground unless flag 0x80 keeps its height.
    r.attach = 100;
    const D3DXVECTOR3 centre = battle->grid.BoardCenterWorld();
    // The point was made on Ann, yet code 100 ignores the piece and answers with the board's
    // centre.
    EXPECT_NEAR(on.GetPoint(&r, true).y, centre.y + 0.1f, 1e-4f);
    r.attach = 101;
    const EFFECTPOINT high = EFFECTPOINT::At(D3DXVECTOR3(lower.x, 30, lower.z));
    EXPECT_NEAR(high.GetPoint(&r, true).y, ground + 0.1f, 1e-4f);
    r.flags = Battle::BTEFFECT_FLAG_KEEP_HEIGHT;
    EXPECT_NEAR(high.GetPoint(&r, true).y, 30.0f, 1e-4f);
    // Without a record a piece is its middle point.
    D3DXVECTOR3 middle;
    ann->GetMiddleWorldPoint(&middle);
    EXPECT_EQ(on.GetPoint(nullptr, true), middle);
}

TEST_F(BattleEffectTest, TheObjectLivesUntilItsSoundHasPlayed) {
    Battle::BTEFFECT_RECORD late = Fixture::EffectRecord(20, 5);
    std::strcpy(late.sound, "boom");
    late.flags = Battle::BTEFFECT_FLAG_SOUND_AT_FIRST_TIME;
    late.times[0] = 0.4f;
    // The smaller time stands second, so the delay checked below shows that the earliest time is
    // taken and not simply times[0].
    late.times[1] = 0.2f;
    Battle::BTEFFECT_RECORD silent = Fixture::EffectRecord(21, 5);
    std::strcpy(silent.sound, "*boom");
    Battle::BTEFFECT_RECORD unterminated = Fixture::EffectRecord(22, 5);
    // Leaves no terminating zero in the field, so reading it as an ordinary C string would run
    // past its end.
    std::memset(unterminated.sound, 'a', sizeof unterminated.sound);
    WriteEffects({late, silent, unterminated});
    BATTLESYSTEM* battle = Start();
    ASSERT_NE(battle, nullptr);
    const EFFECTPOINT on = EFFECTPOINT::On(UnitNamed("Orc"));

    auto* effect = new BTLEFFECT(battle, 20, &on, nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(effect->soundDelay), 0.2f) << "the first hit time";
    ASSERT_TRUE(effect->Start());
    ASSERT_TRUE(Attached(battle, effect));
    int steps = 0;
    // The limit of 60 steps keeps the test from hanging if the effect never detaches.
    while (Attached(battle, effect) && steps < 60) {
        Step(battle);
        ++steps;
    }
    // 0.2 s at 1/60 s a step is 12 steps; one more is allowed for rounding in the summed step
    // lengths.
    EXPECT_GE(steps, 12);
    EXPECT_LE(steps, 13) << "gone on the step its sound played, after 0.2 s";

    auto* quiet = new BTLEFFECT(battle, 21, &on, nullptr);
    EXPECT_TRUE(quiet->soundName.empty());
    ASSERT_TRUE(quiet->Start());
    ASSERT_TRUE(Attached(battle, quiet));
    Step(battle);
    EXPECT_FALSE(Attached(battle, quiet)) << "a \"*\" sound ends it at the first step";

    // A name filling all 32 bytes is read no further.
    BTLEFFECT bounded(battle, 22, &on, nullptr);
    EXPECT_EQ(bounded.soundName, std::string(32, 'a'));
}

TEST_F(BattleEffectTest, AnEffectThatIsAlsoARecordDarkensTheFieldForItsDurationAndAHalf) {
    Battle::BTEFFECT_RECORD r = Fixture::EffectRecord(30, 30);
    r.duration = 1.0f;
    Battle::BTEFFECT_RECORD endless = Fixture::EffectRecord(31, 31);
    endless.duration = std::numeric_limits<float>::infinity();
    WriteEffects({r, endless});
    BATTLESYSTEM* battle = Start();
    ASSERT_NE(battle, nullptr);
    const EFFECTPOINT on = EFFECTPOINT::On(UnitNamed("Orc"));

    ASSERT_TRUE(Battle_SpawnEffect(battle, 30, &on, 0, nullptr));
    FIELDDIMMER* dimmer = Find<FIELDDIMMER>(battle);
    ASSERT_NE(dimmer, nullptr);
    // The record's 1.0 s plus the half second in which the light comes back.
    EXPECT_DOUBLE_EQ(dimmer->duration, 1.5);
    Step(battle);
    EXPECT_FLOAT_EQ(battle->fieldLight.Get(), 0.0f) << "dark after 0.01 s";
    // Counting starts at 1 because one step was already made above, so the loop ends after 72
    // steps in all.
    for (int i = 1; i < 72; ++i) // 1.2 s
        Step(battle);
    // The light rises from 0 at 1.0 s to 1 at 1.5 s, so at 1.2 s it stands at 0.2 / 0.5 = 0.4.
    EXPECT_NEAR(battle->fieldLight.Get(), 0.4f, 0.01f) << "brightening over the last half second";
    // 1.5 s is 90 steps; the bound of 95 leaves a few to spare, and the loop stops as soon as the
    // dimmer has gone.
    for (int i = 72; i < 95 && Find<FIELDDIMMER>(battle); ++i)
        Step(battle);
    EXPECT_EQ(Find<FIELDDIMMER>(battle), nullptr);
    EXPECT_FLOAT_EQ(battle->fieldLight.Get(), 1.0f);
    EXPECT_EQ(battle->fieldLight.Count(), 0u) << "its light request is gone";

    // The battle's end ends a dimmer early and drops its request.
    ASSERT_TRUE(Battle_SpawnEffect(battle, 30, &on, 0, nullptr));
    Step(battle);
    EXPECT_EQ(battle->fieldLight.Count(), 1u);
    battle->dispatcher.FireChannel0();
    // The request is dropped at once, while the dimmer itself may stay attached for some steps
    // more, hence the loop that follows.
    EXPECT_EQ(battle->fieldLight.Count(), 0u);
    for (int i = 0; i < 10 && Find<FIELDDIMMER>(battle); ++i)
        Step(battle);
    // The old dimmer must be gone before the next spawn, or Find could return it and its 1.5 s
    // would be checked instead.
    ASSERT_EQ(Find<FIELDDIMMER>(battle), nullptr);

    // A duration that never ends is read from the table as a minute's: the
    // field darkens for a minute and half a second rather than for good.
    ASSERT_TRUE(Battle_SpawnEffect(battle, 31, &on, 0, nullptr));
    dimmer = Find<FIELDDIMMER>(battle);
    ASSERT_NE(dimmer, nullptr);
    EXPECT_DOUBLE_EQ(dimmer->duration, 60.5);
}

TEST_F(BattleEffectTest, SpawningFailsWithoutLeavingAnythingBehind) {
    WriteEffects({Fixture::EffectRecord(40, 0), Fixture::EffectRecord(41, 9)});
    BATTLESYSTEM* battle = Start();
    ASSERT_NE(battle, nullptr);
    const EFFECTPOINT on = EFFECTPOINT::On(UnitNamed("Orc"));
    // The number of listeners before any attempt; the same number at the end shows that no failed
    // spawn left an object attached.
    const size_t before = battle->dispatcher.GetAttached().size();

    EXPECT_FALSE(Battle_SpawnEffect(battle, 99, &on, 0, nullptr)) << "no record";
    EXPECT_FALSE(Battle_SpawnEffect(battle, 40, &on, 0, nullptr)) << "effect number 0";
    // Both failures above are decided before the effects are asked, so Record was not called. The
    // refusal below does reach it and raises the count to 1.
    EXPECT_EQ(launched.count, 0);
    launched.refuse = true;
    EXPECT_FALSE(Battle_SpawnEffect(battle, 41, &on, 0, nullptr)) << "the effects made nothing";
    EXPECT_EQ(launched.count, 1);
    EXPECT_FALSE(Battle_SpawnEffect(nullptr, 41, &on, 0, nullptr));
    EXPECT_EQ(battle->dispatcher.GetAttached().size(), before);
}

TEST_F(BattleEffectTest, TheRequestAnswersForTheBattlesUnits) {
    WriteEffects({Fixture::EffectRecord(1, 1)});
    BATTLESYSTEM* battle = Start();
    ASSERT_NE(battle, nullptr);
    Fixture::FakeUnit* orc = UnitNamed("Orc");
    orc->direction = 1;
    // Made without points and never started: the answers about units need only the battle.
    BTLEFFECT effect(battle, 1, nullptr, nullptr);
    EFFECTREQUEST& request = effect.request;
    const int32_t number = orc->GetUnitNumber();

    EXPECT_TRUE(request.HasUnit(number));
    EXPECT_FALSE(request.HasUnit(-5));
    D3DXVECTOR3 out, middle, upper;
    orc->GetMiddleWorldPoint(&middle);
    orc->GetUpperWorldPoint(&upper);
    EXPECT_EQ(request.UnitCentre(number, &out), &out);
    EXPECT_EQ(out, middle);
    EXPECT_EQ(request.UnitTop(number, &out), &out);
    EXPECT_EQ(out, upper);
    EXPECT_EQ(request.UnitCentre(-5, &out), nullptr);
    // For an unknown unit the centre is overwritten with NaN besides returning null, unlike the
    // facing below, which leaves the output alone.
    EXPECT_TRUE(std::isnan(out.x));
    ASSERT_EQ(request.UnitFacing(number, &out), &out);
    EXPECT_EQ(out, D3DXVECTOR3(-1, 0, 0));
    // A recognisable value, so that any write to the output by the failing call would show.
    out = D3DXVECTOR3(7, 7, 7);
    EXPECT_EQ(request.UnitFacing(-5, &out), nullptr);
    EXPECT_EQ(out, D3DXVECTOR3(7, 7, 7)) << "left as it was";
    EXPECT_FLOAT_EQ(request.UnitSize(-5), 1.0f);
    EXPECT_FLOAT_EQ(request.UnitHeight(number), orc->heightWorld);
    EXPECT_FLOAT_EQ(request.UnitHeight(-5), 1.0f);
    // A positive life first, so that the -1 set by the notification is a visible change.
    effect.life = 3;
    EXPECT_EQ(request.Notify(1, 0, 0, 0), 0);
    EXPECT_EQ(effect.life, -1.0);

    // The base answers nothing.
    EFFECTREQUEST plain;
    EXPECT_FALSE(plain.HasUnit(number));
    EXPECT_EQ(plain.UnitCentre(number, &out), nullptr);
    // Here the size is 0, whereas a battle's request answers 1 for a unit it does not know.
    EXPECT_EQ(plain.UnitSize(number), 0.0f);
}

TEST_F(BattleEffectTest, HitTimesAndTheFocusPoint) {
    WriteEffects({Fixture::EffectRecord(1, 1)});
    BATTLESYSTEM* battle = Start();
    ASSERT_NE(battle, nullptr);
    Battle::BTEFFECT_RECORD r = Fixture::EffectRecord(1, 1);
    // A fresh record has no hit times, and NaN says so; callers have to test for it before
    // calculating with the result.
    EXPECT_TRUE(std::isnan(r.FirstTime()));
    r.times[0] = 0.4f;
    r.times[1] = 0.2f;
    r.times[2] = 0.9f;
    // times[3] is still NaN and ends the list. If reading went on past it, the first time would
    // come out as 0.01.
    r.times[4] = 0.01f; // after the first NaN: not read
    EXPECT_FLOAT_EQ(r.FirstTime(), 0.2f);
    EXPECT_FLOAT_EQ(r.LastTime(), 0.9f);
    r.times[2] = 0.05f; // the same record edited is asked afresh
    EXPECT_FLOAT_EQ(r.FirstTime(), 0.05f);

    const D3DXVECTOR3 a(0, 0, 0), b(4, 0, 0);
    EXPECT_EQ(r.FocusPoint({}), battle->grid.BoardCenterWorld());
    EXPECT_EQ(r.FocusPoint({EFFECTPOINT::At(b)}), b);
    const D3DXVECTOR3 mid = r.FocusPoint({EFFECTPOINT::At(a), EFFECTPOINT::At(b)});
    // Several points give their mean: (0 + 4) / 2 = 2.
    EXPECT_NEAR(mid.x, 2.0f, 1e-4f);
    r.flags = Battle::BTEFFECT_FLAG_BOARD_CENTRE;
    // With this flag the board centre wins even though a point is given.
    EXPECT_EQ(r.FocusPoint({EFFECTPOINT::At(b)}), battle->grid.BoardCenterWorld());
}

} // namespace

namespace {

// Cell (x, z) of the fixture board has ground kind x + 10 z.
TEST_F(BattleEffectTest, FootstepsFollowTheGroundUnderTheUnit) {
    WriteEffects({Fixture::EffectRecord(179, 61), Fixture::EffectRecord(180, 62)});
    // By the rule above, with z = 0 the ground kind equals x: Wade stands on kind 4, Dry on 2 and
    // Sand on 1.
    WriteUnits({Unit(3, "Wade", 4, 0), Unit(4, "Dry", 2, 0), Unit(5, "Sand", 1, 0)});
    ASSERT_TRUE(StartFromScript());
    ASSERT_TRUE(FramesUntil([] { return GameMode == GAMEMODE_BATTLE; }));
    Fixture::FakeUnit* wade = UnitNamed("Wade");
    ASSERT_NE(wade, nullptr);
    // The expected splash depends on the ground under this cell, so the placement is checked
    // first.
    ASSERT_EQ(wade->GetCell().x, 4);

    EXPECT_TRUE(StepSplash(wade, nullptr, false));
    // False picks record 180 with effect 62, and true, below, picks record 179 with effect 61.
    EXPECT_EQ(launched.request.effectNumber, 62);
    EXPECT_TRUE(StepSplash(wade, nullptr, true));
    EXPECT_EQ(launched.request.effectNumber, 61);
    EXPECT_EQ(launched.count, 2);
    EXPECT_FALSE(StepSplash(UnitNamed("Dry"), nullptr, false)) << "no mark on other ground";
    // Ground kind 1 leaves a "step_splash" sprite; without its file, none.
    EXPECT_FALSE(StepSplash(UnitNamed("Sand"), nullptr, false));
    // Still the two launches made for Wade: neither Dry nor Sand reached the effects.
    EXPECT_EQ(launched.count, 2);
    EXPECT_FALSE(StepSplash_AnimeEvent(wade, 2)) << "only event code 1 is a footstep";
}

} // namespace
