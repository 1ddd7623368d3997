// The rules layer's tables from arbitrary bytes. The first byte picks what
// the rest becomes:
//   0-3  one of the four headerless rules tables (skill, race, gem, ground
//        type), then every rule that reads it;
//   4    "BtRace.dat" and "BtAction.dat" images (split by the next two bytes)
//        behind the action readers and FindUnitAction;
//   5    a "BtBreakable.dat" image;
//   6    a unit record and the gem inventory as a save would carry them,
//        through derivation, gems, statuses and the gem-spending services.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "battle/units/ActionTables.h"
#include "battle/units/Gems.h"
#include "battle/units/RulesData.h"
#include "battle/units/Statuses.h"
#include "engine/core/Log.h"
#include "platform/win32/memory.h"

namespace {

// The first byte modulo 7 picks one of four routes, and the rest of the input becomes tables or
// records in global state that the rules functions then read. Keys taken from the raw bytes or
// from the installed tables are looked up again and must be found where the code traps on null.
// Returned values go to a volatile sink. Since tables, units, items, gems and statuses are global,
// Clear runs before and after each route so that no input sees what another left behind.
class BytesSource : public FILESOURCE {
  public:
    BytesSource(const uint8_t* data, size_t size) : data(data), bytes(size) {}
    const char* GetName() const override { return "fuzz.dat"; }
    bool Load() override {
        // The additional byte holds the closing zero and keeps the allocation nonzero when there
        // are no bytes.
        image = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes + 1));
        if (!image) return false;
        if (bytes) std::memcpy(image, data, bytes);
        image[bytes] = 0;
        size = static_cast<DWORD>(bytes);
        return true;
    }

  private:
    const uint8_t* data;
    size_t bytes;
};

volatile int64_t Sink = 0;

void Use(int64_t v) {
    Sink = Sink + v;
}
void UseF(float v) {
    // Testing for NaN reads the float without converting it to an integer, which is undefined for
    // NaN and for values out of range.
    Use(std::isnan(v) ? 1 : 0);
}
// A text read within its field.
void UseText(std::string_view text, size_t width) {
    // The width is the most the text may span; the loop then reads each character, so a view that
    // points outside its memory is touched.
    if (text.size() > width) __builtin_trap();
    for (char c : text)
        Use(c);
}

// Keys of the records in an image of records of the size, in file order.
std::vector<int32_t> Keys(const uint8_t* data, size_t size, size_t record) {
    std::vector<int32_t> keys;
    // A partial record at the end yields no key: with records of 100 bytes, 250 bytes give the
    // keys at offsets 0 and 100.
    for (size_t at = 0; at + record <= size; at += record) {
        int32_t key;
        // The key is the first four bytes of a record, copied because the input may not be
        // aligned.
        std::memcpy(&key, data + at, sizeof key);
        keys.push_back(key);
    }
    return keys;
}

// A table that holds a record is never read from a file.
void FillOthers() {
    static const uint8_t zero[512] = {};
    for (int t = 0; t < RULESTABLE_COUNT; ++t)
        BtlThinkReadTable(static_cast<RULESTABLE>(t), zero, sizeof zero);
}

UnitInfo& Hero() {
    // The result refers to the stored record of unit 1, so a later change to hero.race is seen by
    // rules that look that unit up.
    UnitInfo& hero = BtlThinkUnits[1];
    hero = UnitInfo{};
    hero.number = 1;
    hero.race = 1;
    hero.flags = UNITFLAG_PARTY;
    return hero;
}

void RulesTable(RULESTABLE table, const uint8_t* data, size_t size) {
    // The sizes are indexed by the RULESTABLE value, so their order must follow the enum.
    const size_t sizes[RULESTABLE_COUNT] = {sizeof(SkillData), sizeof(RaceData), sizeof(GemData),
                                            sizeof(GroundTypeData)};
    const size_t kept = BtlThinkReadTable(table, data, size);
    // No more records may be kept than fit whole into the input.
    if (kept > size / sizes[table]) __builtin_trap();
    // This comes after the table under test has been read; the keys of its records must still be
    // found afterwards.
    FillOthers();
    UnitInfo& hero = Hero();
    for (int32_t key : Keys(data, size, sizes[table])) {
        switch (table) {
        case RULESTABLE_SKILL: {
            const SkillData* s = BtlThinkGetSkill(key);
            if (!s) __builtin_trap();
            UseText(s->Name(), 24);
            UseText(s->Help(), 256);
            Use(BtlThinkGetActionCost(&hero, s));
            Use(BtlThinkSpellLearned(key, &hero, false));
            break;
        }
        case RULESTABLE_RACE: {
            const RaceData* r = BtlThinkGetRace(key);
            if (!r) __builtin_trap();
            UseText(r->Name(), 24);
            UseText(r->Description(), 128);
            float out[STAT_BLOCK_COUNT];
            // Levels of zero, below zero and at the integer maximum are tried too, and the call
            // must hand back the caller's own buffer.
            for (int level : {0, 1, 99, -1, INT32_MAX})
                if (BtlThinkComputeBaseStats(key, out, level) != out) __builtin_trap();
            hero.race = key;
            Use(hero.CanFly());
            break;
        }
        case RULESTABLE_GEM: {
            const GemData* g = BtlThinkGetGem(key);
            if (!g) __builtin_trap();
            UseText(g->ShortName(), 4);
            UseText(g->Name(), 16);
            UseText(g->EffectName(), 24);
            UseText(g->Help(), 464);
            break;
        }
        default:
            if (!BtlThinkGetGroundType(key)) __builtin_trap();
            break;
        }
    }
    // The race case leaves hero with the last key read, so race 1 is put back before the spells
    // and items are tried.
    hero.race = 1;
    for (int32_t spell : BtlThinkLearnableSpells(&hero))
        Use(BtlThinkLearnSpell(1, spell));
    for (int32_t item : BtlThinkMakeableItems())
        Use(BtlThinkMakeItem(item));
}

template <class T> void Install(const uint8_t* data, size_t size) {
    // Init fills the shared instance for T, which the callers then read through the same
    // KDB_Instance call.
    Kessap::KDB_Instance<T>().Init(new BytesSource(data, size), true, false);
}

void ReadAction(const ActionInfo& a) {
    Use(a.GetValue8());
    Use(a.GetKind());
    Use(a.GetFlags());
    // The index starts below zero, and whatever comes back must fit 32 characters.
    for (int i = -1; i <= 4; ++i)
        UseText(a.GetAnimeName(i), 32);
    Use(a.GetFlags2());
    Use(a.GetValue152());
    Use(a.GetFlags3());
    Use(a.GetEffectId());
    UseF(a.GetLaunchDistance());
    UseF(a.GetHeight());
    UseF(a.GetValue176());
    Use(a.GetValue180());
    Use(a.GetPair184(0) ^ a.GetPair184(1) ^ a.GetPair184(2));
    UseText(a.GetText192(), 16);
    UseF(a.GetValue208());
    if (a.GetShotCount() < 1) __builtin_trap();
    UseF(a.GetSpreadAngle());
    UseF(a.GetLaunchHeight(true) + a.GetLaunchHeight(false));
}

void ActionTables(const uint8_t* data, size_t size) {
    if (size < 2) return;
    // The first two bytes are a little-endian length, capped at what follows. Bytes 0x10 and 0x01
    // ask for 272; with 102 bytes of input the race image gets 100 and the action image none.
    const size_t split = std::min<size_t>(size - 2, data[0] | data[1] << 8);
    Install<RaceInfo>(data + 2, split);
    Install<ActionInfo>(data + 2 + split, size - 2 - split);
    // The lookups below must start from the two tables just installed, so this stands after both
    // installs.
    ActionTables_Forget();
    // The fixed ids are tried whether or not the image has them; its own ids are appended.
    std::vector<int32_t> races = {1, 7, 69, 86, -1, 0};
    const DWORD raceCount = Kessap::KDB_Instance<RaceInfo>().Count();
    for (DWORD i = 0; i < raceCount; ++i)
        races.push_back(Kessap::KDB_Instance<RaceInfo>()[i].id);
    Use(GetRace86() != nullptr);
    const DWORD actionCount = Kessap::KDB_Instance<ActionInfo>().Count();
    for (DWORD i = 0; i < actionCount; ++i) {
        const ActionInfo& a = Kessap::KDB_Instance<ActionInfo>()[i];
        ReadAction(a);
        Use(GetActionInfo(a.baseId, &a) != nullptr);
    }
    for (int32_t race : races) {
        const RaceInfo* info = BtRace_Find(race);
        std::vector<int32_t> commands = {1, 5, 9, 10, 99, 130, 399, 450, 599, 650, 699, 700, INT32_MAX};
        for (int32_t n = 150; n <= 159; ++n)
            commands.push_back(n);
        // A race that is not found has no record to take a default command from, but the fixed
        // commands are still tried for it.
        if (info) commands.push_back(info->defaultCommand);
        for (int32_t n : commands)
            for (int32_t extra : {0, 3, -7, INT32_MIN})
                if (const ActionInfo* a = FindUnitAction(race, n, extra)) ReadAction(*a);
    }
}

void Breakables(const uint8_t* data, size_t size) {
    Install<BreakableInfo>(data, size);
    const DWORD count = Kessap::KDB_Instance<BreakableInfo>().Count();
    // Each stored record must be found by its own type.
    for (DWORD i = 0; i < count; ++i)
        if (!BtBreakable_Find(Kessap::KDB_Instance<BreakableInfo>()[i].type)) __builtin_trap();
}

void UnitRecord(const uint8_t* data, size_t size) {
    FillOthers();
    UnitInfo unit{};
    // A short input fills only the front of the record and leaves the rest zero. Advancing by the
    // same minimum brings size down to 0 at the lowest, so it cannot wrap and the later steps just
    // get nothing.
    std::memcpy(&unit, data, std::min(size, sizeof unit));
    data += std::min(size, sizeof unit);
    size -= std::min(size, sizeof unit);
    // Clear has zeroed this array, so gems the input does not reach stay zero.
    std::memcpy(BtlThinkGems, data, std::min(size, sizeof BtlThinkGems));
    data += std::min(size, sizeof BtlThinkGems);
    size -= std::min(size, sizeof BtlThinkGems);
    const int32_t number = unit.number;
    BtlThinkUnits[number] = unit;
    // The addition is unsigned because number comes from the input: INT32_MAX + 1 would overflow
    // as a signed sum, while this wraps to INT32_MIN.
    const int32_t second = static_cast<int32_t>(static_cast<uint32_t>(number) + 1u);
    BtlThinkUnits[second] = unit; // a second record of the race
    Use(BtlThinkGetUnitInfo(number, nullptr));
    for (int group = -1; group <= 4; ++group)
        for (int kind = -1; kind <= 22; ++kind) {
            int found = 0;
            UseF(BtlThinkGemEffect(&unit, group, kind, &found));
            Use(BtlThinkCountSocketed(&unit, kind, group));
            // The mask turns group into 0 or 1; group -1 gives 1.
            Use(BtlThinkGemTotal(kind, group & 1));
        }
    Use(unit.IsHostile(&BtlThinkUnits[second]));
    // The rest drives operations: pairs of (operation, argument) bytes.
    for (size_t i = 0; i + 1 < size; i += 2) {
        // The argument is signed, so the remainders below can be negative: -31 gives -1 for % 30
        // and -3 for % 7, and case 0 then passes -1, -31.0 and -4.
        const int32_t arg = static_cast<int8_t>(data[i + 1]);
        // The remainder gives every byte value an operation; 10 selects case 0 again.
        switch (data[i] % 10) {
        case 0:
            Use(BtlThinkAddStatus(number, arg % 30, static_cast<float>(arg), arg % 7 - 1));
            break;
        case 1:
            Use(BtlThinkStatusValue(number, arg));
            break;
        case 2:
            Use(BtlThinkConsumeGem(number, arg % 6, arg % 23));
            break;
        case 3:
            Use(BtlThinkPutGem(number, arg % 4, arg % 6, arg % 23, arg & 1));
            break;
        case 4:
            Use(BtlThinkItemCount(arg % 23, arg * 100, arg & 2));
            break;
        case 5:
            // The second argument spans 939 to 961, since arg % 12 runs from -11 to 11.
            Use(BtlThinkEquipWork(number, 950 + arg % 12, arg % 4, arg & 1, arg % 16));
            break;
        case 6:
            Use(BtlThinkItemStock(arg, arg * 300));
            break;
        case 7:
            Use(BtlThinkSpellLearned(400 + arg, BtlThinkFindUnit(number), arg & 1));
            break;
        case 8:
            Use(BtlThinkIsUncontrolled(number));
            break;
        default: {
            BTLTHINKSECRETITEM item{arg, -arg, [](float rate) {
                                        // The negated form also traps on NaN, which fails both
                                        // comparisons.
                                        if (!(rate >= 0 && rate <= 1)) __builtin_trap();
                                    }};
            // The callback gives each unit the same position, with z at the lowest integer, to
            // drive the distance arithmetic to its extremes.
            BtlThinkUpdateSecretItemRates({item}, [arg](const UnitInfo&, int32_t* x, int32_t* z) {
                *x = arg * 1000;
                *z = INT32_MIN;
                return true;
            });
            break;
        }
        }
    }
}

// The action lookups are reset last, after the tables and records are gone.
void Clear() {
    BtlThinkUnits.clear();
    BtlThinkItems.clear();
    std::memset(BtlThinkGems, 0, sizeof BtlThinkGems);
    BtlThinkStatuses.clear();
    BtlThinkClearTables(true);
    ActionTables_Forget();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_Enable(0);
    // At least one byte is needed to pick the route.
    if (size < 1 || size > (1u << 18)) return 0;
    const uint8_t form = data[0] % 7;
    ++data;
    --size;
    Clear();
    // The values below RULESTABLE_COUNT serve directly as the table index.
    if (form < RULESTABLE_COUNT)
        RulesTable(static_cast<RULESTABLE>(form), data, size);
    else if (form == 4)
        ActionTables(data, size);
    else if (form == 5)
        Breakables(data, size);
    else
        UnitRecord(data, size);
    Clear();
    return 0;
}
