// A battle on a small string-table board whose units carry rules records:
// each piece is a fake unit on the board (number 0x1000 | race) with a
// UnitInfo of plain statistics, and the skill, race and gem tables are
// written by the test.
#pragma once

#include <vector>

#include "battle/units/Cells.h"
#include "battle/units/Evaluate.h"
#include "battle/units/Turn.h"
#include "tests/battle/units/RouteFixture.h"

struct ThinkStats {
    float hp = 100, mp = 50, strength = 10, spirit = 10, hit = 10, evasion = 10, defence = 10,
          spellDefence = 10, agility = 0, move = 4, jump = 2;
};

class ThinkFixture : public RouteFixture {
  protected:
    void SetUp() override {
        RouteFixture::SetUp();
        BtlThinkResetTurnMessages();
        BtlThinkActionPath = nullptr;
    }
    void TearDown() override {
        BtlThinkResetTurnMessages();
        BtlThinkActionPath = nullptr;
        RouteFixture::TearDown();
    }

    // A unit of the race on the board with its rules record; facing 1-4.
    UnitInfo& Piece(int32_t race, int32_t x, int32_t z, uint32_t flags, ThinkStats s = {},
                    int32_t facing = 1) {
        RouteUnit* unit = Unit(race, x, z, flags);
        unit->SetDirection(facing - 1, true);
        UnitInfo info = Fixture::UnitRecord(unit->GetUnitNumber(), race, flags);
        const float values[STAT_COUNT] = {s.hp,      s.mp,           s.strength, s.spirit, s.hit, s.evasion,
                                          s.defence, s.spellDefence, s.agility,  s.move,   s.jump};
        for (int k = 0; k < STAT_COUNT; ++k)
            info.base[k] = values[k];
        info.hp = s.hp;
        info.mp = s.mp;
        UnitInfo& stored = AddUnit(info);
        BtlThinkGetUnitInfo(stored.number, nullptr);
        return stored;
    }
    static SkillData Skill(int32_t id, uint32_t flags, float power, float minRange, float maxRange) {
        SkillData s = Fixture::SkillRecord(id, "skill", flags);
        s.power = power;
        s.minRange = minRange;
        s.maxRange = maxRange;
        s.minHeight = -9;
        s.maxHeight = 9;
        s.area = 0; // the target cell only
        return s;
    }
    static RaceData Race(int32_t id, std::vector<int32_t> skills = {}, uint32_t flags = 0) {
        RaceData r = Fixture::RaceDataRecord(id, "race", flags);
        for (size_t i = 0; i < skills.size() && i < 8; ++i)
            r.skills[i] = skills[i];
        return r;
    }
    // The entries of one skill from the actor's cell at a cell.
    static std::vector<BTLTHINKEVAL> Evaluate(const UnitInfo& actor, int32_t skillId, int32_t toX,
                                              int32_t toZ) {
        std::vector<BTLTHINKEVAL> out;
        SkillData skill;
        int32_t x = 0, z = 0;
        if (BtlThinkGetUnitSkill(&skill, actor.number, skillId) && BtlThinkUnitCell(actor.number, &x, &z))
            BtlThinkEvaluateAction(actor, skill, x, z, toX, toZ, &out);
        return out;
    }
};
