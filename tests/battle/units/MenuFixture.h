// The rules layer's menus over the 2D toolkit's test setup (null device,
// scripted input, fixed text advances) with the offline sound backend: the
// rules tables of a small party, the interface sounds as short WAV files,
// and a battle whose input control holds the reserved commands a test gives.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/Battle.h"
#include "battle/core/BattleInput.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/core/InputControl.h"
#include "battle/core/UnitCommand.h"
#include "battle/units/BattleMenus.h"
#include "battle/units/CampMenus.h"
#include "battle/units/Party.h"
#include "battle/units/Presentation.h"
#include "battle/units/ReservedList.h"
#include "battle/units/RulesData.h"
#include "engine/core/Options.h"
#include "engine/media/DirectSound.h"
#include "platform/dsound/dsound.h"
#include "script/CScript.h"
#include "tests/battle/units/CellTableSeam.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/TestWindow.h"
#include "tests/fixtures/WaveWriter.h"
#include "tests/sprite/UIFixture.h"

// A UTF-8 text in the game's code page.
inline std::string Gbk(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(Fixture::ToGbk(utf8, out)) << utf8;
    return out;
}

class MenuFixture : public UIFixture {
  protected:
    void SetUp() override {
        UIFixture::SetUp();
        RulesFixture_Clear();
        savedSound = SoundVolume;
        SoundVolume = 10000;
        window = TestWindow_Create(DefWindowProcA);
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DS_Create(window, nullptr), S_OK);
        // Each sound is told by its length.
        for (size_t i = 0; i < kSoundNames.size(); ++i)
            folders->Put(std::string("sound/") + kSoundNames[i] + ".wav",
                         Fixture::MakeWave({}, Fixture::Pcm16(std::vector<int16_t>(SoundSamples(i), 100))));
        PutFramePictures();
        UI_LoadDefaultFrameImages(FramePath().c_str());
        PutPng("bmp/btst00.png", 8, 8, 0xFFFFFFFF);
        PutPng("bmp/btst01.png", 8, 8, 0xFFFFFFFF);
        PutPng("bmp/bttex08.png", 8, 8, 0xFFFFFFFF);
        PutPng("bmp/bttex07.png", 8, 8, 0xFFFFFFFF);
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 0);
        ScriptMachine.SetVar(SCRIPT_VAR_BATTLE_CONTROL, 0);
        ScriptMachine.SetVar(27, 0x2); // spells allowed
        Battle_InputReset();
        Tables();
    }
    void TearDown() override {
        BtlThinkResetMenus();
        BtlThinkCloseMenus();
        if (battle) Battle_Instance(BATTLE_INSTANCE_DELETE);
        battle = nullptr;
        Battle_InputReset();
        BtlThinkTerminate(1);
        RulesFixture_Clear();
        DS_Delete();
        SoundDriver_Clear();
        DestroyWindow(window);
        UnregisterClassA("quorin", nullptr);
        SoundVolume = savedSound;
        ScriptMachine.SetVar(27, 0);
        UIFixture::TearDown();
    }

    template <class T> void PutRules(const std::string& name, const std::vector<T>& records) {
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), name, Fixture::RecordBytes(records)));
    }

    // Skills: the command entries 900-909, attack 10 (AP 4), summon 20 (AP 1), spell 400 of gem
    // kind 3 (AP 4, MP 5), item 600, the services 950-961; races 1 and 2
    // (party characters with weapon 100, armour 101, accessory 102); gems
    // 1-21.
    std::vector<SkillData> skills;
    void Tables() {
        skills.clear();
        const std::pair<int32_t, const char*> entries[] = {
            {900, "Move"}, {901, "Act"},  {902, "Spell"},  {903, "Item"},  {904, "End"},
            {905, "Keep"}, {906, "Flee"}, {909, "Status"}, {950, "Forge"}, {951, "Cast"},
            {952, "Melt"}, {961, "Open"}, {100, "Sword"},  {101, "Mail"},  {102, "Ring"}};
        for (const auto& [id, name] : entries)
            skills.push_back(Fixture::SkillRecord(id, name, 0x80000000u));
        SkillData attack = Fixture::SkillRecord(10, "Attack", SKILL_HOSTILE);
        attack.apCost = 4;
        attack.mpCost = 0;
        skills.push_back(attack);
        SkillData summon = Fixture::SkillRecord(20, "Call", SKILL_FRIENDLY | SKILL_SUMMON);
        summon.apCost = 1;
        skills.push_back(summon);
        SkillData spell = Fixture::SkillRecord(400, "Fire", SKILL_HOSTILE | SKILL_SPELL);
        spell.apCost = 4;
        spell.mpCost = 5;
        spell.gemKind = 3;
        skills.push_back(spell);
        SkillData learn = Fixture::SkillRecord(401, "Frost", SKILL_HOSTILE | SKILL_SPELL);
        learn.gemKind = 4;
        learn.requiredLevel = 1;
        learn.gemCost = 5;
        skills.push_back(learn);
        SkillData potion = Fixture::SkillRecord(600, "Potion", SKILL_FRIENDLY | SKILL_ITEM);
        potion.apCost = 2;
        potion.gemKind = 2;
        potion.requiredLevel = 3; // gems it costs
        potion.gemCost = 2;       // potions it makes
        skills.push_back(potion);
        std::sort(skills.begin(), skills.end(), [](auto& a, auto& b) { return a.id < b.id; });
        PutRules("skill.dat", skills);

        std::vector<RaceData> races;
        for (int32_t id : {1, 2, 3}) {
            RaceData r = Fixture::RaceDataRecord(id, "Hero" + std::to_string(id));
            r.skills[0] = 10;
            r.extra[0] = 100;
            r.extra[1] = 101;
            r.extra[2] = 102;
            races.push_back(r);
        }
        PutRules("race.dat", races);
        std::vector<GemData> gems;
        for (int32_t kind = 1; kind < GEMKIND_COUNT; ++kind)
            gems.push_back(Fixture::GemRecord(kind, "Gem" + std::to_string(kind)));
        PutRules("gem.dat", gems);
        Fixture::ReloadRulesTables();
    }

    // A party character with full statistics, keyed by its race id.
    UnitInfo& Hero(int32_t race, uint32_t flags = UNITFLAG_PARTY) {
        UnitInfo u = Fixture::UnitRecord(race, race, flags);
        u.base[STAT_HP] = 100;
        u.base[STAT_MP] = 20;
        u.base[STAT_AGILITY] = 30;
        u.base[STAT_MOVE] = 4;
        u.base[STAT_JUMP] = 2;
        UnitInfo& stored = BtlThinkUnits[race] = u;
        BtlThinkGetUnitInfo(race, nullptr);
        stored.hp = 100;
        stored.mp = 20;
        stored.charge = 10;
        return stored;
    }

    // A battle whose current control is the input control.
    INPUTCONTROL* InputBattle() {
        if (!cellTable) cellTable = std::make_unique<CellTableSeam>();
        battle = Battle_Instance(BATTLE_INSTANCE_CREATE);
        auto* input = new INPUTCONTROL(battle);
        EXPECT_TRUE(battle->SetControl(input, false));
        return input;
    }

    // The command record the input control enters for a unit number (no
    // unit on the board), so that the menus' choices show in its state.
    UNITACTIONCTRL* HeroRecord(int32_t number) {
        return new UNITACTIONCTRL(battle, nullptr, number, GRIDPOINT{0, 0, 0});
    }
    // Every command has an action record while the guard lives.
    struct ActionSeam {
        ActionSeam() : saved(BattleSeam.FindUnitAction) {
            BattleSeam.FindUnitAction = [](int32_t, int32_t, int32_t) {
                static const int32_t record = 0;
                return reinterpret_cast<const ActionInfo*>(&record);
            };
        }
        ~ActionSeam() { BattleSeam.FindUnitAction = saved; }
        ActionSeam(const ActionSeam&) = delete;
        ActionSeam& operator=(const ActionSeam&) = delete;

        const ActionInfo* (*saved)(int32_t, int32_t, int32_t);
    };

    std::unique_ptr<CellTableSeam> cellTable;

    static constexpr std::array<const char*, 6> kSoundNames = {"se001", "se002", "se003",
                                                               "se071", "se106", "se107"};
    static size_t SoundSamples(size_t index) { return 100 + 10 * index; }
    // The names of the sounds played since the last call, in order.
    static std::vector<std::string> Sounds() {
        std::vector<std::string> out;
        if (!DirectSoundInstance) return out;
        for (DSSound* sound : DirectSoundInstance->sounds) {
            DSBCAPS caps{};
            caps.dwSize = sizeof caps;
            std::string name = "?";
            if (sound->buffer && SUCCEEDED(sound->buffer->GetCaps(&caps)))
                for (size_t i = 0; i < kSoundNames.size(); ++i)
                    if (caps.dwBufferBytes == SoundSamples(i) * 2) name = kSoundNames[i];
            out.push_back(name);
        }
        DirectSoundInstance->DeleteAllSounds();
        return out;
    }

    // The values of a window's rows that are not headings, with a mark for
    // greyed ones (negative).
    static std::vector<int32_t> Rows(const UIWindow* window) {
        std::vector<int32_t> out;
        if (!window) return out;
        for (const UIWindowItem& item : window->Items)
            if (!(item.Flags & UIITEM_HEADING))
                out.push_back(item.Flags & UIITEM_UNAVAILABLE ? -item.Value : item.Value);
        return out;
    }
    static std::vector<std::string> Texts(const UIWindow* window) {
        std::vector<std::string> out;
        if (!window) return out;
        for (const UIWindowItem& item : window->Items)
            out.push_back(item.Text);
        return out;
    }
    // A key pressed once a frame without keys has let the toolkit take keys
    // again (a new window ignores keys held when it opened).
    static void Press(int dik) {
        Frame();
        Tap(dik);
    }
    // Selects the row holding the value and presses Enter.
    static void Choose(int32_t value) {
        UIWindow* focus = UI_GetFocusWindow();
        ASSERT_NE(focus, nullptr);
        for (int i = 0; i < focus->GetItemCount(); ++i)
            if (focus->GetItem(i)->Value == value && !(focus->GetItem(i)->Flags & UIITEM_HEADING)) {
                focus->SetSelection(i);
                Press(DIK_RETURN);
                return;
            }
        FAIL() << "no row " << value;
    }
    static std::string PopupText() {
        UIWindow* popup = BtlThinkPopupWindow();
        return popup && popup->GetItemCount() ? popup->GetItem(0)->Text : std::string();
    }

    BATTLESYSTEM* battle = nullptr;
    HWND window = nullptr;
    int savedSound = 0;
};
