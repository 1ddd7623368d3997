/*
 * Keeps two things in step for each listener: its wishes, stored in its own entries, and its place
 * in the channel lists of the dispatcher. Wishes may change while detached; they are only stored
 * then, and Attach turns them into list entries through UpdateRegistration. A change to a list
 * marks the channel for sorting and restarts a walk in progress, so Fire never goes on with stale
 * indices. The dispatcher owns its attached listeners at tear-down, while the channel lists merely
 * point at them.
 */
#include "battle/core/EventChannels.h"

#include <algorithm>

namespace {
bool ValidChannel(int channel) {
    return channel >= 0 && channel < BTLCH_COUNT;
}

// Erasing keeps the order of the remaining listeners, which the tie rule for equal priorities
// depends on.
void RemoveAll(std::vector<EVENTLISTENER*>& list, EVENTLISTENER* listener) {
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}
} // namespace

EVENTLISTENER::EVENTLISTENER() = default;

// Only the wishes are copied. The registered flags, pass stamps and dispatcher keep their
// defaults, because the copy is in no list yet and a copied flag would stop UpdateRegistration
// from adding it.
EVENTLISTENER::EVENTLISTENER(const EVENTLISTENER& other)
    : AbstractBase(other), groupA(other.groupA), groupB(other.groupB) {
    for (int ch = 0; ch < BTLCH_COUNT; ++ch) {
        entries[ch].wanted = other.entries[ch].wanted;
        entries[ch].wantedPriority = other.entries[ch].wantedPriority;
    }
}

EVENTLISTENER::~EVENTLISTENER() {
    // The channel lists hold plain pointers, so the object must leave them before its memory goes.
    // By now derived parts are already destroyed, hence the explicit call to this class's own
    // version.
    EVENTLISTENER::Detach();
}

void EVENTLISTENER::EnableGroupA(bool on) {
    if (groupA == on) return;
    // The switch is stored even while detached; the next Attach applies it. The wishes per channel
    // stay untouched, so turning the group on again restores the same channels.
    groupA = on;
    if (!dispatcher) return;
    UpdateRegistration(BTLCH_STEP);
    UpdateRegistration(BTLCH_MESSAGE);
}

void EVENTLISTENER::EnableGroupB(bool on) {
    if (groupB == on) return;
    groupB = on;
    if (!dispatcher) return;
    for (int ch = BTLCH_DRAW3D; ch < BTLCH_COUNT; ++ch)
        UpdateRegistration(ch);
}

bool EVENTLISTENER::Attach(EVENTDISPATCHER* to) {
    if (!to) return false;
    if (dispatcher == to) return true;
    if (std::find(to->attached.begin(), to->attached.end(), this) != to->attached.end()) return true;
    // A listener has one dispatcher and one set of registered flags, so it must leave the former
    // dispatcher before joining another.
    Detach();
    dispatcher = to;
    to->attached.push_back(this);
    for (int ch = 0; ch < BTLCH_COUNT; ++ch) {
        // UpdateRegistration adds a listener only when this flag is false; a stale true would
        // leave it out of the new list.
        entries[ch].registered = false;
        UpdateRegistration(ch);
    }
    return true;
}

bool EVENTLISTENER::Detach() {
    if (!dispatcher) return false;
    for (int ch = 0; ch < BTLCH_COUNT; ++ch) {
        entries[ch].registered = false;
        EVENTCHANNEL& channel = dispatcher->channels[ch];
        channel.sortNeeded = true;
        // Erasing shifts later listeners down. If B in A, B, C detaches itself at index 1, C moves
        // to index 1 and a plain increment would skip it; the restart finds C, while A is passed
        // over by its stamp.
        channel.restart = true;
        RemoveAll(channel.listeners, this);
    }
    dispatcher->attached.remove(this);
    dispatcher = nullptr;
    return true;
}

bool EVENTLISTENER::EnableChannel(int channel, bool on) {
    if (!ValidChannel(channel)) return false;
    if (entries[channel].wanted != on) {
        entries[channel].wanted = on;
        UpdateRegistration(channel);
    }
    return true;
}

bool EVENTLISTENER::SetPriority(int channel, int32_t priority) {
    if (!ValidChannel(channel)) return false;
    if (entries[channel].wantedPriority != priority) {
        entries[channel].wantedPriority = priority;
        UpdateRegistration(channel);
    }
    return true;
}

// A listener belongs in the list when the channel is wanted and its group, if it has one, is on.
// Calling this again without a change does nothing.
void EVENTLISTENER::UpdateRegistration(int ch) {
    if (!dispatcher || !ValidChannel(ch)) return;
    Entry& e = entries[ch];
    bool want = e.wanted;
    if ((ch == BTLCH_STEP || ch == BTLCH_MESSAGE) && !groupA) want = false;
    if (ch >= BTLCH_DRAW3D && !groupB) want = false;
    EVENTCHANNEL& channel = dispatcher->channels[ch];
    if (want) {
        if (!e.registered) {
            e.registered = true;
            if (std::find(channel.listeners.begin(), channel.listeners.end(), this) ==
                channel.listeners.end()) {
                channel.sortNeeded = true;
                channel.restart = true;
                channel.listeners.push_back(this);
            }
        }
        // Also catches a priority changed while the channel was off: set from 0 to 5 then, it is
        // noticed here when the listener joins.
        if (e.registeredPriority != e.wantedPriority) {
            e.registeredPriority = e.wantedPriority;
            channel.sortNeeded = true;
            channel.restart = true;
        }
    } else if (e.registered) {
        e.registered = false;
        channel.sortNeeded = true;
        channel.restart = true;
        RemoveAll(channel.listeners, this);
    }
}

bool EVENTLISTENER::IsChannelEnabled(int channel) const {
    return ValidChannel(channel) && entries[channel].wanted;
}

int32_t EVENTLISTENER::GetPriority(int channel) const {
    return ValidChannel(channel) ? entries[channel].wantedPriority : 0;
}

bool EVENTLISTENER::IsRegistered(int channel) const {
    return ValidChannel(channel) && entries[channel].registered;
}

void EVENTCHANNEL::BeginPass() {
    if (!passCounter.Bump()) return;
    // Stamps of an earlier round of the counter could match the new numbers.
    for (EVENTLISTENER* listener : listeners)
        listener->entries[channel].lastPass = 0;
}

void EVENTCHANNEL::Sort() {
    // Sorting waits until a walk begins, so several changes cost one sort. Joined order 5, 0, 5
    // becomes 0, 5, 5 with the two fives in their old order.
    sortNeeded = false;
    // Stable, so listeners of equal priority run in the order they joined and
    // a battle replays the same way every time.
    const int32_t ch = channel;
    std::stable_sort(listeners.begin(), listeners.end(),
                     [ch](const EVENTLISTENER* a, const EVENTLISTENER* b) {
                         return a->entries[ch].wantedPriority < b->entries[ch].wantedPriority;
                     });
}

EVENTDISPATCHER::EVENTDISPATCHER() {
    // The array's default constructor numbers every channel 0; Sort and Fire use the number to
    // pick the entry in each listener.
    for (int ch = 0; ch < BTLCH_COUNT; ++ch)
        channels[ch].channel = ch;
}

EVENTDISPATCHER::~EVENTDISPATCHER() {
    // Takes the front anew each time, since destroying one listener may detach or delete others
    // and would invalidate an iterator. Detaching first means the listener's destructor finds no
    // dispatcher to touch. Unless Destroy is overridden it deletes the object, so attached
    // listeners must live on the heap.
    while (!attached.empty()) {
        EVENTLISTENER* listener = attached.front();
        if (!listener) {
            attached.pop_front();
            continue;
        }
        listener->Detach();
        // A Detach that kept the listener must not hold up the tear-down.
        if (!attached.empty() && attached.front() == listener) attached.pop_front();
        listener->Destroy();
    }
}

// Each of these wrappers ties a channel number to its handler. A false answer does not stop the
// walk; the remaining listeners are still called.
bool EVENTDISPATCHER::FireChannel0() {
    return channels[0].Fire([](EVENTLISTENER* l) { return l->OnChannel0(); });
}
bool EVENTDISPATCHER::FireChannel1(const FRAMEMESSAGE* message) {
    return channels[1].Fire([message](EVENTLISTENER* l) { return l->OnChannel1(message); });
}
bool EVENTDISPATCHER::FireChannel2(const WINDOWMESSAGE* message) {
    return channels[2].Fire([message](EVENTLISTENER* l) { return l->OnChannel2(message); });
}
bool EVENTDISPATCHER::FireChannel3() {
    return channels[3].Fire([](EVENTLISTENER* l) { return l->OnChannel3(); });
}
bool EVENTDISPATCHER::FireChannel4(bool flag) {
    return channels[4].Fire([flag](EVENTLISTENER* l) { return l->OnChannel4(flag); });
}
bool EVENTDISPATCHER::FireChannel5(bool flag) {
    return channels[5].Fire([flag](EVENTLISTENER* l) { return l->OnChannel5(flag); });
}
bool EVENTDISPATCHER::FireChannel6(bool flag) {
    return channels[6].Fire([flag](EVENTLISTENER* l) { return l->OnChannel6(flag); });
}
bool EVENTDISPATCHER::FireChannel7(bool flag) {
    return channels[7].Fire([flag](EVENTLISTENER* l) { return l->OnChannel7(flag); });
}
bool EVENTDISPATCHER::FireChannel8(bool flag) {
    return channels[8].Fire([flag](EVENTLISTENER* l) { return l->OnChannel8(flag); });
}
bool EVENTDISPATCHER::FireChannel9() {
    return channels[9].Fire([](EVENTLISTENER* l) { return l->OnChannel9(); });
}
bool EVENTDISPATCHER::FireChannel10() {
    return channels[10].Fire([](EVENTLISTENER* l) { return l->OnChannel10(); });
}
bool EVENTDISPATCHER::FireChannel11() {
    return channels[11].Fire([](EVENTLISTENER* l) { return l->OnChannel11(); });
}

// Counts registered listeners, so one whose group is switched off does not show here.
bool EVENTDISPATCHER::HasListeners(int channel) const {
    return ValidChannel(channel) && !channels[channel].listeners.empty();
}
