/*
 * Plays animation sets on tracks and writes the blended pose into matrices and vectors registered
 * by the caller. AdvanceTime is the centre: it cuts the step at event boundaries, moves each
 * enabled track, collects the callbacks passed, applies keyed events, calls the handler and then
 * has WriteOutputs sample and blend the sets. Setters and Key methods just change state, which
 * reaches the outputs at the next WriteOutputs. The registration list and the tracks hold separate
 * references to sets, while output targets are raw pointers that must stay valid as long as the
 * controller writes to them.
 */
#include "platform/d3dx9/anim_controller.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/d3dx9/anim_internal.h"

using anim::LogError;

namespace {

// Callbacks one track may pass in one step; more is a runaway step.
constexpr size_t kMaxCallbacksPerStep = 100000;
// Stored as the track of priority blend events, which belong to no track; Current finds them by
// this same value.
constexpr UINT kNoTrack = 0xFFFFFFFFu;

// Where an output's animation is in one of our own sets, as of a version of the set.
struct IndexMemo {
    // The version is the whole key, so two different sets must not carry the same one.
    std::uint64_t version;
    UINT index;
    // False remembers that the set has no animation of this name, so that misses are not searched
    // again either.
    bool found;
};

struct Output {
    std::string name;
    // Any of the four targets may be null; WriteOutputs skips those.
    D3DXMATRIX* matrix;
    D3DXVECTOR3* scale;
    D3DXQUATERNION* rotation;
    D3DXVECTOR3* translation;
    std::vector<IndexMemo> memo = {}; // so that every frame does not look the name up again
};

struct Track {
    // A new track is enabled at full weight and normal speed, but without a set it neither moves
    // nor contributes.
    D3DXTRACK_DESC desc{D3DXPRIORITY_LOW, 1.0f, 1.0f, 0.0, TRUE};
    // The track's own reference, apart from the one the registration list holds.
    ID3DXAnimationSet* set = nullptr;
};

struct Event {
    D3DXEVENTHANDLE handle;
    D3DXEVENT_DESC desc;
    // Set once by StartDue; from then on UpdateValues drives the target until the event is
    // finished and erased.
    bool started = false;
    float from = 0; // speed, weight or blend when the event started
};

struct PendingCallback {
    double time;
    UINT track;
    LPVOID data;
};

bool ValidTransition(D3DXTRANSITION_TYPE t) {
    return t == D3DXTRANSITION_LINEAR || t == D3DXTRANSITION_EASEINEASEOUT;
}

float Progress(const Event& e, double t) {
    if (!(e.desc.Duration > 0)) return 1.0f;
    double s = std::clamp((t - e.desc.StartTime) / e.desc.Duration, 0.0, 1.0);
    if (e.desc.Transition == D3DXTRANSITION_EASEINEASEOUT) s = s * s * (3 - 2 * s);
    return static_cast<float>(s);
}

// The end time must be the same sum as in the cuts of AdvanceTime, so that a piece ending at an
// event's end finds it finished at exactly that time.
bool Finished(const Event& e, double t) {
    return e.started && t >= e.desc.StartTime + std::max(0.0, e.desc.Duration);
}

// Running weighted mean of the samples of one priority group. Only the ratio of the weights
// matters: a lone sample is taken whole even at weight 0.1, so lowering the weight of the single
// active track does not fade its pose.
struct Blend {
    bool any = false;
    float weight = 0;
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;

    void Add(float w, const D3DXVECTOR3& s, const D3DXQUATERNION& r, const D3DXVECTOR3& t) {
        if (!any) {
            any = true;
            weight = w;
            scale = s;
            rotation = r;
            translation = t;
            return;
        }
        // The new sample's share of the total so far: weights 1, 1 and 2 give 0.5 and then 0.5, so
        // the third counts for half. WriteOutputs admits only weights above 0, which keeps the
        // divisor from being 0. Rotations are folded by successive slerps, so with three or more
        // the track order can affect the result.
        const float f = w / (weight + w);
        D3DXVec3Lerp(&scale, &scale, &s, f);
        D3DXVec3Lerp(&translation, &translation, &t, f);
        D3DXQuaternionSlerp(&rotation, &rotation, &r, f);
        weight += w;
    }
};

// Starts with one reference, which belongs to its creator. The number of tracks is fixed at
// construction, while the other maxima are limits tested when something is added. Only the
// reference count is atomic, so calls that change or advance the controller must not overlap
// between threads.
class Controller final : public ID3DXAnimationController {
  public:
    Controller(UINT outputs, UINT sets, UINT tracks, UINT events)
        : maxOutputs_(outputs), maxSets_(sets), maxEvents_(events), tracks_(tracks) {}

    ~Controller() override {
        for (ID3DXAnimationSet* s : sets_)
            s->Release();
        for (Track& t : tracks_)
            if (t.set) t.set->Release();
    }

    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    UINT GetMaxNumAnimationOutputs() override { return maxOutputs_; }
    UINT GetMaxNumAnimationSets() override { return maxSets_; }
    UINT GetMaxNumTracks() override { return static_cast<UINT>(tracks_.size()); }
    UINT GetMaxNumEvents() override { return maxEvents_; }

    HRESULT RegisterAnimationOutput(LPCSTR name, D3DXMATRIX* matrix, D3DXVECTOR3* scale,
                                    D3DXQUATERNION* rotation, D3DXVECTOR3* translation) override {
        if (!name) return D3DERR_INVALIDCALL;
        // A known name gets its targets replaced in place, which works even when the table is
        // full. Assigning a fresh Output also empties the memo.
        for (Output& o : outputs_)
            if (o.name == name) {
                o = {name, matrix, scale, rotation, translation};
                return S_OK;
            }
        if (outputs_.size() >= maxOutputs_) {
            LogError("no room for output \"%s\" (%u outputs)", name, maxOutputs_);
            return D3DERR_INVALIDCALL;
        }
        outputs_.push_back({name, matrix, scale, rotation, translation});
        return S_OK;
    }

    HRESULT RegisterAnimationSet(ID3DXAnimationSet* set) override {
        if (!set) return D3DERR_INVALIDCALL;
        if (std::find(sets_.begin(), sets_.end(), set) != sets_.end()) {
            LogError("set \"%s\" registered twice", set->GetName());
            return D3DERR_INVALIDCALL;
        }
        if (sets_.size() >= maxSets_) {
            LogError("no room for set \"%s\" (%u sets)", set->GetName(), maxSets_);
            return D3DERR_INVALIDCALL;
        }
        set->AddRef();
        sets_.push_back(set);
        return S_OK;
    }

    HRESULT UnregisterAnimationSet(ID3DXAnimationSet* set) override {
        auto it = std::find(sets_.begin(), sets_.end(), set);
        if (!set || it == sets_.end()) return D3DERR_INVALIDCALL;
        // Tracks playing the set hold their own reference, so they go on playing it after this.
        sets_.erase(it);
        set->Release();
        return S_OK;
    }

    UINT GetNumAnimationSets() override { return static_cast<UINT>(sets_.size()); }

    HRESULT GetAnimationSet(UINT index, ID3DXAnimationSet** set) override {
        if (!set) return D3DERR_INVALIDCALL;
        *set = nullptr;
        if (index >= sets_.size()) return D3DERR_INVALIDCALL;
        *set = sets_[index];
        (*set)->AddRef();
        return S_OK;
    }

    HRESULT GetAnimationSetByName(LPCSTR name, ID3DXAnimationSet** set) override {
        if (!set) return D3DERR_INVALIDCALL;
        *set = nullptr;
        if (!name) return D3DERR_INVALIDCALL;
        // Sets may share a name, and then the first registered one is returned. The caller must
        // release it.
        for (ID3DXAnimationSet* s : sets_) {
            LPCSTR n = s->GetName();
            if (n && std::strcmp(n, name) == 0) {
                s->AddRef();
                *set = s;
                return S_OK;
            }
        }
        return D3DERR_NOTFOUND;
    }

    HRESULT AdvanceTime(double timeDelta, ID3DXAnimationCallbackHandler* handler) override;

    HRESULT ResetTime() override {
        // Events move with the clock and keep their distance from now: at time 5, an event due at
        // 6 becomes due at 1. Running ones may get negative starts, which leaves their progress
        // unchanged. Track positions are not touched.
        for (Event& e : events_)
            e.desc.StartTime -= time_;
        time_ = 0;
        return S_OK;
    }
    double GetTime() override { return time_; }

    HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* set) override {
        if (track >= tracks_.size()) return BadTrack(track);
        // Added before the old set is released, so that setting the set already on the track
        // cannot destroy it in between. The track's position is kept; a caller who wants the new
        // set from its beginning must set the position too.
        if (set) set->AddRef();
        if (tracks_[track].set) tracks_[track].set->Release();
        tracks_[track].set = set;
        return S_OK;
    }
    HRESULT GetTrackAnimationSet(UINT track, ID3DXAnimationSet** set) override {
        if (!set) return D3DERR_INVALIDCALL;
        *set = nullptr;
        if (track >= tracks_.size()) return BadTrack(track);
        *set = tracks_[track].set;
        if (*set) (*set)->AddRef();
        return S_OK;
    }
    HRESULT SetTrackPriority(UINT track, D3DXPRIORITY_TYPE priority) override {
        if (track >= tracks_.size()) return BadTrack(track);
        if (priority != D3DXPRIORITY_LOW && priority != D3DXPRIORITY_HIGH) return D3DERR_INVALIDCALL;
        tracks_[track].desc.Priority = priority;
        return S_OK;
    }
    HRESULT SetTrackSpeed(UINT track, FLOAT speed) override {
        if (track >= tracks_.size()) return BadTrack(track);
        if (!std::isfinite(speed)) return D3DERR_INVALIDCALL;
        // A running speed event overwrites this at the next AdvanceTime, so unkey it first if the
        // value is to stay. The same holds for SetTrackWeight and weight events.
        tracks_[track].desc.Speed = speed;
        return S_OK;
    }
    HRESULT SetTrackWeight(UINT track, FLOAT weight) override {
        if (track >= tracks_.size()) return BadTrack(track);
        if (!std::isfinite(weight)) return D3DERR_INVALIDCALL;
        tracks_[track].desc.Weight = weight;
        return S_OK;
    }
    HRESULT SetTrackPosition(UINT track, double position) override {
        if (track >= tracks_.size()) return BadTrack(track);
        if (!std::isfinite(position)) return D3DERR_INVALIDCALL;
        tracks_[track].desc.Position = position;
        return S_OK;
    }
    HRESULT SetTrackEnable(UINT track, BOOL enable) override {
        if (track >= tracks_.size()) return BadTrack(track);
        tracks_[track].desc.Enable = enable ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT SetTrackDesc(UINT track, D3DXTRACK_DESC* desc) override {
        if (track >= tracks_.size()) return BadTrack(track);
        // The whole description is checked before the copy, so a refused one leaves the track as
        // it was.
        if (!desc || !std::isfinite(desc->Weight) || !std::isfinite(desc->Speed) ||
            !std::isfinite(desc->Position) ||
            (desc->Priority != D3DXPRIORITY_LOW && desc->Priority != D3DXPRIORITY_HIGH))
            return D3DERR_INVALIDCALL;
        tracks_[track].desc = *desc;
        tracks_[track].desc.Enable = desc->Enable ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT GetTrackDesc(UINT track, D3DXTRACK_DESC* desc) override {
        if (track >= tracks_.size()) return BadTrack(track);
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = tracks_[track].desc;
        return S_OK;
    }

    HRESULT SetPriorityBlend(FLOAT blendWeight) override {
        if (!std::isfinite(blendWeight)) return D3DERR_INVALIDCALL;
        priorityBlend_ = blendWeight;
        return S_OK;
    }
    FLOAT GetPriorityBlend() override { return priorityBlend_; }

    D3DXEVENTHANDLE KeyTrackSpeed(UINT track, FLOAT speed, double start, double duration,
                                  D3DXTRANSITION_TYPE transition) override {
        if (!std::isfinite(speed)) return 0;
        // Only the goal value is filled in here; Key adds the type, track, times and transition.
        D3DXEVENT_DESC d{};
        d.Speed = speed;
        return Key(D3DXEVENT_TRACKSPEED, track, start, duration, transition, d);
    }
    D3DXEVENTHANDLE KeyTrackWeight(UINT track, FLOAT weight, double start, double duration,
                                   D3DXTRANSITION_TYPE transition) override {
        if (!std::isfinite(weight)) return 0;
        D3DXEVENT_DESC d{};
        d.Weight = weight;
        return Key(D3DXEVENT_TRACKWEIGHT, track, start, duration, transition, d);
    }
    D3DXEVENTHANDLE KeyTrackPosition(UINT track, double position, double start) override {
        if (!std::isfinite(position)) return 0;
        D3DXEVENT_DESC d{};
        d.Position = position;
        // With duration 0 the event acts when it falls due and is erased by the same StartDue.
        return Key(D3DXEVENT_TRACKPOSITION, track, start, 0, D3DXTRANSITION_LINEAR, d);
    }
    D3DXEVENTHANDLE KeyTrackEnable(UINT track, BOOL enable, double start) override {
        D3DXEVENT_DESC d{};
        d.Enable = enable ? TRUE : FALSE;
        return Key(D3DXEVENT_TRACKENABLE, track, start, 0, D3DXTRANSITION_LINEAR, d);
    }
    D3DXEVENTHANDLE KeyPriorityBlend(FLOAT blend, double start, double duration,
                                     D3DXTRANSITION_TYPE transition) override {
        if (!std::isfinite(blend)) return 0;
        D3DXEVENT_DESC d{};
        // A priority blend carries its goal in Weight, which is where To reads it.
        d.Weight = blend;
        return Key(D3DXEVENT_PRIORITYBLEND, kNoTrack, start, duration, transition, d);
    }

    HRESULT UnkeyEvent(D3DXEVENTHANDLE handle) override {
        auto it = Find(handle);
        if (it == events_.end()) return D3DERR_INVALIDCALL;
        // Unkeying a running transition leaves its target at the value last reached.
        events_.erase(it);
        return S_OK;
    }
    HRESULT UnkeyAllTrackEvents(UINT track) override {
        if (track >= tracks_.size()) return BadTrack(track);
        std::erase_if(events_, [&](const Event& e) {
            return e.desc.Type != D3DXEVENT_PRIORITYBLEND && e.desc.Track == track;
        });
        return S_OK;
    }
    HRESULT UnkeyAllPriorityBlends() override {
        std::erase_if(events_, [](const Event& e) { return e.desc.Type == D3DXEVENT_PRIORITYBLEND; });
        return S_OK;
    }

    D3DXEVENTHANDLE GetCurrentTrackEvent(UINT track, D3DXEVENT_TYPE type) override {
        if (track >= tracks_.size() || type == D3DXEVENT_PRIORITYBLEND) return 0;
        return Current(track, type);
    }
    D3DXEVENTHANDLE GetCurrentPriorityBlend() override { return Current(kNoTrack, D3DXEVENT_PRIORITYBLEND); }
    D3DXEVENTHANDLE GetUpcomingTrackEvent(UINT track, D3DXEVENTHANDLE after) override {
        if (track >= tracks_.size()) return 0;
        return Upcoming(after, [&](const Event& e) {
            return e.desc.Type != D3DXEVENT_PRIORITYBLEND && e.desc.Track == track;
        });
    }
    D3DXEVENTHANDLE GetUpcomingPriorityBlend(D3DXEVENTHANDLE after) override {
        return Upcoming(after, [](const Event& e) { return e.desc.Type == D3DXEVENT_PRIORITYBLEND; });
    }
    HRESULT ValidateEvent(D3DXEVENTHANDLE handle) override {
        return Find(handle) != events_.end() ? S_OK : D3DERR_INVALIDCALL;
    }
    HRESULT GetEventDesc(D3DXEVENTHANDLE handle, D3DXEVENT_DESC* desc) override {
        auto it = Find(handle);
        if (!desc || it == events_.end()) return D3DERR_INVALIDCALL;
        *desc = it->desc;
        return S_OK;
    }

    HRESULT CloneAnimationController(UINT maxOutputs, UINT maxSets, UINT maxTracks, UINT maxEvents,
                                     ID3DXAnimationController** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        // The track maximum is the one that may be smaller than the original's; surplus tracks and
        // their events are then left out. maxEvents still has to hold all current events,
        // including those about to be dropped.
        if (maxOutputs < outputs_.size() || maxSets < sets_.size() || maxEvents < events_.size() ||
            maxOutputs == 0 || maxSets == 0 || maxTracks == 0) {
            LogError("clone maxima %u/%u/%u/%u hold less than the controller", maxOutputs, maxSets, maxTracks,
                     maxEvents);
            return D3DERR_INVALIDCALL;
        }
        auto* c = new (std::nothrow) Controller(maxOutputs, maxSets, maxTracks, maxEvents);
        if (!c) return E_OUTOFMEMORY;
        // The clone writes to the same targets as the original until its outputs are registered
        // anew, so the pose seen is that of whichever advanced last.
        c->outputs_ = outputs_;
        for (ID3DXAnimationSet* s : sets_) {
            s->AddRef();
            c->sets_.push_back(s);
        }
        for (size_t i = 0; i < tracks_.size() && i < maxTracks; ++i) {
            c->tracks_[i] = tracks_[i];
            // The struct copy took over the bare pointer, so the clone needs a reference of its
            // own for its destructor to release.
            if (c->tracks_[i].set) c->tracks_[i].set->AddRef();
        }
        for (const Event& e : events_)
            if (e.desc.Type == D3DXEVENT_PRIORITYBLEND || e.desc.Track < maxTracks) c->events_.push_back(e);
        // Copied events keep their handles, so a handle from the original also names the copy in
        // the clone, and numbering goes on from the same point.
        c->nextHandle_ = nextHandle_;
        c->priorityBlend_ = priorityBlend_;
        c->time_ = time_;
        *out = c;
        return S_OK;
    }

  private:
    HRESULT BadTrack(UINT track) {
        LogError("track %u past the %zu tracks", track, tracks_.size());
        return D3DERR_INVALIDCALL;
    }

    std::vector<Event>::iterator Find(D3DXEVENTHANDLE handle) {
        return std::find_if(events_.begin(), events_.end(),
                            [&](const Event& e) { return e.handle == handle; });
    }

    // Returns 0 for a refused event, which is why no event may get the handle 0. A start in the
    // past is accepted; such an event begins at the next AdvanceTime.
    D3DXEVENTHANDLE Key(D3DXEVENT_TYPE type, UINT track, double start, double duration,
                        D3DXTRANSITION_TYPE transition, const D3DXEVENT_DESC& value) {
        if (type != D3DXEVENT_PRIORITYBLEND && track >= tracks_.size()) {
            BadTrack(track);
            return 0;
        }
        if (!std::isfinite(start) || !std::isfinite(duration) || duration < 0 ||
            !ValidTransition(transition)) {
            LogError("event of type %u with start %g, duration %g, transition %u refused", type, start,
                     duration, transition);
            return 0;
        }
        if (events_.size() >= maxEvents_) {
            LogError("no room for another event (%u events)", maxEvents_);
            return 0;
        }
        Event e;
        e.desc = value;
        e.desc.Type = type;
        e.desc.Track = track;
        e.desc.StartTime = start;
        e.desc.Duration = duration;
        e.desc.Transition = transition;
        // The counter can wrap, so 0 and the handles of live events are passed over.
        do
            e.handle = nextHandle_++;
        while (e.handle == 0 || Find(e.handle) != events_.end());
        events_.push_back(e);
        return e.handle;
    }

    // UpdateValues erases finished events, so a started one counts as running. The latest start
    // wins, and among equal starts the last keyed, which is also the one whose value prevails in
    // UpdateValues.
    D3DXEVENTHANDLE Current(UINT track, D3DXEVENT_TYPE type) {
        const Event* best = nullptr;
        for (const Event& e : events_)
            if (e.started && e.desc.Type == type && e.desc.Track == track &&
                (!best || e.desc.StartTime >= best->desc.StartTime))
                best = &e;
        return best ? best->handle : 0;
    }

    template <class Pred> D3DXEVENTHANDLE Upcoming(D3DXEVENTHANDLE after, Pred pred) {
        std::vector<const Event*> pending;
        for (const Event& e : events_)
            if (!e.started && pred(e)) pending.push_back(&e);
        std::stable_sort(pending.begin(), pending.end(), [](const Event* a, const Event* b) {
            return a->desc.StartTime < b->desc.StartTime;
        });
        // Handle 0 asks for the first pending event. With starts 2, 5 and 9, the handle of the one
        // at 5 gives the one at 9. The last pending event, or a handle that has started or is
        // gone, gives 0.
        if (after == 0) return pending.empty() ? 0 : pending.front()->handle;
        for (size_t i = 0; i + 1 < pending.size(); ++i)
            if (pending[i]->handle == after) return pending[i + 1]->handle;
        return 0;
    }

    // Events in start order (keying order for equal starts).
    std::vector<Event*> Ordered() {
        // These pointers go stale once events_ grows or shrinks, so callers must finish with them
        // before adding or erasing.
        std::vector<Event*> order;
        for (Event& e : events_)
            order.push_back(&e);
        std::stable_sort(order.begin(), order.end(), [](const Event* a, const Event* b) {
            return a->desc.StartTime < b->desc.StartTime;
        });
        return order;
    }

    // Position and enable events have no gradual value and give null; UpdateValues depends on that
    // to skip them.
    float* Target(const Event& e) {
        switch (e.desc.Type) {
        case D3DXEVENT_TRACKSPEED:
            return &tracks_[e.desc.Track].desc.Speed;
        case D3DXEVENT_TRACKWEIGHT:
            return &tracks_[e.desc.Track].desc.Weight;
        case D3DXEVENT_PRIORITYBLEND:
            return &priorityBlend_;
        default:
            return nullptr;
        }
    }

    static float To(const Event& e) {
        return e.desc.Type == D3DXEVENT_TRACKSPEED ? e.desc.Speed : e.desc.Weight;
    }

    // Values of running transitions at time t; finished events go.
    void UpdateValues(double t) {
        // Start order matters when transitions overlap on one value: the latest to start writes
        // last and wins. A speed going from 1 to 3 over 2 seconds is 2 after the first second.
        for (Event* e : Ordered())
            if (e->started)
                if (float* target = Target(*e)) *target = e->from + (To(*e) - e->from) * Progress(*e, t);
        // Erasing comes after the loop, which has by then written the exact end value with
        // progress 1; erasing first would leave the target short of its goal.
        std::erase_if(events_, [&](const Event& e) { return Finished(e, t); });
    }

    // Events due by time t begin: instant ones apply, transitions note their start value.
    void StartDue(double t) {
        // AdvanceTime runs UpdateValues for the same time first, so the start values noted here
        // already include transitions running or ending at t.
        for (Event* e : Ordered()) {
            if (e->started || e->desc.StartTime > t) continue;
            e->started = true;
            if (e->desc.Type == D3DXEVENT_TRACKPOSITION)
                tracks_[e->desc.Track].desc.Position = e->desc.Position;
            else if (e->desc.Type == D3DXEVENT_TRACKENABLE)
                tracks_[e->desc.Track].desc.Enable = e->desc.Enable;
            else
                e->from = *Target(*e);
        }
        // Brings transitions of duration 0 to their goal at once and erases the events that are
        // already over.
        UpdateValues(t);
    }

    // The speed that running transitions will have reached at a later time, found without changing
    // any state. It must choose among overlapping events as UpdateValues does, or positions and
    // speeds would drift apart.
    float SpeedAt(UINT track, double t) {
        float speed = tracks_[track].desc.Speed;
        for (Event* e : Ordered())
            if (e->started && e->desc.Type == D3DXEVENT_TRACKSPEED && e->desc.Track == track)
                speed = e->from + (e->desc.Speed - e->from) * Progress(*e, t);
        return speed;
    }

    void WriteOutputs();

    struct Source {
        ID3DXAnimationSet* set;
        const anim::SetData* data; // null for sets made elsewhere
        double periodic;
        float weight;
        bool high;
    };
    // Working lists of AdvanceTime, kept so that a step allocates nothing.
    std::vector<double> cuts_;
    std::vector<PendingCallback> calls_;
    std::vector<anim::Callback> passed_;
    std::vector<Source> sources_;

    UINT maxOutputs_, maxSets_, maxEvents_;
    std::vector<Track> tracks_;
    std::vector<Output> outputs_;
    std::vector<ID3DXAnimationSet*> sets_;
    std::vector<Event> events_;
    D3DXEVENTHANDLE nextHandle_ = 1;
    float priorityBlend_ = 0;
    double time_ = 0;
    bool advancing_ = false;
    std::atomic<ULONG> refs_{1};
};

HRESULT Controller::AdvanceTime(double timeDelta, ID3DXAnimationCallbackHandler* handler) {
    // A nested call would refill calls_ while the loop below is still walking it.
    if (advancing_) {
        LogError("AdvanceTime called from a callback");
        return D3DERR_INVALIDCALL;
    }
    // A step of 0 is accepted: it begins the events already due and writes the pose without moving
    // any track.
    if (!std::isfinite(timeDelta) || timeDelta < 0) {
        LogError("AdvanceTime by %g refused", timeDelta);
        return D3DERR_INVALIDCALL;
    }
    const double t0 = time_, t1 = time_ + timeDelta;
    UpdateValues(t0);
    // Events keyed since the last step may be due already, and their effect has to count from the
    // start of this one.
    StartDue(t0);

    // The step is cut where events start or end, so enables, positions and
    // speeds change at their own times. The lists are kept from step to step.
    std::vector<double>& cuts = cuts_;
    cuts.clear();
    // Only times strictly inside the step cut it, as t0 has just been handled and t1 is added as
    // the last cut. A step from 0 to 1 with a transition from 0.25 lasting 0.5 is cut at 0.25,
    // 0.75 and 1, giving three pieces.
    for (const Event& e : events_)
        for (double c : {e.desc.StartTime, e.desc.StartTime + e.desc.Duration})
            if (c > t0 && c < t1) cuts.push_back(c);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    cuts.push_back(t1);

    std::vector<PendingCallback>& calls = calls_;
    calls.clear();
    std::vector<anim::Callback>& passed = passed_;
    double a = t0;
    for (double b : cuts) {
        for (UINT i = 0; i < tracks_.size(); ++i) {
            Track& tr = tracks_[i];
            // A disabled track stands still, so it goes on from the same position when enabled
            // again.
            if (!tr.desc.Enable || !tr.set) continue;
            // Exact for linear speed changes: the mean speed over the piece.
            const double dp = (b - a) * (0.5 * (static_cast<double>(tr.desc.Speed) + SpeedAt(i, b)));
            // Speed rising from 1 to 3 over a piece of 2 seconds moves the position by 2 * 0.5 *
            // (1 + 3) = 4. The position is not wrapped here; WriteOutputs has the set map it into
            // its period.
            const double p0 = tr.desc.Position, p1 = p0 + dp;
            // A stopped track or an empty piece passes no callback, and the conversion to times
            // below divides by dp.
            if (handler && dp != 0) {
                passed.clear();
                bool ok;
                if (const anim::SetData* own = anim::DataOf(tr.set)) {
                    ok = own->CallbacksBetween(p0, p1, &passed, kMaxCallbacksPerStep);
                } else {
                    // A set of another kind: walk its callback search.
                    const DWORD behind = dp < 0 ? DWORD{D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION} : 0;
                    double at;
                    LPVOID data;
                    HRESULT hr = tr.set->GetCallback(p0, behind, &at, &data);
                    ok = true;
                    // Playing backwards finds falling positions, so the end test turns round. A
                    // callback exactly at p1 is left to the next piece, whose search includes its
                    // own start; counting it here too would call it twice.
                    while (SUCCEEDED(hr) && (dp > 0 ? at < p1 : at > p1)) {
                        if (passed.size() >= kMaxCallbacksPerStep) {
                            LogError("more than %zu callbacks in one step; none called",
                                     kMaxCallbacksPerStep);
                            ok = false;
                            break;
                        }
                        passed.push_back({at, data});
                        // Excluding the position just found moves the search on; including it
                        // would return the same callback again.
                        hr = tr.set->GetCallback(at, behind | D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION,
                                                 &at, &data);
                    }
                }
                // A position becomes a time by its share of the way through the piece: with a = 1,
                // b = 2, p0 = 0 and dp = 2, position 0.5 falls at time 1.25. When the search gave
                // up, nothing is queued for this piece, but the track still moves.
                if (ok)
                    for (const anim::Callback& c : passed)
                        calls.push_back({a + (c.position - p0) / dp * (b - a), i, c.data});
            }
            tr.desc.Position = p1;
        }
        // This comes after all tracks have moved, because their mean speed needs the speed as it
        // was at a. Running values then reach b before StartDue lets new transitions note their
        // start values.
        UpdateValues(b);
        StartDue(b);
        a = b;
    }
    // Set before the handler runs, so GetTime inside a callback gives the end of the step.
    time_ = t1;

    if (handler) {
        // Callbacks were gathered piece by piece and track by track. The sort puts them in time
        // order over all tracks, and being stable it keeps the gathering order for equal times.
        std::stable_sort(calls.begin(), calls.end(),
                         [](const PendingCallback& x, const PendingCallback& y) { return x.time < y.time; });
        advancing_ = true;
        for (const PendingCallback& c : calls)
            handler->HandleCallback(c.track, c.data);
        advancing_ = false;
    }
    // Runs after the handler, so changes it makes to tracks already count in this pose. The
    // handler itself still sees the outputs of the step before.
    WriteOutputs();
    return S_OK;
}

// Where the output's animation is in a set of ours, remembered per version of the set.
bool IndexIn(Output& o, const anim::SetData& data, UINT* index) {
    const std::uint64_t version = data.Version();
    for (const IndexMemo& m : o.memo)
        if (m.version == version) {
            *index = m.index;
            return m.found;
        }
    // Clearing costs only new lookups, and it also drops entries for versions no longer in use.
    if (o.memo.size() >= 8) o.memo.clear(); // sets come and go: keep a few
    UINT found = 0;
    const bool ok = data.IndexByName(o.name.c_str(), &found) == S_OK;
    o.memo.push_back({version, found, ok});
    *index = found;
    return ok;
}

void Controller::WriteOutputs() {
    std::vector<Source>& sources = sources_;
    sources.clear();
    // A weight of 0 or less leaves the track out altogether. The periodic position is worked out
    // once per track here because it is the same for every output.
    for (Track& tr : tracks_)
        if (tr.desc.Enable && tr.set && tr.desc.Weight > 0)
            sources.push_back({tr.set, anim::DataOf(tr.set), tr.set->GetPeriodicPosition(tr.desc.Position),
                               tr.desc.Weight, tr.desc.Priority == D3DXPRIORITY_HIGH});
    // With nothing to sample, outputs keep their last values instead of going to a rest pose. The
    // same happens below to an output that no active set animates.
    if (sources.empty()) return;
    for (Output& o : outputs_) {
        Blend groups[2]; // low, high
        for (const Source& s : sources) {
            UINT index;
            D3DXVECTOR3 scale, translation;
            D3DXQUATERNION rotation;
            if (s.data) {
                if (!IndexIn(o, *s.data, &index)) continue;
                if (FAILED(s.data->SRT(s.periodic, index, &scale, &rotation, &translation))) continue;
            } else {
                if (s.set->GetAnimationIndexByName(o.name.c_str(), &index) != S_OK) continue;
                if (FAILED(s.set->GetSRT(s.periodic, index, &scale, &rotation, &translation))) continue;
            }
            // The flag serves as the index: false is group 0, true is group 1.
            groups[s.high].Add(s.weight, scale, rotation, translation);
        }
        Blend result;
        if (groups[0].any && groups[1].any) {
            result = groups[1];
            // Blend 0 takes the high group whole and 1 the low one; 0.25 lies a quarter of the way
            // from high to low. Track weights count only inside their group, not between the two.
            const float f = std::clamp(priorityBlend_, 0.0f, 1.0f);
            D3DXVec3Lerp(&result.scale, &groups[1].scale, &groups[0].scale, f);
            D3DXVec3Lerp(&result.translation, &groups[1].translation, &groups[0].translation, f);
            D3DXQuaternionSlerp(&result.rotation, &groups[1].rotation, &groups[0].rotation, f);
        } else if (groups[0].any) {
            result = groups[0];
        } else if (groups[1].any) {
            result = groups[1];
        } else {
            continue;
        }
        if (o.scale) *o.scale = result.scale;
        if (o.rotation) *o.rotation = result.rotation;
        if (o.translation) *o.translation = result.translation;
        if (o.matrix) {
            // Direct3D multiplies row vectors from the left, so s * r * t scales first, then
            // rotates, then translates.
            D3DXMATRIX s, r, t;
            D3DXMatrixScaling(&s, result.scale.x, result.scale.y, result.scale.z);
            D3DXQUATERNION unit;
            // A quaternion off unit length would distort the rotation matrix. The separate
            // rotation output above gets the blended value without this step.
            D3DXQuaternionNormalize(&unit, &result.rotation);
            D3DXMatrixRotationQuaternion(&r, &unit);
            D3DXMatrixTranslation(&t, result.translation.x, result.translation.y, result.translation.z);
            *o.matrix = s * r * t;
        }
    }
}

} // namespace

HRESULT D3DXCreateAnimationController(UINT maxOutputs, UINT maxSets, UINT maxTracks, UINT maxEvents,
                                      ID3DXAnimationController** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // maxEvents may be 0; every attempt to key an event is then refused.
    if (maxOutputs == 0 || maxSets == 0 || maxTracks == 0) {
        LogError("controller maxima %u/%u/%u refused", maxOutputs, maxSets, maxTracks);
        return D3DERR_INVALIDCALL;
    }
    auto* c = new (std::nothrow) Controller(maxOutputs, maxSets, maxTracks, maxEvents);
    if (!c) return E_OUTOFMEMORY;
    *out = c;
    return S_OK;
}

HRESULT Plat_CreateAnimationController(const Plat_XModel& model, const Plat_AnimationOutput* outputs,
                                       UINT numOutputs, ID3DXAnimationController** out) {
    if (!out || (numOutputs && !outputs)) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // A model without animations succeeds with a null controller, so callers must test the pointer
    // as well as the result.
    if (model.animationSets.empty()) return S_OK;
    ID3DXAnimationController* c = nullptr;
    // The maximum is raised to 1 for an empty output list because 0 would be refused. Of the two
    // tracks, the second starts without a set.
    HRESULT hr = D3DXCreateAnimationController(std::max(numOutputs, 1u),
                                               static_cast<UINT>(model.animationSets.size()), 2, 30, &c);
    if (FAILED(hr)) return hr;
    // The first frame of a name is the one bones and animations find.
    std::vector<std::string> seen;
    for (UINT i = 0; i < numOutputs; ++i) {
        const Plat_AnimationOutput& o = outputs[i];
        // Without the search in seen a later duplicate would win, since registering a name again
        // replaces its targets. Null and empty names are skipped too.
        if (!o.name || !*o.name || std::find(seen.begin(), seen.end(), o.name) != seen.end()) continue;
        seen.emplace_back(o.name);
        hr = c->RegisterAnimationOutput(o.name, o.matrix, nullptr, nullptr, nullptr);
        if (FAILED(hr)) break;
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < model.animationSets.size(); ++i) {
        ID3DXKeyframedAnimationSet* set = nullptr;
        hr = Plat_CreateKeyframedAnimationSet(model.animationSets[i], model.ticksPerSecond, &set);
        if (FAILED(hr)) break;
        hr = c->RegisterAnimationSet(set);
        // Track 0 starts with the first set, so the controller plays it as soon as time is
        // advanced.
        if (SUCCEEDED(hr) && i == 0) hr = c->SetTrackAnimationSet(0, set);
        // Gives up the creation reference; the controller and track 0 hold their own by now. If
        // registering failed, this is the last one and frees the set.
        set->Release();
    }
    if (FAILED(hr)) {
        // Destroys the controller, whose destructor releases the sets registered so far.
        c->Release();
        return hr;
    }
    *out = c;
    return S_OK;
}
