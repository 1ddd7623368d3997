/*
 * Animates the field's camera and light scale, and keeps them on a private copy while effects hold
 * the camera. On a step BTLCAMERA::OnChannel1 runs the four updaters; they read and edit through
 * two links, and committing the links writes the edits to the field, or to the copy while held.
 * The links pick their destination from the hold count, so pending edits must be committed before
 * that count changes sides. Snapshots and the unit follow feed the same animated values, while a
 * shake goes to the host instead.
 */
#include "battle/core/Camera.h"

#include <algorithm>
#include <limits>

#include "battle/core/BattleHost.h"
#include "battle/core/BattleObjects.h"
#include "battle/core/Grid.h"
#include "engine/core/Log.h"
#include "engine/core/WrapFloat.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

double Bezier(double u, double p0, double p1, double p2, double p3) {
    const double v = 1 - u;
    return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
}

// Built before the program's entry runs.
const EASECURVE kEaseCurve;

} // namespace

// The curve is given by a parameter u, not by x, so both coordinates are sampled and y is stored
// under x. At u = 0.5 this stores x = 0.425 and y = 0.8: 80% of the way is covered after 42.5% of
// the time.
EASECURVE::EASECURVE() {
    for (int i = 0; i <= 1800; ++i) {
        const double u = i / 1800.0;
        samples.emplace(Bezier(u, 0, 0.3, 0.5, 1.0), Bezier(u, 0, 0.8, 1.0, 1.0));
    }
}

const EASECURVE& EASECURVE::Get() {
    return kEaseCurve;
}

double EASECURVE::Lookup(double x) const {
    // Finds the first sample not below x. An x past the last sample gives the last value and one
    // at or before the first gives the first, so both neighbours used for the interpolation exist.
    auto it = samples.lower_bound(x);
    if (it == samples.end()) return std::prev(it)->second;
    if (it == samples.begin()) return it->second;
    if (it->first == x) return it->second;
    const auto prev = std::prev(it);
    return prev->second + (it->second - prev->second) * (x - prev->first) / (it->first - prev->first);
}

// Lifting a by a full turn when it is below b keeps the difference in [0, 2pi) before the last
// wrap. With a = 10 and b = 350 degrees, a becomes 370 and the result is +20; swapped, 340 wraps
// to -20.
float ShortestArc(float a, float b) {
    a = WrapFloat(a, 0.0f, kTwoPi);
    b = WrapFloat(b, 0.0f, kTwoPi);
    if (a < b) a += kTwoPi;
    return WrapFloat(a - b, -kPi, kPi);
}

// Measures from current, the modifier's own last value, not from GetCurrent. With the distance's k
// = 0.025 and c = 0.2, a change of 100 takes 0.45 seconds; no change still takes c.
double FLOATMODIFIER::AutoDuration(const float& v) {
    return std::sqrt(std::fabs(v - current)) * k + c;
}

void FLOATMODIFIER::Interpolate(double e) {
    current = static_cast<float>(start + (target - start) * e);
}

double ANGLEMODIFIER::AutoDuration(const ANGLEPAIR& v) {
    const float dy = std::fabs(ShortestArc(v.yaw, current.yaw));
    const float dp = std::fabs(ShortestArc(v.pitch, current.pitch));
    return std::sqrt(std::max(dy, dp)) * k + c;
}

// Each angle turns the shorter way and may leave [0, 2pi) while moving: from 350 to 10 degrees it
// runs up towards 370, and Update's final Jump sets 10.
void ANGLEMODIFIER::Interpolate(double e) {
    current.yaw = static_cast<float>(start.yaw + ShortestArc(target.yaw, start.yaw) * e);
    current.pitch = static_cast<float>(start.pitch + ShortestArc(target.pitch, start.pitch) * e);
}

double VECTORMODIFIER::AutoDuration(const D3DXVECTOR3& v) {
    const D3DXVECTOR3 d = current - v;
    return std::sqrt(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)) * k + c;
}

void VECTORMODIFIER::Interpolate(double e) {
    const float f = static_cast<float>(e);
    current = start + (target - start) * f;
}

float ANGLECOMPONENT::GetCurrent() const {
    const ANGLEPAIR p = modifier->GetCurrent();
    return index == 0 ? p.yaw : p.pitch;
}

float ANGLECOMPONENT::GetTarget() const {
    const ANGLEPAIR p = modifier->GetTarget();
    return index == 0 ? p.yaw : p.pitch;
}

// Replaces one angle in the target pair and restarts the whole pair: the other angle keeps its
// target but gets the new shared duration too.
void ANGLECOMPONENT::MoveTo(float v) {
    ANGLEPAIR p = modifier->GetTarget();
    (index == 0 ? p.yaw : p.pitch) = v;
    modifier->MoveTo(p);
}

void ANGLECOMPONENT::SetTarget(float v, double duration) {
    ANGLEPAIR p = modifier->GetTarget();
    (index == 0 ? p.yaw : p.pitch) = v;
    modifier->SetTarget(p, duration);
}

CAMERASAVE::CAMERASAVE() : offset(0, 0, 0), light(1.0f) {
    std::fill(std::begin(speed), std::end(speed), 1.0f);
    camera.Set(D3DXVECTOR3(0, 0, 0), 0.0f, 0.34906587f, 80.0f);
}

template <> void CAMERALINK::Load(bool force) {
    value = force || !camera->IsHeld() ? env->Camera : save->camera;
}

// The destination is chosen when storing, not when editing. A hold or release between the two
// would send the edit to the wrong side, so Hold and Release commit first.
template <> void CAMERALINK::Store() {
    if (camera->IsHeld())
        save->camera = value;
    else
        env->SetCamera(value);
}

template <> void LIGHTLINK::Load(bool force) {
    value = force || !camera->IsHeld() ? *env->LightScale() : save->light;
}

template <> void LIGHTLINK::Store() {
    if (camera->IsHeld())
        save->light = value;
    else
        env->SetLightScale(value);
}

BTLCAMERA::ANGLES::ANGLES(BTLCAMERA* owner) : ANGLEMODIFIER(0.31830987732601135, 0.2), owner(owner) {}

ANGLEPAIR BTLCAMERA::ANGLES::GetCurrent() {
    const CameraParam& p = owner->cameraLink.Get();
    return {p.Yaw, p.Pitch};
}

void BTLCAMERA::ANGLES::Apply(const ANGLEPAIR& v) {
    const ANGLEPAIR now = GetCurrent();
    // Edit marks the link for writing, so an angle that has not changed must not call it, or it
    // would cause a needless store.
    if (now.yaw != v.yaw) owner->cameraLink.Edit().Yaw = v.yaw;
    if (now.pitch != v.pitch) owner->cameraLink.Edit().Pitch = v.pitch;
}

BTLCAMERA::DISTANCE::DISTANCE(BTLCAMERA* owner) : FLOATMODIFIER(0.025, 0.2), owner(owner) {}

float BTLCAMERA::DISTANCE::GetCurrent() {
    return owner->cameraLink.Get().Distance;
}

void BTLCAMERA::DISTANCE::Apply(const float& v) {
    if (GetCurrent() != v) owner->cameraLink.Edit().Distance = v;
}

BTLCAMERA::LOOKAT::LOOKAT(BTLCAMERA* owner) : VECTORMODIFIER(0.2, 0.1), owner(owner) {}

D3DXVECTOR3 BTLCAMERA::LOOKAT::GetCurrent() {
    return owner->cameraLink.Get().LookAt;
}

void BTLCAMERA::LOOKAT::Apply(const D3DXVECTOR3& v) {
    if (GetCurrent() != v) owner->cameraLink.Edit().LookAt = v;
}

// The first root gives the length, the other two its fourth root: 16 units take 0.2 * 2 + 0.1 =
// 0.5 seconds, against 0.9 with the base class's rule.
double BTLCAMERA::LOOKAT::AutoDuration(const D3DXVECTOR3& v) {
    const D3DXVECTOR3 d = current - v;
    return std::sqrt(std::sqrt(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z))) * k + c;
}

BTLCAMERA::LIGHT::LIGHT(BTLCAMERA* owner) : FLOATMODIFIER(0.5, 0.2), owner(owner) {}

float BTLCAMERA::LIGHT::GetCurrent() {
    return owner->lightLink.Get();
}

void BTLCAMERA::LIGHT::Apply(const float& v) {
    if (GetCurrent() != v) owner->lightLink.Edit() = v;
}

BTLCAMERA::BTLCAMERA(BATTLESYSTEM* battle, FieldEnv* env)
    : BTLLISTENER(battle), env(env), angles(this), yaw(&angles, 0), pitch(&angles, 1), distance(this),
      lookAt(this), light(this), updaters{&angles, &distance, &lookAt, &light} {
    cameraLink.camera = lightLink.camera = this;
    cameraLink.env = lightLink.env = env;
    cameraLink.save = lightLink.save = &save;
    EnableChannel(BTLCH_STEP, true);
    SetPriority(BTLCH_STEP, 10010);
}

CameraParam BTLCAMERA::GetCamera() {
    return cameraLink.Get();
}

CameraParam BTLCAMERA::GetTargetCamera() const {
    CameraParam p;
    const ANGLEPAIR a = angles.GetTarget();
    p.Set(lookAt.GetTarget(), a.yaw, a.pitch, distance.GetTarget());
    return p;
}

void BTLCAMERA::JumpAngles(float yawValue, float pitchValue, float distanceValue) {
    angles.Jump({yawValue, pitchValue});
    distance.Jump(distanceValue);
}

void BTLCAMERA::MoveAngles(float yawValue, float pitchValue, float distanceValue) {
    angles.MoveTo({yawValue, pitchValue});
    distance.MoveTo(distanceValue);
}

void BTLCAMERA::JumpTo(const CameraParam& p) {
    lookAt.Jump(p.LookAt);
    JumpAngles(p.Yaw, p.Pitch, p.Distance);
}

void BTLCAMERA::MoveTo(const CameraParam& p) {
    lookAt.MoveTo(p.LookAt);
    MoveAngles(p.Yaw, p.Pitch, p.Distance);
}

void BTLCAMERA::SetLookAt(const D3DXVECTOR3& position, double seconds) {
    lookAt.SetTarget(position, seconds);
}

void BTLCAMERA::StopAll(bool snap) {
    angles.Stop(snap);
    distance.Stop(snap);
    lookAt.Stop(snap);
}

bool BTLCAMERA::AllMoving() const {
    return angles.IsMoving() && distance.IsMoving() && lookAt.IsMoving();
}

bool BTLCAMERA::Hold() {
    const bool was = IsHeld();
    // Pending edits go where they belong before the links switch.
    if (!was && holdCount + 1 > 0) FlushLinks();
    // Counted before SaveCamera runs, which is why that method has to force its loads from the
    // field. Nested holds just raise the count and keep the first save.
    ++holdCount;
    if (!was && IsHeld()) SaveCamera();
    return IsHeld();
}

bool BTLCAMERA::Release() {
    // A release without a hold would leave the count below 0, and the next
    // hold would then save nothing.
    if (holdCount <= 0) {
        Log_Printf("%s%s Warning: the camera is released more often than it was held.",
                   "bSystem::", "BTLCAMERA::Release");
        holdCount = 0;
        return false;
    }
    const bool was = IsHeld();
    // Still held here, so edits pending in the links land in the copy before RestoreCamera reads
    // it.
    if (holdCount == 1) FlushLinks();
    --holdCount;
    if (was && !IsHeld()) RestoreCamera(true);
    return IsHeld();
}

void BTLCAMERA::FlushLinks() {
    cameraLink.Commit();
    lightLink.Commit();
}

// Loads both links from the field and marks them loaded, so that GetCurrent below yields field
// values and not what an earlier hold left in the copy.
void BTLCAMERA::SaveCamera() {
    cameraLink.Load(true);
    cameraLink.loaded = true;
    lightLink.Load(true);
    lightLink.loaded = true;
    std::copy(std::begin(env->CameraSpeed), std::end(env->CameraSpeed), save.speed);
    save.offset = env->CameraOffset;
    // A value still on its way is saved where it stands; the copy carries it on.
    const ANGLEPAIR a = angles.IsMoving() ? angles.GetCurrent() : angles.GetTarget();
    save.camera.Yaw = a.yaw;
    save.camera.Pitch = a.pitch;
    save.camera.Distance = distance.IsMoving() ? distance.GetCurrent() : distance.GetTarget();
    save.camera.LookAt = lookAt.IsMoving() ? lookAt.GetCurrent() : lookAt.GetTarget();
    save.light = light.IsMoving() ? light.GetCurrent() : light.GetTarget();
}

void BTLCAMERA::RestoreCamera(bool animate) {
    env->SetCameraOffset(save.offset);
    env->SetCameraSpeed(save.speed);
    if (!animate) {
        light.Jump(save.light);
        JumpTo(save.camera);
        return;
    }
    // The field camera still shows what the effects left; only what was on
    // its way while held moves on to where the copy got.
    if (light.IsMoving()) light.MoveTo(save.light);
    // Moving yaw restarts the pair with a duration of at least 0.2 seconds, so the next test still
    // passes and pitch moves too, keeping the yaw target just set.
    if (angles.IsMoving()) yaw.MoveTo(save.camera.Yaw);
    if (angles.IsMoving()) pitch.MoveTo(save.camera.Pitch);
    if (distance.IsMoving()) distance.MoveTo(save.camera.Distance);
    if (lookAt.IsMoving()) lookAt.MoveTo(save.camera.LookAt);
}

bool BTLCAMERA::OnChannel1(const FRAMEMESSAGE* message) {
    // Counts the step in sixtieths of a second; a shorter or zero step still runs the updaters
    // once.
    const long units = std::lround(message->stepLength * 60.0);
    const long repeats = units > 1 ? units : 1;
    for (long i = 0; i < repeats; ++i)
        for (VALUEUPDATER* updater : updaters)
            updater->Update(message);
    // One write per link gathers the edits of all updaters. Commit also drops the loaded value, so
    // the next step reads the source afresh.
    cameraLink.Commit();
    lightLink.Commit();
    return true;
}

float BTLCAMERA::SnapYaw(float yawValue) {
    constexpr float kAmount = 1.7453292e-6f;
    yawValue = WrapFloat(yawValue, 0.0f, kTwoPi);
    for (float diagonal : {kPi / 4, kPi * 3 / 4, kPi * 5 / 4, kPi * 7 / 4}) {
        if (std::fabs(ShortestArc(yawValue, diagonal)) < kAmount) {
            // A yaw exactly on the diagonal goes to the upper side: 45 becomes 45.0001 degrees.
            // The diagonals lie a quarter turn apart, so one match ends the search.
            yawValue = yawValue < diagonal ? diagonal - kAmount : diagonal + kAmount;
            break;
        }
    }
    return yawValue;
}

float BTLCAMERA::RelativeAngle(float angle) {
    return WrapFloat(angle - SnapYaw(GetCamera().Yaw), 0.0f, kTwoPi);
}

void CAMERASNAPSHOT::Take(BTLCAMERA* from) {
    camera = from;
    current = from->GetCamera();
    target = from->GetTargetCamera();
    valid = true;
}

// Jumping comes first because it also overwrites the targets; the move then starts from the jumped
// position and takes automatic durations, not the time that was left.
bool CAMERASNAPSHOT::Restore(bool jump, bool move) {
    if (!valid || !camera) return false;
    if (jump) camera->JumpTo(current);
    if (move) camera->MoveTo(target);
    return true;
}

bool CAMERASNAPSHOTLIST::Pop(bool jump, bool move) {
    if (empty()) return false;
    front().Restore(jump, move);
    pop_front();
    return true;
}

CAMERAFOLLOW::CAMERAFOLLOW(GRIDSYS* grid) : lastTarget(-1, -1, -1), grid(grid), remaining(kNaN) {}

void CAMERAFOLLOW::Set(BTLUNIT* newUnit, double seconds) {
    // Setting the unit already followed changes nothing, not even the remaining time.
    if (newUnit == unit) return;
    Clear();
    if (!newUnit) return;
    mode = 1;
    unit = newUnit;
    remaining = seconds;
    lastTarget = D3DXVECTOR3(-1, -1, -1);
}

void CAMERAFOLLOW::Clear() {
    mode = 0;
    unit = nullptr;
    remaining = kNaN;
    lastTarget = D3DXVECTOR3(-1, -1, -1);
}

void CAMERAFOLLOW::ClearIfUnit(const BTLUNIT* which) {
    if (mode == 1 && unit == which) Clear();
}

// NaN stays NaN under subtraction and fails the comparison, so an automatic follow remains
// automatic.
void CAMERAFOLLOW::CountDown(double step) {
    remaining -= step;
    if (remaining <= 0) remaining = kNaN;
}

bool CAMERAFOLLOW::Target(D3DXVECTOR3* point, double* left) const {
    if (mode != 1 || !unit || !grid) return false;
    *point = grid->GridToWorld3D(unit->GetPosition(), 0);
    if (left) *left = remaining;
    return true;
}

void CAMERAFOLLOW::Step(BTLCAMERA* camera, double step) {
    CountDown(step);
    D3DXVECTOR3 point;
    double left = kNaN;
    if (!Target(&point, &left)) return;
    // The (-1, -1, -1) left by Set and Clear makes the first step see a change. A unit that moves
    // again midway gets just the time left, so the arrival time does not slip.
    const D3DXVECTOR3 d = point - lastTarget;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > 1.1920929e-7f) {
        lastTarget = point;
        camera->SetLookAt(point, left);
    }
}

void SHAKEREQUEST::Set(float amplitude) {
    request = std::max(request, amplitude);
    current = request;
}

float SHAKEREQUEST::Take() {
    const float value = request;
    request = 0;
    return value;
}

BTLCAMERASHAKE::BTLCAMERASHAKE(BATTLESYSTEM* battle, BATTLEHOST* host, double duration, float amplitude)
    : BTLLISTENER(battle), host(host), duration(duration), amplitude(amplitude) {
    EnableChannel(BTLCH_STEP, true);
}

// The shake deletes itself when its time is up, so the returned pointer must not be used after
// that.
BTLCAMERASHAKE* BTLCAMERASHAKE::Start(BATTLESYSTEM* battle, BATTLEHOST* host, EVENTDISPATCHER* dispatcher,
                                      double duration, float amplitude) {
    auto* shake = new BTLCAMERASHAKE(battle, host, duration, amplitude);
    shake->Attach(dispatcher);
    return shake;
}

bool BTLCAMERASHAKE::OnChannel1(const FRAMEMESSAGE* message) {
    if (!message->timeRuns) return true;
    elapsed += message->stepLength;
    // Getting past this test means duration is above 0, so the division is defined. Halfway
    // through, an amplitude of 2 gives (1 - 0.25) * 2 = 1.5.
    if (elapsed < duration) {
        const double t = elapsed / duration;
        if (host) host->SetCameraShake(static_cast<float>((1 - t * t) * amplitude));
        return true;
    }
    Detach();
    // No member may be touched after Destroy.
    Destroy();
    return false;
}
