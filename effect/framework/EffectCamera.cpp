/*
 * Moves the camera through timed poses for cinematic effects and picks the launcher behind each
 * camera effect. A script starts from the current device view and alters one running pose, which
 * Sync makes consistent before AddKey copies it with its accumulated time. Play turns those times
 * into fractions, Step blends the keys into the current pose, and Apply rebuilds the eye from that
 * pose's angles and sets the device view. All scripts share the single CEffectCamera instance, so
 * starting one discards the earlier path. Playing and holding are separate: a path can step
 * without a hold, but Apply does nothing until there is one.
 */
#include "effect/framework/EffectCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/Math3D.h"
#include "field/FieldEnv.h"

namespace {

// Multiples of pi as the scripts give them, in single precision.
constexpr float Pi(double k) {
    // The product is formed in double and rounded once to float.
    return static_cast<float>(k * 3.14159265358979323846);
}

// While this is null, camera effect 4 is unavailable.
ModelBurstMaker BurstMaker = nullptr;

// Indexed by k - 1. The entry for k = 4 supplies its number only; that effect is made through
// BurstMaker, not a launcher.
constexpr int32_t CameraEffectNumbers[6] = {140, 144, 148, 152, 156, 160};

} // namespace

// ---- CameraKey ---------------------------------------------------------------

CameraKey::CameraKey(const D3DXVECTOR3& lookAt, const D3DXVECTOR3& eye, const D3DXVECTOR3& up, float yaw,
                     float pitch, float roll, float distance)
    : lookAt(lookAt), eye(eye), up(up), yaw(yaw), pitch(pitch), roll(roll), distance(distance) {}

// Without a D3DApp the key keeps the look-at, eye and up it already has, and the angles are
// derived from those.
void CameraKey::FromDeviceCamera() {
    if (D3DApp) {
        lookAt = D3DApp->LookAt;
        eye = D3DApp->Eye;
        up = D3DApp->Up;
    }
    // Must be cleared before Sync, or old angles would overwrite the eye just read.
    anglesChanged = 0;
    Sync();
}

// The flag stays set after the eye is recomputed. SetLookAt does not touch it, so a new look-at
// carries the eye along when the flag is set, and swings the angles around a fixed eye when it is
// clear.
void CameraKey::Sync() {
    if (anglesChanged) {
        eye = EyeFromAngles();
        return;
    }
    AnglesFromEye();
}

void CameraKey::AnglesFromEye() {
    // From the eye toward the look-at point, as EyeFromAngles places the eye
    // behind it: taking eye - look-at instead would turn the yaw by pi and
    // flip the pitch.
    const D3DXVECTOR3 d = lookAt - eye;
    // For a look-at at the origin and an eye at (0, 10, -10), d is (0, -10, 10): distance 14.14,
    // yaw 0, pitch pi/4. The clamp below keeps a ratio rounded just past 1 from making asin return
    // NaN.
    distance = D3DXVec3Length(&d);
    yaw = std::atan2(d.x, d.z);
    // An eye on its look-at point has no direction to take a pitch from.
    pitch = distance > 0 ? std::asin(std::clamp(-d.y / distance, -1.0f, 1.0f)) : 0.0f;
    roll = 0;
}

// D3DX transforms row vectors, so the matrices apply in the order multiplied: back along z, tilt,
// turn, then move to the look-at point. With distance 10 and pitch pi/2, the origin goes to (0, 0,
// -10), then to (0, 10, 0), straight above the target. Moving before turning would swing the
// look-at point about the world origin.
D3DXVECTOR3 CameraKey::EyeFromAngles(const D3DXVECTOR3& lookAt, float yaw, float pitch, float distance) {
    D3DXMATRIX back, tilt, turn, move, m;
    D3DXMatrixTranslation(&back, 0, 0, -distance);
    D3DXMatrixRotationX(&tilt, pitch);
    D3DXMatrixRotationY(&turn, yaw);
    D3DXMatrixTranslation(&move, lookAt.x, lookAt.y, lookAt.z);
    D3DXMatrixMultiply(&m, &back, &tilt);
    D3DXMatrixMultiply(&m, &m, &turn);
    D3DXMatrixMultiply(&m, &m, &move);
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &origin, &m);
    return out;
}

// Yaw is not wrapped, so a turn of a full circle or more survives in the key and is played out by
// the blend.
void CameraKey::TurnYaw(float a) {
    yaw += a;
    anglesChanged = 1;
}

// Adds the difference instead of storing a, so the blend from the previous key takes the short
// way. From 1.9 pi to 0.1 pi the yaw becomes 2.1 pi, not a swing back of 1.8 pi.
void CameraKey::TurnYawTo(float a) {
    yaw += static_cast<float>(Math_AngleDelta(yaw, a));
    anglesChanged = 1;
}

void CameraKey::SetPitch(float a) {
    pitch = a;
    anglesChanged = 1;
}

void CameraKey::SetRoll(float a) {
    roll = a;
    anglesChanged = 1;
}

void CameraKey::SetDistance(float d) {
    distance = d;
    anglesChanged = 1;
}

// Clearing the flag also drops angle or distance changes made since the last Sync, because the
// next one derives them from the eye.
void CameraKey::SetEye(const D3DXVECTOR3& p) {
    eye = p;
    anglesChanged = 0;
}

// Unlike SetLookAt, this sets the flag, so the eye moves with the new look-at at the next Sync.
void CameraKey::SetFieldStartLookAt() {
    if (const FieldEnv* env = EffectServices.GetFieldEnvironment()) {
        lookAt = env->Camera.LookAt;
        anglesChanged = 1;
    }
}

void CameraKey::TurnToFieldStartYaw() {
    if (const FieldEnv* env = EffectServices.GetFieldEnvironment()) TurnYawTo(env->Camera.Yaw);
}

void CameraKey::SetFieldStartPitch() {
    if (const FieldEnv* env = EffectServices.GetFieldEnvironment()) SetPitch(env->Camera.Pitch);
}

void CameraKey::SetFieldStartDistance() {
    if (const FieldEnv* env = EffectServices.GetFieldEnvironment()) SetDistance(env->Camera.Distance);
}

// Evaluate blends keys with these operators. Eye and angles are blended independently, so a
// blended eye need not match its angles; Apply uses the angles.
CameraKey CameraKey::operator+(const CameraKey& o) const {
    CameraKey k(lookAt + o.lookAt, eye + o.eye, up + o.up, yaw + o.yaw, pitch + o.pitch, roll + o.roll,
                distance + o.distance);
    k.anglesChanged = anglesChanged;
    return k;
}

CameraKey CameraKey::operator-(const CameraKey& o) const {
    CameraKey k(lookAt - o.lookAt, eye - o.eye, up - o.up, yaw - o.yaw, pitch - o.pitch, roll - o.roll,
                distance - o.distance);
    k.anglesChanged = anglesChanged;
    return k;
}

CameraKey CameraKey::operator*(float f) const {
    CameraKey k(lookAt * f, eye * f, up * f, yaw * f, pitch * f, roll * f, distance * f);
    k.anglesChanged = anglesChanged;
    return k;
}

// ---- CEffectCamera ---------------------------------------------------------------

CEffectCamera& CEffectCamera::GetInstance() {
    static CEffectCamera camera;
    return camera;
}

void CEffectCamera::Hold() {
    if (holdCount == 0) SetBattleCameraHeld(true);
    ++holdCount;
}

// A surplus release returns early, so the count never goes below zero.
void CEffectCamera::Release() {
    if (holdCount == 0) return;
    if (--holdCount == 0) {
        SetBattleCameraHeld(false);
        DropKeys();
    }
}

void CEffectCamera::DropKeys() {
    keys.clear();
    keyTimes.clear();
    normTimes.clear();
    totalTime = 0;
}

// Play does not rewind pathTime, so a new path begins at its first key only if this was called
// before it was built.
void CEffectCamera::ClearKeys() {
    DropKeys();
    pathTime = 0;
}

// The returned pose is a separate copy: a script can go on changing it without altering the stored
// first key.
CameraKey CEffectCamera::StartAtDeviceCamera() {
    ClearKeys();
    CameraKey key;
    key.FromDeviceCamera();
    AddKey(key, 0);
    return key;
}

// Forcing the first step to 0 makes the first key time 0, provided totalTime was cleared along
// with the keys.
void CEffectCamera::AddKey(const CameraKey& key, float step) {
    if (keys.empty()) step = 0;
    keys.push_back(key);
    totalTime += step;
    keyTimes.push_back(totalTime);
}

// Steps of 2.2, 2.2 and 3.75 after the first key give times 0, 2.2, 4.4 and 8.15, hence fractions
// 0, 0.27, 0.54 and 1.
void CEffectCamera::Play() {
    normTimes.assign(keyTimes.size(), 0.0f);
    if (totalTime != 0)
        for (size_t i = 0; i < keyTimes.size(); ++i)
            normTimes[i] = keyTimes[i] / totalTime;
    duration = totalTime;
    // A path without length never steps: it shows its last key at once
    // rather than whatever pose an earlier path left.
    if (duration == 0) Evaluate(1);
}

// Keys and current pose remain, so a held camera rests on the final pose until it is released.
void CEffectCamera::Stop() {
    duration = 0;
}

// Evaluates before stopping, so a step that overshoots the end still lands exactly on the last
// key.
void CEffectCamera::Step(float dt) {
    if (duration == 0) return;
    pathTime += dt;
    const float t = pathTime / duration;
    Evaluate(t);
    if (t >= 1) Stop();
}

void CEffectCamera::Evaluate(float t) {
    if (keys.empty()) return;
    if (t >= 1 || totalTime == 0) {
        current = keys.back();
    } else if (t <= 0 || keys.size() == 1) {
        current = keys.front();
    } else if (keys.size() == 2) {
        // Two keys take the path time as it is, whatever their times.
        current = keys[0] + (keys[1] - keys[0]) * t;
    } else {
        // normTimes are made by Play; a path keyed again but not played yet
        // has none for the new keys and holds its last key.
        const size_t n = std::min(keys.size(), normTimes.size());
        // The intervals are half open, so two keys at the same time form an empty one that never
        // matches. That avoids a division by zero and gives a hard cut to the second key.
        for (size_t i = 0; i + 1 < n; ++i)
            if (normTimes[i] <= t && t < normTimes[i + 1]) {
                const float u = (t - normTimes[i]) / (normTimes[i + 1] - normTimes[i]);
                current = keys[i] + (keys[i + 1] - keys[i]) * u;
                return;
            }
        current = keys.back();
    }
}

// The eye is rebuilt from the jittered target, so a shake shifts eye and target together and
// leaves the view direction unchanged. The pose itself is not altered, so offsets do not
// accumulate.
void CEffectCamera::Apply() {
    if (holdCount <= 0 || keys.empty()) return;
    const float shake = GetBattleCameraShake();
    const D3DXVECTOR3 offset = shake != 0 ? RandInBall(shake) : D3DXVECTOR3(0, 0, 0);
    const D3DXVECTOR3 target = current.lookAt + offset;
    const D3DXVECTOR3 eye = CameraKey::EyeFromAngles(target, current.yaw, current.pitch, current.distance);
    D3D_SetCamera(&eye, &target, &current.up);
    EffectView().UpdateCamera();
}

// Nested holds took the battle camera once, so it is given back once. With the count at zero,
// later releases by the former holders do nothing.
void CEffectCamera::Reset() {
    if (holdCount > 0) SetBattleCameraHeld(false);
    holdCount = 0;
    DropKeys();
    Stop();
}

// ---- The battle camera ------------------------------------------------------------

void SetBattleCameraHeld(bool held) {
    if (held)
        EffectServices.HoldCamera();
    else
        EffectServices.ReleaseCamera();
}

void ShakeBattleCamera(double seconds, float amplitude) {
    EffectServices.ShakeCamera(seconds, amplitude);
}

float GetBattleCameraShake() {
    return EffectServices.GetCameraShake();
}

// ---- Camera scripts --------------------------------------------------------------

namespace {

// Zero is a usable pitch, so NaN marks a value to leave alone; it must be tested with isnan
// because it compares unequal even to itself.
constexpr float Keep = std::numeric_limits<float>::quiet_NaN();

// Keys built on one pose, each from the previous one's values.
class Script {
  public:
    // Members are initialised in declaration order, so camera must stay declared before key.
    Script() : camera(CEffectCamera::GetInstance()), key(camera.StartAtDeviceCamera()) {}
    // A turn of 0 still counts as a change of the angles; NaN keeps pitch
    // or distance.
    void Key(float step, const D3DXVECTOR3* lookAt, float turn, float pitch, float distance) {
        // A null look-at keeps the previous one. TurnYaw always sets the flag, so Sync places the
        // eye from the angles about whichever look-at is now set.
        if (lookAt) key.SetLookAt(*lookAt);
        key.TurnYaw(turn);
        if (!std::isnan(pitch)) key.SetPitch(pitch);
        if (!std::isnan(distance)) key.SetDistance(distance);
        Add(step);
    }
    void Add(float step) {
        // Sync comes before the copy so that the stored key's eye and angles agree, and the next
        // key starts from consistent values.
        key.Sync();
        camera.AddKey(key, step);
    }
    void Play() { camera.Play(); }

    CEffectCamera& camera;
    CameraKey key;
};

D3DXVECTOR3 Above(const D3DXVECTOR3& p, float y) {
    return p + D3DXVECTOR3(0, y, 0);
}

} // namespace

bool EffectCamera_PlayScript(int32_t number, const D3DXVECTOR3& P, float s, float h, float T) {
    // Checked before Script is constructed, because its constructor clears the path; an unknown
    // number leaves a running path untouched.
    if (number != 50 && number != 55 && number != 60 && number != 65 && number != 70 && number != 75 &&
        number != 181 && number != 182 && number != 184)
        return false;
    Script c;
    switch (number) {
    case 70:
        // Turns are relative to the previous key, so the whole path depends on the starting view.
        // Here they add up to -4.075 pi over 8.15 seconds.
        c.Key(2.2f, &P, Pi(-1.1), Pi(0.1), 160 * s);
        c.Key(2.2f, nullptr, Pi(-1.1), Pi(0.4), Keep);
        c.Key(3.75f, nullptr, Pi(-1.875), Pi(0.1), Keep);
        c.Play();
        // The shake starts together with the path, not at a particular key.
        ShakeBattleCamera(0.06, 0.5f);
        break;
    case 50: {
        const D3DXVECTOR3 high = Above(P, h), low = Above(P, 5 * s);
        c.Key(1.0f, &high, 0, Pi(-0.3), 140 * s);
        c.Key(3.4f, &high, Pi(-0.8), 0, 90 * s);
        c.Key(0.3f, &P, Pi(-0.6), Pi(0.4), 260 * s);
        c.Key(0.2f, nullptr, Pi(-0.6), Keep, Keep);
        // A full circle in half a second. It is visible only because yaw is left unwrapped;
        // reduced to one turn, both keys would have the same angle.
        c.Key(0.5f, nullptr, Pi(-2), Keep, 60 * s);
        // A step of 0 cuts the view: at 5.4 seconds the distance jumps from 60 s to 120 s.
        c.Key(0, &low, 0, Pi(0.1), 120 * s);
        c.Key(0.1f, nullptr, 0, Keep, Keep);
        c.Key(3.0f, nullptr, Pi(-0.1), Keep, 150 * s);
        c.Play();
        break;
    }
    case 55: {
        const D3DXVECTOR3 a = Above(P, 0.6f * h), b = Above(P, 0.5f * h), d = Above(P, 0.2f * h);
        c.Key(1.1f, &a, Pi(-0.5), Pi(-0.2), 80 * s);
        c.Key(0.7f, &b, Pi(-0.3), Pi(-0.1), Keep);
        c.Key(2.1f, &d, Pi(-1), Pi(0.2), 93.3f * s);
        c.Key(4.2f, &b, Pi(-2.5), Pi(0.1), Keep);
        c.Play();
        ShakeBattleCamera(0.8, 0.5f);
        break;
    }
    case 60: {
        const D3DXVECTOR3 high = Above(P, h), low = Above(P, 0.1f * h);
        c.Key(0.7f, &P, Pi(0.1), Pi(0.1), 60 * s);
        c.Key(1.1f, &high, 0, Pi(-0.3), 100 * s);
        c.Key(0.6f, &high, Pi(-0.05), Pi(-0.2), 100 * s);
        c.Key(0.1f, &high, 0, Keep, 130 * s);
        c.Key(0.5f, nullptr, 0, Keep, 135 * s);
        c.Key(0.3f, &low, 0, Pi(0.3), 155 * s);
        c.Key(2.9f, nullptr, Pi(-0.05), Pi(0.25), 145 * s);
        c.Play();
        ShakeBattleCamera(0.5, 0.5f);
        break;
    }
    case 65: {
        c.Key(3.5f, &P, Pi(-0.4), Pi(0.2), 160 * s);
        c.key.SetLookAt(Above(P, 0.9f * h));
        // Aims at a fixed heading whatever the starting view, so the keys after this one no longer
        // depend on it.
        c.key.TurnYawTo(Pi(-0.1));
        c.key.SetPitch(Pi(-0.1));
        c.key.SetDistance(80 * s);
        c.Add(1.0f);
        const D3DXVECTOR3 top = Above(P, h);
        c.Key(1.5f, &top, Pi(0.2), Pi(-0.2), 120 * s);
        // The eye stays where the third key put it; the look-at rises and
        // the angles and distance follow.
        const float x = h * s;
        c.key.SetLookAt(P + D3DXVECTOR3(0, 4 * x, x));
        // Assigning the eye to itself looks idle but clears the flag left by the previous key.
        // Without it, Sync would move the eye along with the look-at.
        c.key.SetEye(c.key.eye);
        c.Add(1.5f);
        // Sets the flag again, so the eye now closes in along the same line, from 100 to 95 for
        // example.
        c.key.SetDistance(0.95f * c.key.distance);
        c.Add(1.5f);
        c.Play();
        break;
    }
    case 75: {
        // Circles the centre; the distances do not follow the size.
        const D3DXVECTOR3 high = Above(P, 16 * s), mid = Above(P, 14 * s);
        // The turns go forward by 0.8 pi and back by 2.8 pi, so the path ends on the yaw it
        // started from.
        c.Key(0.5f, &P, Pi(-0.2), Pi(0.1), 155);
        c.Key(2.5f, nullptr, Pi(0.7), Pi(0.35), 120);
        c.Key(1.0f, nullptr, Pi(0.3), Pi(0.2), 110);
        c.Key(1.3f, &high, Pi(-0.5), Pi(0.16), 90);
        c.Key(2.3f, &mid, Pi(-1.2), Pi(0.12), 85);
        c.Key(2.0f, &P, Pi(-1), Pi(0.1), 90);
        c.Key(1.0f, nullptr, Pi(-0.1), Pi(0.12), 95);
        c.Play();
        break;
    }
    case 181: {
        const D3DXVECTOR3 one = Above(P, s), two = Above(P, 2 * s);
        c.Key(1.0f, &P, Pi(-0.1), Pi(0.15), 55 * s);
        c.Key(0.5f, nullptr, Pi(-0.06), Pi(0.175), Keep);
        c.Key(0.5f, &one, Pi(-0.08), Pi(0.2), Keep);
        c.Key(0.5f, &two, Pi(-0.11), Pi(0.225), Keep);
        c.Key(0.5f, nullptr, Pi(-0.15), Pi(0.25), Keep);
        c.Key(1.0f, nullptr, Pi(-0.4), Pi(0.3), Keep);
        c.Key(0.7f, nullptr, Pi(-0.05), Keep, 60 * s);
        c.Key(2.8f, nullptr, Pi(-0.8), Pi(0.45), 200 * s);
        c.Play();
        break;
    }
    case 182: {
        const D3DXVECTOR3 high = Above(P, s);
        // The shares 0.2, 0.5, 0.2 and 0.1 add up to 1, so the path lasts T. If T is 0, Play shows
        // the last key at once.
        c.Key(0.2f * T, &high, Pi(-0.5), Pi(0.3), 4 * s);
        c.Key(0.5f * T, &P, Pi(-1), Pi(0.15), 3.5f * s);
        c.Key(0.2f * T, &P, Pi(-0.5), Pi(0.1), 3 * s);
        c.Key(0.1f * T, &P, Pi(-0.1), Pi(0.1), 4 * s);
        c.Play();
        break;
    }
    case 184: {
        // Circles the centre; the distances do not follow the size.
        const D3DXVECTOR3 low = Above(P, 6.5f), high = Above(P, 35);
        // The look-at heights are fixed too, so this script reads neither size nor height.
        c.Key(2.2f, &low, Pi(-0.4), Pi(0.1), 80);
        c.Key(1.1f, &high, Pi(-0.1), Pi(-0.1), 95);
        c.Key(1.9f, &P, Pi(-0.5), Pi(0.3), 100);
        c.Key(1.9f, nullptr, Pi(-0.5), Pi(0.15), 90);
        c.Key(1.65f, nullptr, Pi(-0.18), Pi(0.1), 80);
        c.Play();
        break;
    }
    }
    return true;
}

// ---- Camera effects ---------------------------------------------------------------

int32_t Effect_CameraEffectNumber(int32_t k) {
    return k >= 1 && k <= 6 ? CameraEffectNumbers[k - 1] : 0;
}

bool Effect_HasCameraEffect(int32_t k) {
    // Answered first, since effect 4 depends on the maker even if a launcher is registered under
    // its number.
    if (k == 4) return BurstMaker != nullptr;
    const int32_t number = Effect_CameraEffectNumber(k);
    return number != 0 && Effect_GetLauncher(number) != nullptr;
}

CEffect* Effect_LaunchCameraEffect(int32_t k, const D3DXVECTOR3& point, bool isLast) {
    EffectLaunch launch;
    launch.number = Effect_CameraEffectNumber(k);
    launch.form = EffectForm::CAM;
    launch.point = point;
    launch.flag = isLast ? 1 : 0;
    // The overload selects by script, not by number, so k must be stored here.
    launch.script = k;
    return Effect_LaunchCameraEffect(launch);
}

CEffect* Effect_LaunchCameraEffect(const EffectLaunch& launch) {
    if (launch.script == 4) return Effect_LaunchModelBurst(launch.point, launch.IsLast());
    const int32_t number = Effect_CameraEffectNumber(launch.script);
    const EffectLauncher launcher = number ? Effect_GetLauncher(number) : nullptr;
    return launcher ? launcher(launch) : nullptr;
}

void Effect_SetModelBurstMaker(ModelBurstMaker maker) {
    BurstMaker = maker;
}

CEffect* Effect_LaunchModelBurst(const D3DXVECTOR3& point, bool isLast) {
    if (!BurstMaker) return nullptr;
    ModelBurstDesc desc;
    desc.ground = point + D3DXVECTOR3(0, -1, 0);
    desc.dropHeight = 40;
    // Gives 1 second for the drop of 40 and keeps the time in proportion if the height changes.
    desc.fallTime = desc.dropHeight * 0.025f;
    desc.size = D3DXVECTOR3(3.3f, 3.3f, 3.3f);
    desc.startYaw = 0;
    desc.spin = Math_TwoPi;
    desc.isLast = isLast;
    desc.cameraPath = false;
    D3DObject** mesh = nullptr;
    CEffect* made = BurstMaker(desc, &mesh);
    // Both are checked: the maker may return null, or leave the mesh holder unset, and then
    // nothing is loaded.
    if (made && mesh) Effect_LoadMesh(mesh, "divo01", "divo01");
    return made;
}
