// A hold on an effect that the effect manager owns: effects end by
// themselves and are deleted at the battle's end, whoever else still keeps
// them, so a keeper reaches the effect through a handle that answers null
// once it is gone.
#pragma once

#include <memory>

#include "effect/framework/Effect.h"

template <class T> class EffectHandle {
  public:
    EffectHandle() = default;
    explicit EffectHandle(T* effect) : object(effect) {
        if (effect) life = static_cast<CEffect*>(effect)->Life();
    }

    T* Get() const { return object && !life.expired() ? object : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() {
        object = nullptr;
        life.reset();
    }

  private:
    T* object = nullptr;
    std::weak_ptr<const void> life;
};
