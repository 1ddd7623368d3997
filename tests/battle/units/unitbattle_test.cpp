// Units in a whole battle: a script starts a battle on the fixture field
// whose pieces are real units with sprite visuals (made by a factory of the
// test's own, the rules layer answering for them), the opening shows them,
// and the battle's end takes them, their visuals and the anime library away.
#include "tests/battle/core/BattleHarness.h"

#include <limits>

#include "battle/units/AnimeFunction.h"
#include "battle/units/BattleUnit.h"
#include "battle/units/Party.h"
#include "battle/units/BattleFactories.h"
#include "battle/units/RulesData.h"
#include "battle/units/SpriteVisual.h"
#include "sprite/BillExtend.h"
#include "sprite/BillboardCore.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/RulesRecords.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

BTLUNIT* MakeUnit(BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t extra,
                  const Battle::BTMAP_RECORD*, std::ostringstream* error) {
    const int32_t number = battle->NewUnitNumber(record->id);
    UnitInfo info = Fixture::UnitRecord(number, record->id, static_cast<uint32_t>(record->values[0]));
    info.hp = 10;
    info.base[STAT_HP] = 10; // a party record is set up again: HP from its base
    BtlThinkUnits[number] = info;
    RaceInfo race = Fixture::RaceRecord(record->id, 1);
    race.size = 1;
    race.upperHeight = 3;
    try {
        return new BATTLEUNIT(battle, *record, race, number, extra, error);
    } catch (...) {
        return nullptr;
    }
}

class UnitBattleTest : public BattleHarness {
  protected:
    void SetUp() override {
        BattleHarness::SetUp();
        RulesFixture_Clear();
        std::vector<std::string> texts = Harness::Texts();
        texts[2] = ".kcc";
        texts[5] = "ch%03d.kgx";
        WriteTables(texts);
        std::vector<std::uint8_t> rgba(16 * 16 * 4, 0xC0);
        const std::vector<std::uint8_t> png = WritePngRgba(16, 16, rgba);
        folders->Put("sprite/a.png", png);
        Fixture::KgaWriter w = Fixture::KgaWriter::Minimal("KGX4", "P0");
        w.animes = {{"STAND", "S100 P0"}, {"BASIC", "S100 P0"}};
        const std::vector<BYTE> bytes = w.Build();
        folders->Put("sprite/ch001.kgx", bytes);
        BattleSeam.CreateUnit = MakeUnit;
    }
    void TearDown() override {
        BattleHarness::TearDown();
        RulesFixture_Clear();
    }

    // BtRace and race records for races 1 (the party's) and 40, each on one
    // cell, loaded as the rules layer reads them; a growth above 0 is given
    // to every stat.
    void WriteRaces(float growth) {
        std::vector<RaceInfo> raceInfos;
        std::vector<RaceData> races;
        for (int32_t id : {1, 40}) {
            RaceInfo info = Fixture::RaceRecord(id, 1);
            info.size = 1;
            info.upperHeight = 3;
            raceInfos.push_back(info);
            RaceData race = Fixture::RaceDataRecord(id);
            if (growth > 0)
                for (float& g : race.growth)
                    g = growth;
            races.push_back(race);
        }
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtRace.dat", Fixture::KdbImage(raceInfos)));
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "race.dat", Fixture::RecordBytes(races)));
        Fixture::ReloadRulesTables();
    }
};

TEST_F(UnitBattleTest, TheOpeningShowsTheUnitsAndTheEndTakesThemAway) {
    WriteUnits({Harness::Unit(3, "Ann", 1, 1), Harness::Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
    ASSERT_TRUE(StartFromScript());
    ASSERT_EQ(B()->GetUnits().size(), 2u);
    for (BTLUNIT* unit : B()->GetUnits()) {
        ASSERT_TRUE(unit->HasSprite());
        EXPECT_EQ(static_cast<BATTLEUNIT*>(unit)->GetSpriteVisual()->GetDispatcher(), &B()->dispatcher);
    }
    EXPECT_TRUE(FramesUntil([] { return Kind() != CONTROLKIND_OPENING; }, 120));
    for (BTLUNIT* unit : B()->GetUnits()) {
        auto* u = static_cast<BATTLEUNIT*>(unit);
        EXPECT_EQ(u->GetState(), 4);
        EXPECT_EQ(static_cast<ANIMATEOBJECT_BILLBOARD*>(u->GetSpriteVisual())->GetSprite()->GetColor() >> 24,
                  255u);
        EXPECT_EQ(u->GetCell().x, u->GetFieldInfo().values[3]);
    }
    Battle_Instance(BATTLE_INSTANCE_DELETE);
    EXPECT_EQ(Battle_Get(), nullptr);
    size_t left = 0;
    for (Billboard* b : BillboardCore::Instance().GetBillboards())
        left += b != nullptr;
    EXPECT_EQ(left, 0u);
}

// A reaction with the timing flag is short (entries 28 and 29, half a second
// here against the usual second of 26 and 27): the unit's fade keeps to it,
// so a summoned unit has faded in and a unit a skill defeats has faded out
// when the reaction ends, instead of snapping to its end state halfway.
TEST_F(UnitBattleTest, AQuickReactionFadesTheUnitWithinItsTime) {
    std::vector<std::string> texts = Harness::Texts();
    texts[2] = ".kcc";
    texts[5] = "ch%03d.kgx";
    std::vector<float> config(30, 0.0f);
    config[26] = config[27] = 1.0f;
    config[28] = config[29] = 0.5f;
    WriteTables(texts, config);
    WriteUnits({Harness::Unit(3, "Ann", 1, 1), Harness::Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
    ASSERT_TRUE(StartFromScript());
    ASSERT_TRUE(FramesUntil([] { return Kind() != CONTROLKIND_OPENING; }, 120));
    auto* summoned = static_cast<BATTLEUNIT*>(B()->FindUnitByName("Ann", UNITFILTER()));
    auto* defeated = static_cast<BATTLEUNIT*>(B()->FindUnitByName("Orc", UNITFILTER()));
    ASSERT_TRUE(summoned && defeated);
    summoned->SetState(0, true); // a new unit, not shown yet

    ANIMEDIRECTOR director;
    director.NewQueue()->Add(new ANIMEREACTIONITEM(B(), summoned, 1, true, false, 0, kNaN));
    director.NewQueue()->Add(new ANIMEREACTIONITEM(B(), defeated, 5, true, false, 0, kNaN));
    ChangeCounter counter;
    double clock = 0;
    FRAMEMESSAGE message;
    message.logicActive = message.timeRuns = true;
    message.stepLength = Harness::kStep;
    float in = 0, out = 1; // the fade values of the last step before the end
    for (int step = 0; step < 120; ++step) {
        // The action control steps its timeline before the units step.
        counter.Bump();
        clock += Harness::kStep;
        const ANIMECONTEXT context{nullptr, B(), &director, &clock, &message};
        const bool running = director.Step(context, counter);
        summoned->Update(&message);
        defeated->Update(&message);
        if (!running) break;
        in = summoned->GetFadeValue();
        out = defeated->GetFadeValue();
    }
    EXPECT_NEAR(clock, 0.5, Harness::kStep + 1e-9);
    EXPECT_GT(in, 0.95f) << "faded in, not snapped to full view";
    EXPECT_LT(out, 0.05f) << "faded out, not cut off halfway";
    EXPECT_TRUE(summoned->GetQuickFades());
    EXPECT_EQ(summoned->GetState(), 4);
    EXPECT_EQ(defeated->GetState(), 9);
    director.Clear();
}

// The program's own factories and rules layer: the saved party character
// finds its record by its id, the enemy gets one for the party's level, and
// the battle's end keeps only the party's.
TEST_F(UnitBattleTest, ABattleStartsWithTheRealFactoriesAndRulesLayer) {
    BattleSeam.CreateUnit = CreateUnit;
    BattleSeam.BtlThinkInitialize = BtlThinkInitialize;
    BattleSeam.BtlThinkTerminate = [](int mode) { BtlThinkTerminate(mode); };
    WriteRaces(10.0f);
    if (HasFatalFailure()) return;
    UnitInfo hero = Fixture::UnitRecord(0, 1, UNITFLAG_PARTY | UNITFLAG_BOSS);
    hero.experience = 1900;                     // level 20
    BtlThinkComputeBaseStats(1, hero.base, 20); // as a loaded save gives it
    BtlThinkUnits[1] = hero;

    WriteUnits({Harness::Unit(1, "Ann", 1, 1, UNITFLAG_PARTY | UNITFLAG_BOSS),
                Harness::Unit(40, "Orc", 5, 5, UNITFLAG_ENEMY)});
    ASSERT_TRUE(StartFromScript());
    ASSERT_EQ(B()->GetUnits().size(), 2u);
    for (BTLUNIT* unit : B()->GetUnits())
        EXPECT_TRUE(static_cast<BATTLEUNIT*>(unit)->IsRegistered());
    EXPECT_EQ(BtlThinkUnits[1].number, 1);
    EXPECT_GT(BtlThinkUnits[1].hp, 0.0f);
    ASSERT_EQ(BtlThinkUnits.size(), 2u);
    const UnitInfo& orc = std::next(BtlThinkUnits.begin())->second;
    EXPECT_GE(orc.Level(), 17);
    EXPECT_LE(orc.Level(), 20);
    EXPECT_TRUE(FramesUntil([] { return Kind() != CONTROLKIND_OPENING; }, 120));

    Battle_Instance(BATTLE_INSTANCE_DELETE);
    ASSERT_EQ(BtlThinkUnits.size(), 1u);
    EXPECT_EQ(BtlThinkUnits.count(1), 1u);
}

// The game's factory gives the party's units to the player; made for a
// battle that plays itself, they are the computer's. The enemy is the
// computer's either way.
TEST_F(UnitBattleTest, TheFactoriesGiveThePartyToThePlayerOrToTheComputer) {
    BattleSeam.BtlThinkInitialize = BtlThinkInitialize;
    BattleSeam.BtlThinkTerminate = [](int mode) { BtlThinkTerminate(mode); };
    WriteRaces(0.0f);
    if (HasFatalFailure()) return;
    WriteUnits({Harness::Unit(1, "Ann", 1, 1), Harness::Unit(40, "Orc", 5, 5, UNITFLAG_ENEMY)});

    const struct {
        const char* factory;
        BTLUNIT* (*create)(BATTLESYSTEM*, const Battle::FieldInfo*, int32_t, const Battle::BTMAP_RECORD*,
                           std::ostringstream*);
        int32_t partyMode;
    } cases[] = {
        {"the game's", CreateUnit, 1},
        {"the computer's",
         [](BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t extra,
            const Battle::BTMAP_RECORD* map, std::ostringstream* error) {
             return CreateUnitWith(battle, record, extra, map, error, UnitControl::Computer);
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factory);
        BtlThinkUnits.clear();
        BtlThinkUnits[1] = Fixture::UnitRecord(0, 1, UNITFLAG_PARTY);
        BattleSeam.CreateUnit = c.create;
        ASSERT_TRUE(StartFromScript());
        BTLUNIT* ann = B()->FindUnitByName("Ann", UNITFILTER());
        BTLUNIT* orc = B()->FindUnitByName("Orc", UNITFILTER());
        ASSERT_TRUE(ann && orc);
        EXPECT_TRUE(static_cast<BATTLEUNIT*>(ann)->IsRegistered());
        EXPECT_EQ(ann->GetControlMode(), c.partyMode);
        EXPECT_EQ(orc->GetControlMode(), 4);
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        ASSERT_EQ(Battle_Get(), nullptr);
    }
}

} // namespace
