// The sample game's battle data, read from the built game00.dat the way the
// game reads it: the battle's and the rules layer's tables agree with each
// other, the units' sprites and anime files hold every anime the battle asks
// for, and a battle on field 1 starts with the program's own wiring: board,
// field model, collision, board mesh, units, barrel and hidden item load
// without an error line. The battle's picture sheets hold a piece wherever
// their readers cut one.
#include "tests/battle/core/BattleHarness.h"
#include "tests/sample/SampleBattle.h"
#include "tests/sample/PackPictures.h"
#include "tests/sample/SampleTurns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/Wiring.h"
#include "battle/core/InputControl.h"
#include "battle/core/Popups.h"
#include "battle/core/UnitMarks.h"
#include "battle/units/BattleMenus.h"
#include "battle/units/CampMenus.h"
#include "battle/units/Presentation.h"
#include "effect/framework/Weather.h"
#include "script/Backlog.h"
#include "script/GameHooks.h"
#include "battle/units/Evaluate.h"
#include "battle/units/RulesData.h"
#include "battle/units/Turn.h"
#include "engine/core/Random.h"
#include "engine/media/DIApplication.h"
#include "field/BoardMesh.h"
#include "platform/dinput/script.h"
#include "platform/win32/input.h"
#include "sprite/UIWindow.h"
#include "battle/core/BattleObjects.h"
#include "battle/units/ActionTables.h"
#include "battle/units/AnimateObject.h"
#include "battle/units/AnimeFunction.h"
#include "battle/units/BattleUnit.h"
#include "battle/units/RulesTables.h"
#include "battle/units/SecretItem.h"
#include "battle/units/UnitInfo.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "sprite/SpriteAnime.h"
#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/RulesRecords.h"

namespace {

// Race ids of the units on field 1, their skills and the anime names the
// battle plays on them.
const int32_t kRaces[] = {1, 2, 7, 8, 9};
const char* const kAnimes[] = {"BASIC",  "STAND",  "FAINT",  "DAMAGE", "DEFENSE", "RUN",
                               "JUMP00", "JUMP01", "JUMP02", "CAST",   "ATTACK"};

class SampleBattleTest : public SampleBattleFixture {};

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
        // A party character's first three words name its equipment; an
        // enemy's four the gems it may drop.
        for (int i = 0; i < 4; ++i) {
            const int32_t word = rules->extra[i];
            if (race <= 6 && i < GEMGROUP_COUNT && word) {
                EXPECT_NE(BtlThinkGetSkill(word), nullptr) << race << " wears " << word;
            } else if (race > 6 && word) {
                EXPECT_NE(BtlThinkGetGem(word), nullptr) << race << " drops gem " << word;
            }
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
    const BreakableInfo* barrel = BtBreakable_Find(1001);
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(Battle::FieldText(barrel->breakAnime), "BREAK");
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

// The camp's pages name every gem kind: the growth page its short name
// (kinds 1-15, where a kind without a record showed a bare "Lv.1"), the gem
// lists and the battle's lines its name, a known gem the name of its effect.
TEST_F(SampleBattleTest, TheGemTableNamesEveryKindTheCampPagesShow) {
    std::set<std::string> shortNames;
    for (int32_t kind = 1; kind < GEMKIND_COUNT; ++kind) {
        const GemData* gem = BtlThinkGetGem(kind);
        ASSERT_NE(gem, nullptr) << kind;
        EXPECT_EQ(gem->kind, kind);
        EXPECT_FALSE(gem->ShortName().empty()) << kind;
        EXPECT_TRUE(shortNames.emplace(gem->ShortName()).second) << kind << " shares its short name";
        EXPECT_FALSE(gem->Name().empty()) << kind;
        EXPECT_FALSE(gem->EffectName().empty()) << kind;
        EXPECT_FALSE(gem->Help().empty()) << kind;
    }
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

TEST_F(SampleBattleTest, FieldOneHoldsThePartyTheEnemiesTheBarrelAndTheHiddenItem) {
    std::unique_ptr<Kessap::KDB<Battle::FieldInfo>> info(Battle_OpenFieldInfo("fi001.dat"));
    ASSERT_TRUE(info && info->Records());
    const Battle::FieldInfo* r = info->Records();
    ASSERT_EQ(r[0].id, Battle::FIELDINFO_HEADER);
    EXPECT_EQ(Battle::FieldText(r[0].name), "board01");
    std::set<std::pair<int32_t, int32_t>> cells;
    int party = 0, kept = 0, enemies = 0, bosses = 0, barrels = 0, items = 0;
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
        kept += (flags & (UNITFLAG_PARTY | UNITFLAG_BOSS)) == (UNITFLAG_PARTY | UNITFLAG_BOSS);
        enemies += (flags & UNITFLAG_ENEMY) != 0;
        bosses += (flags & (UNITFLAG_ENEMY | UNITFLAG_BOSS)) == (UNITFLAG_ENEMY | UNITFLAG_BOSS);
        EXPECT_NE(BtRace_Find(r[i].id), nullptr) << r[i].id;
    }
    EXPECT_EQ(party, 2);
    EXPECT_EQ(kept, 2) << "the party goes on to the camp";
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
        std::vector<const char*> animes(std::begin(kAnimes), std::end(kAnimes));
        // A race that flies (race.dat flag 1) rises, flies and sets down.
        const RaceData* rules = BtlThinkGetRace(race);
        ASSERT_NE(rules, nullptr) << race;
        if (rules->flags & 1) animes.insert(animes.end(), {"FLY00", "FLY01", "FLY02"});
        for (const char* anime : animes) {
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
    for (const char* picture : {"bust01", "bust02", "bust07", "bust08", "bust09", "cutin01", "btpanel",
                                "btcur01", "btcur02", "bttex01", "bttex07", "bttex08", "btst00", "btst01"})
        EXPECT_TRUE(File_Exists(File_MakePath(PATH_BMP, picture))) << picture;
    for (const char* picture : {"btltex05", "btltex06"})
        EXPECT_TRUE(File_Exists(File_MakePath(PATH_BMP_EFFECT, picture))) << picture;
    for (const char* sound : {"se001", "se002", "se003", "se071", "se106", "se107", "se201", "se202", "se203",
                              "se204", "se205", "se206"})
        EXPECT_TRUE(File_Exists(File_MakePath(PATH_SOUND, sound))) << sound;
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

// ---- The battle's picture sheets --------------------------------------------------

// A cell that a reader cuts from a sheet, in pixels, and what reads it.
struct SheetCell {
    std::string reader;
    int left, top, right, bottom;
};

bool Inked(std::uint32_t argb) {
    return (argb >> 24) >= 0x80;
}

// Every cell lies in the picture and holds a piece (at least 40 pixels of
// ink, that is half opaque or more), and no two cells hold the same piece.
// With `framed` no ink lies on a cell's outermost pixels either: a piece
// that ran over its border shows a corner of itself in its neighbour's
// cell.
void ExpectPiecesAt(const char* name, const std::vector<SheetCell>& cells, bool framed) {
    const Plat_Image sheet = PackPicture_Load(File_MakePath(PATH_BMP, name));
    ASSERT_GT(sheet.Width, 0u) << name;
    std::set<std::pair<int, int>> looked;
    std::map<std::string, std::string> pieces; // a piece's pixels -> the reader that found it first
    for (const SheetCell& c : cells) {
        SCOPED_TRACE(std::string(name) + ", " + c.reader + " at (" + std::to_string(c.left) + ", " +
                     std::to_string(c.top) + ")");
        if (c.left < 0 || c.top < 0 || c.right > static_cast<int>(sheet.Width) ||
            c.bottom > static_cast<int>(sheet.Height)) {
            ADD_FAILURE() << "outside the " << sheet.Width << " x " << sheet.Height << " picture";
            continue;
        }
        // Two readers of the same cell (a gem whose forms share one) see one piece.
        if (!looked.insert({c.left, c.top}).second) continue;
        int ink = 0, rim = 0;
        std::string pixels;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) {
                const std::uint32_t argb = PackPicture_At(sheet, x, y);
                pixels.append(reinterpret_cast<const char*>(&argb), sizeof argb);
                if (!Inked(argb)) continue;
                ++ink;
                if (x == c.left || x == c.right - 1 || y == c.top || y == c.bottom - 1) ++rim;
            }
        EXPECT_GE(ink, 40) << "no piece";
        if (framed) {
            EXPECT_EQ(rim, 0) << "ink on the cell's border";
        }
        const auto [first, fresh] = pieces.emplace(pixels, c.reader);
        EXPECT_TRUE(fresh) << "the same piece as " << first->second;
    }
}

// The rules layer cuts its icons from "bttex08" in 24-pixel cells (gem
// beads in both forms, elements, skill types), and the hit and combo
// counters their digits and labels from the picture BtText 13 names. A
// sheet of 32-pixel marks and digits showed no element or type in front of
// the skills and a corner of a digit for the treasure gem.
TEST_F(SampleBattleTest, IconSheetsHoldAPieceWhereTheirReadersLook) {
    std::vector<SheetCell> icons;
    for (int kind = 1; kind < GEMKIND_COUNT; ++kind)
        for (int form : {GEMFORM_COUNTED, GEMFORM_EFFECT}) {
            int left = 0, top = 0;
            ASSERT_TRUE(BtlThinkGemIconCell(form, kind, &left, &top)) << kind;
            icons.push_back({"gem " + std::to_string(kind) + (form ? " (effect)" : ""), left, top,
                             left + BTLTHINK_ICON_SIZE, top + BTLTHINK_ICON_SIZE});
        }
    for (int n = 1; n <= 5; ++n) {
        int left = 0, top = 0;
        ASSERT_TRUE(BtlThinkElementIconCell(n, &left, &top));
        icons.push_back(
            {"element " + std::to_string(n), left, top, left + BTLTHINK_ICON_SIZE, top + BTLTHINK_ICON_SIZE});
        ASSERT_TRUE(BtlThinkTypeIconCell(n, &left, &top));
        icons.push_back({"skill type " + std::to_string(n), left, top, left + BTLTHINK_ICON_SIZE,
                         top + BTLTHINK_ICON_SIZE});
    }
    ExpectPiecesAt("bttex08", icons, true);

    std::vector<SheetCell> glyphs;
    for (int style : {0, 1})
        for (int glyph = 0; glyph <= POPUP_LABEL_GLYPH; ++glyph) {
            const POPUPGLYPH& g = Popup_Glyph(style, glyph);
            glyphs.push_back({"counter " + std::to_string(style) + " glyph " + std::to_string(glyph),
                              static_cast<int>(g.left), static_cast<int>(g.top), static_cast<int>(g.right),
                              static_cast<int>(g.bottom)});
        }
    ExpectPiecesAt(Battle_Text(13), glyphs, false);
}

// The unit marks cut their 34 status marks from "bttex01" in 24-pixel
// cells. The shadow pass stretches the picture BtText 12 names over the
// ground under each unit, so it is a shadow alone: dark and dense in its
// middle, clear along its edges. Named "bttex01" too, the shadows laid the
// marks' whole sheet on the ground, and the marks were cut from a shadow.
TEST_F(SampleBattleTest, StatusMarksAndGroundShadowsHavePicturesOfTheirOwn) {
    std::vector<SheetCell> marks;
    for (int32_t mark = 0; mark < UNITMARK_COUNT; ++mark) {
        const D3DXVECTOR2 at = UnitMark_Texel(mark);
        const int left = static_cast<int>(at.x), top = static_cast<int>(at.y);
        marks.push_back({"mark " + std::to_string(mark), left, top, left + static_cast<int>(UNITMARK_SIZE),
                         top + static_cast<int>(UNITMARK_SIZE)});
    }
    ExpectPiecesAt("bttex01", marks, true);

    EXPECT_STRCASENE(Battle_Text(12), "bttex01");
    const Plat_Image shadow = PackPicture_Load(File_MakePath(PATH_BMP, Battle_Text(12)));
    ASSERT_GT(shadow.Width, 2u) << Battle_Text(12);
    const int w = static_cast<int>(shadow.Width), h = static_cast<int>(shadow.Height);
    const std::uint32_t middle = PackPicture_At(shadow, w / 2, h / 2);
    EXPECT_TRUE(Inked(middle)) << std::hex << middle;
    EXPECT_LE(std::max({(middle >> 16) & 0xFF, (middle >> 8) & 0xFF, middle & 0xFF}), 0x40u)
        << std::hex << middle;
    int edge = 0;
    for (int x = 0; x < w; ++x)
        for (int y : {0, h - 1})
            edge += (PackPicture_At(shadow, x, y) >> 24) >= 0x10;
    for (int y = 0; y < h; ++y)
        for (int x : {0, w - 1})
            edge += (PackPicture_At(shadow, x, y) >> 24) >= 0x10;
    EXPECT_EQ(edge, 0) << "pixels along the shadow's edges that show";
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
    EXPECT_FALSE(b->grid.GetCell(1, 3)->raising.empty());
    EXPECT_TRUE(FramesUntil([] { return Kind() != CONTROLKIND_OPENING; }, 240));
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

// Nobody brings a treasure gem to the battle: the herb four cells from
// Lirael's start is not sensed, not from there and not from beside it, and
// its green mark stays dark. Standing on its cell as the next turn comes,
// she picks it up.
TEST_F(SampleBattleTest, TheHerbLiesHiddenUntilLiraelStandsOnIt) {
    App_WireLibraries();
    WriteScript("battle", ".label open\nend\n.label lost_party\nend\n.label lost_neutral\nend\n"
                          ".label lost_boss\nend\n.label lost_enemy\nend\n");
    ASSERT_TRUE(StartFromScript());
    BATTLESYSTEM* b = B();
    SECRETITEM* herb = b->FindSecretItem(4, 5);
    ASSERT_NE(herb, nullptr);
    EXPECT_EQ(herb->GetSpec().color & 0xFFFFFF, 0x40FF40u);
    const UnitInfo* lirael = BtlThinkFindUnitById(1);
    ASSERT_NE(lirael, nullptr);
    for (const GEMGROUP& group : lirael->gems)
        EXPECT_EQ(group.cast, 0) << "no slot cast, so no gem set";
    EXPECT_EQ(herb->GetRate(), 0.0f);

    BTLUNIT* unit = b->FindUnit(lirael->number);
    ASSERT_NE(unit, nullptr);
    unit->SetCell(GRIDPOINT{3, 5, 0}, BTLSNAP_CELL, true);
    b->RefreshSecretItems(unit, nullptr);
    EXPECT_EQ(herb->GetRate(), 0.0f);
    auto* item = static_cast<BATTLESECRETITEM*>(herb);
    ASSERT_NE(item->GetMark(), nullptr);
    for (int i = 0; i < 60; ++i) {
        Frame();
        ASSERT_EQ(item->GetMark()->GetAlpha(), 0u) << "frame " << i;
    }

    unit->SetCell(GRIDPOINT{4, 5, 0}, BTLSNAP_CELL, true);
    ASSERT_EQ(BtlThinkAdvanceTurn(), 1);
    EXPECT_EQ(b->FindSecretItem(4, 5), nullptr);
    EXPECT_EQ(BtlThinkItems[600], 1);
    UIWindow* messages = BtlThinkMessageWindow();
    ASSERT_NE(messages, nullptr);
    ASSERT_GE(messages->GetItemCount(), 1);
    EXPECT_EQ(messages->GetItem(0)->Text, Fixture::Gbk("Lirael发现了Herb！"));
}

// The story's own scene enters the battle: its "battle" label calls the
// battle on field 1, whose opening runs the scene's event label: the camera
// sweeps over the enemies' corner and back to the party while snow falls.
TEST_F(SampleBattleTest, SceneThreeEntersTheBattle) {
    App_WireLibraries();
    ASSERT_TRUE(ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "scene3"), "battle"));
    Frame();
    ASSERT_NE(B(), nullptr) << (folders->Lines().empty() ? "" : folders->Lines().back());
    EXPECT_EQ(B()->fieldNumber, 1);
    std::set<int> distances; // the camera's distance targets while the opening plays
    EXPECT_TRUE(FramesUntil(
        [&] {
            if (!B()) return true;
            distances.insert(static_cast<int>(std::lround(B()->camera.GetTargetCamera().Distance)));
            return Kind() != CONTROLKIND_OPENING && Kind() != CONTROLKIND_ACTION;
        },
        1200));
    EXPECT_TRUE(distances.count(50) && distances.count(60)) << "the opening's two camera stops";
    EXPECT_TRUE(Weather_IsActive());
    EXPECT_EQ(Weather_Params().type, WEATHER_SNOW);
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

// The player's side of the story's battle, played with the scripted
// keyboard as a player would: Enter on the unit whose turn it is opens the
// rules layer's command menu, the arrows and Enter choose in it and walk the
// cursor to the target. The enemies are the rules layer's.
class PlayedSampleBattleTest : public SampleBattleTest {
  protected:
    void SetUp() override {
        SampleBattleTest::SetUp();
        ASSERT_TRUE(PlayerKeys::OpenScriptedDevices());
        App_WireLibraries();
        Rand_SeedFixed(47);
    }
    SampleTurns turns{[this] { PlayFrame(); }};

    void TearDown() override {
        UI_DestroyAllWindows();
        PlayerKeys::CloseScriptedDevices();
        SampleBattleTest::TearDown();
    }

    // One frame of the program: the devices, the windows, then the tick.
    void PlayFrame() {
        DIApplication::Poll(DI_ALL);
        UI_Update(Harness::kStep);
        PlayedFrame();
    }
    void Tap(int dik) { turns.keys.Tap(dik); }
    template <class Condition> bool PlayUntil(Condition done, int limit) {
        return turns.PlayUntil(done, limit);
    }
    static INPUTCONTROL* Input() { return SampleTurns::Input(); }
    bool Choose(int32_t value) { return turns.Choose(value); }
    // The arrows walk the cursor onto the cell; a key that took it further
    // away is taken back.
    bool ArrowsTo(const GRIDPOINT& cell) { return turns.keys.ArrowsTo(cell); }
    // A skill of the unit that reaches a standing foe from where it stands,
    // and that foe; {0, null} when none does.
    static std::pair<int32_t, BTLUNIT*> Reachable(BTLUNIT* unit) {
        const RaceData* race = BtlThinkGetRace(unit->GetRaceInfo()->id);
        const GRIDPOINT from = unit->GetCell();
        for (int32_t skillId : race->skills) {
            const SkillData* skill = BtlThinkGetSkill(skillId);
            if (!skill || !(skill->flags & SKILL_HOSTILE) ||
                !BtlThinkCanUseSkill(unit->GetUnitNumber(), skillId))
                continue;
            for (BTLUNIT* foe : B()->GetUnits()) {
                if (!foe->IsAlive() || !unit->IsHostileTo(foe)) continue;
                const GRIDPOINT to = foe->GetCell();
                if (BtlThinkCheckTarget(unit->GetUnitNumber(), from.x, from.z, to.x, to.z, skill,
                                        BtlThinkFindUnit(foe->GetUnitNumber())))
                    return {skillId, foe};
            }
        }
        return {0, nullptr};
    }
    // The cell the barrel raises; (-1, -1) once it has left the board.
    static GRIDPOINT BarrelCell() {
        GRIDSYS& grid = B()->grid;
        for (int32_t z = 0; z < grid.GetHeight(); ++z)
            for (int32_t x = 0; x < grid.GetWidth(); ++x)
                for (BTLOBJECT* piece : grid.GetCell(x, z)->raising)
                    if (piece && piece->GetKind() == BTLOBJECT_BREAKABLE) return GRIDPOINT{x, z, 0};
        return GRIDPOINT{-1, -1, 0};
    }
    bool barrelSteppedOn = false, barrelGone = false;

    // Plays the battle from scene three's battle label: on each party turn
    // the unit strikes a foe in reach when `strike` is set (and on Kaden's
    // first turn he then steps onto the barrel), else it only waits. The
    // value of variable 9 once the battle is over.
    int32_t PlayTheStory(bool strike, int* strikes) {
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, -7);
        Backlog_Instance().Reset();
        if (!ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "scene3"), "battle")) return -100;
        Frame();
        for (int turn = 0; turn < 200 && B(); ++turn) {
            if (!PlayUntil([] { return !B() || (Input() && Input()->inputState == INPUT_CHOOSE_UNIT); },
                           3000))
                return -101;
            if (!B()) break;
            if (barrelSteppedOn && BarrelCell().x < 0) barrelGone = true;
            // The cursor starts on the unit whose turn it is.
            BTLUNIT* unit = B()->FindUnitAt(B()->cursor.GetCell(), UNITFILTER(), 0);
            if (!unit) return -102;
            Tap(DIK_RETURN);
            if (!BtlThinkCommandMenu()) return -103;
            const auto [skillId, foe] = strike ? Reachable(unit) : std::pair<int32_t, BTLUNIT*>{0, nullptr};
            if (foe) {
                const SkillData* skill = BtlThinkGetSkill(skillId);
                if (!Choose((skill->flags & SKILL_SPELL) ? BTLENTRY_SPELL : BTLENTRY_ACTION) ||
                    !Choose(skillId))
                    return -104;
                if (Input()->inputState != INPUT_CHOOSE_TARGET) return -105;
                if (!ArrowsTo(foe->GetCell())) return -106;
                Tap(DIK_RETURN);
                if (Input()->inputState != INPUT_MENU) return -107; // the strike is planned, the menu back
                ++*strikes;
            }
            // Kaden's first turn: after his strike he steps onto the barrel
            // beside him, which gives way under him.
            const GRIDPOINT barrel = BarrelCell();
            const bool step = strike && unit->GetRaceInfo()->id == 2 && barrel.x >= 0 && !barrelSteppedOn;
            if (step) {
                if (!Choose(BTLENTRY_MOVE)) return -111;
                if (Input()->inputState != INPUT_CHOOSE_DESTINATION) return -112;
                if (!ArrowsTo(barrel)) return -113;
                Tap(DIK_RETURN);
                if (Input()->inputState == INPUT_CHOOSE_FACING) Tap(DIK_RETURN);
                if (Input()->inputState != INPUT_MENU) return -114;
                barrelSteppedOn = true;
            }
            if (!Choose(BTLENTRY_END)) return -108;
            if (Kind() == CONTROLKIND_INPUT && Input()->inputState == INPUT_MENU) return -109;
        }
        if (B()) return -110;
        // What the scene branches on (it is not run on: its closing message
        // needs the adventure's windows).
        return ScriptMachine.GetVar(SCRIPT_VAR_RESULT);
    }
};

// Kaden's sword fells the bandit and his bow the warlord, whose fall ends
// the battle: a few strikes win, and the barrel Kaden steps onto breaks and
// leaves the board.
TEST_F(PlayedSampleBattleTest, ThePartyWinsWithAFewStrikes) {
    int strikes = 0;
    EXPECT_EQ(PlayTheStory(true, &strikes), 1)
        << "variable 9 after the battle (below -99: where the inputs failed)";
    EXPECT_GE(strikes, 2) << "one for the bandit and one for the warlord";
    EXPECT_TRUE(barrelSteppedOn);
    EXPECT_TRUE(barrelGone) << "the barrel Kaden stepped onto is still on the board";
    // The boss's and the enemy side's end labels each showed their line:
    // the archer was never struck, so the warlord's fall routed it, and no
    // line speaks of a last bandit felled.
    ASSERT_EQ(Backlog_Instance().Entries().size(), 2u);
    // (newest first)
    EXPECT_EQ(Backlog_Instance().Entries().back().text, Fixture::Gbk("强盗头子跪倒在地！"));
    EXPECT_EQ(Backlog_Instance().Entries().front().text, Fixture::Gbk("头目一倒，剩下的强盗也失去了斗志！"));
    EXPECT_LE(strikes, 5);
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
    // The party goes on to the camp with what it earned; the enemies are
    // gone with the battle.
    for (int race : {1, 2}) {
        const UnitInfo* unit = BtlThinkFindUnitById(race);
        ASSERT_NE(unit, nullptr) << "race " << race << " is not kept after the battle";
        EXPECT_EQ(unit->hp, static_cast<float>(BtlThinkTrunc(unit->stats[STAT_HP]))) << race;
    }
    EXPECT_GT(BtlThinkFindUnitById(2)->experience, 200) << "Kaden's strikes earned nothing";
    for (int race : {7, 8, 9})
        EXPECT_EQ(BtlThinkFindUnitById(race), nullptr) << race;
    // The camp's status procedure finds Lirael and opens her screen; Page
    // Down, Page Up and the wheel go through the party: Kaden and back. (The
    // camp's windows alone take the keys here: the scene's script, which
    // would take them for its backlog, is not run on.)
    ScriptRules.Initialize(-1);
    const auto campFrame = [] {
        DIApplication::Poll(DI_ALL);
        UI_Update(Harness::kStep);
    };
    const PlayerKeys camp{campFrame};
    // As the game gets a key or a wheel notch: the window's message, which
    // the adventure hands to the rules layer while a camp window lives, and
    // the devices' state, which the windows' toolkit polls.
    const auto press = [&](int dik, WPARAM vk) {
        ScriptRules.OnMessage(MainWindow, WM_KEYDOWN, vk, 0);
        camp.Tap(dik);
    };
    EXPECT_NE(BtlThinkOpenCampStatus(BtlThinkFindUnitById(1)->number), nullptr);
    ASSERT_NE(BtlThinkStatusCopy(), nullptr);
    const auto shown = [] { return BtlThinkStatusCopy() ? BtlThinkStatusCopy()->race : 0; };
    press(DIK_NEXT, VK_NEXT);
    EXPECT_EQ(shown(), 2) << "Page Down";
    press(DIK_NEXT, VK_NEXT);
    EXPECT_EQ(shown(), 1) << "Page Down past the last";
    press(DIK_PRIOR, VK_PRIOR);
    EXPECT_EQ(shown(), 2) << "Page Up";
    ScriptRules.OnMessage(MainWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0); // one notch up: the previous
    Plat_DInputScriptMouseWheel(120);
    campFrame();
    EXPECT_EQ(shown(), 1) << "the wheel";
    BtlThinkCloseCampStatus();

    // The equipment work lists both characters' pieces; a piece chosen
    // opens the services beside the list, each a row wide enough to read.
    UIWindow* work = BtlThinkOpenEquipWorkMenu(1);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->GetItemCount(), 1 + 2 * 3);
    campFrame();
    camp.Tap(DIK_RETURN);
    UIWindow* services = UI_GetFocusWindow();
    ASSERT_NE(services, nullptr);
    ASSERT_NE(services, work) << "no service menu";
    EXPECT_EQ(services->GetItemCount(), 3); // forge, cast, melt
    for (int row = 0; row < services->GetItemCount(); ++row)
        EXPECT_FALSE(services->GetItem(row)->Text.empty()) << row;
    UI_DrawAll();
    const RECT list = services->GetListRect();
    EXPECT_GE(list.right - list.left, 60) << "the services' window is a sliver";
    EXPECT_EQ(list.bottom - list.top, 3 * 24);
    BtlThinkCloseCampStatus();
}

// The scene runs on past the battle's result into its closing message,
// which makes the message window's texture and planes. The program's end
// (here the fixture's, as between two tests) lets go of them before the
// device's lists are emptied, so that the next start and its battle, whose
// events end scripts and so update the message planes, find none left over.
TEST_F(PlayedSampleBattleTest, TheClosingMessageIsGoneBeforeTheNextBattle) {
    int strikes = 0;
    ASSERT_EQ(PlayTheStory(true, &strikes), 1);
    // After the battle's own end lines, the scene's closing line waits.
    EXPECT_TRUE(FramesUntil([] { return Scene.msgWord != nullptr && Adv.waitingClick; }, 600));
    EXPECT_NE(Scene.msgWord, nullptr);
    EXPECT_GT(Adv.lineCount, 0);

    TearDown();
    EXPECT_EQ(Scene.msgTexture, nullptr);
    for (D3DPlane* plane : {Scene.msgShadow, Scene.msgMask, Scene.msgWord, Scene.msgBack})
        EXPECT_EQ(plane, nullptr);
    SetUp();
    strikes = 0;
    EXPECT_EQ(PlayTheStory(false, &strikes), 2)
        << "variable 9 after the second battle (below -99: where the inputs failed)";
}

// Escape on the command menu closes it and gives the input back: the player
// chooses a unit again and the menu opens anew.
TEST_F(PlayedSampleBattleTest, TheCommandMenusCancelGivesTheInputBack) {
    ASSERT_TRUE(ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "scene3"), "battle"));
    Frame();
    ASSERT_TRUE(PlayUntil([] { return Input() && Input()->inputState == INPUT_CHOOSE_UNIT; }, 3000));
    for (int round = 0; round < 2; ++round) {
        Tap(DIK_RETURN);
        ASSERT_NE(BtlThinkCommandMenu(), nullptr) << "round " << round;
        ASSERT_EQ(Input()->inputState, INPUT_MENU);
        Tap(DIK_ESCAPE);
        EXPECT_EQ(BtlThinkCommandMenu(), nullptr) << "round " << round;
        ASSERT_NE(Input(), nullptr);
        EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_UNIT) << "round " << round;
    }
}

// Enter on a foe while the player chooses a unit shows the foe's move range
// and opens no menu: the choice of a unit goes on, the arrows walk the
// cursor and Enter on the acting unit opens its menu. The input once waited
// there for good for a menu that no foe has, the range up and every key and
// click lost.
TEST_F(PlayedSampleBattleTest, AFoeChosenShowsItsRangeAndTheChoiceGoesOn) {
    ASSERT_TRUE(ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "scene3"), "battle"));
    Frame();
    ASSERT_TRUE(PlayUntil([] { return Input() && Input()->inputState == INPUT_CHOOSE_UNIT; }, 3000));
    const BTLUNIT* acting = B()->FindUnitAt(B()->cursor.GetCell(), UNITFILTER(), 0);
    ASSERT_NE(acting, nullptr);
    const BTLUNIT* bandit = nullptr;
    for (const BTLUNIT* unit : B()->GetUnits())
        if (unit->GetRaceInfo()->id == 7) bandit = unit;
    ASSERT_NE(bandit, nullptr);
    const auto rangeCells = [] { return B()->cursor.GetPanel(1, true)->Cells.Count; };

    ASSERT_TRUE(ArrowsTo(bandit->GetCell()));
    Tap(DIK_RETURN);
    ASSERT_NE(Input(), nullptr);
    EXPECT_EQ(Input()->inputState, INPUT_CHOOSE_UNIT);
    EXPECT_EQ(BtlThinkCommandMenu(), nullptr);
    EXPECT_GT(rangeCells(), 0u) << "the bandit's range";
    // Chosen again, the foe's range goes.
    Tap(DIK_RETURN);
    EXPECT_EQ(rangeCells(), 0u);
    Tap(DIK_RETURN);
    EXPECT_GT(rangeCells(), 0u);

    ASSERT_TRUE(ArrowsTo(acting->GetCell())) << "the arrows no longer walk the cursor";
    Tap(DIK_RETURN);
    EXPECT_NE(BtlThinkCommandMenu(), nullptr) << "no menu for the acting unit";
    ASSERT_NE(Input(), nullptr);
    EXPECT_EQ(Input()->inputState, INPUT_MENU);
    // The menu took the board, the bandit's range with it: back from the
    // menu, the first Enter on the bandit shows it again.
    Tap(DIK_ESCAPE);
    ASSERT_EQ(Input()->inputState, INPUT_CHOOSE_UNIT);
    ASSERT_TRUE(ArrowsTo(bandit->GetCell()));
    Tap(DIK_RETURN);
    EXPECT_GT(rangeCells(), 0u);
}

// The enemies come and strike by themselves until the party has fallen.
TEST_F(PlayedSampleBattleTest, ThePartyThatOnlyWaitsLoses) {
    int strikes = 0;
    EXPECT_EQ(PlayTheStory(false, &strikes), 2)
        << "variable 9 after the battle (below -99: where the inputs failed)";
    EXPECT_EQ(strikes, 0);
    EXPECT_EQ(Backlog_Instance().Entries().size(), 1u) << "the party's end label shows its line";
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

} // namespace
