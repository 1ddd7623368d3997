// The sample game's battle data, read from the built game00.dat the way the
// game reads it: the battle's and the rules layer's tables agree with each
// other, the units' sprites and anime files hold every anime the battle asks
// for, and a battle on field 1 starts with the program's own wiring: board,
// field model, collision, board mesh, units, barrel and hidden item load
// without an error line.
#include "tests/battle/core/BattleHarness.h"

#include <filesystem>
#include <set>

#include "app/Wiring.h"
#include "battle/core/BattleObjects.h"
#include "battle/units/ActionTables.h"
#include "battle/units/AnimateObject.h"
#include "battle/units/AnimeFunction.h"
#include "battle/units/BattleUnit.h"
#include "battle/units/RulesTables.h"
#include "battle/units/UnitInfo.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "sprite/SpriteAnime.h"
#include "tests/fixtures/RulesRecords.h"

namespace {

const std::filesystem::path kGameDir = QUORIN_SAMPLE_DIR;

// Race ids of the units on field 1, their skills and the anime names the
// battle plays on them.
const int32_t kRaces[] = {1, 2, 7, 8, 9};
const char* const kAnimes[] = {"BASIC",  "STAND",  "FAINT",  "DAMAGE", "DEFENSE", "RUN",
                               "JUMP00", "JUMP01", "JUMP02", "CAST",   "ATTACK"};

class SampleBattleTest : public BattleHarness {
  protected:
    void SetUp() override {
        BattleHarness::SetUp();
        // The harness wrote its own field and tables; the sample's come from the pack.
        const std::string prog = folders->Prog();
        std::filesystem::remove_all(prog + "data");
        std::filesystem::remove_all(prog + "mesh");
        const std::string pack = ArchiveFolders::ReadAt(kGameDir / "game00.dat");
        ASSERT_GT(pack.size(), 16u) << "no sample pack at " << kGameDir;
        folders->Put("game00.dat", pack);
        File_ReleasePacks();
        Fixture::ReloadRulesTables();
        folders->ClearLog();
    }
    void TearDown() override {
        SpriteAnime_DeleteAll();
        BattleHarness::TearDown();
        File_ReleasePacks();
        Fixture::ReloadRulesTables();
    }

    // Log lines that report a failure.
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> out;
        for (const std::string& l : folders->Lines())
            for (const char* word : {"rror", "arning", "annot", "can't", "failed", "not be"})
                if (l.find(word) != std::string::npos) {
                    out.push_back(l);
                    break;
                }
        return out;
    }
};

TEST_F(SampleBattleTest, TablesNameWhatTheOtherTablesHold) {
    EXPECT_STREQ(Battle_Text(0), "fi%03d.dat");
    EXPECT_STREQ(Battle_Text(2), ".kcc");
    EXPECT_STREQ(Battle_Text(16), "open");
    EXPECT_FLOAT_EQ(Battle_Config(37, -1), 0.5f);
    const Battle::BTMAP_RECORD* map = Battle_FindMap("board01");
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(map->scale, 3.0f);

    // Every effect the battle launches has its record under its own number.
    for (int32_t id : {1, 8, 150, 90, 76, 77, 78, 79, 80, 180, 55}) {
        const Battle::BTEFFECT_RECORD* e = Battle_FindEffect(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->effectNumber, id);
        EXPECT_EQ(e->parameter, Battle::BTEFFECT_NOT_GIVEN) << id;
        EXPECT_FALSE(std::isnan(Battle::BtEffect_FirstTime(*e))) << id;
    }

    // Each race: its look, its rules, and for every skill an action whose
    // effect has a record; the boss stays on the board when down.
    for (int32_t race : kRaces) {
        const RaceInfo* look = BtRace_Find(race);
        ASSERT_NE(look, nullptr) << race;
        EXPECT_EQ((look->flags & RACEINFO_STAYS_WHEN_DOWN) != 0, race == 9) << race;
        const RaceData* rules = BtlThinkGetRace(race);
        ASSERT_NE(rules, nullptr) << race;
        EXPECT_GT(rules->growth[0], 0.0f) << race;
        for (int32_t part : rules->extra)
            if (race <= 6 && part) {
                EXPECT_NE(BtlThinkGetSkill(part), nullptr) << race << " wears " << part;
            }
        for (int32_t skillId : rules->skills) {
            if (!skillId) continue;
            const SkillData* skill = BtlThinkGetSkill(skillId);
            ASSERT_NE(skill, nullptr) << race << " " << skillId;
            EXPECT_FLOAT_EQ(skill->chance, 1.0f) << skillId;
            const ActionInfo* action = FindUnitAction(race, skillId, 0);
            ASSERT_NE(action, nullptr) << skillId;
            EXPECT_EQ(action->id, 900000 + skillId);
            EXPECT_FALSE(action->GetAnimeName(0).empty()) << skillId;
            EXPECT_NE(Battle_FindEffect(action->GetEffectId()), nullptr) << skillId;
        }
    }
    // The boss's special is the finisher; the fallback action and the gems.
    EXPECT_TRUE(BtlThinkGetSkill(30)->flags & SKILL_FINISHER);
    EXPECT_EQ(Battle_FindEffect(FindUnitAction(9, 30, 0)->GetEffectId())->effectNumber, 55);
    ASSERT_NE(BtAction_Find(ACTIONID_FALLBACK), nullptr);
    EXPECT_EQ(BtAction_Find(ACTIONID_FALLBACK)->GetKind(), 1);
    for (int32_t kind : {1, 2, 12})
        EXPECT_NE(BtlThinkGetGem(kind), nullptr) << kind;
    const BreakableInfo* barrel = BtBreakable_Find(1001);
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(Battle::FieldText(barrel->breakAnime), "BREAK");
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

TEST_F(SampleBattleTest, FieldOneHoldsThePartyTheEnemiesTheBarrelAndTheHiddenItem) {
    std::unique_ptr<Kessap::KDB<Battle::FieldInfo>> info(Battle_OpenFieldInfo("fi001.dat"));
    ASSERT_TRUE(info && info->Records());
    const Battle::FieldInfo* r = info->Records();
    ASSERT_EQ(r[0].id, Battle::FIELDINFO_HEADER);
    EXPECT_EQ(Battle::FieldText(r[0].name), "board01");
    std::set<std::pair<int32_t, int32_t>> cells;
    int party = 0, enemies = 0, bosses = 0, barrels = 0, items = 0;
    for (uint32_t i = 1; i < info->Count(); ++i) {
        const int32_t x = r[i].values[3], z = r[i].values[4];
        EXPECT_TRUE(x >= 0 && x < 8 && z >= 0 && z < 6) << i;
        if (r[i].id == Battle::FIELDINFO_SECRET_ITEM) {
            ++items;
            EXPECT_NE(BtlThinkGetSkill(r[i].values[0]), nullptr) << "the hidden item " << r[i].values[0];
            continue;
        }
        EXPECT_TRUE(cells.insert({x, z}).second) << "two pieces on " << x << "," << z;
        if (r[i].id >= Battle::FIELDINFO_BREAKABLE_FIRST) {
            ++barrels;
            EXPECT_NE(BtBreakable_Find(r[i].id), nullptr);
            continue;
        }
        const uint32_t flags = static_cast<uint32_t>(r[i].values[0]);
        party += (flags & UNITFLAG_PARTY) != 0;
        enemies += (flags & UNITFLAG_ENEMY) != 0;
        bosses += (flags & UNITFLAG_BOSS) != 0;
        EXPECT_NE(BtRace_Find(r[i].id), nullptr) << r[i].id;
    }
    EXPECT_EQ(party, 2);
    EXPECT_EQ(enemies, 3);
    EXPECT_EQ(bosses, 1);
    EXPECT_EQ(barrels, 1);
    EXPECT_EQ(items, 1);
}

TEST_F(SampleBattleTest, EveryUnitHasItsAnimesInSpriteAndAnimeFile) {
    for (int32_t race : kRaces) {
        char name[16];
        std::snprintf(name, sizeof name, "unit%03d", BtRace_Find(race)->picture);
        SpriteAnime* sprite = SpriteAnime_Create(name);
        ASSERT_NE(sprite, nullptr) << name;
        ANIMEFILE file(File_MakePath(PATH_DATA, (std::string(name) + ".kcc").c_str()));
        ASSERT_FALSE(file.IsEmpty()) << name;
        for (const char* anime : kAnimes) {
            EXPECT_EQ(sprite->Play(anime, 25, 0), 1) << name << " " << anime;
            ANIMEFUNCTION* f = file.GetFunction(ANIMEID::FromName(anime));
            ASSERT_NE(f, nullptr) << name << " " << anime;
            EXPECT_EQ(f->At(0)->code, ANIMECMD_CODE_BEGINANIME) << name << " " << anime;
        }
        // The attack's and the spell's markers: 0 starts the effect, 1 is the hit.
        for (const char* anime : {"ATTACK", "CAST"}) {
            ANIMEFUNCTION* f = file.GetFunction(ANIMEID::FromName(anime));
            int markers = 0;
            for (size_t i = 0; i < f->Count(); ++i)
                markers += f->At(i)->code == ANIMECMD_CODE_MARKER;
            EXPECT_EQ(markers, 2) << name << " " << anime;
        }
        SpriteAnime_Delete(sprite);
    }
    ANIMEFILE barrel(File_MakePath(PATH_DATA, "barrel_b.kcc"));
    EXPECT_NE(barrel.GetFunction(ANIMEID::FromName("BREAK")), nullptr);
    for (const char* picture : {"bust001", "bust002", "bust007", "bust008", "bust009", "cutin01", "btpanel",
                                "btcur01", "btcur02", "bttex01", "bttex08", "btst00", "btst01"})
        EXPECT_TRUE(File_Exists(File_MakePath(PATH_BMP, picture))) << picture;
    for (const char* picture : {"btltex05", "btltex06"})
        EXPECT_TRUE(File_Exists(File_MakePath(PATH_BMP_EFFECT, picture))) << picture;
    for (const char* sound : {"se001", "se002", "se003", "se071", "se106", "se107", "se201", "se202", "se203",
                              "se204", "se205", "se206"})
        EXPECT_TRUE(File_Exists(File_MakePath(PATH_SOUND, sound))) << sound;
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

// The program's own wiring starts the battle on field 1: the board reads its
// heights from the board mesh (the ledge one level up), every unit gets its
// sprite and anime file, the barrel raises its cell.
TEST_F(SampleBattleTest, TheBattleStartsOnFieldOne) {
    App_WireLibraries();
    // The common battle script (BtText 15) with its opening and end labels.
    WriteScript("battle", ".label open\nend\n.label lost_party\nend\n.label lost_neutral\nend\n"
                          ".label lost_boss\nend\n.label lost_enemy\nend\n");
    ASSERT_TRUE(StartFromScript()) << (folders->Lines().empty() ? "" : folders->Lines().back());
    BATTLESYSTEM* b = B();
    EXPECT_EQ(b->grid.GetCell(7, 1)->base.level - b->grid.GetCell(1, 1)->base.level, 1.0f);
    EXPECT_EQ(b->grid.GetCell(4, 1)->base.terrainFlags, 2);
    // The field's environment text: start camera, light, fog.
    EXPECT_FLOAT_EQ(b->fieldEnv.Camera.Distance, 70.0f);
    EXPECT_EQ(b->fieldEnv.Lighting, 1);
    EXPECT_EQ(b->fieldEnv.Fog, 1);
    EXPECT_FLOAT_EQ(b->fieldEnv.FogEnd, 200.0f);
    int units = 0;
    for (BTLUNIT* unit : b->GetUnits()) {
        ++units;
        auto* u = static_cast<BATTLEUNIT*>(unit);
        EXPECT_TRUE(u->HasSprite()) << Battle::FieldText(u->GetFieldInfo().name);
        EXPECT_TRUE(u->IsRegistered()) << Battle::FieldText(u->GetFieldInfo().name);
        EXPECT_NE(u->GetSpriteVisual()->GetFile(), nullptr) << Battle::FieldText(u->GetFieldInfo().name);
    }
    EXPECT_EQ(units, 5);
    EXPECT_FALSE(b->grid.GetCell(3, 2)->raising.empty());
    EXPECT_TRUE(FramesUntil([] { return Kind() != CONTROLKIND_OPENING; }, 240));
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

// The story's own scene enters the battle: its "battle" label calls the
// battle on field 1, whose opening runs the scene's event label.
TEST_F(SampleBattleTest, SceneThreeEntersTheBattle) {
    App_WireLibraries();
    ASSERT_TRUE(ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "scene3"), "battle"));
    Frame();
    ASSERT_NE(B(), nullptr) << (folders->Lines().empty() ? "" : folders->Lines().back());
    EXPECT_EQ(B()->fieldNumber, 1);
    EXPECT_TRUE(FramesUntil([] { return Kind() != CONTROLKIND_OPENING; }, 240));
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

} // namespace
