/*
 * Turns a launch request into launcher calls. Effect_Dispatch copies the request's common fields
 * into a base record, looks up the number's form in a fixed table, and LaunchByForm adds what that
 * form needs before calling the launcher per point or once. Launchers, the fallback, the battle
 * mesh names and the observer are plain globals without locking, filled through the register and
 * set functions before a dispatch can use them. The calls pass through Report, so the observer
 * sees those that made nothing too.
 */
#include "effect/framework/EffectDispatch.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "battle/core/EffectRequest.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectCamera.h"
#include "engine/graphics/D3DApplication.h"

namespace {

// Numbers outside this range have no form. The arrays hold kLast + 1 entries so that a number is
// its own index; slot 0 stays unused.
constexpr int32_t kFirst = 1, kLast = 201;

// The defaults are what a number without a case keeps: form None, no constant.
struct FormEntry {
    EffectForm form = EffectForm::None;
    float constant = 0;
    bool hasConstant = false;
};

// Filled once by its constructor. Put and Range change only the form, while Constant replaces the
// whole entry; a number named twice takes the later form. The indices are not checked, so a number
// above kLast here would write past the array.
struct FormTable {
    std::array<FormEntry, kLast + 1> entries{};

    void Put(EffectForm form, std::initializer_list<int32_t> numbers) {
        for (int32_t n : numbers)
            entries[static_cast<size_t>(n)].form = form;
    }
    void Range(EffectForm form, int32_t from, int32_t to) {
        for (int32_t n = from; n <= to; ++n)
            entries[static_cast<size_t>(n)].form = form;
    }
    void Constant(EffectForm form, int32_t n, float c) { entries[static_cast<size_t>(n)] = {form, c, true}; }

    // A number not named below, such as 107, stays None and launches the fallback.
    FormTable() {
        using F = EffectForm;
        Range(F::P, 1, 15);
        Put(F::P, {24, 27, 33, 46, 47, 49, 51, 52, 56, 57, 66, 67, 71, 72, 145, 201});
        Range(F::P, 61, 64);
        Range(F::P, 185, 192);
        Put(F::P1, {16, 17, 25, 26, 48, 53, 54, 58, 59, 68, 69, 73, 74});
        Range(F::P1, 19, 23);
        Range(F::P1, 28, 32);
        Range(F::P1, 34, 45);
        Range(F::P1, 161, 173);
        Range(F::P1, 197, 200);
        Put(F::PS, {18});
        for (auto [n, c] :
             {std::pair{89, 6.0f}, {90, 5.0f},  {91, 7.0f},  {92, 4.5f},  {93, 18.0f}, {94, 5.0f},
              {95, 1.0f},          {96, 4.0f},  {97, 15.0f}, {98, 14.0f}, {99, 18.0f}, {103, 4.0f},
              {116, 1.0f},         {120, 4.0f}, {128, 4.0f}, {137, 1.0f}, {138, 1.0f}, {139, 1.0f},
              {141, 1.0f},         {142, 1.0f}, {146, 1.0f}, {147, 1.0f}, {153, 1.0f}, {154, 1.0f},
              {155, 1.5f},         {157, 1.0f}})
            Constant(F::PC, n, c);
        // These two have no constant: their launchers get scale 0 with hasConstant false, and can
        // tell that from a real constant.
        Put(F::PD, {105, 113});
        for (auto [n, c] : {std::pair{106, 5.5f},
                            {112, 4.0f},
                            {114, 15.0f},
                            {115, 2.5f},
                            {122, 20.0f},
                            {129, 17.0f},
                            {130, 10.0f},
                            {143, 1.0f},
                            {159, 1.0f}})
            Constant(F::PD, n, c);
        Range(F::PT, 76, 79);
        Put(F::P0, {80, 104, 121, 181});
        Put(F::TS, {81, 83, 84, 85});
        Put(F::TS_POINT, {82});
        Put(F::TS_PLAIN, {86, 87, 88});
        Put(F::CAM, {140, 144, 148, 152, 156, 160});
        Put(F::ST, {149, 175, 176});
        Put(F::STA, {150, 174, 177, 193, 194, 195, 196});
        Put(F::S158, {158});
        Put(F::S178, {178});
        Put(F::V, {136});
        Put(F::V179, {179});
        Put(F::V180, {180});
        Put(F::C, {50, 55, 60, 65, 70, 75, 182});
        Put(F::C1, {184});
        Put(F::LIST, {183});
    }
};

// Built on the first call, so code that registers launchers during static initialisation still
// finds a complete table.
const FormTable& Forms() {
    static const FormTable table;
    return table;
}

// Indexed by effect number; null where nothing is registered.
std::array<EffectLauncher, kLast + 1> Launchers{};
std::vector<std::string> BattleMeshes;
CEffect* (*FallbackLauncher)(const D3DXVECTOR3&) = nullptr;
// Effect_ClearLaunchers leaves this one set.
EffectLaunchObserver Observer = nullptr;

bool InRange(int32_t number) {
    return number >= kFirst && number <= kLast;
}

// Hands the result through unchanged, so that a call can be reported and returned in one
// expression.
CEffect* Report(const EffectLaunch& launch, CEffect* made) {
    if (Observer) Observer(launch, made);
    return made;
}

// The request's lists, each empty where its pointer is null.
struct Lists {
    const D3DXVECTOR3* targets;
    uint32_t n;
    const D3DXVECTOR3* sources;
    uint32_t sourceCount;
    const D3DXVECTOR3* attach;
    uint32_t attachCount;

    // A null pointer forces its count to 0, whatever the request says, so the loops over a list
    // need no null test of their own.
    explicit Lists(const EFFECTREQUEST& r)
        : targets(r.targetPoints), n(r.targetPoints ? r.targetCount : 0), sources(r.sourcePoints),
          sourceCount(r.sourcePoints ? r.sourceCount : 0), attach(r.attachPoints),
          attachCount(r.attachPoints ? r.attachCount : 0) {}

    // The attach list is read to its own length: a target beyond it attaches
    // at its own point.
    D3DXVECTOR3 Attach(uint32_t i) const { return i < attachCount ? attach[i] : targets[i]; }
};

// Works on a copy: the record keeps the request's number but carries the form FALLBACK, which
// tells an observer this call from a regular one.
CEffect* LaunchFallback(const EffectLaunch& base, const D3DXVECTOR3& point, int32_t index) {
    EffectLaunch launch = base;
    launch.form = EffectForm::FALLBACK;
    launch.index = index;
    launch.point = point;
    return Report(launch, Effect_LaunchFallback(point));
}

// The fallback smoke at every source point, then every target point; the
// last call's result.
CEffect* Fallback(const EffectLaunch& base, const Lists& l) {
    CEffect* made = nullptr;
    for (uint32_t j = 0; j < l.sourceCount; ++j)
        made = LaunchFallback(base, l.sources[j], static_cast<int32_t>(j));
    for (uint32_t i = 0; i < l.n; ++i)
        made = LaunchFallback(base, l.targets[i], static_cast<int32_t>(i));
    return made;
}

// A missing launcher counts as a call that made nothing, and is reported as such.
CEffect* Call(EffectLauncher launcher, const EffectLaunch& launch) {
    return Report(launch, launcher ? launcher(launch) : nullptr);
}

// One call per point of a list, the flag set on the last; the last result.
template <class Fill>
CEffect* EachPoint(EffectLauncher launcher, EffectLaunch launch, const D3DXVECTOR3* points, uint32_t count,
                   Fill&& fill) {
    // Stays null for an empty list. Otherwise only the last call's result survives, so a null
    // there hides effects made at earlier points.
    CEffect* made = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        launch.index = static_cast<int32_t>(i);
        launch.point = points[i];
        // The same record serves all points, so what fill writes for one point is still there for
        // the next; a flag must be written as 0 as well as 1.
        fill(launch, i, i + 1 == count);
        // Camera numbers bypass the launcher passed in, which may be null for them.
        made = launch.form == EffectForm::CAM ? Report(launch, Effect_LaunchCameraEffect(launch))
                                              : Call(launcher, launch);
    }
    return made;
}

// Expects a form other than None and, except for the TS forms, at least one target;
// Effect_Dispatch sees to both. Fields a form does not use keep the values of the base record.
CEffect* LaunchByForm(EffectForm form, const FormEntry& entry, const EffectLaunch& base, const Lists& l,
                      const EFFECTREQUEST& r) {
    using F = EffectForm;
    const EffectLauncher launcher = Effect_GetLauncher(base.number);
    auto last = [](EffectLaunch& x, uint32_t, bool isLast) { x.flag = isLast ? 1 : 0; };
    EffectLaunch launch = base;
    switch (form) {
    case F::P:
        return EachPoint(launcher, launch, l.targets, l.n, last);
    case F::P1:
    case F::PS:
        launch.scale = 1.0f;
        return EachPoint(launcher, launch, l.targets, l.n, last);
    case F::PC:
    case F::PD:
        // For a PD number without a constant this writes the entry's 0.
        launch.scale = entry.constant;
        launch.hasConstant = entry.hasConstant;
        return EachPoint(launcher, launch, l.targets, l.n, [](EffectLaunch&, uint32_t, bool) {});
    case F::PT:
    case F::P0:
        return EachPoint(launcher, launch, l.targets, l.n, [](EffectLaunch&, uint32_t, bool) {});
    case F::TS:
    case F::TS_POINT:
    case F::TS_PLAIN: {
        if (form == F::TS) launch.scale = r.scale;
        auto fill = [form](EffectLaunch& x, uint32_t, bool isLast) {
            if (form != F::TS_PLAIN) x.flag = isLast ? 1 : 0;
        };
        // Index and flag start afresh in the second loop: with two targets and three sources, the
        // flag is set at target 1 and again at source 2. Without targets the first loop does
        // nothing and the sources still get their calls.
        CEffect* targets = EachPoint(launcher, launch, l.targets, l.n, fill);
        if (l.sourceCount == 0) return targets;
        return EachPoint(launcher, launch, l.sources, l.sourceCount, fill);
    }
    case F::CAM: {
        // Finds which of the six camera effects has this number. Effect_HasLauncher made the same
        // search before, so a dispatched number has a match.
        for (int32_t k = 1; k <= 6; ++k)
            if (Effect_CameraEffectNumber(k) == base.number) launch.script = k;
        return EachPoint(launcher, launch, l.targets, l.n, last);
    }
    case F::ST:
    case F::STA:
        launch.scale = r.scale;
        return EachPoint(launcher, launch, l.targets, l.n,
                         [&l](EffectLaunch& x, uint32_t i, bool) { x.attach = l.Attach(i); });
    case F::S158:
        launch.scale = 1.0f;
        return EachPoint(launcher, launch, l.targets, l.n, [](EffectLaunch&, uint32_t, bool) {});
    case F::S178:
        launch.scale = r.scale;
        return EachPoint(launcher, launch, l.targets, l.n, last);
    case F::V:
        launch.scale = r.scale;
        return EachPoint(launcher, launch, l.targets, l.n, [](EffectLaunch&, uint32_t, bool) {});
    case F::V179:
        launch.scale = r.scale;
        // Shares its storage with timeValue, which becomes 0.0f too.
        launch.timeAmount = 0;
        EachPoint(launcher, launch, l.targets, l.n, [](EffectLaunch&, uint32_t, bool) {});
        // Null although the launchers were called. Number 179 lies above 75, so this does not
        // bring on the fallback in Effect_Dispatch.
        return nullptr;
    case F::V180:
        launch.scale = r.scale;
        // Set once before the loop, so every point gets it, not just the last.
        launch.flag = 1;
        return EachPoint(launcher, launch, l.targets, l.n, [](EffectLaunch&, uint32_t, bool) {});
    case F::C:
    case F::C1:
        // One call for all targets, with index left at -1. Effect_Dispatch has already turned away
        // an empty target list, so the look-at point is not used on this path.
        Effect_TargetCentroid(static_cast<int32_t>(l.n), &launch.point, l.targets);
        if (form == F::C1) launch.flag = 1;
        return Call(launcher, launch);
    case F::LIST:
        // The pointers are borrowed from the request, not copied; they are good only as long as
        // the caller's arrays.
        launch.sources = l.sources;
        launch.sourceCount = static_cast<int32_t>(l.sourceCount);
        launch.targets = l.targets;
        launch.count = static_cast<int32_t>(l.n);
        return Call(launcher, launch);
    case F::None:
    case F::FALLBACK:
        break;
    }
    return nullptr;
}

} // namespace

// For a number out of range the constant is left untouched; for a number in range without one it
// is set to 0.
EffectForm Effect_FormOf(int32_t number, float* constant) {
    if (!InRange(number)) return EffectForm::None;
    const FormEntry& e = Forms().entries[static_cast<size_t>(number)];
    if (constant) *constant = e.constant;
    return e.form;
}

// Registering again replaces the earlier launcher, and a null launcher empties the slot and still
// returns true.
bool Effect_RegisterLauncher(int32_t number, EffectLauncher launcher) {
    const EffectForm form = Effect_FormOf(number);
    // The model burst is the camera's own.
    if (form == EffectForm::None || number == Effect_CameraEffectNumber(4)) return false;
    Launchers[static_cast<size_t>(number)] = launcher;
    return true;
}

// Null means either a number out of range or an empty slot.
EffectLauncher Effect_GetLauncher(int32_t number) {
    return InRange(number) ? Launchers[static_cast<size_t>(number)] : nullptr;
}

// For camera numbers the registry is not asked; the answer comes from the camera effect that has
// the number.
bool Effect_HasLauncher(int32_t number) {
    const EffectForm form = Effect_FormOf(number);
    if (form == EffectForm::None) return false;
    if (form == EffectForm::CAM) {
        for (int32_t k = 1; k <= 6; ++k)
            if (Effect_CameraEffectNumber(k) == number) return Effect_HasCameraEffect(k);
        return false;
    }
    return Effect_GetLauncher(number) != nullptr;
}

void Effect_ClearLaunchers() {
    Launchers.fill(nullptr);
    FallbackLauncher = nullptr;
    BattleMeshes.clear();
}

// Null and empty names are ignored. Names are compared as exact text, so two spellings that differ
// in case are two entries.
void Effect_RegisterBattleMesh(const char* name) {
    if (name && *name && std::find(BattleMeshes.begin(), BattleMeshes.end(), name) == BattleMeshes.end())
        BattleMeshes.emplace_back(name);
}

const std::vector<std::string>& Effect_BattleMeshes() {
    return BattleMeshes;
}

void Effect_SetFallbackLauncher(CEffect* (*launcher)(const D3DXVECTOR3& point)) {
    FallbackLauncher = launcher;
}

CEffect* Effect_LaunchFallback(const D3DXVECTOR3& point) {
    return FallbackLauncher ? FallbackLauncher(point) : nullptr;
}

// Targets at (0, 0, 0) and (4, 0, 2) give (2, 0, 1). Without the application object an empty list
// gives the origin.
void Effect_TargetCentroid(int32_t count, D3DXVECTOR3* out, const D3DXVECTOR3* points) {
    if (!out) return;
    if (count <= 0 || !points) {
        *out = D3DApp ? D3DApp->LookAt : D3DXVECTOR3(0, 0, 0);
        return;
    }
    D3DXVECTOR3 sum(0, 0, 0);
    for (int32_t i = 0; i < count; ++i)
        sum += points[i];
    *out = sum * (1.0f / static_cast<float>(count));
}

void Effect_SetLaunchObserver(EffectLaunchObserver observer) {
    Observer = observer;
}

// Returns null for a null request or while effects are disabled, without any fallback.
CEffect* Effect_Dispatch(const EFFECTREQUEST* request) {
    if (!request || !Effect_IsEnabled()) return nullptr;
    const EFFECTREQUEST& r = *request;
    const Lists l(r);
    EffectLaunch base;
    base.number = r.effectNumber;
    base.direction = r.direction;
    base.variant = r.variant;
    // Stored through the integer member of the union; launchers that read timeValue see the same
    // bits as a float.
    base.timeAmount = r.timeAmount;
    if (l.sourceCount > 0) base.source = l.sources[0];

    const EffectForm form = Effect_FormOf(r.effectNumber);
    // A number without a case, or whose launcher is not there.
    if (form == EffectForm::None || !Effect_HasLauncher(r.effectNumber)) return Fallback(base, l);
    base.form = form;
    // The first 75 fall back where nothing could be made; the others make
    // nothing without targets, but those that go over the sources after the
    // targets still give the sources theirs.
    const bool fallsBack = r.effectNumber <= 75;
    const bool overSources =
        form == EffectForm::TS || form == EffectForm::TS_POINT || form == EffectForm::TS_PLAIN;
    // This holds for LIST too: sources alone do not get it launched.
    if (l.n == 0 && !overSources) return fallsBack ? Fallback(base, l) : nullptr;
    CEffect* made = LaunchByForm(form, Forms().entries[static_cast<size_t>(r.effectNumber)], base, l, r);
    // Number 50, for example, whose launcher returns null, gets the smoke at the sources and
    // targets instead, while 76 would just return null.
    if (!made && fallsBack) return Fallback(base, l);
    return made;
}
