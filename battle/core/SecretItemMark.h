// The glowing mark of a discovered secret item, as its owner sees it. The
// visual effects make the mark (BattleSeam.CreateSecretItemMark) and own it:
// the item moves, sizes and fades it through this interface and lets go of
// it with Release; the effects delete it once its keep flag is clear, or at
// the battle's end. The owner therefore holds a SECRETITEMMARKREF, which
// answers null as soon as the mark is gone, and never a bare pointer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3dx9/math.h"

class SECRETITEMMARK {
  public:
    virtual ~SECRETITEMMARK() = default;

    // Hides the mark for good; it runs on unseen until the effects end it.
    virtual void Release() = 0;
    virtual D3DXVECTOR3* Position() = 0;
    virtual void SetPosition(float x, float y, float z) = 0;
    // Also finds the ground face under the point.
    virtual void SetPosition(const D3DXVECTOR3& point) = 0;
    virtual float GetRadius() = 0;
    virtual void SetRadius(float radius) = 0;
    // The visibility 0-255 (the alpha byte of the mark's colour).
    virtual uint32_t GetAlpha() = 0;
    virtual void SetAlpha(uint32_t alpha) = 0; // its low 8 bits
    // The mark lives while this is not 0.
    virtual int32_t GetKeep() = 0;
    virtual void SetKeep(int32_t keep) = 0;
};

// The owner's hold on a mark: null once the effects have deleted it.
class SECRETITEMMARKREF {
  public:
    SECRETITEMMARKREF() = default;
    // `life` expires when the mark is deleted.
    SECRETITEMMARKREF(SECRETITEMMARK* mark, std::weak_ptr<const void> life)
        : mark(mark), life(std::move(life)) {}

    SECRETITEMMARK* Get() const { return mark && !life.expired() ? mark : nullptr; }
    SECRETITEMMARK* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // Lets go of a live mark (it hides and is left to the effects) and
    // forgets it.
    void Release() {
        if (SECRETITEMMARK* m = Get()) m->Release();
        Reset();
    }
    void Reset() {
        mark = nullptr;
        life.reset();
    }

  private:
    SECRETITEMMARK* mark = nullptr;
    std::weak_ptr<const void> life;
};
