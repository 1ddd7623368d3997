#include "battle/core/HitItems.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "battle/core/SequenceContext.h"
#include "battle/core/TimelineItems.h"
#include "tests/battle/core/ActionFixture.h"

namespace {

struct FakeAction {
    uint32_t flags2 = 0;
    int32_t pair[2] = {50, 51};
    uint32_t mode = 1;
    std::string sound = "hit01";
};
FakeAction action;
const ActionInfo* Info() {
    return reinterpret_cast<const ActionInfo*>(&action);
}

class HitItemTest : public ActionFixture {
  protected:
    void SetUp() override {
        ActionFixture::SetUp();
        action = FakeAction{};
        std::vector<Battle::BTEFFECT_RECORD> records;
        for (int32_t id : {50, 51, HIT_GROUND_EFFECT})
            records.push_back(Fixture::EffectRecord(id, 1));
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtEffect.dat", Fixture::KdbImage(records)));
        Fixture::ReloadBattleTables();
        Begin({Harness::Unit(3, "Ann", 1, 4), Harness::Unit(3, "Bo", 5, 4, UNITFLAG_ENEMY),
               Harness::Unit(3, "Cy", 6, 3, UNITFLAG_ENEMY), Harness::Unit(3, "Di", 8, 4, UNITFLAG_ENEMY)});
        BattleSeam.ActionInfo_GetFlags2 = [](const ActionInfo*) { return action.flags2; };
        BattleSeam.ActionInfo_GetPair184 = [](const ActionInfo*, int i) { return action.pair[i & 1]; };
        BattleSeam.ActionInfo_GetValue180 = [](const ActionInfo*) { return action.mode; };
        BattleSeam.ActionInfo_GetText192 = [](const ActionInfo*) { return std::string_view(action.sound); };
        context.battle = B();
        context.timing.Reset();
        context.timing.SetStart(0);
        ann = Named("Ann");
    }

    void Hit(const char* name, int32_t sort = 0) {
        ACTIONRESULT r;
        r.kind = ACTIONRESULT_AMOUNT;
        r.unitNumber = Named(name)->GetUnitNumber();
        r.sort = sort;
        context.results.Add(r);
    }

    // The items of a kind as (time, effect id or count, target piece).
    struct LAID {
        double time;
        int32_t value;
        BTLOBJECT* piece;
    };
    std::vector<LAID> Laid(int32_t kind) const {
        std::vector<LAID> out;
        for (ANIMEITEM* i : queue->items) {
            if (i->kind != kind) continue;
            if (kind == ANIMEKIND_EFFECT) {
                auto* e = static_cast<ANIMEEFFECTITEM*>(i);
                out.push_back({e->start, e->effectId, e->target.piece});
            } else if (kind == ANIMEKIND_POPUP0) {
                out.push_back({i->start, static_cast<ANIMEPOPUPITEM*>(i)->count, nullptr});
            } else {
                out.push_back({i->start, 0, nullptr});
            }
        }
        return out;
    }

    SEQUENCECONTEXT context;
    std::unique_ptr<ANIMEQUEUE> queue = std::make_unique<ANIMEQUEUE>();
    BTLUNIT* ann = nullptr;
};

TEST(HitEffectIds, EachModePicksItsIds) {
    const int32_t pair[2] = {50, 51};
    struct Case {
        int32_t mode;
        int32_t g0[2], g1[2];
    } cases[] = {{1, {50, 0}, {50, 0}},  {2, {51, 0}, {51, 0}}, {3, {50, 51}, {50, 51}},
                 {4, {50, 0}, {50, 51}}, {0, {50, 0}, {51, 0}}, {9, {50, 0}, {51, 0}}};
    for (const Case& c : cases) {
        int32_t g0[2], g1[2];
        HitItems_EffectIds(c.mode, pair, g0, g1);
        EXPECT_EQ(g0[0], c.g0[0]) << c.mode;
        EXPECT_EQ(g0[1], c.g0[1]) << c.mode;
        EXPECT_EQ(g1[0], c.g1[0]) << c.mode;
        EXPECT_EQ(g1[1], c.g1[1]) << c.mode;
    }
    int32_t g0[2], g1[2];
    HitItems_EffectIds(5, pair, g0, g1);
    EXPECT_TRUE(g0[0] == 50 || g0[0] == 51);
    EXPECT_EQ(g0[1], 0);
}

TEST_F(HitItemTest, EffectModeThreeGivesEveryAnchorBothIdsAtEveryHit) {
    Hit("Bo");
    Hit("Cy", 1);
    context.timing.AddHit(1.0);
    context.timing.AddHit(2.0);
    action.mode = 3;
    HitItems_QueueHits(&context, queue.get(), ann, Info(), nullptr);
    EXPECT_EQ(Laid(ANIMEKIND_EFFECT).size(), 8u);
    EXPECT_EQ(context.popupCount, 8);

    queue = std::make_unique<ANIMEQUEUE>();
    action.mode = 1;
    HitItems_QueueHits(&context, queue.get(), ann, Info(), nullptr);
    const auto laid = Laid(ANIMEKIND_EFFECT);
    ASSERT_EQ(laid.size(), 4u);
    for (const LAID& l : laid)
        EXPECT_EQ(l.value, 50);
}

TEST_F(HitItemTest, AHitNamingSomeUnitsShowsOnThemButCountsEveryResult) {
    Hit("Bo");
    Hit("Cy");
    Hit("Di");
    context.timing.AddHit(1.0, Named("Bo"), false);
    FakeSkill skill;
    skill.flags = 1; // one pop-up release per hit result
    HitItems_QueueHits(&context, queue.get(), ann, Info(), skill.Get());
    const auto effects = Laid(ANIMEKIND_EFFECT);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].piece, Named("Bo"));
    const auto popups = Laid(ANIMEKIND_POPUP0);
    ASSERT_EQ(popups.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(popups[i].time, 1.0 + 0.1 * static_cast<double>(i), 1e-9);
        EXPECT_EQ(popups[i].value, std::numeric_limits<int32_t>::max());
    }
}

TEST_F(HitItemTest, ShakesSoundsAndTheGroundEffectFollowTheFlags) {
    Hit("Bo");
    context.timing.AddHit(1.0, Named("Bo"), true);
    context.timing.AddHit(2.0, Named("Bo"), false);
    struct Case {
        uint32_t flags2;
        std::vector<double> shakes;
        std::vector<double> durations;
        size_t sounds;
        size_t ground;
    } cases[] = {
        {0x0, {}, {}, 1, 2},
        {0x1, {1.0, 2.0}, {1.0, 1.0}, 1, 2},
        {0x200, {2.0}, {1.5}, 1, 2},
        {0x2 | 0x80, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        queue = std::make_unique<ANIMEQUEUE>();
        action.flags2 = c.flags2;
        HitItems_QueueWindows(&context, queue.get(), ann, Info(), D3DXVECTOR3(1, 0, 1));
        HitItems_QueueHits(&context, queue.get(), ann, Info(), nullptr);
        std::vector<double> shakes, durations;
        for (ANIMEITEM* i : queue->items)
            if (i->kind == ANIMEKIND_SHAKE) {
                shakes.push_back(i->start);
                durations.push_back(static_cast<ANIMESHAKEITEM*>(i)->duration);
                EXPECT_EQ(i->end, i->start) << "a shake does not lengthen the queue";
            }
        EXPECT_EQ(shakes, c.shakes) << c.flags2;
        EXPECT_EQ(durations, c.durations) << c.flags2;
        EXPECT_EQ(Laid(ANIMEKIND_SOUND).size(), c.sounds) << c.flags2;
        size_t ground = 0;
        for (const LAID& l : Laid(ANIMEKIND_EFFECT))
            ground += l.value == HIT_GROUND_EFFECT;
        EXPECT_EQ(ground, c.ground) << c.flags2;
    }
    ASSERT_EQ(context.hitWindows.size(), 1u);
    EXPECT_EQ(context.hitWindows[0].first.piece, Named("Bo"));
    EXPECT_DOUBLE_EQ(context.hitWindows[0].second, 1.0);
}

} // namespace

namespace {

TEST_F(HitItemTest, StruckUnitsReactFromTheirFirstHitAndGuardsTurnToTheActor) {
    Hit("Bo");
    ACTIONRESULT guard;
    guard.kind = ACTIONRESULT_MISS;
    guard.unitNumber = Named("Cy")->GetUnitNumber();
    context.results.Add(guard);
    ACTIONRESULT gone;
    gone.kind = ACTIONRESULT_AMOUNT;
    gone.unitNumber = Named("Di")->GetUnitNumber();
    context.results.Add(gone);
    static_cast<Fixture::FakeUnit*>(Named("Di"))->alive = false;
    SKILLTIMING& t = context.timing;
    t.AddHit(1.0, Named("Cy"), false);
    t.AddHit(1.5, Named("Bo"), false);
    t.SetEnd(2.0);
    t.FinishTimes(nullptr);
    HitItems_QueueWindows(&context, queue.get(), ann, Info(), D3DXVECTOR3(NAN, 0, 0));
    HitItems_QueueReactions(&context, queue.get(), ann, Info());

    struct SEEN {
        int32_t kind;
        BTLOBJECT* unit;
        double start;
    };
    std::vector<SEEN> seen;
    for (ANIMEITEM* i : queue->items)
        seen.push_back({i->kind, i->unit, i->start});
    auto count = [&](int32_t kind, BTLOBJECT* unit) {
        return std::count_if(seen.begin(), seen.end(),
                             [&](const SEEN& s) { return s.kind == kind && s.unit == unit; });
    };
    EXPECT_EQ(count(ANIMEKIND_TRANSITION, Named("Bo")), 1);
    EXPECT_EQ(count(ANIMEKIND_TRANSITION, Named("Cy")), 1);
    EXPECT_EQ(count(ANIMEKIND_TRANSITION, Named("Di")), 0) << "a fallen unit does not react";
    EXPECT_EQ(count(ANIMEKIND_TURN, Named("Cy")), 1) << "the guard turns to the actor";
    EXPECT_EQ(count(ANIMEKIND_TURN, Named("Bo")), 0);
    EXPECT_EQ(count(ANIMEKIND_MARKS, ann), 1);
    for (ANIMEITEM* i : queue->items)
        if (i->kind == ANIMEKIND_TRANSITION) {
            auto* tr = static_cast<ANIMETRANSITIONITEM*>(i);
            const double first = i->unit == Named("Bo") ? 1.5 : 1.0;
            EXPECT_DOUBLE_EQ(i->start, first);
            EXPECT_EQ(tr->parameter, i->unit == Named("Bo") ? 0 : 1);
            EXPECT_NEAR(tr->duration, t.lateEnd - first + 0.01, 1e-9);
        }
    EXPECT_NEAR(t.settleTime, 1.5 + 0.5, 1e-9);
}

} // namespace

namespace {

TEST(HitActorVoices, TheActionsFlagsChooseTheActorsCalls) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool friendly, weakened;
        int32_t combo;
        bool raceFour;
        std::vector<int32_t> kinds;
    } cases[] = {
        {"nothing", 0, false, false, 1, false, {}},
        {"a friendly hit with bit 11", 1u << 11, true, false, 1, false, {24}},
        {"bit 9 needs the weakened flag", 1u << 9, true, false, 1, false, {}},
        {"bit 9 with it", 1u << 9, true, true, 1, false, {24}},
        {"a combo and bits 0 and 4", 0x11, false, false, 2, false, {16, 10, 29}},
        {"bit 10 wants a race-4 unit", 1u << 10, false, false, 1, false, {}},
        {"bit 10 with one, and bit 5", (1u << 10) | 0x20, false, false, 1, true, {30, 29}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitItems_ActorVoices(c.flags, c.friendly, c.weakened, c.combo, c.raceFour, false).kinds,
                  c.kinds)
            << c.name;
    const ACTORVOICES v = HitItems_ActorVoices((1u << 12) | (1u << 13) | 0xC0, false, false, 1, false, true);
    EXPECT_TRUE(v.statusFollowUpA && v.statusFollowUpB && v.allyVoice && v.rivalVoice);
    EXPECT_FALSE(HitItems_ActorVoices(1u << 12, false, false, 1, false, false).statusFollowUpA);
}

} // namespace
