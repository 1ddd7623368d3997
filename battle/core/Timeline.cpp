/*
 * Plays queues of timed items against a clock. A director owns its queues, and a queue owns its
 * items and markers. Prune prepares them: it drops empty queues, lines up queues that share marker
 * ids and can move the origin to zero. Step then runs the items that are due, deletes the finished
 * ones and drops queues left empty. Run takes an item through its states and calls the virtual
 * Begin, Update and End. Items that claim a unit are counted in the director's hold table, which
 * other items consult before they start.
 */
#include "battle/core/Timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "engine/app/Cursor.h"
#include "engine/core/DeletePolicy.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Does not clamp: a t outside t0 to t1 extrapolates. The two times must differ, since their
// difference is the divisor. For t = 3 between 2 and 4, values 10 and 20 give 15.
template <class T> T Lerp(T t, T t0, T t1, T a, T b) {
    return a + (b - a) * (t - t0) / (t1 - t0);
}

// NaN counts as missing, so the result is NaN only when both are. A plain comparison with NaN is
// false and would make the result depend on the argument order.
template <class T> T MaxNaN(T a, T b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a < b ? b : a;
}

template <class T> T MinNaN(T a, T b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}

template <class T> void DeleteGuarded(std::vector<T*>& list) {
    for (T*& p : list)
        SafeDelete(p);
    list.clear();
}

void ShiftTime(double& t, double dt) {
    if (!std::isnan(t)) t += dt;
}

// Items of these kinds (camera and other set-up work) do not fix the origin
// of a command's clock.
bool CountsForOrigin(int32_t kind) {
    return !(kind >= 1 && kind <= 8) && kind != 18 && kind != 19;
}

} // namespace

float LerpFloatByTime(double t, double t0, double t1, float a, float b) {
    return static_cast<float>(a + (b - a) * (t - t0) / (t1 - t0));
}
float LerpFloatByFloatTime(float t, float t0, float t1, float a, float b) {
    return Lerp(t, t0, t1, a, b);
}
double LerpDouble(double t, double t0, double t1, double a, double b) {
    return Lerp(t, t0, t1, a, b);
}
float MaxFloatNaN(float a, float b) {
    return MaxNaN(a, b);
}
double MaxDoubleNaN(double a, double b) {
    return MaxNaN(a, b);
}
float MinFloatNaN(float a, float b) {
    return MinNaN(a, b);
}
double MinDoubleNaN(double a, double b) {
    return MinNaN(a, b);
}

// ---------------------------------------------------------------- ANIMEITEM

ANIMEITEM::ANIMEITEM(int32_t kind, double start, double end, BTLOBJECT* unit, int32_t option)
    : kind(kind), option(option), begun(kNaN), start(start), end(std::isnan(end) ? start : end), unit(unit) {}

ANIMEITEM::~ANIMEITEM() {
    running = false;
    // An item deleted in mid-run would otherwise leave its unit counted as held. End is not called
    // on this path.
    ReleaseUnit();
}

void ANIMEITEM::Shift(double dt) {
    ShiftTime(begun, dt);
    ShiftTime(start, dt);
    ShiftTime(end, dt);
}

bool ANIMEITEM::CanStart(const ANIMECONTEXT&) {
    return true;
}
bool ANIMEITEM::Begin(const ANIMECONTEXT&) {
    return true;
}
bool ANIMEITEM::Update(const ANIMECONTEXT&) {
    return false;
}
void ANIMEITEM::End() {}

double ANIMEITEM::StartTime() const {
    // The real start may lie after the planned one, when the item had to wait for its permit.
    return std::isnan(begun) ? start : begun;
}

// True keeps the item in its queue, false lets Step delete it. The states are tested in order
// without leaving the method, so an item can start and finish in one call.
bool ANIMEITEM::Run(const ANIMECONTEXT& context) {
    const double now = context.Now();
    if (state == ANIMESTATE_WAIT_START) {
        // A NaN start compares false here, so such an item does not wait for the clock.
        if (now < start) return true;
        state = ANIMESTATE_WAIT_PERMIT;
    }
    if (state == ANIMESTATE_WAIT_PERMIT) {
        if (!CanStart(context)) return true;
        state = ANIMESTATE_RUNNING;
    }
    if (state == ANIMESTATE_RUNNING || state == ANIMESTATE_END_REACHED) {
        // Set before Update, so that Update already sees the end in the same step. An item with a
        // NaN end is not stopped by time.
        if (state == ANIMESTATE_RUNNING && !(now < end) && !std::isnan(end)) state = ANIMESTATE_END_REACHED;
        bool alive;
        if (firstRun) {
            firstRun = false;
            // Set before Begin, so that End also follows a Begin that returns false; in that case
            // Update is skipped.
            running = true;
            begun = now;
            alive = Begin(context) && Update(context);
        } else {
            alive = Update(context);
        }
        if (alive) return true;
    }
    state = ANIMESTATE_FINISHED;
    if (running) {
        running = false;
        End();
    }
    return false;
}

bool ANIMEITEM::TakeUnit(const ANIMECONTEXT& context) {
    if (!unit || !context.director) return true;
    ANIMEDIRECTOR* director = context.director;
    // The item's own hold is left out of the count, so asking again does not block it.
    if (director->IsUnitHeld(unit, this)) {
        // An item that held the unit keeps its claim while it waits.
        return false;
    }
    // Claims once, however often the item asks, so that the single drop in ReleaseUnit balances
    // it.
    if (!holdDirector) {
        holdDirector = director;
        director->AddHold(unit);
    }
    return true;
}

void ANIMEITEM::ReleaseUnit() {
    if (!holdDirector) return;
    holdDirector->DropHold(unit);
    holdDirector = nullptr;
}

bool ANIMEPLAYITEM::Begin(const ANIMECONTEXT&) {
    // An item without a span plays once, gives its unit back at once and finishes in the same
    // step.
    const bool timed = start < end;
    Play(timed);
    if (timed) return true;
    ReleaseUnit();
    return false;
}

bool ANIMEPLAYITEM::Update(const ANIMECONTEXT&) {
    return state < ANIMESTATE_END_REACHED;
}

// --------------------------------------------------------------- ANIMEQUEUE

ANIMEQUEUE::~ANIMEQUEUE() {
    DeleteGuarded(items);
    DeleteGuarded(markers);
}

bool ANIMEQUEUE::Add(ANIMEITEM* item) {
    if (!item) return false;
    (item->kind == 1 ? markers : items).push_back(item);
    return true;
}

ANIMEITEM* ANIMEQUEUE::LastItem() const {
    ANIMEITEM* choice = nullptr;
    for (ANIMEITEM* item : items) {
        if (!item || std::isnan(item->end)) continue;
        if (!choice || item->end > choice->end) choice = item;
    }
    return choice;
}

double ANIMEQUEUE::EndTime(double fallback) const {
    const ANIMEITEM* last = LastItem();
    return last ? last->end : fallback;
}

void ANIMEQUEUE::Shift(double dt) {
    for (ANIMEITEM* item : items)
        if (item) item->Shift(dt);
    for (ANIMEITEM* marker : markers)
        if (marker) marker->Shift(dt);
}

void ANIMEQUEUE::Compact() {
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    markers.erase(std::remove(markers.begin(), markers.end(), nullptr), markers.end());
}

// ------------------------------------------------------------ ANIMEDIRECTOR

ANIMEDIRECTOR::~ANIMEDIRECTOR() {
    // Has to happen while the hold table still exists, because deleted items drop their holds in
    // it.
    Clear();
}

// The director deletes the queue once Prune or Step finds it empty, so fill it before then and
// check a kept pointer with HasQueue.
ANIMEQUEUE* ANIMEDIRECTOR::NewQueue() {
    auto* queue = new ANIMEQUEUE();
    queues.push_back(queue);
    return queue;
}

bool ANIMEDIRECTOR::HasQueue(const ANIMEQUEUE* queue) const {
    return queue && std::find(queues.begin(), queues.end(), queue) != queues.end();
}

bool ANIMEDIRECTOR::AllFinished() const {
    return std::all_of(queues.begin(), queues.end(), [](const ANIMEQUEUE* q) { return !q || q->Empty(); });
}

double ANIMEDIRECTOR::EndTime(double fallback) const {
    double best = -std::numeric_limits<double>::infinity();
    for (const ANIMEQUEUE* queue : queues) {
        if (!queue) continue;
        const double t = queue->EndTime(kNaN);
        // A queue without a timed item yields NaN, which fails this comparison and is passed over.
        if (t > best) best = t;
    }
    return best > -std::numeric_limits<double>::infinity() ? best : fallback;
}

void ANIMEDIRECTOR::Clear() {
    DeleteGuarded(queues);
    needsLinking = true;
}

void ANIMEDIRECTOR::Swap(ANIMEDIRECTOR& other) {
    std::swap(queues, other.queues);
    std::swap(needsLinking, other.needsLinking);
    std::swap(holds, other.holds);
    // Holding items name the director whose table counts them.
    for (ANIMEDIRECTOR* director : {this, &other})
        for (ANIMEQUEUE* queue : director->queues)
            if (queue)
                for (ANIMEITEM* item : queue->items)
                    if (item && item->holdDirector) item->holdDirector = director;
}

bool ANIMEDIRECTOR::IsUnitHeld(const BTLOBJECT* unit, const ANIMEITEM* except) const {
    // With one hold, the holder itself gets 1 > 1 and finds the unit free, while another item gets
    // 1 > 0 and finds it held.
    for (const HOLD& hold : holds)
        if (hold.unit == unit) return hold.count > ((except && except->holdDirector == this) ? 1 : 0);
    return false;
}

void ANIMEDIRECTOR::AddHold(const BTLOBJECT* unit) {
    for (HOLD& hold : holds)
        if (hold.unit == unit) {
            ++hold.count;
            return;
        }
    holds.push_back({unit, 1});
}

void ANIMEDIRECTOR::DropHold(const BTLOBJECT* unit) {
    for (size_t i = 0; i < holds.size(); ++i)
        if (holds[i].unit == unit) {
            if (--holds[i].count <= 0) holds.erase(holds.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

bool ANIMEDIRECTOR::Prune(bool keepTimes) {
    if (needsLinking) {
        needsLinking = false;
        bool dropped = false;
        for (ANIMEQUEUE*& queue : queues) {
            if (!queue) {
                dropped = true;
                continue;
            }
            // Null slots must go first, or a queue holding nothing else would not count as empty.
            queue->Compact();
            if (queue->items.empty() && queue->markers.empty()) {
                SafeDelete(queue);
                dropped = true;
            }
        }
        // Link follows the queue pointers without a null test, so the emptied slots must be gone
        // before it runs.
        if (dropped) queues.erase(std::remove(queues.begin(), queues.end(), nullptr), queues.end());
        // A single queue, or queues without a sync marker between them, were
        // laid by a script at the times it chose: they keep them.
        if (queues.size() < 2 || !Link()) return true;
    }
    if (!keepTimes) MoveToClockZero();
    return true;
}

// Queues that share an id meet at the latest of their first markers for it; earlier queues are
// delayed as a whole and none is moved forward. With id 4 at 1.0 in one queue and 2.5 in another,
// the first queue shifts by 1.5, its later markers included. Ids are handled in ascending order.
// False means there was no marker.
bool ANIMEDIRECTOR::Link() {
    // id -> queue -> that queue's marker times of the id, in time order.
    std::map<int32_t, std::vector<std::pair<ANIMEQUEUE*, double>>> byId;
    bool any = false;
    for (ANIMEQUEUE* queue : queues)
        for (ANIMEITEM* marker : queue->markers)
            if (marker) {
                any = true;
                auto& entries = byId[marker->option];
                const double t = marker->StartTime();
                auto it = std::find_if(entries.begin(), entries.end(),
                                       [queue](const auto& e) { return e.first == queue; });
                if (it == entries.end())
                    entries.emplace_back(queue, t);
                else if (t < it->second || std::isnan(it->second))
                    it->second = t; // the queue's earliest marker of the id
            }
    if (!any) return false;
    for (auto& [id, entries] : byId) {
        if (entries.size() < 2) continue;
        // Measured afresh: a queue delayed for a smaller id has moved.
        double meet = kNaN;
        for (auto& entry : entries) {
            double earliest = kNaN;
            for (ANIMEITEM* marker : entry.first->markers)
                if (marker && marker->option == id) earliest = MinNaN(earliest, marker->StartTime());
            entry.second = earliest;
            meet = MaxNaN(meet, earliest);
        }
        for (auto& entry : entries) {
            const double delay = meet - entry.second;
            if (delay > 0) entry.first->Shift(delay);
        }
    }
    return true;
}

void ANIMEDIRECTOR::MoveToClockZero() {
    double origin = kNaN;
    for (ANIMEQUEUE* queue : queues) {
        if (!queue) continue;
        for (ANIMEITEM* item : queue->items)
            if (item && CountsForOrigin(item->kind)) origin = MinNaN(origin, item->StartTime());
        // Markers are counted in a loop of their own, because CountsForOrigin rejects their kind.
        for (ANIMEITEM* marker : queue->markers)
            if (marker) origin = MinNaN(origin, marker->StartTime());
    }
    if (std::isnan(origin) || origin == 0) return;
    // Set-up items move along too and may land before zero: with an origin of 2.0, a camera item
    // at 1.5 goes to -0.5 and is due from the first step at zero.
    for (ANIMEQUEUE* queue : queues)
        if (queue) queue->Shift(-origin);
}

bool ANIMEDIRECTOR::Step(const ANIMECONTEXT& context, ChangeCounter& stepCounter) {
    bool runningAny = false;
    const double now = context.Now();
    // Items may open queues meanwhile: index afresh.
    for (size_t q = 0; q < queues.size(); ++q) {
        ANIMEQUEUE* queue = queues[q];
        if (!queue) continue;
        // Items of a queue do not wait for one another: those that are due run in the same pass. A
        // pass in which one finished is followed by another.
        for (;;) {
            bool finished = false;
            for (size_t i = 0; i < queue->items.size(); ++i) {
                ANIMEITEM* item = queue->items[i];
                // Most items of a command wait for their start: running them
                // would change nothing, in any pass of this step.
                if (!item || (item->state == ANIMESTATE_WAIT_START && now < item->start)) continue;
                if (!stepCounter.Sync(item->stepStamp)) continue;
                if (!item->Run(context)) {
                    // The slot is looked up again by index, because Run may add items to this
                    // queue and move the vector's storage. The erase below relies on the slot
                    // being null now.
                    SafeDelete(queue->items[i]);
                    finished = true;
                }
            }
            if (!finished) break;
            queue->items.erase(std::remove(queue->items.begin(), queue->items.end(), nullptr),
                               queue->items.end());
        }
        if (queue->items.empty()) {
            // The slot stays in the list as null, which keeps the indexes of the later queues
            // valid while the loop goes on.
            SafeDelete(queues[q]);
            Cursor_SetShape(0);
        } else {
            runningAny = true;
        }
    }
    return runningAny;
}
