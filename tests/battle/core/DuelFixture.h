// A whole battle on the headless harness, started by the script's battle
// command and played by the battle's own controls, sequences and timelines
// until one side is gone and its end script gives the result. The rules layer
// is a small duel of our own: a computer unit strikes the nearest hostile unit
// with its power when the round is the computer's, a striking unit's charge
// drops by one (so the turn list puts the others before it), a unit whose hit
// points reach 0 falls, and the turn step counts the rounds.
#pragma once

#include "tests/battle/core/ActionFixture.h"

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "battle/core/ActionResult.h"
#include "battle/core/UnitCommand.h"

struct DuelRules {
    // One strike action behind the rules layer's readers; kind 1 plays
    // "ATTACK" (the fake units play any anime).
    struct Action {
        ActionInfo record{};
        int32_t kind = 1;
        std::string anime = "ATTACK";
    };

    std::map<int32_t, float> hp;                      // by unit number
    std::map<int32_t, float> power;                   // by unit number
    int rounds = 0;                                   // turn steps taken
    int decisions = 0;                                // computer decisions asked for
    std::vector<std::pair<int32_t, int32_t>> strikes; // (actor, target) in order
    Action strike;
    FakeSkill skill;

    static inline DuelRules* active = nullptr;

    // The nearest live unit hostile to the unit, or null.
    static BTLUNIT* NearestFoe(BTLUNIT* unit) {
        BTLUNIT* best = nullptr;
        int bestDistance = 0;
        for (BTLUNIT* other : Battle_Get()->GetUnits()) {
            if (!other->IsAlive() || !unit->IsHostileTo(other)) continue;
            const GRIDPOINT a = unit->GetCell(), b = other->GetCell();
            const int distance = std::abs(a.x - b.x) + std::abs(a.z - b.z);
            if (!best || distance < bestDistance) best = other, bestDistance = distance;
        }
        return best;
    }

    // A strike at the unit's nearest foe in the command record.
    void Order(UNITCTRL* plan, BTLUNIT* foe) {
        plan->action.targetX = foe->GetCell().x;
        plan->action.targetZ = foe->GetCell().z;
        plan->action.targets = {{foe->GetCell(), foe->GetUnitNumber()}};
        PLANNEDACTION action;
        action.parameter = skill.Get();
        plan->action.actions.push_back(action);
    }

    // Fills the seam table's rules entries the duel answers.
    void Install() {
        active = this;
        BattleSeam.SkillData_GetFlags = [](const SkillData* s) { return FakeSkill::Of(s)->flags; };
        BattleSeam.SkillData_GetType = [](const SkillData* s) { return FakeSkill::Of(s)->type; };
        BattleSeam.SkillData_GetReach = [](const SkillData* s) { return FakeSkill::Of(s)->reach; };
        BattleSeam.FindUnitAction = [](int32_t, int32_t command, int32_t) -> const ActionInfo* {
            return command == active->skill.command ? &active->strike.record : nullptr;
        };
        BattleSeam.ActionInfo_GetKind = [](const ActionInfo* a) { return Of(a).kind; };
        BattleSeam.ActionInfo_GetAnimeName = [](const ActionInfo* a, int) {
            return std::string_view(Of(a).anime);
        };
        BattleSeam.BtlThinkDecideCommand = [](std::vector<UNITCTRL*>* plans) {
            ++active->decisions;
            BATTLESYSTEM* battle = Battle_Get();
            for (UNITCTRL* plan : *plans) {
                BTLUNIT* unit = battle->FindUnit(plan->unitNumber);
                const bool computer = unit && unit->IsAlive() && unit->GetControlMode() != 1;
                BTLUNIT* foe = computer ? NearestFoe(unit) : nullptr;
                if (foe) active->Order(plan, foe);
            }
            return 1;
        };
        BattleSeam.BtlThinkExecuteAction = [](ACTIONEXECREQUEST* request, ACTIONRESULTHOLDER* results) {
            BATTLESYSTEM* battle = Battle_Get();
            BTLUNIT* actor = battle->FindUnit(request->unitNumber);
            if (!actor || !actor->IsAlive()) return;
            auto& charge = static_cast<Fixture::FakeUnit*>(actor)->words[UNITINFO_CHARGE];
            charge = std::bit_cast<uint32_t>(std::bit_cast<float>(charge) - 1.0f);
            for (const TARGETCELL& target : request->targets) {
                auto* struck = static_cast<Fixture::FakeUnit*>(battle->FindUnit(target.unitNumber));
                if (!struck || !struck->alive) continue;
                const float damage = active->power[request->unitNumber];
                float& hp = active->hp[target.unitNumber];
                hp -= damage;
                active->strikes.emplace_back(request->unitNumber, target.unitNumber);
                ACTIONRESULTSTEP step;
                step.kind = ACTIONRESULT_AMOUNT;
                step.unitNumber = target.unitNumber;
                step.amount = static_cast<int32_t>(damage);
                step.displayMode = 1;
                results->Add(step);
                if (hp <= 0) struck->alive = false;
            }
        };
        BattleSeam.BtlThinkAdvanceTurn = [](int) {
            ++active->rounds;
            return 0;
        };
    }

    static const Action& Of(const ActionInfo* a) { return *reinterpret_cast<const Action*>(a); }
};

class DuelFixture : public ActionFixture {
  protected:
    void TearDown() override {
        DuelRules::active = nullptr;
        ActionFixture::TearDown();
    }

    // Ann of the party at (1, 4) and the Orc at (4, 4) on the open row, with
    // their hit points and powers; each side's end script stores the result
    // in variable 42. True when the battle runs.
    bool StartDuel(float annHp, float annPower, float orcHp, float orcPower) {
        WriteUnits({Harness::Unit(3, "Ann", 1, 4), Harness::Unit(4, "Orc", 4, 4, UNITFLAG_ENEMY)});
        rules.Install();
        if (!StartFromScript(".label LostEnemy001\nset 42, var 12\nend\n"
                             ".label LostParty001\nset 42, var 12\nend\n"))
            return false;
        ann = UnitNamed("Ann");
        orc = UnitNamed("Orc");
        if (!ann || !orc) return false;
        rules.hp[ann->GetUnitNumber()] = annHp;
        rules.power[ann->GetUnitNumber()] = annPower;
        rules.hp[orc->GetUnitNumber()] = orcHp;
        rules.power[orc->GetUnitNumber()] = orcPower;
        return true;
    }

    // Frames until the battle is gone and the starting script has gone on
    // with its result (at most `limit`); whether it ended.
    bool PlayToTheEnd(int limit) {
        const bool ended = FramesUntil([] { return B() == nullptr; }, limit);
        Frame();
        return ended;
    }

    DuelRules rules;
    Fixture::FakeUnit* ann = nullptr;
    Fixture::FakeUnit* orc = nullptr;
};
