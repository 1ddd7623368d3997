// The battle camera. It builds no view itself: it animates the field
// environment's camera (look-at point, yaw, pitch, distance) and light scale,
// from which the field builds its view and lighting every frame. Four
// animated values move along an ease-out curve towards targets that the
// timelines, the scripts, the panel and the battle give them.
//
// The visual effects "hold" the camera while they play a camera path: the
// first hold saves the field camera into a private copy, every move then runs
// on that copy, and the last release moves the field camera, from where the
// effects left it, to what the copy reached.
#pragma once

#include <cmath>
#include <cstdint>
#include <list>
#include <map>

#include "battle/core/BattleTypes.h"
#include "battle/core/EventChannels.h"
#include "field/FieldEnv.h"
#include "platform/d3dx9/math.h"

class BATTLEHOST;
class BTLUNIT;
class GRIDSYS;

// The ease-out curve: 1801 samples of the cubic Bezier (0, 0), (0.3, 0.8),
// (0.5, 1), (1, 1), looked up by linear interpolation.
class EASECURVE {
  public:
    EASECURVE();
    double Lookup(double x) const;
    static const EASECURVE& Get();

  private:
    std::map<double, double> samples;
};

class VALUEUPDATER {
  public:
    virtual ~VALUEUPDATER() = default;
    virtual void Stop(bool snap) = 0;
    virtual bool IsMoving() const = 0;
    virtual bool Update(const FRAMEMESSAGE* message) = 0;
};

// A value that moves to its target over a duration: automatic durations grow
// with the size of the change (k, c). GetCurrent and Apply read and write
// what the value drives.
template <class T> class VALUEMODIFIER : public virtual VALUEUPDATER {
  public:
    VALUEMODIFIER(double k, double c) : k(k), c(c) {}

    virtual T GetCurrent() = 0;
    virtual void Jump(const T& v) {
        current = start = target = v;
        elapsed = duration = 0;
        Apply(current);
    }
    virtual T GetTarget() const { return target; }
    virtual void MoveTo(const T& v) { SetTarget(v, AutoDuration(v)); }
    virtual void Apply(const T& v) = 0;
    virtual double AutoDuration(const T& v) = 0;
    virtual void Interpolate(double e) = 0;

    // NaN: automatic; 0 or less: at once.
    void SetTarget(const T& v, double d) {
        if (std::isnan(d)) d = AutoDuration(v);
        if (!(d > 0)) {
            Jump(v);
            return;
        }
        start = current = GetCurrent();
        target = v;
        elapsed = 0;
        duration = d;
    }

    void Stop(bool snap) override { Jump(snap ? target : GetCurrent()); }
    bool IsMoving() const override { return elapsed < duration; }
    bool Update(const FRAMEMESSAGE* message) override {
        if (needsSync) {
            needsSync = false;
            const T v = GetCurrent();
            current = v;
            if (IsMoving())
                start = v;
            else
                current = start = target = v;
        }
        if (!IsMoving()) return true;
        elapsed += message->stepLength;
        if (elapsed < duration) {
            Interpolate(EASECURVE::Get().Lookup(elapsed / duration));
            Apply(current);
        } else {
            Jump(target);
        }
        return true;
    }

    T current{};
    T start{};
    T target{};
    double elapsed = 0;
    double duration = 0;
    bool needsSync = true;
    double k;
    double c;
};

// Yaw and pitch in radians.
struct ANGLEPAIR {
    float yaw;
    float pitch;
    bool operator==(const ANGLEPAIR&) const = default;
};

// a - b by the shorter way round, in [-pi, pi).
float ShortestArc(float a, float b);

class FLOATMODIFIER : public VALUEMODIFIER<float> {
  public:
    using VALUEMODIFIER::VALUEMODIFIER;
    double AutoDuration(const float& v) override;
    void Interpolate(double e) override;
};

class ANGLEMODIFIER : public VALUEMODIFIER<ANGLEPAIR> {
  public:
    using VALUEMODIFIER::VALUEMODIFIER;
    double AutoDuration(const ANGLEPAIR& v) override;
    void Interpolate(double e) override;
};

class VECTORMODIFIER : public VALUEMODIFIER<D3DXVECTOR3> {
  public:
    using VALUEMODIFIER::VALUEMODIFIER;
    double AutoDuration(const D3DXVECTOR3& v) override;
    void Interpolate(double e) override;
};

// One component (0 yaw, 1 pitch) of the angle pair.
class ANGLECOMPONENT {
  public:
    ANGLECOMPONENT(ANGLEMODIFIER* modifier, int32_t index) : modifier(modifier), index(index) {}
    bool IsMoving() const { return modifier->IsMoving(); }
    float GetCurrent() const;
    float GetTarget() const;
    void MoveTo(float v);
    void SetTarget(float v, double duration);

    ANGLEMODIFIER* modifier;
    int32_t index;
};

// The field camera saved by the first hold; while held, the camera in use.
struct CAMERASAVE {
    CAMERASAVE();

    float speed[6];
    D3DXVECTOR3 offset;
    CameraParam camera;
    float light;
};

class BTLCAMERA;

// Reads a camera value once per step from the field (or from the private
// copy while held) and writes it back once at the end of the step when it
// was edited. T is the camera (CameraParam) or the light scale (float).
template <class T> struct CAMERALINKT {
    T& Get() {
        if (!loaded) {
            Load(false);
            loaded = true;
        }
        return value;
    }
    T& Edit() {
        Get();
        edited = true;
        return value;
    }
    // From the field when forced or free, else from the copy.
    void Load(bool force);
    // Into the copy while held, else into the field.
    void Store();
    void Commit() {
        if (edited) {
            Store();
            edited = false;
        }
        loaded = false;
    }

    BTLCAMERA* camera = nullptr;
    FieldEnv* env = nullptr;
    CAMERASAVE* save = nullptr;
    T value{};
    bool loaded = false;
    bool edited = false;
};
using CAMERALINK = CAMERALINKT<CameraParam>;
using LIGHTLINK = CAMERALINKT<float>;
template <> void CAMERALINK::Load(bool force);
template <> void CAMERALINK::Store();
template <> void LIGHTLINK::Load(bool force);
template <> void LIGHTLINK::Store();

class BTLCAMERA : public BTLLISTENER {
  public:
    BTLCAMERA(BATTLESYSTEM* battle, FieldEnv* env);
    BTLCAMERA(const BTLCAMERA&) = delete;
    BTLCAMERA& operator=(const BTLCAMERA&) = delete;

    // The camera as the links see it (the field's, or the copy while held).
    CameraParam GetCamera();
    // Look-at, yaw, pitch and distance targets.
    CameraParam GetTargetCamera() const;
    void JumpAngles(float yaw, float pitch, float distance);
    void MoveAngles(float yaw, float pitch, float distance);
    void JumpTo(const CameraParam& camera);
    void MoveTo(const CameraParam& camera);
    // NaN duration: automatic.
    void SetLookAt(const D3DXVECTOR3& position, double duration);
    // Stops or tests the angles, the distance and the look-at together.
    void StopAll(bool snap);
    bool AllMoving() const;

    // True when held afterwards.
    bool Hold();
    // True when still held afterwards.
    bool Release();
    bool IsHeld() const { return holdCount > 0; }
    int32_t GetHoldCount() const { return holdCount; }
    // Back to free, as a battle starts.
    void ResetHold() { holdCount = 0; }

    bool OnChannel1(const FRAMEMESSAGE* message) override;
    // The angle relative to the camera's yaw, in [0, 2pi).
    float RelativeAngle(float angle);
    // The yaw in [0, 2pi), moved off a diagonal it lies within 1e-4 degrees of.
    static float SnapYaw(float yaw);

    FieldEnv* GetFieldEnv() const { return env; }
    const CAMERASAVE& GetSave() const { return save; }

    // The animated values: the timelines, the scripts and the panel drive
    // them directly.
    class ANGLES : public ANGLEMODIFIER {
      public:
        ANGLES(BTLCAMERA* owner);
        ANGLEPAIR GetCurrent() override;
        void Apply(const ANGLEPAIR& v) override;
        BTLCAMERA* owner;
    };
    class DISTANCE : public FLOATMODIFIER {
      public:
        DISTANCE(BTLCAMERA* owner);
        float GetCurrent() override;
        void Apply(const float& v) override;
        BTLCAMERA* owner;
    };
    class LOOKAT : public VECTORMODIFIER {
      public:
        LOOKAT(BTLCAMERA* owner);
        D3DXVECTOR3 GetCurrent() override;
        void Apply(const D3DXVECTOR3& v) override;
        // The fourth root of the change, so long look-at moves stay quick.
        double AutoDuration(const D3DXVECTOR3& v) override;
        BTLCAMERA* owner;
    };
    class LIGHT : public FLOATMODIFIER {
      public:
        LIGHT(BTLCAMERA* owner);
        float GetCurrent() override;
        void Apply(const float& v) override;
        BTLCAMERA* owner;
    };

  private:
    void FlushLinks();
    void SaveCamera();
    void RestoreCamera(bool animate);

    FieldEnv* env;
    int32_t holdCount = 0;
    CAMERASAVE save;
    CAMERALINK cameraLink;
    LIGHTLINK lightLink;

  public:
    ANGLES angles;
    ANGLECOMPONENT yaw;
    ANGLECOMPONENT pitch;
    DISTANCE distance;
    LOOKAT lookAt;
    LIGHT light;

  private:
    VALUEUPDATER* updaters[4]; // update order
};

// A camera and its targets, to be put back later.
struct CAMERASNAPSHOT {
    void Take(BTLCAMERA* from);
    // False when nothing was taken.
    bool Restore(bool jump, bool move);

    BTLCAMERA* camera = nullptr;
    CameraParam current{};
    CameraParam target{};
    bool valid = false;
};

class CAMERASNAPSHOTLIST : public std::list<CAMERASNAPSHOT> {
  public:
    // Restores and removes the first snapshot; false when there is none.
    bool Pop(bool jump, bool move);
};

// Keeps the camera's look-at on a unit.
struct CAMERAFOLLOW {
    explicit CAMERAFOLLOW(GRIDSYS* grid);

    // Follows the unit, the look-at arriving after `seconds` (NaN: each
    // move of the unit gets the automatic duration).
    void Set(BTLUNIT* unit, double seconds);
    void Clear();
    void ClearIfUnit(const BTLUNIT* unit);
    // The remaining time less the step; NaN once it runs out.
    void CountDown(double step);
    // The followed unit's world point; false when no unit is followed.
    bool Target(D3DXVECTOR3* point, double* remaining) const;
    // A fixed step's follow: when the unit's point moved, the camera looks
    // there over the remaining time.
    void Step(BTLCAMERA* camera, double step);

    D3DXVECTOR3 lastTarget;
    GRIDSYS* grid;
    int32_t mode = 0; // 0 none, 1 a unit
    BTLUNIT* unit = nullptr;
    double remaining;
};

// The shake request of one frame: several shakes combine by their largest.
struct SHAKEREQUEST {
    void Set(float amplitude);
    // The request for the frame being drawn; cleared for the next.
    float Take();

    float request = 0;
    float current = 0;
};

// One camera shake: amplitude x (1 - (t / duration)^2) each step while time
// runs, then it detaches and deletes itself.
class BTLCAMERASHAKE : public BTLLISTENER {
  public:
    BTLCAMERASHAKE(BATTLESYSTEM* battle, BATTLEHOST* host, double duration, float amplitude);
    // A new shake attached to the dispatcher.
    static BTLCAMERASHAKE* Start(BATTLESYSTEM* battle, BATTLEHOST* host, EVENTDISPATCHER* dispatcher,
                                 double duration, float amplitude);

    bool OnChannel1(const FRAMEMESSAGE* message) override;

    BATTLEHOST* host;
    double duration;
    double elapsed = 0;
    float amplitude;
};
