// Scoped device states: a guard reads the states it is given, optionally sets
// new values, and sets the values it read back, last first, when it goes.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9.h"

struct RenderStateValue {
    D3DRENDERSTATETYPE State; // 0: empty entry
    DWORD Value;

    bool Capture();
    bool Apply() const;
};

struct TextureStageStateValue {
    DWORD Stage;
    D3DTEXTURESTAGESTATETYPE Type; // 0: empty entry
    DWORD Value;

    bool Capture();
    bool Apply() const;
};

struct SamplerStateValue {
    DWORD Sampler;
    D3DSAMPLERSTATETYPE Type; // 0: empty entry
    DWORD Value;

    bool Capture();
    bool Apply() const;
};

// Saves (and with Set, also sets) each entry; restores in reverse order.
// An entry whose state cannot be read is neither set nor restored.
template <class Entry> class StateGuard {
  public:
    StateGuard(const Entry* entries, int count, bool set) {
        if (count <= 0 || !entries) return;
        saved.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Entry entry = entries[i];
            if (!entry.Capture()) {
                Clear(entry);
            } else if (set) {
                entries[i].Apply();
            }
            saved.push_back(entry);
        }
    }
    virtual ~StateGuard() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->Apply();
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

  protected:
    static void Clear(RenderStateValue& e) { e.State = static_cast<D3DRENDERSTATETYPE>(0); }
    static void Clear(TextureStageStateValue& e) { e.Type = static_cast<D3DTEXTURESTAGESTATETYPE>(0); }
    static void Clear(SamplerStateValue& e) { e.Type = static_cast<D3DSAMPLERSTATETYPE>(0); }

    std::vector<Entry> saved;
};

class RenderStateSaver : public StateGuard<RenderStateValue> {
  public:
    RenderStateSaver(const RenderStateValue* entries, int count) : StateGuard(entries, count, false) {}

  protected:
    RenderStateSaver(const RenderStateValue* entries, int count, bool set)
        : StateGuard(entries, count, set) {}
};

class RenderStateSetter : public RenderStateSaver {
  public:
    RenderStateSetter(const RenderStateValue* entries, int count) : RenderStateSaver(entries, count, true) {}

    // The value the state had before this setter, 0 when it is not listed
    // (or could not be read). A state listed twice gives its first reading.
    DWORD SavedValue(D3DRENDERSTATETYPE state) const;
};

// Only a base: it holds the saved stage states and restores them.
class TextureStageStateSaver : public StateGuard<TextureStageStateValue> {
  protected:
    TextureStageStateSaver(const TextureStageStateValue* entries, int count, bool set)
        : StateGuard(entries, count, set) {}
};

class TextureStageStateSetter : public TextureStageStateSaver {
  public:
    TextureStageStateSetter(const TextureStageStateValue* entries, int count)
        : TextureStageStateSaver(entries, count, true) {}
};

class SamplerStateSaver : public StateGuard<SamplerStateValue> {
  public:
    SamplerStateSaver(const SamplerStateValue* entries, int count) : StateGuard(entries, count, false) {}

  protected:
    SamplerStateSaver(const SamplerStateValue* entries, int count, bool set)
        : StateGuard(entries, count, set) {}
};

class SamplerStateSetter : public SamplerStateSaver {
  public:
    SamplerStateSetter(const SamplerStateValue* entries, int count)
        : SamplerStateSaver(entries, count, true) {}
};

// One render state set for a scope and put back after it; a state that
// cannot be read is neither set nor put back.
class RenderStateScope {
  public:
    explicit RenderStateScope(const RenderStateValue& value);
    virtual ~RenderStateScope();
    RenderStateScope(const RenderStateScope&) = delete;
    RenderStateScope& operator=(const RenderStateScope&) = delete;

    bool IsActive() const { return Saved.State != 0; }

  protected:
    RenderStateValue Saved; // the old value; State 0 when inactive
};
