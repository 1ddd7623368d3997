/*
 * Carries one unit through a battle: its place on the grid, its sprite, shadow and face picture,
 * and its fades and animes. Construction loads the sprite, registers the unit with the thinking
 * system by number and copies the unit info back. Most setters only record a wish or push a value
 * to the sprite; UpdateState turns the state number into fades, visibility and an anime. Update
 * then runs the countdowns each step, feeds finished fades back through SetState, and moves sprite
 * and probe when positionDirty is set. At most two sprites exist at a time, the current one and
 * the one fading out in a cross fade.
 */
#include "battle/units/BattleUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "battle/core/BattleRecords.h"
#include "battle/core/Direction.h"
#include "battle/core/Grid.h"
#include "battle/units/ActionTables.h"
#include "battle/units/RulesData.h"
#include "battle/units/SpriteVisual.h"
#include "engine/core/DeletePolicy.h"
#include "engine/core/Log.h"
#include "engine/core/Rounding.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/RenderStateGuards.h"
#include "engine/graphics/ScreenQuad.h"
#include "field/BoardData.h"
#include "sprite/BillExtend.h"
#include "sprite/BillboardShare.h"
#include "sprite/BillboardTexture.h"
#include "sprite/DeviceGuards.h"

namespace {
// NaN in a countdown means that it is not running. Comparisons with NaN are false, so a countdown
// must be tested with std::isnan before it is compared or reduced.
constexpr double kNaN = BATTLEUNIT_NAN;
constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
const char* const kDeboSprite = "ch066";
// Steps that sum to a countdown reach it, whatever the rounding of the sum.
constexpr double kStepSlack = 1e-9;

// Exact comparison on purpose of its callers: SetPosition skips a move only when nothing changed,
// and the offset easing in Update runs until target and current values are identical.
bool Same(const FloatTriple& a, const FloatTriple& b) {
    return a.x == b.x && a.z == b.z && a.level == b.level;
}
bool IsZero(const FloatTriple& a) {
    return a.x == 0 && a.z == 0 && a.level == 0;
}

// The smaller of two countdowns where both are numbers.
double Smaller(double running, double fresh) {
    // With 0.4 s left and a fresh time of 1.0 the result is 0.4, so asking again for a running
    // fade never prolongs it. NaN on one side gives the other side, NaN on both stays NaN.
    if (std::isnan(running)) return fresh;
    if (std::isnan(fresh)) return running;
    return std::min(running, fresh);
}

int32_t AlphaByte(bool visible, float value) {
    if (!visible) return 0;
    return SaturatedByte(value);
}

// Runs one numbered construction step: anything it throws becomes the step's
// text.
template <class Step> void RunStep(int number, Step step) {
    // The original exception text is lost here. A step that wants its reason known must write it
    // to the error stream or the log before it throws.
    try {
        step();
    } catch (...) {
        throw std::runtime_error("BTLUNIT constructor " + std::to_string(number));
    }
}

double transitionTimes[2] = {kNaN, kNaN};
bool transitionTimesRead = false;
} // namespace

bool Battle_FormatNumberName(const char* format, int32_t value, std::string* out, const char* where) {
    // Cleared first, so a refused format leaves an empty name behind. The format is parsed by hand
    // and allows plain text, "%%" and a single "%d" with optional zero padding and width: "ch%03d"
    // with 66 gives "ch066". A null format counts as empty text and succeeds.
    out->clear();
    bool converted = false;
    const char* p = format ? format : "";
    std::string result;
    for (; *p; ++p) {
        if (*p != '%') {
            result += *p;
            continue;
        }
        if (p[1] == '%') {
            result += '%';
            ++p;
            continue;
        }
        const char* spec = p + 1;
        bool zero = false;
        if (*spec == '0') {
            zero = true;
            ++spec;
        }
        int width = 0;
        int digits = 0;
        // At most three width digits are read. A fourth one stays at spec and fails the 'd' test
        // below, so "%1234d" is refused.
        while (*spec >= '0' && *spec <= '9' && digits < 3) {
            width = width * 10 + (*spec - '0');
            ++spec;
            ++digits;
        }
        // A second conversion is refused because there is only one value to print. A lone '%' at
        // the end lands here too, as spec then points at the terminator.
        if (*spec != 'd' || converted) {
            Log_Printf("bUnit::%s Error: refused name format. %s", where, format ? format : "");
            return false;
        }
        char number[64];
        std::snprintf(number, sizeof number, zero ? "%0*d" : "%*d", width, value);
        result += number;
        converted = true;
        // Leaves p on the 'd'; the loop's own step moves past it.
        p = spec;
    }
    *out = result;
    return true;
}

double GetAnimeTransitionTime(int32_t index) {
    if (index < 0 || index > 1) return 0;
    // Both times are read from the configuration on the first valid request and kept.
    // ResetAnimeTransitionTimes only drops the flag, so new values are fetched on the next
    // request.
    if (!transitionTimesRead) {
        transitionTimes[0] = Battle_Config(24, 0);
        transitionTimes[1] = Battle_Config(25, 0);
        transitionTimesRead = true;
    }
    return transitionTimes[index];
}

void ResetAnimeTransitionTimes() {
    transitionTimesRead = false;
}

// ---- Construction ----------------------------------------------------------------

BATTLEUNIT::BATTLEUNIT(BATTLESYSTEM* battle, const Battle::FieldInfo& record, const RaceInfo& race,
                       int32_t unitNumber, int32_t extra, std::ostringstream* error)
    : BTLPLACE<BTLUNIT>(battle) {
    SetPriority(BTLCH_SHADOW, 80000);
    fieldInfo = record;
    // The record's own number is replaced: this is the key for every later call to the thinking
    // system, including the release.
    fieldInfo.number = unitNumber;
    raceInfo = race;
    fadeInTime = Battle_Config(26, 1.0f);
    fadeOutTime = Battle_Config(27, 1.0f);
    try {
        Construct(extra, error);
    } catch (...) {
        // The destructor does not run for a throwing constructor.
        ReleaseHeld();
        Detach();
        throw;
    }
}

// The steps depend on each other: the sprite name must exist before the sprite is loaded, the unit
// must be registered before its info is read, and UpdateState comes last because it needs the
// sprite, the race flags and the unit info. The step numbers appear only in the thrown text.
void BATTLEUNIT::Construct(int32_t extra, std::ostringstream* error) {
    RunStep(0, [&] {
        SetPriority(BTLCH_STEP, 80000);
        EnableChannel(BTLCH_STEP, true);
        EnableChannel(BTLCH_SHADOW, true);
    });
    RunStep(1, [&] {
        const RaceData* data = BtlThinkGetRace(fieldInfo.id);
        if (data) raceData = *data;
    });
    RunStep(2, [&] {
        std::string name;
        Battle_FormatNumberName(Battle_Text(5), raceInfo.picture, &name, "BTLUNIT::BTLUNIT");
        if (name.size() > 1023) name.resize(1023);
        spriteName = name;
    });
    RunStep(3, [&] {
        if (CreateSprite(true, error)) return;
        std::ostringstream text;
        text << " Loading of unit sprite went wrong. Race:" << fieldInfo.id << " " << FieldInfoText();
        // Written only when CreateSprite has left the stream empty, so its more exact reason is
        // kept. The stream is the way out for this text, since RunStep replaces the thrown one.
        if (error && error->tellp() <= 0) *error << text.str();
        throw std::runtime_error(text.str());
    });
    RunStep(4, [&] {
        TextureScaleGuard full(1u);
        std::string name;
        if (Battle_FormatNumberName(Battle_Text(9), raceInfo.picture, &name, "BTLUNIT::BTLUNIT")) {
            const char* path = File_MakePath(PATH_BMP, name.c_str());
            face = *path ? BillboardTextureManager::Instance().Acquire(path, 0, 0, D3DFMT_UNKNOWN,
                                                                       D3DPOOL_DEFAULT, 1)
                         : nullptr;
        }
        // A missing face is only logged and the unit is built without it, while a missing sprite
        // ends the construction.
        if (!face) Log_Printf("bUnit::BTLUNIT::BTLUNIT Warning: can't load face. %s", name.c_str());
    });
    RunStep(5, [&] { SetScale(1.0f, 1.0f); });
    UNITSETUP setup{};
    RunStep(51, [&] {
        // values[3] and values[4] are the starting cell, the same pair CreateSprite places the
        // unit by, and values[2] is the direction, converted here to the script's numbering.
        setup = UNITSETUP{fieldInfo.number,    fieldInfo.values[0],
                          fieldInfo.values[1], fieldInfo.values[3],
                          fieldInfo.values[4], Battle_DirToScript(fieldInfo.values[2]),
                          fieldInfo.id,        extra};
    });
    RunStep(60, [&] {
        int accepted = 0;
        try {
            accepted = BtlThinkInitializeUnit(&setup);
        } catch (...) {
            accepted = 0;
        }
        // A refusal and an exception are treated alike: construction goes on with registered
        // false, and the caller learns of it only through the error stream. The flag also keeps
        // ReleaseHeld from releasing a unit that was never accepted.
        registered = accepted != 0;
        if (!registered && error && error->tellp() <= 0)
            *error << " Initialization of the thinking system of a unit goes wrong. Race:" << fieldInfo.id
                   << " " << FieldInfoText();
    });
    // Not run through RunStep, so that the text of a standard exception, such as the one
    // LoadUnitInfo builds, reaches the caller unchanged.
    try {
        LoadUnitInfo();
        requestedAnime = ANIMEID::FromKind(
            (unitInfo.flags & (UNITFLAG_PARTY | UNITFLAG_ENEMY)) ? ANIMEKIND_STAND : ANIMEKIND_BASIC);
        hold = false;
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    } catch (...) {
        throw std::runtime_error("BTLUNIT constructor 61");
    }
    RunStep(7, [&] { UpdateState(false); });
}

// Shared by the destructor and the failed constructor, so it must cope with a half-built unit. The
// flag and both sprite pointers are cleared before the release they stand for, which keeps a
// repeated call from releasing twice.
void BATTLEUNIT::ReleaseHeld() {
    if (registered) {
        registered = false;
        BtlThinkReleaseUnit(fieldInfo.number);
    }
    ReleaseInterface{}.Dispose(face);
    AbstractBase* visual = previous;
    previous = nullptr;
    SafeDelete_ByVirtualBase(visual);
    visual = sprite;
    sprite = nullptr;
    SafeDelete_ByVirtualBase(visual);
}

BATTLEUNIT::~BATTLEUNIT() {
    ReleaseHeld();
    // (-1, -1) is the board's border cell, which keeps a list of its own:
    // a cell outside the grid takes the unit off every list.
    if (battle) battle->grid.MoveObject(this, GRIDPOINT{-2, -2, 0}, cell, true);
}

std::string BATTLEUNIT::FieldInfoText() const {
    std::ostringstream text;
    text << "[FieldInfo:" << fieldInfo.id << ":" << fieldInfo.number << ":"
         << Battle::FieldText(fieldInfo.name) << "]";
    return text.str();
}

std::string BATTLEUNIT::RaceInfoText() const {
    std::ostringstream text;
    text << "[RaceInfo:" << raceInfo.id << ":" << raceInfo.picture << "]";
    return text.str();
}

void BATTLEUNIT::LoadUnitInfo() {
    try {
        // Filled apart from the member, so an exception during the call leaves the old unit info
        // intact. A plain refusal resets it to an empty record instead.
        UnitInfo scratch{};
        try {
            if (BtlThinkGetUnitInfo(fieldInfo.number, &scratch))
                unitInfo = scratch;
            else
                unitInfo = UnitInfo{};
        } catch (const std::exception& e) {
            throw std::runtime_error(e.what());
        } catch (...) {
            throw std::runtime_error("LoadUnitInfo 204");
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    } catch (...) {
        throw std::runtime_error("LoadUnitInfo 203");
    }
}

// Ends the registration ahead of the destructor, which then finds the flag down and does not
// release again. The sprite is emptied but the object stays owned by the unit until ReleaseHeld.
void BATTLEUNIT::ReleaseThink() {
    if (registered) {
        registered = false;
        BtlThinkReleaseUnit(fieldInfo.number);
    }
    if (sprite) sprite->Clear();
}

// Builds a new sprite and swaps it in only after it has loaded, so a failed load leaves the unit
// looking as before. With place the unit goes to its record's starting cell and direction; without
// it the new sprite takes over the current look, and the old one stays as previous for the cross
// fade.
bool BATTLEUNIT::CreateSprite(bool place, std::ostringstream* error) {
    const std::string file = deboWanted ? kDeboSprite : spriteName;
    ANIMATEOBJECT_BASE* made = nullptr;
    try {
        made = new ANIMATEOBJECT_BILLBOARD(battle);
        if (battle) made->Attach(&battle->dispatcher);
        const bool option = (raceInfo.flags & RACEINFO_SPRITE_OPTION) != 0;
        if (made->LoadByName(file.c_str(), Battle_Text(6), option, error)) {
            // If the kind of sprite changes again during a cross fade, the sprite still fading out
            // is deleted at once, and the current one takes its place as the outgoing sprite.
            AbstractBase* old = previous;
            previous = nullptr;
            SafeDelete_ByVirtualBase(old);
            previous = sprite;
            if (previous) previous->SetDepthAdjust(false);
            sprite = made;
            if (place) {
                const FloatTriple ground =
                    battle ? battle->grid.GridToWorldGround(
                                 FloatTriple::FromIntPair(fieldInfo.values[3], fieldInfo.values[4]), 1)
                           : FloatTriple::FromIntPair(fieldInfo.values[3], fieldInfo.values[4]);
                SetPosition(ground, BTLSNAP_CELL, true);
                SetDirection(fieldInfo.values[2], true);
                MoveProbeToPosition(ground);
            } else {
                // The position is unchanged, so without force SetPosition would return early and
                // positionDirty would stay down. The new sprite would then not be placed by the
                // next Update.
                SetPosition(position, BTLSNAP_NONE, true);
                sprite->SetVisible(shown);
                sprite->SetAngle(Battle_DirAngle(direction));
                sprite->SetScale(scale.x, scale.y);
                sprite->SetSpriteOption(spriteOption);
                sprite->SetAlpha(AlphaByte(visible, alpha * crossFadeFactor));
                if (previous) {
                    previous->SetAlpha(AlphaByte(visible, (1.0f - crossFadeFactor) * alpha));
                    previous->SetSpriteOption(2);
                }
            }
            SetProbeSize(scale.x, scale.y);
            return true;
        }
        // Each message is written only into an empty stream, so the first and closest reason wins
        // over the general ones.
        if (error && error->tellp() <= 0)
            *error << " Can not load sprite. Race:" << fieldInfo.id << " " << FieldInfoText() << " " << file;
        if (error && error->tellp() <= 0)
            *error << " Can not initialize sprite. Race:" << fieldInfo.id << " " << FieldInfoText() << " "
                   << file;
    } catch (const std::bad_alloc& e) {
        if (error && error->tellp() <= 0)
            *error << " It was generated when a bad_alloc exception was sprite generation. Race:"
                   << fieldInfo.id << " " << FieldInfoText() << " " << e.what();
    } catch (const std::exception& e) {
        if (error && error->tellp() <= 0)
            *error << " The exception occurred at the time of sprite generation. (e) Race:" << fieldInfo.id
                   << " " << FieldInfoText() << " " << e.what();
    } catch (...) {
        if (error && error->tellp() <= 0)
            *error << " The exception occurred at the time of sprite generation. Race:" << fieldInfo.id << " "
                   << FieldInfoText();
    }
    // After the swap the unit owns the new object. If a later call threw, deleting it here would
    // leave the member sprite dangling, so only an object that was not taken over is deleted.
    if (made != sprite) {
        AbstractBase* failed = made;
        SafeDelete_ByVirtualBase(failed);
    }
    return false;
}

// ---- Board piece -------------------------------------------------------------------

bool BATTLEUNIT::IsAlive() const {
    // Hit points count in whole numbers: 0.9 truncates to 0 and the unit is down, 1.7 truncates to
    // 1 and it is alive. A removed unit is not alive whatever its points.
    return std::trunc(unitInfo.hp) >= 1.0f && !removed;
}

const RaceInfo& BATTLEUNIT::SizeRace() const {
    // Follows the wanted look, not the current one, so size and heights change as soon as SetDebo
    // is called, before UpdateState has loaded the other sprite. Without that race record the
    // unit's own sizes apply.
    if (deboWanted) {
        const RaceInfo* debo = GetRace86();
        if (debo) return *debo;
    }
    return raceInfo;
}

float BATTLEUNIT::GetSizeInCells() {
    // The base class converts GetSize through the grid, and NaN marks the result as not yet worked
    // out. GetSize must keep reading the race record: the base versions of the two call each other
    // and would never end.
    if (std::isnan(cachedSizeInCells)) cachedSizeInCells = BTLPLACE<BTLUNIT>::GetSizeInCells();
    return cachedSizeInCells;
}

float BATTLEUNIT::GetSize() {
    return SizeRace().size;
}

float BATTLEUNIT::GetUpperHeight() {
    return SizeRace().upperHeight;
}

float BATTLEUNIT::GetLowerHeight() {
    return SizeRace().lowerHeight;
}

float BATTLEUNIT::GetUpperLevel() {
    return battle ? battle->grid.HeightToLevel(GetUpperHeight()) : GetUpperHeight();
}

float BATTLEUNIT::GetLowerLevel() {
    return battle ? battle->grid.HeightToLevel(GetLowerHeight()) : GetLowerHeight();
}

void BATTLEUNIT::SetPosition(const FloatTriple& to, int32_t snapMode, bool force) {
    FloatTriple snapped = to;
    if (battle) battle->grid.SnapToGround(&snapped, to, snapMode);
    // Compared after snapping, so a request that snaps to the present place does no work. Force is
    // for cases where grid list or sprite must be brought up to date anyway.
    if (!force && Same(snapped, position)) return;
    const GRIDPOINT newCell = GRIDPOINT::FromFloats(snapped);
    // Must run before cell is overwritten, because the grid is given the old cell to move the unit
    // from.
    if (battle) battle->grid.MoveObject(this, newCell, cell, force);
    position = snapped;
    cell = newCell;
    // Off the board, at (-1, -1) for example, the last board place is kept. The upper, middle and
    // lower points of BTLPLACE are worked out from it.
    if (cell.x >= 0 && cell.z >= 0) lastBoard = position;
    // Sprite and probe do not move here; the next Update carries the new place over to them.
    positionDirty = true;
}

bool BATTLEUNIT::CanEnter(const GRIDPOINT& at, int) {
    if (!battle) return false;
    const CBoardData* board = battle->GetBoardData();
    if (!board || at.x < 0 || at.z < 0 || at.x >= battle->grid.GetWidth() || at.z >= battle->grid.GetHeight())
        return false;
    const GRIDCELL* gridCell = battle->grid.GetCell(at);
    // A cell without data counts as 3, both bits set, so it can be neither entered nor stopped at.
    const uint32_t flags = gridCell ? static_cast<uint32_t>(gridCell->effective.terrainFlags) : 3u;
    return (flags & 1u) == 0;
}

bool BATTLEUNIT::CanStopAt(const GRIDPOINT& at, int context) {
    if (!CanEnter(at, context)) return false;
    const GRIDCELL* gridCell = battle->grid.GetCell(at);
    const uint32_t flags = gridCell ? static_cast<uint32_t>(gridCell->effective.terrainFlags) : 3u;
    // Bit 2 forbids stopping unless bit 0x10 lifts it: flags 2 fail here, flags 0x12 pass on to
    // the search for another unit in the cell.
    if ((flags & 2u) && !(flags & 0x10u)) return false;
    return battle->FindUnitAt(at, UNITFILTER(UNITFILTER_ON_BOARD), 0) == nullptr;
}

float BATTLEUNIT::GetJumpTime(float dh) const {
    // The time grows with the square root of the height difference, the same up and down, and has
    // a floor. With a factor of 0.2 and a minimum of 0.3, a difference of 4 takes 0.4 and a
    // difference of 1 is raised from 0.2 to 0.3.
    return std::max(std::sqrt(std::fabs(dh)) * raceInfo.jumpFactor, raceInfo.jumpMinimum);
}

float BATTLEUNIT::GetFlyTime(float dh) const {
    return std::max(std::sqrt(std::fabs(dh)) * raceInfo.flyFactor, raceInfo.flyMinimum);
}

// ---- Sides ----------------------------------------------------------------------------

bool BATTLEUNIT::IsParty() const {
    return unitInfo.IsParty();
}

bool BATTLEUNIT::IsEnemy() const {
    return unitInfo.IsEnemy();
}

bool BATTLEUNIT::IsBoss() const {
    return unitInfo.IsBossEnemy();
}

bool BATTLEUNIT::IsNeutral() const {
    return unitInfo.IsNeutral();
}

bool BATTLEUNIT::IsBossOrFlagged() const {
    return (raceInfo.flags & RACEINFO_STAYS_WHEN_DOWN) || IsBoss();
}

bool BATTLEUNIT::IsFriendlyTo(const BTLUNIT* other) const {
    // A null unit is neither friendly nor hostile, so the two tests are not opposites of each
    // other.
    return other && !unitInfo.IsHostile(other->GetUnitInfo());
}

bool BATTLEUNIT::IsHostileTo(const BTLUNIT* other) const {
    return other && unitInfo.IsHostile(other->GetUnitInfo());
}

int32_t BATTLEUNIT::GetAllegiance() const {
    const bool party = unitInfo.flags & UNITFLAG_PARTY;
    const bool enemy = unitInfo.flags & UNITFLAG_ENEMY;
    // Must come first: a unit with both flags would otherwise be answered as a party unit. The
    // result lies between 1 and 6 and is the index for GetControlMode.
    if (party && enemy) return 3;
    const bool uncontrolled = BtlThinkIsUncontrolled(fieldInfo.number);
    if (party) return uncontrolled ? 6 : 1;
    if (enemy) return uncontrolled ? ((unitInfo.flags & UNITFLAG_BOSS) ? 5 : 4) : 3;
    return uncontrolled ? 2 : 6;
}

int32_t BATTLEUNIT::GetControlMode() const {
    // Indexed by allegiance: 1 and 3 give mode 1, 2 gives mode 2, and 4 to 6 give mode 4. A
    // controlled party unit thus has mode 1 and an uncontrolled one, allegiance 6, has mode 4.
    static const int32_t kModes[7] = {2, 1, 2, 1, 4, 4, 4};
    const int32_t allegiance = GetAllegiance();
    return allegiance >= 0 && allegiance <= 6 ? kModes[allegiance] : 2;
}

// ---- Display ------------------------------------------------------------------------------

void BATTLEUNIT::Show(bool on) {
    shown = on;
    if (sprite) sprite->SetVisible(on);
}

void BATTLEUNIT::SetState(int32_t value, bool apply) {
    // Bosses and races flagged to stay skip the fade-out states and go straight to 9, where
    // UpdateState keeps them visible. Without apply the number is only stored until the next
    // UpdateState.
    state = (value >= 5 && value <= 8 && IsBossOrFlagged()) ? 9 : value;
    if (apply) UpdateState(false);
}

void BATTLEUNIT::SetFadeTiming(bool quick, double fadeIn, double fadeOut) {
    quickFades = quick;
    // The times are used when UpdateState next enters a fade. One already running can be shortened
    // by them then, but not prolonged.
    fadeInTime = fadeIn;
    fadeOutTime = fadeOut;
}

void BATTLEUNIT::SetWeakLook(bool on, bool apply) {
    weakLook = on;
    if (apply) UpdateState(false);
}

void BATTLEUNIT::SetDebo(bool on, bool apply) {
    deboWanted = on;
    if (apply) UpdateState(false);
}

// The states run in chains: 1 becomes 2 and fades in, then Update sets 3, which settles as 4. 5
// and 6 fade out as 6, 7 and 8 fade out as 8 with the damage anime, and both end in 9. 0 is
// hidden. Calling it again in a settled state is allowed. Returns whether an anime was started;
// force lets it replace a running transition anime.
bool BATTLEUNIT::UpdateState(bool force) {
    // A unit that is down goes back to its own sprite, through the cross fade below.
    if (state == 9) deboWanted = false;
    if (deboCurrent != deboWanted) {
        std::ostringstream local;
        if (CreateSprite(false, &local)) {
            crossFadeCountdown = 1.0;
            crossFadeFactor = 0;
            deboCurrent = deboWanted;
            // The new sprite has no anime yet, so one must be started even while a transition
            // countdown is running.
            force = true;
            PushAlphas();
        } else {
            Log_Printf("%s%s Error: %s", "bUnit::", deboWanted ? "ToDebo" : "FromDebo", local.str().c_str());
            // Taking the wish back keeps later calls from trying the same load again, and returns
            // the sizes to those of the sprite still shown.
            deboWanted = deboCurrent;
            crossFadeCountdown = kNaN;
            crossFadeFactor = 1.0f;
            AbstractBase* old = previous;
            previous = nullptr;
            SafeDelete_ByVirtualBase(old);
        }
    }
    const bool stays = IsBossOrFlagged();
    if (state >= 5 && state <= 8 && stays) {
        state = 9;
        fadeCountdown = kNaN;
    }
    switch (state) {
    case 0:
        transitionCountdown = kNaN;
        fadeCountdown = kNaN;
        // These values match ApplyFade at 0 for a fade-in: alpha 0, scale 2 by 0. SetScale also
        // sets fadeValue to the smaller factor, 0, so a following fade-in starts from there.
        if (fadeByScale) {
            SetAlpha(0);
            SetScale(2, 0);
        } else {
            SetScale(1, 1);
            SetAlpha(0);
        }
        SetSpriteOption(0);
        Show(false);
        break;
    case 1:
    case 2:
        state = 2;
        transitionCountdown = kNaN;
        fadeCountdown = Smaller(fadeCountdown, fadeInTime);
        SetSpriteOption(2);
        Show(true);
        break;
    case 3:
        // 3 sets full alpha and scale once and becomes 4. Further calls in state 4 leave both
        // alone.
        state = 4;
        transitionCountdown = kNaN;
        SetAlpha(1);
        SetScale(1, 1);
        SetSpriteOption(0);
        [[fallthrough]];
    case 4:
        fadeCountdown = kNaN;
        Show(true);
        break;
    case 5:
    case 6:
    case 7:
    case 8: {
        const bool withDamage = state >= 7;
        transitionCountdown = kNaN;
        fadeCountdown = Smaller(fadeCountdown, fadeOutTime);
        SetSpriteOption(2);
        Show(true);
        state = withDamage ? 8 : 6;
        if (withDamage && PlayAnime(ANIMEID::FromKind(ANIMEKIND_DAMAGE))) {
            // PlayAnime has just lowered this flag. Raising it again marks the anime as the
            // state's own, so a later SetAnime still leads to UpdateState.
            idleAnimeActive = true;
            return true;
        }
        break;
    }
    case 9: {
        transitionCountdown = kNaN;
        fadeCountdown = kNaN;
        // The same end values ApplyFade reaches at 0 for a fade-out: alpha 0.5 and scale 0 by 3. A
        // unit that stays gets full alpha and scale instead.
        if (fadeByScale) {
            SetAlpha(stays ? 1.0f : 0.5f);
            SetScale(stays ? 1.0f : 0.0f, stays ? 1.0f : 3.0f);
        } else {
            SetScale(1, 1);
            SetAlpha(stays ? 1.0f : 0.0f);
        }
        SetSpriteOption(0);
        Show(stays);
        // A held anime has precedence over the faint and damage animes of a unit that is down.
        if (hold) return PlayIdleAnime();
        if (PlayAnime(ANIMEID::FromKind(ANIMEKIND_FAINT)) || PlayAnime(ANIMEID::FromKind(ANIMEKIND_DAMAGE))) {
            idleAnimeActive = true;
            return true;
        }
        break;
    }
    default:
        break;
    }
    // In state 4 a transition anime may still be running, and an ordinary call leaves it alone.
    // With the flag down SetAnime does not interrupt it either; when the countdown ends, Update
    // calls with force and picks up the latest request.
    if (!force && !std::isnan(transitionCountdown)) {
        idleAnimeActive = false;
        return false;
    }
    return PlayIdleAnime();
}

// Splits the unit's alpha between both sprites: at alpha 1 and a factor of 0.25 the new sprite
// gets 0.25 and the outgoing one 0.75.
void BATTLEUNIT::PushAlphas() {
    if (sprite) sprite->SetAlpha(AlphaByte(visible, alpha * crossFadeFactor));
    if (previous) previous->SetAlpha(AlphaByte(visible, (1.0f - crossFadeFactor) * alpha));
}

void BATTLEUNIT::SetScale(float x, float y) {
    if (scale.x == x && scale.y == y) return;
    scale = D3DXVECTOR2(x, y);
    if (fadeByScale) fadeValue = std::min(x, y);
    if (sprite) sprite->SetScale(x, y);
    SetProbeSize(x, y);
}

void BATTLEUNIT::SetAlpha(float value) {
    if (value == alpha) return;
    alpha = value;
    if (!fadeByScale) fadeValue = value;
    PushAlphas();
}

void BATTLEUNIT::SetVisible(bool on) {
    if (on == visible) return;
    visible = on;
    PushAlphas();
}

void BATTLEUNIT::SetSpriteOption(int32_t value) {
    spriteOption = value;
    if (sprite) sprite->SetSpriteOption(value);
}

void BATTLEUNIT::SetDisplayOffset(const FloatTriple& offset) {
    targetOffset = offset;
    // The offset does not jump; Update eases the current offset towards this target.
    if (!Same(targetOffset, currentOffset)) offsetEasing = true;
}

D3DXVECTOR3* BATTLEUNIT::GetDisplayAnchor(D3DXVECTOR3* out) {
    *out = battle ? battle->grid.GridToWorld3D(displayPosition, 0)
                  : D3DXVECTOR3(displayPosition.x, displayPosition.level, displayPosition.z);
    return out;
}

float BATTLEUNIT::GetDisplayHeight() const {
    return SizeRace().upperHeight;
}

void BATTLEUNIT::IncHoldCount() {
    // Both counters follow one rule: the target offset is cleared when the count is at least 1
    // after the change. Going from -1 to 0 keeps it, going from 0 to 1 clears it.
    if (holdCount >= 0) targetOffset = FloatTriple{0, 0, 0};
    ++holdCount;
}

void BATTLEUNIT::DecHoldCount() {
    --holdCount;
    if (holdCount >= 1) targetOffset = FloatTriple{0, 0, 0};
}

// ---- Facing ---------------------------------------------------------------------------------

void BATTLEUNIT::SetDirection(int32_t value, bool force) {
    // -1 stands for no change, even with force. Force otherwise passes the angle on again, which a
    // newly loaded sprite needs though the direction is the same.
    if (value == -1) return;
    if (value == direction && !force) return;
    direction = value;
    if (sprite) sprite->SetAngle(Battle_DirAngle(value));
}

void BATTLEUNIT::SetDirectionByAngle(float angle, bool force) {
    SetDirection(Battle_AngleToDir(angle), force);
}

void BATTLEUNIT::SetDirectionByAngle(float angle) {
    SetDirectionByAngle(angle, false);
}

void BATTLEUNIT::SetDirectionFromVector(const D3DXVECTOR3& vector, bool force) {
    // A vector without horizontal length has no direction; atan2 would answer 0 for it and turn
    // the unit. The height part is ignored.
    if (std::hypot(vector.z, vector.x) > 0) SetDirectionByAngle(std::atan2(vector.z, vector.x), force);
}

void BATTLEUNIT::SetDirectionFromVector(const D3DXVECTOR3& vector) {
    SetDirectionFromVector(vector, false);
}

float BATTLEUNIT::GetDirectionAngle() const {
    return Battle_DirAngle(direction);
}

// ---- Animes ------------------------------------------------------------------------------------

void BATTLEUNIT::SetAnime(const ANIMEID& anime, bool holdIt) {
    if (anime == requestedAnime && holdIt == hold) return;
    requestedAnime = anime;
    hold = holdIt;
    // While another anime plays, the request is only stored, and PlayIdleAnime finds it when that
    // anime is over.
    if (idleAnimeActive) UpdateState(false);
}

bool BATTLEUNIT::PlayAnime(const ANIMEID& anime) {
    // Recorded before the attempt, so the request is known even when the sprite cannot play it. A
    // failure leaves the current anime and the transition countdown as they were.
    lastRequested = anime;
    animeRequested = true;
    if (!sprite || !sprite->HasVisual() || !sprite->PlayAnime(anime)) return false;
    currentAnime = anime;
    idleAnimeActive = false;
    transitionCountdown = kNaN;
    animePlayed = true;
    return true;
}

bool BATTLEUNIT::PlayIdleAnime() {
    bool played = false;
    // Tries animes in order until one plays: for the weak look faint (flagged races) and basic,
    // then the requested one, stand and basic. A held anime switches the weak look off.
    if (weakLook && !hold) {
        if (raceInfo.flags & RACEINFO_STAYS_WHEN_DOWN) played = PlayAnime(ANIMEID::FromKind(ANIMEKIND_FAINT));
        if (!played) played = PlayAnime(ANIMEID::FromKind(ANIMEKIND_BASIC));
    }
    if (!played) played = PlayAnime(requestedAnime);
    if (!played) played = PlayAnime(ANIMEID::FromKind(ANIMEKIND_STAND));
    if (!played) played = PlayAnime(ANIMEID::FromKind(ANIMEKIND_BASIC));
    idleAnimeActive = played;
    return played;
}

bool BATTLEUNIT::PlayTransition(int32_t index, double seconds) {
    if ((index == 0 || index == 1) &&
        PlayAnime(ANIMEID::FromKind(index == 0 ? ANIMEKIND_DAMAGE : ANIMEKIND_DEFENSE))) {
        // NaN asks for the configured time. An infinite length becomes NaN below, so no countdown
        // starts and Update does not end the anime by itself. The countdown must be set after
        // PlayAnime, which clears it.
        double length = std::isnan(seconds) ? GetAnimeTransitionTime(index) : seconds;
        if (!std::isfinite(length)) length = kNaN;
        transitionCountdown = Smaller(transitionCountdown, length);
        return true;
    }
    UpdateState(true);
    return false;
}

double BATTLEUNIT::GetAnimeLength(const ANIMEID& anime) {
    return sprite ? sprite->GetAnimeLength(anime) : 0.0;
}

void BATTLEUNIT::GetAnimeMarkers(const ANIMEID& anime, const int32_t markers[8],
                                 std::vector<ANIMEMARKER>* out) {
    if (sprite)
        sprite->GetAnimeMarkers(anime, markers, out);
    else if (out)
        out->clear();
}

bool BATTLEUNIT::HasSprite() const {
    return sprite && sprite->HasVisual();
}

ANIMATEOBJECT* BATTLEUNIT::GetVisual() const {
    return sprite;
}

int32_t BATTLEUNIT::GetSpriteMode() const {
    return sprite ? sprite->GetDirectionPair().value : -1;
}

// ---- Every step ---------------------------------------------------------------------------------

void BATTLEUNIT::ApplyFade() {
    if (fadeByScale) {
        // A fade-out narrows and stretches the sprite: at 0.25 alpha is 0.625 and scale 0.25 by
        // 2.5. A fade-in starts wide and flat: at 0.25 alpha is 0.0625 and scale 1.75 by 0.25.
        // Both reach alpha 1 and scale 1 by 1 at a value of 1.
        if (state >= 4) {
            SetAlpha((fadeValue + 1.0f) * 0.5f);
            const float v = fadeValue;
            SetScale(v, 3.0f - 2.0f * v);
            // SetScale overwrites fadeValue with the smaller factor, so the fade's own value is
            // put back.
            fadeValue = v;
        } else {
            const float v = fadeValue;
            SetAlpha(v * v);
            SetScale(2.0f - v, v);
            fadeValue = v;
        }
    } else {
        SetScale(1, 1);
        SetAlpha(fadeValue);
    }
}

bool BATTLEUNIT::Update(const FRAMEMESSAGE* message) {
    if (!message) return true;
    const double step = message->stepLength;
    // Fades and the transition countdown stand still while time does not run. The facing offset
    // and a changed position further down are still carried out.
    if (message->timeRuns) {
        if (!std::isnan(fadeCountdown)) {
            float target = fadeValue;
            if (state == 2) target = 1.0f;
            if (state == 6 || state == 8) target = 0.0f;
            if (step < fadeCountdown - kStepSlack) {
                const double remaining = fadeCountdown - step;
                // Steps evenly to the target whatever the step lengths: from 0 to 1 with 1.0 s
                // left, a step of 0.25 gives 0.25 with 0.75 left, and another gives 0.5.
                fadeValue = static_cast<float>(target + (fadeValue - target) * (remaining / fadeCountdown));
                fadeValue = std::clamp(fadeValue, 0.0f, 1.0f);
                fadeCountdown = remaining;
                ApplyFade();
            } else {
                fadeValue = target;
                // Cleared before SetState, because UpdateState would otherwise see the finished
                // fade as still running.
                fadeCountdown = kNaN;
                ApplyFade();
                if (state == 2) SetState(3, true);
                if (state == 6 || state == 8) SetState(9, true);
            }
        }
        if (!std::isnan(crossFadeCountdown)) {
            if (step < crossFadeCountdown - kStepSlack) {
                const double remaining = crossFadeCountdown - step;
                crossFadeFactor = std::clamp(
                    static_cast<float>(1.0 + (crossFadeFactor - 1.0) * (remaining / crossFadeCountdown)),
                    0.0f, 1.0f);
                crossFadeCountdown = remaining;
            } else {
                crossFadeFactor = 1.0f;
                crossFadeCountdown = kNaN;
                AbstractBase* old = previous;
                previous = nullptr;
                SafeDelete_ByVirtualBase(old);
            }
            PushAlphas();
        }
        if (!std::isnan(transitionCountdown)) {
            transitionCountdown -= step;
            // Force is needed: the countdown is used up but not NaN, so an ordinary call would
            // take it for a running transition and leave the anime.
            if (transitionCountdown <= 0) UpdateState(true);
        }
    }
    // The facing offset turns with the unit.
    if (!IsZero(facingOffset)) {
        // facingOffset is given for direction 3, which adds no turn. In direction 1 half a turn is
        // added, so an offset of (1, 0) becomes (-1, 0). The level part is not turned.
        static const float kTurn[4] = {3 * kPi / 2, kPi, kPi / 2, 0};
        const float length = std::hypot(facingOffset.x, facingOffset.z);
        float angle = std::atan2(facingOffset.z, facingOffset.x);
        if (direction >= 0 && direction <= 3) angle += kTurn[direction];
        angle = std::fmod(angle, kTwoPi);
        if (angle < 0) angle += kTwoPi;
        const FloatTriple rotated{std::cos(angle) * length, std::sin(angle) * length, facingOffset.level};
        if (!Same(rotated, rotatedOffset)) {
            rotatedOffset = rotated;
            positionDirty = true;
        }
    } else if (!IsZero(rotatedOffset)) {
        rotatedOffset = FloatTriple{0, 0, 0};
        positionDirty = true;
    }
    if (offsetEasing && message->timeRuns) {
        int32_t n = 1;
        double k = 1;
        if (battle) {
            n = std::max<int32_t>(1, battle->frameTimer.SubSteps);
            k = battle->frameTimer.Speed;
        }
        // The share of the remaining way covered per sub-step. A step of 0.02 at speed 1 gives
        // 0.2, so an offset from 0 to 1 goes to 0.2, then 0.36. The limit of 1 prevents
        // overshooting on long steps.
        const float weight = static_cast<float>(std::min(k * step * 10.0, 1.0));
        for (int32_t i = 0; i < n; ++i) {
            currentOffset.x += (targetOffset.x - currentOffset.x) * weight;
            currentOffset.z += (targetOffset.z - currentOffset.z) * weight;
            currentOffset.level += (targetOffset.level - currentOffset.level) * weight;
        }
        positionDirty = true;
        offsetEasing = !Same(targetOffset, currentOffset);
    }
    if (positionDirty) {
        // The offsets affect only what is displayed; position and cell, which the grid works with,
        // stay untouched.
        displayPosition = FloatTriple{position.x + rotatedOffset.x + currentOffset.x,
                                      position.z + rotatedOffset.z + currentOffset.z,
                                      position.level + rotatedOffset.level + currentOffset.level};
        positionDirty = false;
        D3DXVECTOR3 world;
        GetDisplayAnchor(&world);
        if (sprite) sprite->SetPosition(world);
        MoveProbe(world);
        if (previous && battle) {
            // The outgoing sprite stands at the whole cell plus the eased offset, without the
            // facing offset or any fraction of the position.
            const FloatTriple at = FloatTriple::FromIntTriple(cell);
            previous->SetPosition(battle->grid.GridToWorld3D(
                FloatTriple{at.x + currentOffset.x, at.z + currentOffset.z, at.level + currentOffset.level},
                0));
        }
    }
    return true;
}

bool BATTLEUNIT::OnChannel6(bool) {
    // The shadow takes the sprite's alpha, so it fades in and out with the unit.
    if (sprite && sprite->HasVisual()) DrawShadow(sprite->GetAlpha());
    return true;
}

// ---- A flat picture of the unit ------------------------------------------------------------------

void BATTLEUNIT::DrawSpriteQuad(const D3DXVECTOR2& at, const RECT& source, const D3DXVECTOR2& size) {
    // Valid because CreateSprite makes only billboard objects. Another kind of visual would need a
    // checked cast here.
    auto* visual = static_cast<ANIMATEOBJECT_BILLBOARD*>(sprite);
    BillExtend* billboard = visual ? visual->GetSprite() : nullptr;
    if (!billboard || !billboard->IsBound() || !D3DApp || !D3DApp->Device) return;
    const BillboardShare* share = billboard->GetShare();
    const SharePage* page = share->GetPage(billboard->GetPageIndex());
    if (!page || page->Pieces.empty()) return;
    // The source rectangle is in texels of this texture, the one holding the first piece of the
    // current page. Its size is read below to turn texels into texture coordinates.
    IDirect3DTexture9* texture = share->GetImageD3DTexture(page->Pieces.front().Image, false);
    if (!texture) return;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    const D3DXVECTOR2 textureSize(static_cast<float>(desc.Width), static_cast<float>(desc.Height));
    ScreenVertex vertices[SCREENQUAD_VERTICES];
    ScreenQuad_WriteTexels(vertices, at, D3DXVECTOR2(at.x + size.x, at.y + size.y),
                           D3DXVECTOR2(static_cast<float>(source.left), static_cast<float>(source.top)),
                           D3DXVECTOR2(static_cast<float>(source.right), static_cast<float>(source.bottom)),
                           textureSize, 0xFFFFFFFF, 0, 1);
    // The face stands over the field as it is: the frame's states at this
    // point are whatever the last draw left (additive after the weather).
    static const RenderStateValue states[] = {
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_ALPHAREF, 1},
        {D3DRS_ZENABLE, FALSE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_FOGENABLE, FALSE},
    };
    // Stage 0 multiplies the texture by the white vertex colour, which leaves it unchanged, and
    // disabling stage 1 ends the chain whatever was set before.
    static const TextureStageStateValue stages[] = {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
        {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
        {1, D3DTSS_COLOROP, D3DTOP_DISABLE},  {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    };
    // These must be named locals: a temporary would be destroyed at the end of its own line,
    // before the draw call.
    const RenderStateSetter set(states, static_cast<int>(std::size(states)));
    const TextureStageStateSetter setStages(stages, static_cast<int>(std::size(stages)));
    TextureStageGuard stage(0, texture);
    D3DApp->Device->SetFVF(SCREENVERTEX_FVF);
    // Direct3D 9 clears stream source 0 after this call, so a later draw from a vertex buffer has
    // to set its stream again.
    D3DApp->Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(ScreenVertex));
}
