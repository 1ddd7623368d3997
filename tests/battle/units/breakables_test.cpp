// Breakable objects and hidden items on the recording device with the
// offline sound mixer: the factories' texts, the break with its timing and
// fade, and the hidden item's rate and mark.
#include "tests/sprite/SpriteFixture.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/AnimateObject.h"
#include "battle/units/BattleUnit.h"
#include "battle/units/Breakable.h"
#include "battle/units/BattleFactories.h"
#include "battle/units/SecretItem.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/battle/units/ArmModel.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

// Length of one simulated frame in seconds. The timing checks also use it as their tolerance, so a
// break time may miss the expected one by a single step.
constexpr double kStep = 1.0 / 60.0;

// A quad moved by the set "Break" over `seconds`.
std::string Model(double seconds) {
    // ArmModel gets a number that shrinks as the wanted time grows: 1.0 s gives 100, 0.2 s gives
    // 500 and 5.0 s gives 20. The cast drops any fraction, and `seconds` must be above zero.
    Plat_XModel model = ArmModel(static_cast<uint32_t>(100 / seconds));
    XWriterOptions options;
    const auto v = WriteXFile(model, options, {});
    return std::string(v.begin(), v.end());
}

// Takes the field by reference to an array of exactly 32 chars, so `sizeof field` is the real size
// and not that of a pointer. The field is zeroed first and at most 31 characters are copied, so a
// longer name is cut and the result still ends in a zero. `text` must not be null.
void SetName(char (&field)[32], const char* text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

// Starts from the fixture's default record and overrides what the break tests depend on. The model
// names are given without folder or extension: "crate" stands for the file mesh/obj/crate.x that
// SetUp puts in place, while a name with no such file plays a model that can't be loaded.
BreakableInfo Crate(int32_t type, const char* intact, const char* broken, int32_t rulesValue = 1) {
    BreakableInfo info = Fixture::BreakableRecord(type);
    info.rulesValue = rulesValue;
    info.size = 1.0f;
    info.height = 1.0f;
    info.modelLevel = 0;
    SetName(info.intactModel, intact);
    SetName(info.brokenModel, broken);
    // Has to match the name of the set that Model writes, because the break time is taken from
    // that set.
    SetName(info.breakAnime, "Break");
    SetName(info.breakSound, "*");
    return info;
}

// A mark that remembers what the item told it.
class FakeMark : public SECRETITEMMARK {
  public:
    // Only notes the call. The object itself belongs to the shared pointers in the test, so its
    // fields can still be read after the item has let it go.
    void Release() override { released = true; }
    D3DXVECTOR3* Position() override { return &at; }
    void SetPosition(float x, float y, float z) override { at = D3DXVECTOR3(x, y, z); }
    void SetPosition(const D3DXVECTOR3& p) override { at = p; }
    float GetRadius() override { return radius; }
    void SetRadius(float r) override { radius = r; }
    uint32_t GetAlpha() override { return alpha; }
    // Keeps the low byte alone, so an alpha beyond the range would wrap and show up in a check:
    // 256 would be stored as 0.
    void SetAlpha(uint32_t a) override { alpha = a & 0xFF; }
    int32_t GetKeep() override { return keep; }
    void SetKeep(int32_t k) override { keep = k; }

    D3DXVECTOR3 at{0, 0, 0};
    float radius = 0;
    // The starting alpha and keep are values the tests don't expect, so a check for alpha 0 or
    // keep 1 passes only if the item really set them.
    uint32_t alpha = 99;
    int32_t keep = -1;
    bool released = false;
};

// The seam takes a plain function, which can't carry a test's state, so the latest mark and its
// colour are left here for the test to read. TearDown drops the mark and its life token so that
// neither reaches the next test.
std::shared_ptr<FakeMark> lastMark;
std::shared_ptr<int> markLife;
uint32_t lastMarkColour = 0;

// Stands in for the mark factory of the battle seam. The reference is built from a raw pointer, so
// `lastMark` has to keep the mark alive for as long as the item may use it. A second call replaces
// `lastMark`, so a test that makes two items must hold on to the first mark itself. The position
// is ignored.
SECRETITEMMARKREF MakeFakeMark(const D3DXVECTOR3&, float radius, uint32_t colour) {
    lastMark = std::make_shared<FakeMark>();
    lastMark->radius = radius;
    lastMarkColour = colour;
    markLife = std::make_shared<int>(0);
    return SECRETITEMMARKREF(lastMark.get(), markLife);
}

class BreakablesTest : public SpriteFixture {
  protected:
    // The base comes first because `folders` is used right after it. The data files are written
    // before their tables are reloaded, and the battle is made last, when the seams, models and
    // tables are all in place.
    void SetUp() override {
        SpriteFixture::SetUp();
        RulesFixture_Clear();
        // With these three factories in the seam, AddUnit and AddBreakable build the real classes,
        // which is what makes the cast in Add valid.
        BattleSeam.CreateUnit = CreateUnit;
        BattleSeam.CreateBreakable = CreateBreakable;
        BattleSeam.NewSecretItem = NewSecretItem;
        folders->Put("mesh/obj/crate.x", Model(1.0));
        folders->Put("mesh/obj/quick.x", Model(0.2));
        folders->Put("mesh/obj/slow.x", Model(5.0));
        std::vector<std::string> texts(10);
        texts[2] = ".kcc";
        texts[5] = "ch%03d.kgx";
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtText.dat", Fixture::TextImage(texts)));
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtConfig.dat", Fixture::ConfigImage({})));
        Fixture::ReloadBattleTables();
        // The four kinds differ in their models: 1001 breaks in 0.2 s, 1002 in 5 s, 1003 names a
        // broken model that has no file, and 1004 lacks even its intact one.
        Tables({Crate(1001, "crate", "quick"), Crate(1002, "crate", "slow"), Crate(1003, "crate", "none"),
                Crate(1004, "missing", "quick")});
        battle = std::make_unique<BATTLESYSTEM>();
    }
    void TearDown() override {
        // The battle goes first, while the seams and tables its objects were made with still
        // stand. The table files are read again only after the rules state has been cleared.
        battle.reset();
        BattleSeam_Reset();
        RulesFixture_Clear();
        Fixture::ReloadBattleTables();
        lastMark.reset();
        markLife.reset();
        SpriteFixture::TearDown();
    }
    // Writes the records and reloads the rules tables, since a new file has no effect on tables
    // already read. A failed ASSERT leaves only this helper and not the test that called it.
    void Tables(const std::vector<BreakableInfo>& crates) {
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtBreakable.dat", Fixture::KdbImage(crates)));
        Fixture::ReloadRulesTables();
    }
    // Returns null when the factory refuses the record, and the cast keeps a null as it is, so
    // callers check the result before using it.
    BATTLEBREAKABLE* Add(int32_t type, std::ostringstream* error) {
        const Battle::FieldInfo record = Fixture::FieldRecord(type, 0, "crate", {0, 1, 0, 2, 3});
        return static_cast<BATTLEBREAKABLE*>(battle->AddBreakable(record, error));
    }
    // Updates this one object and not the whole battle, in steps of kStep. The small margin in the
    // loop's condition keeps rounding in the summed time from adding a step: 0.2 s is 12 steps,
    // even if twelve additions of 1/60 end a hair below 0.2. Each call counts from zero, so a
    // later call takes only the time still to run.
    void Run(BATTLEBREAKABLE* object, double seconds) {
        FRAMEMESSAGE message;
        message.stepLength = kStep;
        message.timeRuns = true;
        for (double t = 0; t < seconds - 1e-9; t += kStep)
            object->Update(&message);
    }

    std::unique_ptr<BATTLESYSTEM> battle;
};

TEST_F(BreakablesTest, ABreakableRegistersShowsAndBreaksOnce) {
    std::ostringstream error;
    BATTLEBREAKABLE* crate = Add(1001, &error);
    ASSERT_NE(crate, nullptr) << error.str();
    EXPECT_EQ(error.str(), "");
    EXPECT_TRUE(crate->IsRegistered());
    ASSERT_EQ(BtlThinkBreakables.count(crate->GetObjectNumber()), 1u);
    EXPECT_EQ(BtlThinkBreakables[crate->GetObjectNumber()].kind, 1001);
    EXPECT_TRUE(crate->IsAlive());
    EXPECT_FALSE(crate->GetModel()->IsVisible()) << "hidden until shown";
    crate->Show();
    EXPECT_EQ(crate->GetBreakState(), BREAKSTATE_SHOWN);
    EXPECT_TRUE(crate->GetModel()->IsVisible());

    ANIMATEOBJECT_BASE* intact = crate->GetModel();
    crate->Break();
    EXPECT_EQ(crate->GetBreakState(), BREAKSTATE_BROKEN);
    EXPECT_NE(crate->GetModel(), intact) << "the broken model takes the intact one's place";
    // The cell is given up at the break itself and not at the end of the fade, so x is already -1
    // while the broken model is still seen.
    EXPECT_EQ(crate->GetCell().x, -1);
    EXPECT_FALSE(crate->IsAlive());
    ANIMATEOBJECT_BASE* broken = crate->GetModel();
    const double breakTime = crate->GetBreakTime();
    crate->Break(); // a broken one breaks no more
    EXPECT_EQ(crate->GetModel(), broken);
    EXPECT_EQ(crate->GetBreakTime(), breakTime);

    // One step more than the break time, so that the end is passed even when the time isn't a
    // whole number of steps.
    Run(crate, breakTime + kStep);
    EXPECT_EQ(crate->GetBreakState(), BREAKSTATE_GONE);
    EXPECT_EQ(crate->GetFadeFactor(), 0.0f);
    EXPECT_EQ(battle->FindBreakable(crate->GetObjectNumber()), nullptr) << "removed from the battle";
    EXPECT_EQ(BtlThinkBreakables.count(crate->GetObjectNumber()), 0u) << "released from the rules layer";
    crate->Break(); // gone: nothing
    EXPECT_EQ(crate->GetBreakState(), BREAKSTATE_GONE);
}

TEST_F(BreakablesTest, BreakTimingFollowsTheBrokenModelsAnime) {
    const struct {
        int32_t type;
        double breakTime, fadeStart;
    } cases[] = {
        {1001, 0.2, 0.0}, // short: fades from the start
        {1002, 5.0, 1.0}, // long: fades from 1 s
        {1003, 1.0, 0.7}, // no broken model: keeps its intact one
    };
    for (const auto& c : cases) {
        std::ostringstream error;
        BATTLEBREAKABLE* crate = Add(c.type, &error);
        ASSERT_NE(crate, nullptr) << error.str();
        crate->Show();
        ANIMATEOBJECT_BASE* intact = crate->GetModel();
        crate->Break();
        EXPECT_NEAR(crate->GetBreakTime(), c.breakTime, kStep + 1e-9) << c.type;
        EXPECT_NEAR(crate->GetFadeStart(), c.fadeStart, kStep + 1e-9) << c.type;
        if (c.type == 1003) {
            EXPECT_EQ(crate->GetModel(), intact);
        }
        // Half-way through the fade the model is at half its alpha.
        const double middle = (crate->GetFadeStart() + crate->GetBreakTime()) / 2;
        Run(crate, middle);
        EXPECT_NEAR(crate->GetFadeFactor(), 0.5f, 0.1f) << c.type;
        EXPECT_NEAR(crate->GetModel()->GetAlpha(), 128, 26) << c.type;
        // Only the rest of the time is run, plus one step to get past the end.
        Run(crate, crate->GetBreakTime() - middle + kStep);
        EXPECT_EQ(crate->GetBreakState(), BREAKSTATE_GONE) << c.type;
    }
}

TEST_F(BreakablesTest, TheBreakTimeIsMeasuredBeforeTheBreak) {
    std::ostringstream error;
    BATTLEBREAKABLE* slow = Add(1002, &error);
    ASSERT_NE(slow, nullptr);
    EXPECT_NEAR(slow->GetBreakTime(), 5.0, kStep + 1e-9);
    EXPECT_EQ(slow->GetBreakState(), BREAKSTATE_NEW);
    EXPECT_EQ(slow->GetBrokenModel(), nullptr) << "the measuring model is not kept";
    BATTLEBREAKABLE* plain = Add(1003, &error);
    ASSERT_NE(plain, nullptr);
    // There is no broken model to measure, so the time is a fixed 1 s and is compared without a
    // tolerance.
    EXPECT_EQ(plain->GetBreakTime(), 1.0);
}

TEST_F(BreakablesTest, FactoryFailuresNameTheirCause) {
    // Only sprite 1 exists. Race 7 refers to it and so gets as far as the rules layer, while race
    // 8 refers to sprite 5 and fails at loading.
    PutAnime("ch001.kgx", Pages("KGX4", 1, {{"STAND", "S100 P0"}}));
    std::vector<BYTE> races =
        Fixture::KdbImage(std::vector<RaceInfo>{Fixture::RaceRecord(7, 1), Fixture::RaceRecord(8, 5)});
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtRace.dat", races));
    Fixture::ReloadRulesTables();
    const struct {
        bool unit;
        int32_t id;
        std::string expected; // the start of the error text
    } cases[] = {
        {false, 1999, " Breakable info is not found. BreakType:1999 [FieldInfo:1999:"},
        {false, 1004, " Can not load 3D object. BreakType:1004 [FieldInfo:1004:"},
        {true, 99, " Race info is not found. Race:99 [FieldInfo:99:"},
        // No sprite: the sprite's own text, then the factory's.
        {true, 8, " Sprite was not able to be loaded."},
        // Sprite but no rules record of the race.
        {true, 7, " Initialization of the thinking system of a unit goes wrong. Race:7 [FieldInfo:7:"},
    };
    for (const auto& c : cases) {
        std::ostringstream error;
        const Battle::FieldInfo record = Fixture::FieldRecord(c.id, 0, "x", {0, 1, 0, 1, 1});
        // Both branches are cast to a plain pointer because the two calls return different types,
        // and only null or not null matters here.
        const void* made = c.unit ? static_cast<const void*>(battle->AddUnit(record, &error, 0))
                                  : static_cast<const void*>(battle->AddBreakable(record, &error));
        EXPECT_EQ(made, nullptr) << c.id;
        // Searching backwards from position 0 can match only at the start, so this checks how the
        // text begins. The rest of the record's description may follow.
        EXPECT_EQ(error.str().rfind(c.expected, 0), 0u) << c.id << ": " << error.str();
        if (c.id == 8) {
            EXPECT_NE(error.str().find(" The exception occurred at the time of unit generation. (e) Race:8 "),
                      std::string::npos)
                << error.str();
        }
        EXPECT_EQ(error.str().find("ungenerable"), std::string::npos) << "the first text stays alone";
    }
    Battle::FieldInfo record = Fixture::FieldRecord(1999, 0, "x");
    // Calls the factory directly, with a kind that has no record, so the path that would write an
    // error text runs without a stream.
    EXPECT_EQ(CreateBreakable(battle.get(), &record, nullptr, nullptr), nullptr) << "no stream: no crash";
    // The last resort, for a piece that failed with nothing said on the way
    // (every failure above names its own cause first).
    EXPECT_STREQ(Battle_UnitUngenerable, " A specified unit is ungenerable. Race:");
    EXPECT_STREQ(Battle_BreakableUngenerable, " A specified unit is ungenerable. BreakType:");
}

TEST_F(BreakablesTest, HiddenItemRateAndMark) {
    // Has to be set before the item is made, since the checks below expect the mark to exist as
    // soon as NewSecretItem returns.
    BattleSeam.CreateSecretItemMark = MakeFakeMark;
    SecretItemSpec spec{};
    spec.rate = 0.7f;
    spec.color = 0xAB123456u;
    spec.cellX = 2;
    spec.cellZ = 3;
    std::unique_ptr<BATTLESECRETITEM> item(
        static_cast<BATTLESECRETITEM*>(NewSecretItem(battle.get(), 1.5f, &spec, 0)));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetRate(), 0.0f) << "a new item's rate is cleared: its mark starts unseen";
    EXPECT_EQ(item->GetCell().x, 2);
    EXPECT_EQ(item->GetCell().z, 3);
    ASSERT_TRUE(lastMark);
    // The top byte of the colour, 0xAB, is dropped on the way to the mark.
    EXPECT_EQ(lastMarkColour, 0x123456u);
    EXPECT_EQ(lastMark->radius, 1.5f);
    EXPECT_EQ(lastMark->keep, 1);
    EXPECT_EQ(lastMark->alpha, 0u);

    // Rates are held between 0 and 1: 2.5 becomes 1, -1 becomes 0 and 0.4 stays. While the item is
    // enabled and its group is on, the target alpha equals the rate.
    const struct { float rate, stored; } rates[] = {{2.5f, 1.0f}, {-1.0f, 0.0f}, {0.4f, 0.4f}};
    for (const auto& r : rates) {
        item->SetRate(r.rate);
        EXPECT_EQ(item->GetRate(), r.stored) << r.rate;
        EXPECT_EQ(item->GetTargetAlpha(), r.stored) << r.rate;
    }

    FRAMEMESSAGE message;
    message.stepLength = 0.05;
    message.timeRuns = true;
    item->SetRate(1.0f);
    item->Update(&message); // 5 a second: 0.25 after 0.05 s
    EXPECT_FLOAT_EQ(item->GetShownAlpha(), 0.25f);
    // 0.25 x 255 is 63.75, and the fraction is dropped.
    EXPECT_EQ(lastMark->alpha, 63u);
    message.timeRuns = false;
    item->Update(&message); // time stands still
    EXPECT_FLOAT_EQ(item->GetShownAlpha(), 0.25f);
    message.timeRuns = true;
    // Ten steps of 0.25 would add 2.5, far more than the 0.75 still missing, so the alpha has to
    // stop at the target.
    for (int i = 0; i < 10; ++i)
        item->Update(&message);
    EXPECT_EQ(item->GetShownAlpha(), 1.0f) << "never passes the target";
    EXPECT_EQ(lastMark->alpha, 255u);

    // Disabled, or its drawing group off, it fades out at the same pace.
    for (int off = 0; off < 2; ++off) {
        if (off == 0) {
            item->SetEnabled(false);
        } else {
            item->EnableGroupB(false);
        }
        EXPECT_EQ(item->GetTargetAlpha(), 0.0f);
        item->Update(&message);
        EXPECT_FLOAT_EQ(item->GetShownAlpha(), 0.75f);
        for (int i = 0; i < 10; ++i)
            item->Update(&message);
        EXPECT_EQ(lastMark->alpha, 0u);
        // Both switches are turned on again and the item fades back to full, because the second
        // pass also expects 0.75 after one step and so has to start from 1.
        item->SetEnabled(true);
        item->EnableGroupB(true);
        for (int i = 0; i < 10; ++i)
            item->Update(&message);
    }
    std::shared_ptr<FakeMark> mark = lastMark;
    item.reset();
    EXPECT_TRUE(mark->released) << "the mark is let go when the item goes";
}

// A step that throws the shown alpha far past its range (here a clock run
// backwards while the mark fades out) leaves the mark at the byte's end,
// where the plain cast of the scaled alpha was undefined (0 on x86).
TEST_F(BreakablesTest, AHiddenItemsMarkAlphaKeepsToAByteFarOutOfRange) {
    BattleSeam.CreateSecretItemMark = MakeFakeMark;
    SecretItemSpec spec{};
    spec.cellX = 1;
    spec.cellZ = 1;
    std::unique_ptr<BATTLESECRETITEM> item(
        static_cast<BATTLESECRETITEM*>(NewSecretItem(battle.get(), 1.0f, &spec, 0)));
    ASSERT_TRUE(item);
    ASSERT_TRUE(lastMark);
    FRAMEMESSAGE message;
    message.stepLength = 1.0;
    message.timeRuns = true;
    item->SetRate(1.0f);
    item->Update(&message);
    ASSERT_EQ(lastMark->alpha, 255u);
    item->SetEnabled(false);
    // Fading out takes 5 x the step from the shown alpha. With a step of -1e9 that adds 5e9, so
    // the alpha climbs instead of falling to 0, and scaled by 255 it no longer fits in 32 bits.
    message.stepLength = -1e9;
    item->Update(&message);
    EXPECT_GT(item->GetShownAlpha(), 1e9f);
    EXPECT_EQ(lastMark->alpha, 255u);
}

TEST_F(BreakablesTest, AHiddenItemWithoutEffectsWorksUnseen) {
    // No mark factory is set in this test, so the item has nothing to show. Its target alpha stays
    // 0 even at rate 1, where an item with a mark would have 1.
    SecretItemSpec spec{};
    spec.cellX = 1;
    spec.cellZ = 1;
    std::unique_ptr<SECRETITEM> item(NewSecretItem(battle.get(), 1.0f, &spec, 0));
    ASSERT_TRUE(item);
    item->SetRate(1.0f);
    EXPECT_EQ(static_cast<BATTLESECRETITEM*>(item.get())->GetTargetAlpha(), 0.0f);
    FRAMEMESSAGE message;
    message.stepLength = kStep;
    message.timeRuns = true;
    EXPECT_TRUE(item->OnChannel1(&message));
    // The spec is required: without one the factory throws instead of returning null.
    EXPECT_THROW(NewSecretItem(battle.get(), 1.0f, nullptr, 0), std::runtime_error);
}

} // namespace
