/*
 * Turns field records into units and breakable objects, and makes hidden items. The unit and
 * breakable factories copy the record, give the copy a new number, look up the race or breakable
 * data by the record's id, construct the object and then discard it again if its picture or its
 * registration is lacking. Causes of failure gather in the caller's stream, or in a local one that
 * is dropped, and the general texts are written only while that stream is empty.
 */
#include "battle/units/BattleFactories.h"

#include <new>
#include <stdexcept>

#include "battle/core/BattleSystem.h"
#include "battle/units/ActionTables.h"
#include "battle/units/AnimateObject.h"
#include "battle/units/BattleUnit.h"
#include "battle/units/Breakable.h"
#include "battle/units/SecretItem.h"
#include "engine/core/DeletePolicy.h"

namespace {

// Without a battle the record's id itself serves as the number.
int32_t NewNumber(BATTLESYSTEM* battle, int32_t id) {
    return battle ? battle->NewUnitNumber(id) : id;
}

// Streaming a null C string is undefined, and a thrown const char* may be null.
const char* Text(const char* text) {
    return text ? text : "";
}

// A unit the computer plays where the player would: control mode 1 (the
// player's) becomes 2 (the computer's).
class COMPUTERPLAYEDUNIT : public BATTLEUNIT {
  public:
    using BATTLEUNIT::BATTLEUNIT;
    // Other modes pass unchanged, so 0 stays 0. Calls made inside the BATTLEUNIT constructor still
    // get the base version, as the derived part does not exist yet.
    int32_t GetControlMode() const override {
        const int32_t mode = BATTLEUNIT::GetControlMode();
        return mode == 1 ? 2 : mode;
    }
};

} // namespace

const char* const Battle_UnitUngenerable = " A specified unit is ungenerable. Race:";
const char* const Battle_BreakableUngenerable = " A specified unit is ungenerable. BreakType:";

std::string Battle_FieldInfoText(const Battle::FieldInfo& record) {
    std::ostringstream text;
    text << "[FieldInfo:" << record.id << ":" << record.number << ":" << Battle::FieldText(record.name)
         << "]";
    return text.str();
}

std::string Battle_RaceInfoText(const RaceInfo& race) {
    std::ostringstream text;
    text << "[RaceInfo:" << race.id << ":" << race.picture << "]";
    return text.str();
}

BTLUNIT* CreateUnit(BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t extra,
                    const Battle::BTMAP_RECORD* map, std::ostringstream* error) {
    return CreateUnitWith(battle, record, extra, map, error, UnitControl::Player);
}

BTLUNIT* CreateUnitWith(BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t extra,
                        const Battle::BTMAP_RECORD*, std::ostringstream* error, UnitControl control) {
    // A null record leaves the error text as it was, since there is no id to name.
    if (!record) return nullptr;
    std::ostringstream local;
    std::ostringstream& out = error ? *error : local;
    // A copy, because the new number must not go into the caller's record.
    Battle::FieldInfo field = *record;
    field.number = NewNumber(battle, record->id);
    const std::string fieldText = Battle_FieldInfoText(field);
    const RaceInfo* race = BtRace_Find(record->id);
    if (!race) {
        out << " Race info is not found. Race:" << record->id << " " << fieldText;
        return nullptr;
    }
    const std::string tail = " " + fieldText + " " + Battle_RaceInfoText(*race);
    BATTLEUNIT* unit = nullptr;
    // A throw from the constructor leaves unit null, and the language frees its memory. The
    // bad_alloc handler has to stand before that of std::exception, its base class, which would
    // otherwise catch it.
    try {
        unit = control == UnitControl::Computer
                   ? new COMPUTERPLAYEDUNIT(battle, field, *race, field.number, extra, &out)
                   : new BATTLEUNIT(battle, field, *race, field.number, extra, &out);
    } catch (const std::bad_alloc& e) {
        out << " It was generated when a bad_alloc exception was unit generation. Race:" << record->id << tail
            << " " << e.what();
    } catch (const std::exception& e) {
        out << " The exception occurred at the time of unit generation. (e) Race:" << record->id << tail
            << " " << e.what();
    } catch (const std::string& s) {
        out << " The exception occurred at the time of unit generation. (s) Race:" << record->id << tail
            << " " << s;
    } catch (const char* s) {
        out << " The exception occurred at the time of unit generation. (*c) Race:" << record->id << tail
            << " " << Text(s);
    } catch (...) {
        out << " The exception occurred at the time of unit generation. Race:" << record->id << tail;
    }
    // The tests that follow read unit again, so they count on this call setting it to null.
    if (unit && !unit->HasSprite()) SafeDelete_ByInnerVtable(unit);
    if (unit && !unit->IsRegistered()) {
        // The position is 0 in an empty stream, so a cause the constructor wrote into out stays
        // the only one. Text the caller already had in the stream holds this message back too.
        if (out.tellp() <= 0)
            out << " Initialization of the thinking system of a unit goes wrong. Race:" << record->id << tail;
        SafeDelete_ByInnerVtable(unit);
    }
    // A unit dropped for its sprite with no cause written gets the general text here: the prefix,
    // the race id and the tail.
    if (!unit && out.tellp() <= 0) out << Battle_UnitUngenerable << record->id << tail;
    return unit;
}

BREAKABLE* CreateBreakable(BATTLESYSTEM* battle, const Battle::FieldInfo* record, const Battle::BTMAP_RECORD*,
                           std::ostringstream* error) {
    if (!record) return nullptr;
    std::ostringstream local;
    std::ostringstream& out = error ? *error : local;
    Battle::FieldInfo field = *record;
    field.number = NewNumber(battle, record->id);
    std::string tail = " ";
    tail += Battle_FieldInfoText(field);
    const BreakableInfo* info = BtBreakable_Find(record->id);
    if (!info) {
        out << " Breakable info is not found. BreakType:" << record->id << tail;
        return nullptr;
    }
    BATTLEBREAKABLE* object = nullptr;
    try {
        object = new BATTLEBREAKABLE(battle, field, *info, field.number, &out);
    } catch (const std::bad_alloc& e) {
        out << " It was generated when a bad_alloc exception was breakable generation. BreakableType:"
            << record->id << tail << " " << e.what();
    } catch (const std::exception& e) {
        out << " The exception occurred at the time of breakable generation. (e) BreakableType:" << record->id
            << tail << " " << e.what();
    } catch (const std::string& s) {
        out << " The exception occurred at the time of breakable generation. (s) BreakableType:" << record->id
            << tail << " " << s;
    } catch (const char* s) {
        out << " The exception occurred at the time of breakable generation. (*c) BreakableType:"
            << record->id << tail << " " << Text(s);
    } catch (...) {
        out << " The exception occurred at the time of breakable generation. BreakableType:" << record->id
            << tail;
    }
    // GetModel is tested for null before HasVisual is called on it, so the order matters. An
    // unregistered object gets no text of its own, as a unit does, only the general one below.
    if (object && (!object->GetModel() || !object->GetModel()->HasVisual() || !object->IsRegistered()))
        SafeDelete_ByInnerVtable2(object);
    if (!object && out.tellp() <= 0) out << Battle_BreakableUngenerable << record->id << tail;
    return object;
}

SECRETITEM* NewSecretItem(BATTLESYSTEM* battle, float radius, const SecretItemSpec* spec, int) {
    // A null spec is the refusal. The caller has to catch this, since no error stream is passed
    // in.
    if (!spec) throw std::runtime_error("Secret Item create cancel.");
    return new BATTLESECRETITEM(battle, radius, *spec);
}
