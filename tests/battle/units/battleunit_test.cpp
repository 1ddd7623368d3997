/*
 * Checks a BATTLEUNIT without drawing it: building, failing to build, display states, fades, form
 * changes, sides, filters, offsets and idle animes. The fixture writes the text tables and two
 * picture sets, then Make puts a rules record in the shared table and builds a unit from it. Step
 * feeds the unit fixed time steps, and the tests read the outcome through its getters, its sprite
 * or the log. Shared rules tables are cleared before and after a test, and units must go before
 * the battle they were built with.
 */
#include "tests/sprite/SpriteFixture.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "battle/core/BattleSystem.h"
#include "battle/units/BattleUnit.h"
#include "battle/units/RulesData.h"
#include "battle/units/SpriteVisual.h"
#include "sprite/BillExtend.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/KccWriter.h"

namespace {

constexpr double kStep = 1.0 / 60.0;

// The index of a text is its meaning to the loader, so the places must stay. Entry 5 formats the
// sprite name and entry 9 the face name: number 1 gives ch001.kgx and face001.
std::vector<std::string> UnitTexts(const std::string& nameFormat = "ch%03d.kgx") {
    std::vector<std::string> t(10);
    t[2] = ".kcc";
    t[4] = "";
    t[5] = nameFormat;
    t[9] = "face%03d";
    return t;
}

class BattleUnitTest : public SpriteFixture {
  protected:
    void SetUp() override {
        // The base comes first, because the folders that the files below are written to belong to
        // it.
        SpriteFixture::SetUp();
        RulesFixture_Clear();
        WriteTexts(UnitTexts());
        // The two sets differ on purpose. ch001 has STAND, BASIC, FAINT and DAMAGE, while ch002
        // has STAND alone, which lets the idle test follow the fallbacks to their end.
        PutAnime("ch001.kgx", Pages("KGX4", 2,
                                    {{"STAND", "S100 P0 1"},
                                     {"BASIC", "S100 P0 1"},
                                     {"FAINT", "S100 P1"},
                                     {"DAMAGE", "S100 P1 0"}}));
        PutAnime("ch002.kgx", Pages("KGX4", 1, {{"STAND", "S100 P0"}}));
        battle = std::make_unique<BATTLESYSTEM>();
    }
    void TearDown() override {
        // The units were given a raw pointer to the battle, so they are destroyed while it still
        // exists.
        units.clear();
        battle.reset();
        RulesFixture_Clear();
        Fixture::ReloadBattleTables();
        SpriteFixture::TearDown();
    }
    // The reload comes last, so that it reads the new files. A failed ASSERT in this helper leaves
    // the helper but does not stop the test that called it.
    void WriteTexts(const std::vector<std::string>& texts, std::vector<float> config = {}) {
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtText.dat", Fixture::TextImage(texts)));
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtConfig.dat", Fixture::ConfigImage(config)));
        Fixture::ReloadBattleTables();
    }

    // A unit of the race's picture with a rules record of the flags.
    BATTLEUNIT* Make(uint32_t flags = UNITFLAG_PARTY, int32_t picture = 1, uint32_t raceFlags = 0,
                     std::ostringstream* error = nullptr) {
        // Numbers start at 1 and follow the units that were built. A constructor that throws adds
        // nothing to the list, so the next call uses the same number again.
        const int32_t number = static_cast<int32_t>(units.size()) + 1;
        UnitInfo info = Fixture::UnitRecord(number, 7, flags);
        info.hp = 10;
        // Stored before the constructor runs, because the unit is given just the number of its
        // record.
        BtlThinkUnits[number] = info;
        RaceInfo race = Fixture::RaceRecord(7, picture);
        race.flags = raceFlags;
        race.size = 1.0f;
        race.upperHeight = 4.0f;
        const Battle::FieldInfo record = Fixture::FieldRecord(7, 0, "hero", {0, 1, 2, 0, 0});
        std::ostringstream local;
        try {
            units.emplace_back(new BATTLEUNIT(battle.get(), record, race, number, 0, error ? error : &local));
        } catch (...) {
            // The local stream dies as the exception leaves, so its text is kept for the failure
            // message of the test.
            lastError = (error ? error : &local)->str();
            throw;
        }
        // The fixture keeps ownership. The pointer stays good while more units are added, since a
        // growing vector moves the owners and not the units, and it ends when the list is cleared.
        return units.back().get();
    }
    // The cast is unchecked and relies on the visual being a billboard. Ask again after a change
    // of form, because the unit then has another visual.
    static BillExtend* Sprite(BATTLEUNIT* u) {
        return static_cast<ANIMATEOBJECT_BILLBOARD*>(u->GetSpriteVisual())->GetSprite();
    }
    // Sixty calls make one second of running time, with no real clock involved.
    static void Step(BATTLEUNIT* u, int n = 1) {
        FRAMEMESSAGE message;
        message.stepLength = kStep;
        message.timeRuns = true;
        for (int i = 0; i < n; ++i)
            u->Update(&message);
    }

    std::unique_ptr<BATTLESYSTEM> battle;
    std::vector<std::unique_ptr<BATTLEUNIT>> units;
    std::string lastError;
};

TEST_F(BattleUnitTest, ABuiltUnitStandsOnItsCellWithItsSprite) {
    BATTLEUNIT* u = nullptr;
    ASSERT_NO_THROW(u = Make()) << lastError;
    ASSERT_TRUE(u->HasSprite());
    EXPECT_FALSE(u->IsRegistered()) << "race 7 is unknown to the rules layer";
    EXPECT_EQ(u->GetSpriteName(), "ch001.kgx");
    EXPECT_EQ(u->GetDirection(), 2);
    EXPECT_EQ(u->GetState(), 0);
    EXPECT_EQ(u->GetRequestedAnime(), ANIMEID::FromKind(ANIMEKIND_STAND));
    EXPECT_EQ(u->GetCurrentAnime(), ANIMEID::FromKind(ANIMEKIND_STAND));
    EXPECT_EQ(Sprite(u)->GetAnimeLabel(), std::string("STAND"));
    EXPECT_EQ(Sprite(u)->GetColor() >> 24, 0u); // state 0: alpha 0
    EXPECT_TRUE(u->IsAlive());
    // The text holds the race, the unit number and the name; this first unit has number 1.
    EXPECT_EQ(u->FieldInfoText(), "[FieldInfo:7:1:hero]");
    // No face picture: a warning only.
    EXPECT_TRUE(folders->Logged("bUnit::BTLUNIT::BTLUNIT Warning: can't load face. face001"));
}

TEST_F(BattleUnitTest, AUnitGoneLeavesNoCellHoldingIt) {
    BATTLEUNIT* u = nullptr;
    ASSERT_NO_THROW(u = Make()) << lastError;
    const GRIDPOINT standing = u->GetCell();
    // Taken while the unit lives, as the type the cells hold. Afterwards the pointer is compared
    // as an address and not followed.
    const BTLOBJECT* gone = u;
    units.clear();
    // Looks in the cell where the unit stood and at the point -1, -1. GetCell may return null for
    // a point, and that point is then passed over.
    for (const GRIDPOINT& p : {standing, GRIDPOINT{-1, -1, 0}})
        if (GRIDCELL* c = battle->grid.GetCell(p)) {
            const auto& held = c->units;
            EXPECT_EQ(std::find(held.begin(), held.end(), gone), held.end()) << p.x << "," << p.z;
        }
}

TEST_F(BattleUnitTest, AFailedStepIsNamedAndTheFirstTextKept) {
    std::ostringstream error;
    // Caught by hand because the text of the exception matters: it names the step that failed,
    // while the stream tells the reason.
    try {
        Make(UNITFLAG_PARTY, 9, 0, &error); // no sprite ch009
        FAIL() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "BTLUNIT constructor 3");
    }
    // rfind with position 0 can match at the very start alone, so this asks whether the text
    // begins with the message.
    EXPECT_EQ(error.str().rfind(" Sprite was not able to be loaded. Name:", 0), 0u) << error.str();
    EXPECT_NE(error.str().find("(ch009.kgx)"), std::string::npos);

    // A refused name format names no sprite.
    WriteTexts(UnitTexts("%s%n"));
    std::ostringstream second;
    EXPECT_THROW(Make(UNITFLAG_PARTY, 1, 0, &second), std::runtime_error);
    EXPECT_EQ(second.str(), " A name was not specified at the time of a unit sprite load.");
    EXPECT_TRUE(folders->Logged("bUnit::BTLUNIT::BTLUNIT Error: refused name format. %s%n"));

    // Registration refused (a race the rules layer does not know): built, not
    // registered, said once.
    WriteTexts(UnitTexts());
    std::ostringstream third;
    // The two failed calls left the list empty, so this unit is number 1 and the expected text
    // ends in [FieldInfo:7:1:hero]. Here the error text comes without an exception.
    BATTLEUNIT* u = Make(UNITFLAG_PARTY, 1, 0, &third);
    EXPECT_FALSE(u->IsRegistered());
    EXPECT_EQ(third.str(),
              " Initialization of the thinking system of a unit goes wrong. Race:7 [FieldInfo:7:" +
                  std::to_string(units.size()) + ":hero]");
}

TEST_F(BattleUnitTest, NameFormatsTakeOneNumber) {
    struct Case {
        const char* format;
        bool accepted;
        const char* text;
    };
    // At most one %d is accepted, with or without a width; none at all is fine, and %% stands for
    // a plain percent sign. With 7, %4d gives three spaces and the digit. A second %d would have
    // no argument, and %x is refused although it too takes a number.
    const Case cases[] = {{"ch%03d", true, "ch007"}, {"ch%d.kgx", true, "ch7.kgx"},
                          {"%4d", true, "   7"},     {"plain", true, "plain"},
                          {"100%%", true, "100%"},   {"%s", false, ""},
                          {"%d%d", false, ""},       {"%n", false, ""},
                          {"%x", false, ""}};
    for (const Case& c : cases) {
        // Made anew for each case, so that the empty text expected after a refusal cannot be a
        // leftover.
        std::string out;
        EXPECT_EQ(Battle_FormatNumberName(c.format, 7, &out, "t"), c.accepted) << c.format;
        EXPECT_EQ(out, c.text) << c.format;
    }
}

TEST_F(BattleUnitTest, DisplayStates) {
    struct Case {
        int32_t set;
        uint32_t raceFlags;
        int32_t state;
        float alpha;
        float scaleX, scaleY;
        bool shown;
        int32_t option;
        bool fading;
    };
    // Setting 1, 5 or 7 starts a fade and moves on at once to 2, 6 or 8, while 3 goes straight to
    // 4. A race that stays when down skips the fade out: 5 and 6 end in 9 at full alpha and still
    // visible, where a plain 9 is hidden.
    const Case cases[] = {
        {0, 0, 0, 0.0f, 2, 0, false, 0, false},
        {1, 0, 2, 0.0f, 2, 0, true, 2, true},
        {3, 0, 4, 1.0f, 1, 1, true, 0, false},
        {4, 0, 4, 1.0f, 1, 1, true, 0, false}, // after a 3: stays
        {5, 0, 6, 1.0f, 1, 1, true, 2, true},
        {7, 0, 8, 1.0f, 1, 1, true, 2, true},
        {9, 0, 9, 0.5f, 0, 3, false, 0, false},
        {5, RACEINFO_STAYS_WHEN_DOWN, 9, 1.0f, 1, 1, true, 0, false},
        {6, RACEINFO_STAYS_WHEN_DOWN, 9, 1.0f, 1, 1, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.set << " race flags " << c.raceFlags);
        BATTLEUNIT* u = Make(UNITFLAG_PARTY, 1, c.raceFlags);
        // Cases from 4 up start from a fully shown unit. For 5 this means 3 leads to 4 with alpha
        // 1 and scale 1, and then 5 leads to 6 with those values untouched, as the fade has had no
        // step yet.
        if (c.set == 4 || c.set >= 5) u->SetState(3, true);
        u->SetState(c.set, true);
        EXPECT_EQ(u->GetState(), c.state);
        EXPECT_FLOAT_EQ(u->GetAlpha(), c.alpha);
        EXPECT_FLOAT_EQ(u->GetScale().x, c.scaleX);
        EXPECT_FLOAT_EQ(u->GetScale().y, c.scaleY);
        EXPECT_EQ(u->IsVisible(), c.shown);
        EXPECT_EQ(u->GetSpriteOption(), c.option);
        // The countdown is NaN while no fade runs, so it has to be tested with isnan; a comparison
        // with NaN would be false.
        EXPECT_EQ(!std::isnan(u->GetFadeCountdown()), c.fading);
    }
    // A unit that stays on the board shows its FAINT when down.
    BATTLEUNIT* stays = Make(UNITFLAG_PARTY, 1, RACEINFO_STAYS_WHEN_DOWN);
    stays->SetState(5, true);
    EXPECT_EQ(stays->GetCurrentAnime(), ANIMEID::FromKind(ANIMEKIND_FAINT));
    EXPECT_TRUE(stays->IsIdleAnimeActive());
}

TEST_F(BattleUnitTest, AFadeOfOneSecondTakesSixtySteps) {
    // The fade can work by scale or without it, and both ways must take the same time. The mode is
    // chosen before the fade starts.
    for (bool byScale : {true, false}) {
        SCOPED_TRACE(byScale);
        BATTLEUNIT* u = Make();
        u->SetFadeByScale(byScale);
        u->SetState(1, true);
        ASSERT_EQ(u->GetState(), 2);
        float last = u->GetFadeValue();
        // After 59 steps 59/60 of a second has passed and the state must still be 2. The value may
        // stand still between steps but not fall.
        for (int i = 1; i < 60; ++i) {
            Step(u);
            ASSERT_EQ(u->GetState(), 2) << i;
            EXPECT_GE(u->GetFadeValue(), last);
            EXPECT_GE(u->GetFadeValue(), 0.0f);
            EXPECT_LE(u->GetFadeValue(), 1.0f);
            last = u->GetFadeValue();
        }
        // Step 60 ends the fade exactly here, so sixty additions of 1/60 must not need one more
        // step through rounding. Alpha and scale then hold their final values.
        Step(u);
        EXPECT_EQ(u->GetState(), 4);
        EXPECT_FLOAT_EQ(u->GetAlpha(), 1.0f);
        EXPECT_EQ(Sprite(u)->GetColor() >> 24, 255u);
        EXPECT_FLOAT_EQ(u->GetScale().x, 1.0f);

        u->SetState(5, true);
        // On the way out just the range of the value is checked, along with the end: after sixty
        // steps the state is 9 and the unit is hidden.
        for (int i = 0; i < 60; ++i) {
            Step(u);
            EXPECT_GE(u->GetFadeValue(), 0.0f);
            EXPECT_LE(u->GetFadeValue(), 1.0f);
        }
        EXPECT_EQ(u->GetState(), 9);
        EXPECT_FALSE(u->IsVisible());
    }
}

TEST_F(BattleUnitTest, TheDeboFormCrossFadesAndAFailedSwitchKeepsTheForm) {
    BATTLEUNIT* u = Make();
    u->SetState(3, true);
    // The switch fails because the picture set is missing. The unit keeps its form, starts no
    // cross fade and reports the failure in the log.
    u->SetDebo(true, true); // no "ch066" yet
    EXPECT_FALSE(u->GetDebo());
    EXPECT_EQ(u->GetPreviousVisual(), nullptr);
    bool logged = false;
    for (const std::string& l : folders->Lines())
        logged |= l.rfind("bUnit::ToDebo Error:  Sprite was not able to be loaded.", 0) == 0;
    EXPECT_TRUE(logged);

    // Once the file exists the same call succeeds, so an earlier failure does not block a later
    // switch.
    PutAnime("ch066.kga", Pages("KGX4", 1, {{"STAND", "S100 P0"}}));
    ANIMATEOBJECT_BASE* before = u->GetSpriteVisual();
    u->SetDebo(true, true);
    EXPECT_TRUE(u->GetDebo());
    // The old visual itself lives on as the previous one while it fades out. It is gone when the
    // cross fade ends, so the pointer must not be used after that.
    EXPECT_EQ(u->GetPreviousVisual(), before);
    EXPECT_FALSE(u->GetPreviousVisual()->GetDepthAdjust());
    EXPECT_DOUBLE_EQ(u->GetCrossFadeCountdown(), 1.0);
    EXPECT_EQ(u->GetSpriteVisual()->GetAlpha(), 0);
    Step(u, 30);
    EXPECT_NEAR(u->GetCrossFadeFactor(), 0.5f, 0.02f);
    // The two alphas share 255 between them, for example 127 and 128; the tolerance of 2 leaves
    // room for rounding both.
    EXPECT_NEAR(u->GetSpriteVisual()->GetAlpha() + u->GetPreviousVisual()->GetAlpha(), 255, 2);
    Step(u, 30);
    EXPECT_EQ(u->GetPreviousVisual(), nullptr);
    EXPECT_EQ(u->GetSpriteVisual()->GetAlpha(), 255);
    // Down, the unit goes back to its own form.
    u->SetState(9, true);
    EXPECT_FALSE(u->GetDebo());
    // Going back is a cross fade as well, so the form being left is held as the previous visual.
    EXPECT_NE(u->GetPreviousVisual(), nullptr);
}

TEST_F(BattleUnitTest, AllegianceAndControl) {
    struct Case {
        uint32_t flags;
        int32_t allegiance;
        int32_t control;
    };
    // Some flags outweigh others. Party with frenzy gives 6 and 4, the same as no flags at all,
    // while party with enemy gives 3 but keeps control mode 1. Boss changes the allegiance of an
    // enemy from 4 to 5 and leaves its control at 4.
    const Case cases[] = {
        {UNITFLAG_PARTY | UNITFLAG_ENEMY, 3, 1},
        {UNITFLAG_PARTY | UNITFLAG_FRENZY, 6, 4},
        {UNITFLAG_PARTY, 1, 1},
        {UNITFLAG_ENEMY | UNITFLAG_BOSS, 5, 4},
        {UNITFLAG_ENEMY, 4, 4},
        {UNITFLAG_CHARMED, 2, 2},
        {0, 6, 4},
    };
    for (const Case& c : cases) {
        BATTLEUNIT* u = Make(c.flags);
        EXPECT_EQ(u->GetAllegiance(), c.allegiance) << std::hex << c.flags;
        EXPECT_EQ(u->GetControlMode(), c.control) << std::hex << c.flags;
    }
}

TEST_F(BattleUnitTest, FiltersAndSides) {
    BATTLEUNIT* hero = Make(UNITFLAG_PARTY);
    BATTLEUNIT* foe = Make(UNITFLAG_ENEMY);
    BATTLEUNIT* boss = Make(UNITFLAG_ENEMY | UNITFLAG_BOSS);
    BATTLEUNIT* bystander = Make(0);
    // Changes the record in the table first; LoadUnitInfo then brings it into the unit, which is
    // down from there on.
    BtlThinkUnits[foe->GetUnitNumber()].hp = 0;
    foe->LoadUnitInfo();
    struct Case {
        uint32_t flags;
        const BTLUNIT* reference;
        std::vector<bool> match; // hero, foe, boss, bystander
    };
    // The side filters do not look at hp: the foe is down and still matches ENEMY, but not ALIVE
    // or ON_BOARD. The bystander without flags matches both PARTY and NEUTRAL. Relative to the
    // hero, a party unit, the sides come out the same as without a reference.
    const Case cases[] = {
        {0, nullptr, {true, true, true, true}},
        {UNITFILTER_ALIVE, nullptr, {true, false, true, true}},
        {UNITFILTER_DOWN, nullptr, {false, true, false, false}},
        {UNITFILTER_ON_BOARD, nullptr, {true, false, true, true}},
        {UNITFILTER_PARTY, nullptr, {true, false, false, true}},
        {UNITFILTER_ENEMY, nullptr, {false, true, true, false}},
        {UNITFILTER_BOSS, nullptr, {false, false, true, false}},
        {UNITFILTER_NEUTRAL, nullptr, {false, false, false, true}},
        {UNITFILTER_RELATIVE | UNITFILTER_ENEMY, hero, {false, true, true, false}},
        {UNITFILTER_RELATIVE | UNITFILTER_PARTY, hero, {true, false, false, true}},
    };
    const BATTLEUNIT* all[] = {hero, foe, boss, bystander};
    for (const Case& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(all[i]->MatchFilter(UNITFILTER(c.flags, c.reference)), c.match[i])
                << std::hex << c.flags << " unit " << i;
    // A filter without flags lets all units through, so it is the exclusion list alone that turns
    // the hero away.
    UNITFILTER excluding;
    excluding.exclude = {hero};
    EXPECT_FALSE(hero->MatchFilter(excluding));
    EXPECT_TRUE(foe->MatchFilter(excluding));
    EXPECT_FALSE(hero->IsHostileTo(hero));
    EXPECT_TRUE(foe->IsDown());
}

TEST_F(BattleUnitTest, HoldsOffsetsAndFacing) {
    BATTLEUNIT* u = Make();
    const FloatTriple offset{0.5f, 0.25f, 0};
    u->SetDisplayOffset(offset);
    // The target is reset when the count rises from 0 and not at each increase. Here it goes 0,
    // -1, 0, 1, and the last increase clears the offset of 0.5.
    u->DecHoldCount(); // -1
    u->IncHoldCount(); // from -1: the target stays
    EXPECT_FLOAT_EQ(u->GetTargetOffset().x, 0.5f);
    u->IncHoldCount(); // from 0: reset
    EXPECT_FLOAT_EQ(u->GetTargetOffset().x, 0.0f);
    EXPECT_EQ(u->GetHoldCount(), 1);

    u->SetDisplayOffset(offset);
    // The shown offset moves to its target over time. Two seconds bring it within 1e-4, and the
    // display position is the unit's own position plus that offset.
    Step(u, 120);
    EXPECT_NEAR(u->GetDisplayOffset().x, 0.5f, 1e-4);
    EXPECT_NEAR(u->GetDisplayPosition().x, u->GetPosition().x + 0.5f, 1e-4);

    const float angle = Sprite(u)->GetDirection();
    // A negative direction is ignored even when forced.
    u->SetDirection(-1, true);
    EXPECT_EQ(u->GetDirection(), 2);
    // Puts an angle of 0.1 on the sprite as a marker behind the unit's back. It survives the
    // unforced call with the same direction, and the forced call replaces it with the proper
    // angle.
    Sprite(u)->SetDirection(0.1f);
    u->SetDirection(2, false); // unchanged: nothing
    EXPECT_FLOAT_EQ(Sprite(u)->GetDirection(), 0.1f);
    u->SetDirection(2, true);
    EXPECT_FLOAT_EQ(Sprite(u)->GetDirection(), angle);
    // A vector without x or z has no heading on the ground, so the old direction stays.
    u->SetDirectionFromVector(D3DXVECTOR3(0, 5, 0), true); // straight up: no turn
    EXPECT_EQ(u->GetDirection(), 2);
}

TEST_F(BattleUnitTest, IdleAnimesFallBackInOrder) {
    // ch002 has only STAND: a weak look tries FAINT only for races that stay,
    // then BASIC, then the requested anime.
    BATTLEUNIT* u = Make(UNITFLAG_PARTY, 2);
    u->SetWeakLook(true, false);
    // WALK is not in ch002 either. FAINT is passed over for this race, BASIC and WALK are not
    // found, and so STAND is what plays.
    u->SetAnime(ANIMEID::FromName("WALK"), false);
    EXPECT_TRUE(u->PlayIdleAnime());
    EXPECT_EQ(u->GetCurrentAnime(), ANIMEID::FromKind(ANIMEKIND_STAND));
    EXPECT_TRUE(u->IsIdleAnimeActive());

    BATTLEUNIT* weak = Make(UNITFLAG_PARTY, 1);
    // With true as second argument the look takes effect at once, without a call of PlayIdleAnime.
    // ch001 does have FAINT, but this race does not stay when down, so BASIC is chosen.
    weak->SetWeakLook(true, true);
    EXPECT_EQ(weak->GetCurrentAnime(), ANIMEID::FromKind(ANIMEKIND_BASIC));

    // A transition anime holds the idle anime off until its time is up.
    weak->SetWeakLook(false, false);
    ASSERT_TRUE(weak->PlayTransition(0, 0.5));
    EXPECT_EQ(weak->GetCurrentAnime(), ANIMEID::FromKind(ANIMEKIND_DAMAGE));
    // 29 steps make 0.483 of the 0.5 seconds, so DAMAGE still plays. Two more make 0.517, past the
    // end with a step to spare for rounding, and the idle anime returns as STAND because the weak
    // look is off.
    Step(weak, 29);
    EXPECT_EQ(weak->GetCurrentAnime(), ANIMEID::FromKind(ANIMEKIND_DAMAGE));
    Step(weak, 2);
    EXPECT_EQ(weak->GetCurrentAnime(), ANIMEID::FromKind(ANIMEKIND_STAND));
    EXPECT_FALSE(weak->PlayTransition(2, 0.5));
}

} // namespace
