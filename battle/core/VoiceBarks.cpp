/*
 * Chooses among units that could speak and plays at most one sound per call. A unit list becomes
 * candidates, which are shuffled, ordered by the pair rule and kind priority, and tried in turn
 * until Battle_PlayVoiceBark accepts one. That function checks cool-downs, flags and files, and
 * writes the times that later calls are measured against only after the sound has started. All
 * calls share one static memory, which Battle_ResetVoiceBarks empties.
 */
#include "battle/core/VoiceBarks.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "battle/core/Battle.h"
#include "battle/core/BattleObjects.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/UnitRecords.h"
#include "engine/core/Options.h"
#include "engine/core/Random.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/media/DirectSound.h"
#include "platform/win32/clock.h"
#include "script/AdventureFrame.h"

namespace {

struct VOICEKIND {
    uint32_t interval; // ms between two barks of the kind by anybody
    uint32_t hold;     // ms the speaker stays silent afterwards
    int32_t remap;     // kind used instead, 0 = none
};

// Indexed by kind. Kind 15, {300, 500, 0}, may not be heard again within 300 ms and silences its
// speaker's race for 500 ms; kind 29 is played as 10 and kind 30 as 12. The interval of kind 3 is
// about 24 days, so in effect it plays once until the memory is reset.
constexpr VOICEKIND kKinds[VOICE_KIND_COUNT] = {
    {300, 0, 0},    {2000, 0, 0},  {1000, 0, 0},  {2147483647, 0, 0}, {100, 0, 0},   {50, 0, 0},  {300, 0, 0},
    {300, 0, 0},    {300, 0, 0},   {300, 0, 0},   {50, 0, 0},         {50, 0, 0},    {50, 0, 0},  {50, 0, 0},
    {50, 0, 0},     {300, 500, 0}, {300, 500, 0}, {300, 0, 0},        {300, 0, 0},   {300, 0, 0}, {300, 0, 0},
    {300, 0, 0},    {300, 0, 0},   {300, 0, 0},   {100, 0, 0},        {300, 500, 0}, {300, 0, 0}, {100, 0, 0},
    {300, 1500, 0}, {50, 0, 10},   {50, 0, 12},
};

// A unit whose flag word holds one of these flags says only the kind bound to
// it. Ended by kind 0.
struct FLAGKIND {
    int32_t kind;
    uint32_t flag;
};
constexpr FLAGKIND kFlagKinds[] = {{18, 0x20000}, {20, 0x80000}, {0, 0}};

// Rows of up to eight kinds; earlier rows first. Row 8 repeats kind 25,
// which row 6 already claims.
constexpr int32_t kPriorityRows[][8] = {
    {3},
    {7},
    {28},
    {9},
    {1},
    {27},
    {25},
    {24},
    {25},
    {14},
    {15},
    {8},
    {17, 18, 19, 20, 21, 22, 23, 26},
    {6},
    {4},
    {5},
    {30},
    {16},
    {10, 11, 12, 13},
    {29},
    {2},
};

constexpr uint32_t kFlagDeformed = 0x1000000;
constexpr uint32_t kFlagEnemy = 0x2;
constexpr uint32_t kFlagBoss = 0x4;
// Milliseconds between two barks by units of one race; kinds 3 and 9 are exempt.
constexpr uint32_t kSameRaceGap = 200;
// Milliseconds after an enemy's kind 9 during which the party's kind 3 is refused.
constexpr uint32_t kPartyWinAfterFall = 5000;

// The memory of earlier barks (times from the millisecond clock, 0 = never).
struct VOICEMEMORY {
    std::map<int32_t, DWORD> kindTimes;
    std::map<int32_t, DWORD> raceTimes;
    // Length of the silence that began at the race's entry in raceTimes; the two are written
    // together.
    std::map<int32_t, DWORD> raceHolds;
    // Whether the voice file exists, by unit number, kind and party mark, so the disk is asked
    // once per key until the reset.
    std::map<std::tuple<uint32_t, int32_t, int16_t>, bool> exists;
    double enemyFallTime = 0;
};

VOICEMEMORY& Memory() {
    static VOICEMEMORY memory;
    return memory;
}

// The sound that deformed units make instead of their voice, looked up once
// a run: 0 unknown, 1 there, 2 missing.
struct DEFORMEDSOUND {
    int state = 0;
    std::string path;
};
// Kept apart from VOICEMEMORY, so Battle_ResetVoiceBarks does not cause a new lookup.
DEFORMEDSOUND& Deformed() {
    static DEFORMEDSOUND sound;
    return sound;
}

bool Recent(DWORD now, DWORD then, uint32_t within) {
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x64 gives 0x164, 356 ms. A window of 0 is never recent.
    return then != 0 && static_cast<DWORD>(now - then) < within;
}

// A race record's text of at most four bytes, which need not end in a NUL.
std::string RaceText(const char (&field)[4]) {
    return std::string(field, strnlen(field, sizeof field));
}

// The voice name stays a plain name in the voice folder.
bool PlainName(const std::string& name) {
    return name.find_first_of("/\\:") == std::string::npos && !File_LeavesGameFolders(name.c_str());
}

int32_t RaceId(const BTLUNIT* unit) {
    return unit->GetFieldInfo().id;
}

uint32_t FlagWord(const BTLUNIT* unit) {
    return UnitInfo_Word(unit->GetUnitInfo(), UNITINFO_FLAGS);
}

BTLUNIT* UnitOf(uint32_t number) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle || number == 0) return nullptr;
    return battle->FindUnit(static_cast<int32_t>(number));
}

bool GoesFirst(const VOICECANDIDATE& a, const VOICECANDIDATE& b, bool priorities) {
    // The pair rule outranks the priorities, which are asked only when it is undecided. Equal
    // priorities give false, which keeps the order stable.
    const int rule = VoiceBark_PairRule(a, b);
    if (rule != 0) return rule < 0;
    return priorities && VoiceBark_Priority(a.kind) < VoiceBark_Priority(b.kind);
}

// Moves each element to the front of its group as random_shuffle does.
void Shuffle(std::vector<VOICECANDIDATE>* list) {
    for (size_t i = 1; i < list->size(); ++i) {
        const auto j = static_cast<size_t>(Rand_BelowScaled(static_cast<int32_t>(i + 1)));
        std::swap((*list)[i], (*list)[j]);
    }
}

} // namespace

void (*Battle_VoiceBarkWatch)(const char* path) = nullptr;

VOICECANDIDATE::VOICECANDIDATE(const BTLUNIT* from, int32_t kind, int32_t flags)
    : unit(from ? static_cast<uint32_t>(from->GetUnitNumber()) : 0), kind(static_cast<int16_t>(kind)),
      partyMark(!from || from->IsParty() ? 1 : 0), flags(flags) {}

bool VOICECANDIDATE::operator<(const VOICECANDIDATE& o) const {
    return std::tie(unit, kind, partyMark, flags) < std::tie(o.unit, o.kind, o.partyMark, o.flags);
}

bool VOICECANDIDATE::operator==(const VOICECANDIDATE& o) const {
    return std::tie(unit, kind, partyMark, flags) == std::tie(o.unit, o.kind, o.partyMark, o.flags);
}

int32_t VoiceBark_Priority(int32_t kind) {
    // Kind 0 must be turned away here, because short rows are padded with zeros and would match
    // it.
    if (kind < 1 || kind > 30) return INT32_MAX;
    for (size_t row = 0; row < std::size(kPriorityRows); ++row)
        for (int32_t k : kPriorityRows[row])
            if (k == kind) return static_cast<int32_t>(row);
    return INT32_MAX;
}

int VoiceBark_PairRule(const VOICECANDIDATE& a, const VOICECANDIDATE& b) {
    // Kinds 7 and 9 against each other are settled before any flags. On the same side 9 goes
    // first. On different sides 7 goes first if both units are found and their races are below 22;
    // otherwise the candidate without the party mark does.
    const bool fall = (a.kind == 7 && b.kind == 9) || (a.kind == 9 && b.kind == 7);
    BTLUNIT* ua = UnitOf(a.unit);
    BTLUNIT* ub = UnitOf(b.unit);
    if (fall) {
        if (a.partyMark == b.partyMark) return a.kind == 9 ? -1 : 1;
        if (ua && ub && RaceId(ua) < 22 && RaceId(ub) < 22) return a.kind == 7 ? -1 : 1;
        return a.partyMark == 0 ? -1 : 1;
    }
    // The remaining rules read flag words, so both units must still be in the battle.
    if (!ua || !ub) return 0;
    const uint32_t fa = FlagWord(ua), fb = FlagWord(ub);
    const bool enemyA = fa & kFlagEnemy, enemyB = fb & kFlagEnemy;
    // The enemy flag decides before the boss flag: an enemy without the boss flag still goes ahead
    // of a boss that is not an enemy.
    if (enemyA != enemyB) return enemyA ? -1 : 1;
    const bool bossA = fa & kFlagBoss, bossB = fb & kFlagBoss;
    if (bossA != bossB) return bossA ? -1 : 1;
    return 0;
}

void VoiceBark_Order(std::vector<VOICECANDIDATE>* list, bool priorities) {
    for (size_t i = 1; i < list->size(); ++i) {
        // A copy, since the shifting below overwrites its slot. With priorities on and the pair
        // rule undecided, kind 3 (row 0) moves ahead of kind 2 (row 20).
        const VOICECANDIDATE moving = (*list)[i];
        size_t j = i;
        while (j > 0 && GoesFirst(moving, (*list)[j - 1], priorities)) {
            (*list)[j] = (*list)[j - 1];
            --j;
        }
        (*list)[j] = moving;
    }
}

bool Battle_PlayVoiceBark(const VOICECANDIDATE& candidate) {
    BATTLESYSTEM* battle = Battle_Get();
    BTLUNIT* unit = UnitOf(candidate.unit);
    if (!battle || !unit) return false;
    const DWORD now = timeGetTime();
    const int32_t race = RaceId(unit);
    // Races 1 to 31 and those from 150 up can speak; 0, negative ids and 32 to 149 cannot.
    if (!(race >= 1 && race <= 31) && race < 150) return false;
    // The table has 31 rows: a kind outside them names nothing.
    if (candidate.kind < 0 || candidate.kind >= VOICE_KIND_COUNT) return false;
    int32_t kind = candidate.kind;
    // Done before the cool-downs, so a remapped kind shares the clock and the file number of the
    // kind that replaces it.
    if (kKinds[kind].remap) kind = kKinds[kind].remap;
    const uint32_t flags = candidate.flags == -1 ? FlagWord(unit) : static_cast<uint32_t>(candidate.flags);

    VOICEMEMORY& memory = Memory();
    // The map lookups create missing entries as 0, which Recent takes as never.
    if (kind != 3 && kind != 9 && Recent(now, memory.raceTimes[race], kSameRaceGap)) return false;
    if (Recent(now, memory.raceTimes[race], memory.raceHolds[race])) return false;
    if (Recent(now, memory.kindTimes[kind], kKinds[kind].interval)) return false;
    const bool party = candidate.partyMark != 0;
    // Kind 3 needs the battle's voice flag for the speaker's side, index 1 for the party and 0 for
    // the others. The party must also let the last enemy kind 9 pass.
    if (kind == 3) {
        if (party) {
            const DWORD fall = static_cast<DWORD>(memory.enemyFallTime);
            if (Recent(now, fall, kPartyWinAfterFall)) return false;
            if (!battle->voiceFlags[1]) return false;
        } else if (!battle->voiceFlags[0]) {
            return false;
        }
    }
    // A set flag refuses every kind but its own, so a unit with flag 0x20000 is refused unless the
    // kind is 18.
    for (const FLAGKIND* f = kFlagKinds; f->kind != 0; ++f)
        if (f->kind != kind && (flags & f->flag)) return false;
    // A unit that is down can say only kinds 9 and 28, unless its state is 4.
    if (kind != 9 && kind != 28 && unit->IsDown() && unit->GetState() != 4) return false;

    const RaceInfo* info = unit->GetRaceInfo();
    if (!info) return false;
    const std::string prefix = RaceText(info->voicePrefix);
    // An empty prefix or "*" means the race has no voice, while "*" as suffix just means no
    // suffix.
    if (prefix.empty() || prefix == "*") return false;
    std::string suffix = RaceText(info->voiceSuffix);
    if (suffix == "*") suffix.clear();
    char name[32];
    // Prefix "AB", kind 7 and no suffix give "ABB_007". The longest name is 4 + 2 + 3 + 4
    // characters, which fits the buffer.
    std::snprintf(name, sizeof name, "%sB_%03d%s", prefix.c_str(), static_cast<int>(kind), suffix.c_str());
    if (!PlainName(name)) return false;
    if (!IsVoiceEnabled(name)) return false;
    std::string path = File_MakePath(PATH_VOICE, name);
    if (path.empty()) return false;

    const auto key = std::make_tuple(candidate.unit, kind, candidate.partyMark);
    auto known = memory.exists.find(key);
    if (known == memory.exists.end()) known = memory.exists.emplace(key, File_Exists(path.c_str())).first;
    if (!known->second) return false;

    // The replacement comes after the check of the unit's own file, so a deformed unit without
    // that file stays silent too.
    if (flags & kFlagDeformed) {
        DEFORMEDSOUND& sound = Deformed();
        if (sound.state == 0) {
            sound.path = File_MakePath(PATH_SOUND, "sb081");
            sound.state = !sound.path.empty() && File_Exists(sound.path.c_str()) ? 1 : 2;
        }
        if (sound.state != 1) return false;
        path = sound.path;
    }
    if (Battle_VoiceBarkWatch) Battle_VoiceBarkWatch(path.c_str());
    // DirectSound volumes run from -10000, silence, to 0, full, so a VoiceVolume of 10000 plays
    // unweakened. A failure returns before any time is stored, leaving the next candidate free to
    // try.
    if (FAILED(DS_PlaySound(path.c_str(), VoiceVolume - 10000, nullptr, 0x80))) return false;

    // A clock reading of 0 is stored as 1, because 0 means never.
    const DWORD t = now == 0 ? 1 : now;
    memory.kindTimes[kind] = t;
    memory.raceTimes[race] = t;
    memory.raceHolds[race] = kKinds[kind].hold;
    if (kind == 9 && !party) memory.enemyFallTime = t;
    return true;
}

bool Battle_PlayVoiceFromList(const std::vector<VOICECANDIDATE>* candidates) {
    if (!candidates) return false;
    std::vector<VOICECANDIDATE> list = *candidates;
    // For two candidates an odd draw swaps them; other sizes are shuffled twice. The ordering
    // afterwards is stable, so chance decides only where the rules do not.
    if (list.size() == 2) {
        if (Rand_BelowScaled(10) & 1) std::swap(list[0], list[1]);
    } else {
        Shuffle(&list);
        Shuffle(&list);
    }
    VoiceBark_Order(&list, true);
    for (const VOICECANDIDATE& c : list)
        if (Battle_PlayVoiceBark(c)) return true;
    return false;
}

bool Battle_PlayVoiceForUnits(int32_t kind, const std::vector<BTLUNIT*>& units) {
    if (units.empty()) return false;
    std::vector<VOICECANDIDATE> list;
    BATTLESYSTEM* battle = Battle_Get();
    // For kind 3 the battle's recent units that are also in the given list are tried first,
    // ordered by the pair rule alone and without a shuffle.
    if (kind == 3 && battle) {
        for (BTLUNIT* recent : battle->GetRecentUnits())
            if (std::find(units.begin(), units.end(), recent) != units.end()) list.emplace_back(recent, kind);
        VoiceBark_Order(&list, false);
        for (const VOICECANDIDATE& c : list)
            if (Battle_PlayVoiceBark(c)) return true;
    }
    for (BTLUNIT* unit : units)
        list.emplace_back(unit, kind);
    return Battle_PlayVoiceFromList(&list);
}

bool Battle_PlayVoiceForSide(int32_t kind, bool party) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return false;
    std::vector<BTLUNIT*> units;
    battle->CollectUnits(&units, UNITFILTER(party ? 0x11u : 0x12u));
    return Battle_PlayVoiceForUnits(kind, units);
}

void Battle_ResetVoiceBarks() {
    Memory() = VOICEMEMORY();
}
