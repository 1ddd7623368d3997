// The battle's twelve event channels. Every object that takes part in a frame
// derives from EVENTLISTENER, enables the channels it handles with a priority
// each, and is attached to the battle's one EVENTDISPATCHER. Firing a channel
// calls its listeners in ascending priority (equal priorities keep the order
// in which they joined) and returns the AND of their answers.
//
// Handlers may attach, detach or delete listeners (themselves included),
// switch channels, groups and priorities, or fire other channels while a
// channel is walked: every such change restarts the walk, and a pass stamp per
// listener and channel makes sure each listener is called once per pass.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "engine/core/ChangeCounter.h"

class BATTLESYSTEM;
class EVENTDISPATCHER;

enum BATTLE_EVENT_CHANNEL : int32_t {
    BTLCH_TEARDOWN = 0, // the battle's destruction: release and delete
    BTLCH_STEP = 1,     // one fixed 1/60 s step
    BTLCH_MESSAGE = 2,  // a window message
    BTLCH_DRAW3D = 3,   // before the field is drawn
    BTLCH_PASS0 = 4,    // field pass 0 (alpha-tested, blended)
    BTLCH_PASS1 = 5,    // field pass 1 (blended)
    BTLCH_SHADOW = 6,   // field pass 0, first: ground shadows
    BTLCH_PASS2 = 7,    // additive
    BTLCH_PASS3 = 8,    // darkening
    BTLCH_OVERLAY = 9,  // 3D overlay after the field
    BTLCH_INTERFACE = 10,
    BTLCH_DEBUG = 11,
    BTLCH_COUNT = 12,
};

// The virtual base of every listener. Owners that hold an object only through
// a listener pointer delete it with Destroy.
class AbstractBase {
  public:
    virtual ~AbstractBase() = default;
    virtual void Destroy() { delete this; }
};

class EVENTLISTENER : public virtual AbstractBase {
  public:
    EVENTLISTENER();
    // A copy has the same enables, groups and priorities and starts detached.
    EVENTLISTENER(const EVENTLISTENER& other);
    EVENTLISTENER& operator=(const EVENTLISTENER&) = delete;
    // Detaches.
    ~EVENTLISTENER() override;

    // Group A covers channels 1-2, group B channels 3-11; channel 0 neither.
    virtual void EnableGroupA(bool on);
    virtual void EnableGroupB(bool on);
    // False for a null dispatcher; true when attached afterwards.
    virtual bool Attach(EVENTDISPATCHER* dispatcher);
    // False when not attached. Enables and priorities stay for the next Attach.
    virtual bool Detach();

    virtual bool OnChannel0() { return true; }
    virtual bool OnChannel1(const FRAMEMESSAGE*) { return true; }
    virtual bool OnChannel2(const WINDOWMESSAGE*) { return true; }
    virtual bool OnChannel3() { return true; }
    virtual bool OnChannel4(bool) { return true; }
    virtual bool OnChannel5(bool) { return true; }
    virtual bool OnChannel6(bool) { return true; }
    virtual bool OnChannel7(bool) { return true; }
    virtual bool OnChannel8(bool) { return true; }
    virtual bool OnChannel9() { return true; }
    virtual bool OnChannel10() { return true; }
    virtual bool OnChannel11() { return true; }

    // False for a channel outside 0-11.
    bool EnableChannel(int channel, bool on);
    bool SetPriority(int channel, int32_t priority);
    // Brings the dispatcher's list of the channel in line with the wishes.
    void UpdateRegistration(int channel);

    EVENTDISPATCHER* GetDispatcher() const { return dispatcher; }
    bool IsGroupAOn() const { return groupA; }
    bool IsGroupBOn() const { return groupB; }
    bool IsChannelEnabled(int channel) const;
    int32_t GetPriority(int channel) const;
    // In the dispatcher's list of the channel.
    bool IsRegistered(int channel) const;

  private:
    friend class EVENTCHANNEL;
    friend class EVENTDISPATCHER;

    struct Entry {
        bool wanted = false;
        int32_t wantedPriority = 0;
        bool registered = false;
        int32_t registeredPriority = 0;
        uint32_t lastPass = 0; // the channel's pass that last called this listener
    };

    EVENTDISPATCHER* dispatcher = nullptr;
    bool groupA = true;
    bool groupB = true;
    Entry entries[BTLCH_COUNT];
};

// A listener bound to its battle.
class BTLLISTENER : public EVENTLISTENER {
  public:
    explicit BTLLISTENER(BATTLESYSTEM* battle) : battle(battle) {}
    BTLLISTENER(const BTLLISTENER& other) = default;

    BATTLESYSTEM* GetBattle() const { return battle; }

  protected:
    BATTLESYSTEM* battle;
};

// One channel inside the dispatcher.
class EVENTCHANNEL {
  public:
    explicit EVENTCHANNEL(int32_t channel = 0) : channel(channel) {}

    // Calls every listener once in priority order; the AND of their answers
    // (true when there is none).
    template <class Call> bool Fire(Call&& call);

    int32_t channel;
    std::vector<EVENTLISTENER*> listeners; // not owned
    bool sortNeeded = false;
    bool restart = false; // the list changed since the walk began
    ChangeCounter passCounter;

  private:
    void BeginPass();
    void Sort();
};

class EVENTDISPATCHER {
  public:
    EVENTDISPATCHER();
    EVENTDISPATCHER(const EVENTDISPATCHER&) = delete;
    EVENTDISPATCHER& operator=(const EVENTDISPATCHER&) = delete;
    // Detaches and destroys every listener still attached.
    virtual ~EVENTDISPATCHER();

    bool FireChannel0();
    bool FireChannel1(const FRAMEMESSAGE* message);
    bool FireChannel2(const WINDOWMESSAGE* message);
    bool FireChannel3();
    bool FireChannel4(bool flag);
    bool FireChannel5(bool flag);
    bool FireChannel6(bool flag);
    bool FireChannel7(bool flag);
    bool FireChannel8(bool flag);
    bool FireChannel9();
    bool FireChannel10();
    bool FireChannel11();

    bool HasListeners(int channel) const;
    EVENTCHANNEL& GetChannel(int channel) { return channels[channel]; }
    const std::list<EVENTLISTENER*>& GetAttached() const { return attached; }

  private:
    friend class EVENTLISTENER;

    std::list<EVENTLISTENER*> attached; // attach order
    EVENTCHANNEL channels[BTLCH_COUNT];
};

template <class Call> bool EVENTCHANNEL::Fire(Call&& call) {
    if (listeners.empty()) return true;
    BeginPass();
    const uint32_t pass = passCounter.Counter;
    bool result = true;
    for (;;) {
        restart = false;
        if (sortNeeded) Sort();
        // The array may change under every call: index it afresh each time
        // and leave as soon as a change asks for a new walk.
        for (size_t i = 0; i < listeners.size(); ++i) {
            EVENTLISTENER* listener = listeners[i];
            uint32_t& stamp = listener->entries[channel].lastPass;
            if (stamp == pass) continue;
            stamp = pass;
            if (!call(listener)) result = false;
            if (restart) break;
        }
        if (!restart) return result;
    }
}
