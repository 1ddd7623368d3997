/*
 * Shows a battle piece as a 3D model: it loads or clones a D3DObject, advances its animation from
 * frame messages and draws it. Placement is held in fields beside the model, and the placement
 * setters pass a change on when a model is there. Events of the model return through a static
 * callback to the visual's own handlers. StartAnime marks the measured pass as stale, and the next
 * query for its length or markers steps a clone, so that the shown model keeps its time.
 */
#include "battle/units/ModelVisual.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/BattleSystem.h"
#include "engine/core/DeletePolicy.h"
#include "engine/core/Rounding.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DObject.h"
#include "platform/d3dx9/anim_set.h"
#include "sprite/DeviceGuards.h"

namespace {
constexpr double kMeasureStep = 1.0 / 60.0;
// The smallest positive normal double. StartAnime puts it in place of zero, negative and NaN
// starts, so a started anime has a time above 0.
constexpr double kSmallestStart = 2.2250738585072014e-308;

// What a measuring copy hears of its model: the event keys and the end of
// the period.
struct MeasureEars {
    // Set by Measure before each step, so a key heard during step n is filed under n / 60: one at
    // 0.11 s comes in step 7 and is stored as about 0.1167.
    double time = 0;
    bool ended = false;
    ANIMEMARKERTABLE* markers = nullptr;
};

// Null data is the end of the period; otherwise data points to the DWORD kind under which the time
// is filed.
void OnMeasureEvent(D3DObject*, const char*, void* data, uintptr_t user) {
    auto* ears = reinterpret_cast<MeasureEars*>(user);
    if (!data) {
        ears->ended = true;
        return;
    }
    const DWORD kind = *static_cast<const DWORD*>(data);
    (*ears->markers)[static_cast<int32_t>(kind)].push_back(ears->time);
}
} // namespace

ANIMATEOBJECT_3DMODEL::ANIMATEOBJECT_3DMODEL(BATTLESYSTEM* battle) : ANIMATEOBJECT_BASE(battle) {
    EnableChannel(BTLCH_PASS0, true);
    EnableChannel(BTLCH_PASS1, true);
}

// The clone gets its own callback target, since its events must reach this visual and not the one
// copied from. The anime is started last, at the other's time, because StartAnime needs the model
// in place.
ANIMATEOBJECT_3DMODEL::ANIMATEOBJECT_3DMODEL(const ANIMATEOBJECT_3DMODEL& other) : ANIMATEOBJECT_BASE(other) {
    if (!other.model) return;
    model = other.model->Clone();
    if (!model) return;
    model->EventFunction = &OnModelEvent;
    model->EventUser = reinterpret_cast<uintptr_t>(this);
    visible = other.visible;
    animating = other.animating;
    position = other.position;
    SetAngle(other.angle);
    scale = other.scale;
    alpha = other.alpha;
    advanceAtZero = true;
    ApplyPlacement();
    if (!other.animeName.empty()) StartAnime(ANIMEID::FromName(other.animeName.c_str()), other.time);
}

ANIMATEOBJECT_3DMODEL::~ANIMATEOBJECT_3DMODEL() {
    SafeRelease_D3DObject(model);
}

// Returns the visual to its state before a load. Load uses this instead of Clear, which also
// clears the base.
void ANIMATEOBJECT_3DMODEL::Reset() {
    Detach();
    SafeRelease_D3DObject(model);
    visualPath.clear();
    file = nullptr;
    fileFromSubName = false;
    animeName.clear();
    markers.clear();
    time = 0;
    passLength = std::numeric_limits<double>::quiet_NaN();
    measureDirty = true;
    advanceAtZero = false;
    visible = true;
    animating = true;
    position = D3DXVECTOR3(0, 0, 0);
    angle = 0;
    scale = D3DXVECTOR2(1, 1);
    alpha = 255;
    direction = {0, false};
}

void ANIMATEOBJECT_3DMODEL::Clear() {
    Reset();
    ANIMATEOBJECT_BASE::Clear();
}

void ANIMATEOBJECT_3DMODEL::ApplyPlacement() {
    if (!model) return;
    model->SetPosition(position);
    model->SetScale(scale.x, scale.y, scale.x);
    model->SetAlpha(alpha);
}

bool ANIMATEOBJECT_3DMODEL::Load(const char* loadName, const char*, bool, std::ostringstream* error) {
    if (!loadName || !*loadName) {
        Clear();
        // Written when the stream is still empty, so an earlier message is kept.
        if (error && error->tellp() <= 0)
            *error << " A name was not specified at the time of a unit sprite load.";
        return false;
    }
    Reset();
    {
        // The guard lives for this block, so the texture scale setting covers the load and nothing
        // after it.
        TextureScaleGuard scaled(TEXTURE_SCALE_FIELD, 1);
        visualPath = File_MakePath(PATH_MESH_OBJ, loadName);
        D3DObject* loaded = new D3DObject;
        if (!visualPath.empty() && SUCCEEDED(loaded->Load(visualPath.c_str(), MODELVISUAL_LOAD_FLAGS)))
            model = loaded;
        else
            loaded->Release();
    }
    if (!model) {
        if (error && error->tellp() <= 0)
            *error << " Sprite was not able to be loaded. Name:" << visualPath << "(" << loadName << ")";
        Clear();
        return false;
    }
    model->EventFunction = &OnModelEvent;
    model->EventUser = reinterpret_cast<uintptr_t>(this);
    // A fresh model faces the way SetAngle (0) would turn it.
    SetAngle(angle);
    ApplyPlacement();
    if (battle) Attach(&battle->dispatcher);
    advanceAtZero = true;
    return true;
}

// Events count when they come from the model now held and while animating is on; switching it off
// silences both keys and loop ends.
void ANIMATEOBJECT_3DMODEL::OnModelEvent(D3DObject* object, const char*, void* data, uintptr_t user) {
    auto* visual = reinterpret_cast<ANIMATEOBJECT_3DMODEL*>(user);
    if (!visual || visual->model != object || !visual->animating) return;
    if (data)
        visual->OnSpriteEvent(static_cast<int32_t>(*static_cast<const DWORD*>(data)));
    else
        visual->OnLoopEnd(0);
}

bool ANIMATEOBJECT_3DMODEL::OnStep(const FRAMEMESSAGE* message) {
    if (model && message) {
        const double step = message->timeRuns ? message->stepLength : 0.0;
        // With the clock stopped the step is 0, yet advanceAtZero lets one full update through
        // after a load or a start, so the new pose is taken up during a pause. The flag is used up
        // by that update.
        if (animating && (step > 0 || advanceAtZero)) {
            time += step;
            model->ForceAnimationUpdate();
            model->Advance(step);
            advanceAtZero = false;
        } else {
            model->Advance(0);
        }
    }
    return ANIMATEOBJECT_BASE::OnStep(message);
}

bool ANIMATEOBJECT_3DMODEL::OnChannel4(bool) {
    if (!model || !visible || !D3DApp || !D3DApp->Device) return true;
    TransformGuard world(D3DTS_WORLD);
    model->Render(0);
    return true;
}

void ANIMATEOBJECT_3DMODEL::SetPosition(const D3DXVECTOR3& to) {
    position = to;
    if (model) model->SetPosition(to);
}

// The yaw runs against the angle: a value of 1 turns the model to 4.712389 - 1 = 3.712389.
void ANIMATEOBJECT_3DMODEL::SetAngle(float value) {
    angle = value;
    if (model) model->SetRotationY(MODELVISUAL_YAW - value);
}

// The model's depth takes the x scale, as in ApplyPlacement.
void ANIMATEOBJECT_3DMODEL::SetScale(float x, float y) {
    scale = D3DXVECTOR2(x, y);
    if (model) model->SetScale(x, y, x);
}

void ANIMATEOBJECT_3DMODEL::SetAlpha(int32_t value) {
    alpha = value;
    if (model) model->SetAlpha(std::clamp(value, 0, 255));
}

void ANIMATEOBJECT_3DMODEL::SetVisible(bool on) {
    if (model) visible = on;
}

// Stops more than the callbacks: OnStep then advances the model by 0 and leaves the time standing.
void ANIMATEOBJECT_3DMODEL::EnableAnimeCallbacks(bool on) {
    animating = on;
}

ANIMEDIRECTIONPAIR ANIMATEOBJECT_3DMODEL::GetDirectionPair() {
    if (!model) return {0, false};
    // Cuts the turn into quarters numbered 0 to 3, which become the odd directions 1, 3, 5 and 7;
    // those above 3 fold back as mirrored. Angle 4 gives 8.71 / 1.57 = 5.5, quarter 1, direction
    // 3. Angle 6 gives quarter 2, direction 5, returned as 3 mirrored.
    const int32_t q = SaturatedTrunc((angle + MODELVISUAL_YAW) / 1.5707964f) % 4;
    int32_t value = 2 * q + 1;
    const bool mirrored = value > 3;
    if (mirrored) value = 8 - value;
    return {value, mirrored};
}

void ANIMATEOBJECT_3DMODEL::Rewind() {
    if (!model) return;
    model->ResetTime();
    time = 0;
}

// The rewind comes before the set is chosen, so when SetAnimation fails the time is already 0
// while the name and the measured pass stay as they were.
bool ANIMATEOBJECT_3DMODEL::StartAnime(const ANIMEID& anime, double at) {
    const char* text = anime.GetName();
    if (!model || !text) return false;
    Rewind();
    const double start = std::isnan(at) ? kSmallestStart : std::max(at, kSmallestStart);
    if (FAILED(model->SetAnimation(text, 0))) return false;
    if (start > kSmallestStart) model->Advance(start);
    animeName = text;
    time = start;
    advanceAtZero = true;
    measureDirty = true;
    return true;
}

void ANIMATEOBJECT_3DMODEL::Measure() {
    // Cleared first, so a measurement that fails is not repeated at every query; a new start or a
    // reset asks for another. Until a pass end is found the length stays NaN.
    measureDirty = false;
    passLength = std::numeric_limits<double>::quiet_NaN();
    markers.clear();
    if (!model) return;
    D3DObject* copy = model->Clone();
    if (!copy) return;
    MeasureEars ears;
    ears.markers = &markers;
    copy->EventFunction = &OnMeasureEvent;
    // The ears are a local, so the copy must not send events after this call.
    copy->EventUser = reinterpret_cast<uintptr_t>(&ears);
    copy->ResetTime();
    if (SUCCEEDED(copy->SetAnimation(animeName.c_str(), 0)) && copy->HasAnimation()) {
        // A model without event keys reports no period end: its set's period
        // tells where a pass ends.
        double period = std::numeric_limits<double>::quiet_NaN();
        ID3DXAnimationSet* set = nullptr;
        if (SUCCEEDED(copy->Controller->GetTrackAnimationSet(copy->CurrentTrack, &set)) && set) {
            period = set->GetPeriod();
            set->Release();
        }
        // Steps counted, not summed: the time of step n is exactly n / 60.
        for (int64_t n = 1;; ++n) {
            ears.time = static_cast<double>(n) * kMeasureStep;
            copy->Advance(kMeasureStep);
            // The small tolerance keeps rounding from costing an extra step. A period of 0.5 s
            // ends at step 30 with 0.5; one of 0.51 s ends at step 31 with about 0.5167.
            if (ears.ended || (period > 0 && ears.time >= period - 1e-9)) {
                passLength = ears.time;
                break;
            }
            if (ears.time > MODELVISUAL_MEASURE_LIMIT) break;
        }
    }
    SafeRelease_D3DObject(copy);
}

// Gives 0 without a model and NaN when no pass end was found, so callers must test for both.
double ANIMATEOBJECT_3DMODEL::GetPassLength() {
    if (!model) return 0;
    if (measureDirty) Measure();
    return passLength;
}

const ANIMEMARKERTABLE& ANIMATEOBJECT_3DMODEL::GetPassMarkers() {
    if (measureDirty) Measure();
    return markers;
}

ANIMATEOBJECT_BASE* ANIMATEOBJECT_3DMODEL::CloneVisual() {
    return new ANIMATEOBJECT_3DMODEL(*this);
}

BREAKTIMES Breakable_BreakTimes(ANIMATEOBJECT_BASE* visual) {
    double length = visual ? visual->GetAnimeLength(ANIMEID()) : std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(length)) length = 1.0;
    // A length of 2.0 puts the hit at 1.0, one of 0.8 at 0.5, and one of 0.2 at 0; an unmeasured
    // one counts as 1.0 and hits at 0.7.
    return {length, std::min(std::max(length - 0.3, 0.0), 1.0)};
}
