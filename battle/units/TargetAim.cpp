// The target record's operations that read a skill's type.
#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/UnitCommand.h"
#include "battle/units/RulesTables.h"

bool TARGETSPEC::Set(const SkillData* skill, const TARGETSPEC& description, int32_t cellX, int32_t cellZ) {
    // The description may be this spec itself.
    const TARGETSPEC copy = description;
    Clear();
    // Clear has already run, so a refused skill leaves a cleared spec.
    if (!skill || skill->skillType < 2 || skill->skillType > 4) return false;
    kind = skill->skillType;
    unitNumber = copy.unitNumber;
    length = copy.length;
    origin = copy.origin;
    inUse = copy.inUse;
    // Only type 3 weighs anything: 2 when in use, else 1; types 2 and 4 get 0.
    weight = kind == 3 ? (inUse ? 2.0f : 1.0f) : 0.0f;
    x = cellX;
    z = cellZ;
    return true;
}

bool TARGETSPEC::SetUnitByName(const SkillData* skill, const TARGETSPEC& description, int32_t number) {
    BATTLESYSTEM* battle = Battle_Get();
    BTLUNIT* unit = battle ? battle->FindUnit(number) : nullptr;
    if (!unit) {
        Clear();
        return false;
    }
    const GRIDPOINT cell = unit->GetCell();
    // Only the cell comes from the unit found by number; the unit number stored is still the
    // description's, so the two can differ.
    return Set(skill, description, cell.x, cell.z);
}
