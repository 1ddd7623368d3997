// A harness battle for actions: the fixture field over a ground of our own
// Row 4 of the harness board has no blocking terrain bits (a cell's flags are its row).
// (heights by world x), a skill record of our own behind the rules layer's
// skill readers, and a rules layer that aims at the candidates (all of them
// for skill flag 0x80) and records the impact damage it is asked for.
#pragma once

#include "tests/battle/core/BattleHarness.h"

#include <functional>
#include <vector>

#include "battle/core/ActionArea.h"
#include "battle/core/ActionResult.h"

// The fields of a skill record the core reads; its first word is the command.
struct FakeSkill {
    int32_t command = 7;
    uint32_t flags = 0;
    int32_t type = 0;
    float reach = 10;
    float arcHeight = 0;

    const SkillData* Get() const { return reinterpret_cast<const SkillData*>(this); }
    static const FakeSkill* Of(const SkillData* s) { return reinterpret_cast<const FakeSkill*>(s); }
};

struct IMPACTCALL {
    int flag;
    int32_t kind;
    int32_t struckUnit;
    GRIDPOINT landing;
};

class ActionFixture : public BattleHarness {
  protected:
    // Units on the ground given (world height by world x; columns are 5
    // wide, column c from x = -25 + 5c, a level is 2.5 high).
    void Begin(std::vector<Battle::FieldInfo> units, std::function<float(float)> height = {}) {
        FieldGridSpec ground;
        if (height) ground.height = [height](float x, float) { return height(x); };
        WriteField("@camera 0 0 0 30 40 60\n@light 0 0 0 0 0\n", true, true, Harness::Board(), ground);
        WriteUnits(std::move(units));
        GameMode = GAMEMODE_ADVENTURE;
        ASSERT_EQ(Battle_Begin(1, 1, 1), 1);
        impacts.clear();
        active = this;
        BattleSeam.SkillData_GetFlags = [](const SkillData* s) { return FakeSkill::Of(s)->flags; };
        BattleSeam.SkillData_GetType = [](const SkillData* s) { return FakeSkill::Of(s)->type; };
        BattleSeam.SkillData_GetReach = [](const SkillData* s) { return FakeSkill::Of(s)->reach; };
        BattleSeam.SkillData_GetArcHeight = [](const SkillData* s) { return FakeSkill::Of(s)->arcHeight; };
        BattleSeam.BtlThinkAimCells = [](std::vector<GRIDPOINT>* out, int32_t, const SkillData* s, int32_t x,
                                         int32_t z, const std::vector<GRIDPOINT>* candidates) {
            if (!s) return false;
            if (FakeSkill::Of(s)->flags & 0x80)
                out->insert(out->end(), candidates->begin(), candidates->end());
            else
                out->push_back({x, z, 0});
            return true;
        };
        BattleSeam.BtlThinkApplyImpactDamage = [](const ActionInfo*, ACTIONEXECREQUEST*, ACTIONRESULTSTEP*,
                                                  KNOCKBACKREPORT* r, int flag) {
            active->impacts.push_back({flag, r->kind, r->struckUnit, r->landing});
            return 1;
        };
    }
    void TearDown() override {
        active = nullptr;
        BattleHarness::TearDown();
    }

    BTLUNIT* Named(const char* name) { return UnitNamed(name); }

    std::vector<IMPACTCALL> impacts;
    static inline ActionFixture* active = nullptr;
};
