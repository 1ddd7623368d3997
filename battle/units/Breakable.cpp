/*
 * Carries a destructible board object from construction to removal. Construct loads its model,
 * places it on the grid and registers a record with the rules layer; Show makes it visible; Break
 * exchanges the models and takes it off its cell; Update then adds up frame time, fades the model
 * and asks the battle to drop the object. breakState ties these steps together and decides what a
 * later call may still do. Both model pointers are owned here, and `registered` tells the two
 * release paths whether a rules record is left to erase.
 */
#include "battle/units/Breakable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "battle/core/Direction.h"
#include "battle/core/Grid.h"
#include "battle/units/ModelVisual.h"
#include "battle/units/BattleFactories.h"
#include "battle/units/RulesData.h"
#include "engine/core/DeletePolicy.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/Rounding.h"
#include "engine/data/PathKind.h"
#include "engine/media/DirectSound.h"

namespace {

// A name field of the breakable record as a text.
std::string Name(const char (&field)[32]) {
    // The parameter is a reference to the array, so sizeof gives the full 32 bytes; with a plain
    // pointer it would give the pointer's size.
    return std::string(Battle::FieldText(field, sizeof field));
}

// Both an empty field and a lone "*" mean silence, so Break tests this before it builds a sound
// path.
bool NoSound(const std::string& name) {
    return name.empty() || name == "*";
}

} // namespace

// Clamping first keeps the result within -10000 to 0, the range DirectSound takes for a buffer's
// volume: 10000 gives 0, 7500 gives -2500, and a setting of 12000 still gives 0.
int32_t Breakable_SoundAttenuation() {
    return std::clamp(SoundVolume, 0, 10000) - 10000;
}

int BtlThinkInitializeBreakable(const BREAKABLESETUP* setup) {
    if (!setup) return 0;
    // emplace does not overwrite, so a number already in the map keeps its old record, and the
    // call still reports 1.
    BtlThinkBreakables.emplace(setup->unitNumber, GroundTypeData{setup->unitNumber, setup->type,
                                                                 static_cast<float>(setup->rulesValue)});
    return 1;
}

void BtlThinkReleaseBreakable(int32_t unitNumber) {
    // Erasing a number that has no record does nothing.
    BtlThinkBreakables.erase(unitNumber);
}

// ---- Construction ----------------------------------------------------------------

BATTLEBREAKABLE::BATTLEBREAKABLE(BATTLESYSTEM* battle, const Battle::FieldInfo& record,
                                 const BreakableInfo& breakableInfo, int32_t unitNumber,
                                 std::ostringstream* error)
    : BTLPLACE<BREAKABLE>(battle), info(&breakableInfo) {
    // The record is copied, but its number is replaced by the unit number, which is the key used
    // later to register, look up and erase the rules record. `info` keeps just an address, so the
    // BreakableInfo must outlive this object.
    fieldInfo = record;
    fieldInfo.number = unitNumber;
    try {
        Construct(error);
    } catch (...) {
        // The destructor does not run for a throwing constructor.
        ReleaseHeld();
        Detach();
        // The caught exception is replaced by this fixed text; details reach the caller through
        // the `error` stream alone.
        throw std::runtime_error("BREAKABLE constructor");
    }
}

void BATTLEBREAKABLE::Construct(std::ostringstream* error) {
    SetPriority(BTLCH_STEP, 80000);
    EnableChannel(BTLCH_STEP, true);
    EnableChannel(BTLCH_SHADOW, true);
    // Taken before anything is written here: the three handlers below add their message only to a
    // stream that was empty on entry, so an earlier cause is not buried. With a null stream it is
    // true, which is why each use tests `error` first.
    const bool empty = !error || error->tellp() <= 0;
    try {
        intact = new ANIMATEOBJECT_3DMODEL(battle);
    } catch (const std::bad_alloc& e) {
        if (error && empty)
            *error << " It was generated when a bad_alloc exception was 3D model generation. BreakableType:"
                   << fieldInfo.id << " " << FieldInfoText() << " " << e.what();
    } catch (const std::exception& e) {
        if (error && empty)
            *error << " The exception occurred at the time of 3D model generation. (e) BreakableType:"
                   << fieldInfo.id << " " << FieldInfoText() << " " << e.what();
    } catch (...) {
        if (error && empty)
            *error << " The exception occurred at the time of 3D model generation. BreakableType:"
                   << fieldInfo.id << " " << FieldInfoText();
    }
    // The handlers above swallow their exception, so a failed allocation arrives here as null and
    // is turned into one throw that the constructor cleans up after.
    if (!intact) {
        std::ostringstream text;
        text << " Generation of 3D model class went wrong. BreakableType:" << fieldInfo.id << " "
             << FieldInfoText();
        throw std::runtime_error(text.str());
    }
    std::ostringstream local;
    if (!intact->LoadByName(Name(info->intactModel).c_str(), nullptr, false, &local)) {
        if (error) *error << " Can not load 3D object. BreakType:" << fieldInfo.id << " " << FieldInfoText();
        // A model that fails to load ends construction without an exception: the object exists but
        // is neither placed nor registered, and `registered` stays false, so no rules record is
        // erased for it.
        return;
    }
    intact->SetVisible(false);
    const FloatTriple at{static_cast<float>(fieldInfo.values[3]), static_cast<float>(fieldInfo.values[4]), 0};
    const FloatTriple ground = battle ? battle->grid.GridToWorldGround(at, 0) : at;
    // A virtual call during construction runs this class's own version, not that of a derived
    // class. The forced move enters the object on the grid for the first time.
    SetPosition(ground, BTLSNAP_CELL, true);
    intact->SetAngle(Battle_DirAngle(fieldInfo.values[2]));
    MoveProbeToPosition(position);
    SetProbeSize(scaleX, scaleY);
    const BREAKABLESETUP setup{fieldInfo.number,    fieldInfo.values[0],
                               fieldInfo.values[1], fieldInfo.values[3],
                               fieldInfo.values[4], Battle_DirToScript(fieldInfo.values[2]),
                               info->type,          info->rulesValue};
    int accepted = 0;
    try {
        // An exception counts as a refusal. The object is kept either way; a refusal is just
        // reported in the stream.
        accepted = BtlThinkInitializeBreakable(&setup);
    } catch (...) {
        accepted = 0;
    }
    registered = accepted != 0;
    if (!registered && error)
        *error << " Can not initialize \"BtlThink.cpp\". BreakType:" << fieldInfo.id << " "
               << FieldInfoText();
}

// Shared by the destructor and the constructor's failure path, so it must cope with a half-built
// object: `registered` may be false and either model null.
void BATTLEBREAKABLE::ReleaseHeld() {
    if (registered) {
        registered = false;
        BtlThinkReleaseBreakable(fieldInfo.number);
    }
    SafeDelete_ByVirtualBase(broken);
    SafeDelete_ByVirtualBase(intact);
}

BATTLEBREAKABLE::~BATTLEBREAKABLE() {
    ReleaseHeld();
    // (-1, -1) is the board's border cell, which keeps a list of its own:
    // a cell outside the grid takes the object off every list.
    if (battle) battle->grid.MoveObjectEx(this, GRIDPOINT{-2, -2, 0}, cell, true);
}

std::string BATTLEBREAKABLE::FieldInfoText() const {
    return Battle_FieldInfoText(fieldInfo);
}

// ---- What it answers ---------------------------------------------------------------

bool BATTLEBREAKABLE::IsAlive() const {
    // Two conditions must hold: the object is not broken yet, and its rules record exists with a
    // factor that is still above 0 after truncation. The state test comes first because Break
    // leaves the record in place.
    if (breakState >= BREAKSTATE_BROKEN) return false;
    GroundTypeData entry{};
    return BtlThinkGetBreakable(fieldInfo.number, &entry) && BtlThinkTrunc(entry.factor) > 0;
}

float BATTLEBREAKABLE::GetUpperHeight() {
    // Without a battle there is no grid to convert with, so the level itself is returned.
    return battle ? battle->grid.LevelToHeight(GetUpperLevel()) : GetUpperLevel();
}

float BATTLEBREAKABLE::GetLowerHeight() {
    return battle ? battle->grid.LevelToHeight(GetLowerLevel()) : GetLowerLevel();
}

void BATTLEBREAKABLE::SetPosition(const FloatTriple& to, int32_t snapMode, bool force) {
    FloatTriple snapped = to;
    if (battle) battle->grid.SnapToGround(&snapped, to, snapMode);
    GRIDPOINT newCell = GRIDPOINT::FromFloats(snapped);
    // A broken object has left the board.
    if (breakState > BREAKSTATE_SHOWN) newCell = GRIDPOINT{-1, -1, 0};
    // The grid needs the old cell to take the object from, so `cell` is updated only after this
    // call.
    if (battle) battle->grid.MoveObjectEx(this, newCell, cell, force);
    position = snapped;
    cell = newCell;
    // Cells off the board are negative, so the last position on the board survives a break.
    if (cell.x >= 0 && cell.z >= 0) lastBoard = position;
    if (intact) {
        // The model's own level offset is added for drawing only; `position` keeps the snapped
        // ground level.
        const FloatTriple modelAt{position.x, position.z, position.level + info->modelLevel};
        intact->SetPosition(battle ? battle->grid.GridToWorld3D(modelAt, 0)
                                   : D3DXVECTOR3(modelAt.x, modelAt.level, modelAt.z));
    }
    MoveProbeToPosition(position);
}

// ---- Showing and breaking ------------------------------------------------------------

void BATTLEBREAKABLE::Show() {
    if (intact) intact->SetVisible(true);
    // Taking the maximum lets NEW become SHOWN but stops a late Show from reviving a BROKEN or
    // GONE object.
    breakState = std::max(breakState, static_cast<int32_t>(BREAKSTATE_SHOWN));
}

void BATTLEBREAKABLE::Release() {
    if (registered) {
        registered = false;
        BtlThinkReleaseBreakable(fieldInfo.number);
    }
    // The models are cleared, not deleted; the pointers stay owned until the destructor runs.
    if (intact) intact->Clear();
    if (broken) broken->Clear();
    breakState = BREAKSTATE_GONE;
}

// The caller owns the result. Each failure ends in null rather than an exception, so a break can
// go on without a broken model.
ANIMATEOBJECT_BASE* BATTLEBREAKABLE::MakeBrokenModel() {
    ANIMATEOBJECT_BASE* made = nullptr;
    try {
        made = new ANIMATEOBJECT_3DMODEL(battle);
    } catch (const std::bad_alloc& e) {
        Log_Printf(" It was generated when a bad_alloc exception was 3D modell generation 2. Race:%d %s %s",
                   fieldInfo.id, FieldInfoText().c_str(), e.what());
        return nullptr;
    } catch (const std::exception& e) {
        Log_Printf(" The exception occurred at the time of 3D modell generation 2. (e) Race:%d %s %s",
                   fieldInfo.id, FieldInfoText().c_str(), e.what());
        return nullptr;
    } catch (...) {
        Log_Printf(" The exception occurred at the time of 3D modell generation 2. Race:%d %s", fieldInfo.id,
                   FieldInfoText().c_str());
        return nullptr;
    }
    std::ostringstream local;
    if (!made->LoadByName(Name(info->brokenModel).c_str(), nullptr, false, &local))
        SafeDelete_ByVirtualBase(made);
    return made;
}

bool BATTLEBREAKABLE::PrepareBrokenModel() {
    // A model prepared earlier is reused, so loading can be done ahead of the moment of breaking.
    if (!broken) broken = MakeBrokenModel();
    return broken != nullptr;
}

void BATTLEBREAKABLE::SetBreakTimes(ANIMATEOBJECT_BASE* model) {
    // A model that runs no anime has no length to measure.
    const bool runs = model && !model->GetCurrentAnimeName().empty();
    const BREAKTIMES times = Breakable_BreakTimes(runs ? model : nullptr);
    breakTime = times.length;
    fadeStart = times.hit;
}

// Works without a broken model too: if loading or the anime fails, the intact model stays, and the
// state change and the departure from the board still happen.
void BATTLEBREAKABLE::Break() {
    if (breakState > BREAKSTATE_SHOWN) return;
    if (PrepareBrokenModel()) {
        if (broken->PlayAnime(ANIMEID::FromName(Name(info->breakAnime).c_str()))) {
            if (battle) broken->Attach(&battle->dispatcher);
            if (intact) {
                broken->SetPosition(intact->GetPosition());
                broken->SetAngle(intact->GetAngle());
                broken->SetAlpha(intact->GetAlpha());
            }
            // From here on `intact` means the model being drawn, now the broken one, so Update,
            // SetAlpha and GetModel need no special case. The old model, now in `broken`, is
            // deleted.
            std::swap(intact, broken);
            SafeDelete_ByVirtualBase(broken);
            const std::string sound = Name(info->breakSound);
            if (!NoSound(sound)) {
                const char* path = File_MakePath(PATH_SOUND, sound.c_str());
                if (*path) DS_PlaySound(path, Breakable_SoundAttenuation(), nullptr, 0x80);
            }
        } else {
            SafeDelete_ByVirtualBase(broken);
        }
    }
    // Must follow the swap, because the length is measured on the model that will play.
    SetBreakTimes(intact);
    breakState = BREAKSTATE_BROKEN;
    if (battle) battle->grid.MoveObjectEx(this, GRIDPOINT{-1, -1, 0}, cell, true);
    cell = GRIDPOINT{-1, -1, 0};
}

double BATTLEBREAKABLE::GetBreakTime() {
    // NaN marks a time not measured yet. A throwaway model is loaded and played to measure it, so
    // the question can be asked before the break; the answer is kept, with 1.0 as the fallback.
    if (std::isnan(breakTime)) {
        ANIMATEOBJECT_BASE* probeModel = MakeBrokenModel();
        if (probeModel && probeModel->PlayAnime(ANIMEID::FromName(Name(info->breakAnime).c_str())))
            SetBreakTimes(probeModel);
        else
            breakTime = 1.0;
        SafeDelete_ByVirtualBase(probeModel);
    }
    return breakTime;
}

bool BATTLEBREAKABLE::Update(const FRAMEMESSAGE* message) {
    if (!message || breakState != BREAKSTATE_BROKEN) return true;
    elapsed += message->stepLength;
    // Steps that sum to the break time reach it, whatever the rounding.
    if (elapsed >= breakTime - 1e-9) {
        breakState = BREAKSTATE_GONE;
        fadeFactor = 0;
        if (intact) {
            intact->SetAlpha(0);
            intact->SetVisible(false);
        }
        // Kept last on this path: no member is touched after the battle has been told to remove
        // the object.
        if (battle) battle->RemoveBreakable(this);
        return true;
    }
    if (elapsed >= fadeStart) {
        const double span = breakTime - fadeStart;
        // Falls linearly from 1 at the fade start to 0 at the break time. With a start of 1.5 and
        // a break time of 2.0, an elapsed 1.75 gives 1 - 0.25 / 0.5 = 0.5.
        fadeFactor = span > 0 ? static_cast<float>(1.0 - (elapsed - fadeStart) / span) : 0.0f;
        if (intact) intact->SetAlpha(SaturatedByte(fadeFactor * alpha));
    }
    return true;
}

bool BATTLEBREAKABLE::OnChannel6(bool) {
    // The shadow belongs to the standing object: it is absent before Show and ends with the break,
    // although the model is still drawn while it fades.
    if (breakState == BREAKSTATE_SHOWN && intact && intact->HasVisual()) DrawShadow(intact->GetAlpha());
    return true;
}

void BATTLEBREAKABLE::SetScale(float x, float y) {
    if (x == scaleX && y == scaleY) return;
    scaleX = x;
    scaleY = y;
    if (intact) intact->SetScale(x, y);
    SetProbeSize(x, y);
}

void BATTLEBREAKABLE::SetAlpha(float value) {
    if (value == alpha) return;
    alpha = value;
    // The requested alpha and the fade are kept apart and multiplied, so changing one does not
    // lose the other: 0.5 during a half-finished fade gives 0.25.
    if (intact) intact->SetAlpha(SaturatedByte(alpha * fadeFactor));
}
