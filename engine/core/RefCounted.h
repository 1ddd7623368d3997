// Base of objects that delete themselves when their last reference goes.
// A deferred release is a reference that an owner has promised to drop later.
#pragma once

#include <cstdint>

class RefCounted {
  public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted();

    // The new count, or 0 once the object has deleted itself.
    virtual int32_t Release();
    // Drops one deferred reference through Release; without any pending,
    // answers the reference count unchanged.
    virtual int32_t ReleaseDeferred();

    int32_t RefCount = 1;
    int32_t DeferredCount = 0;
};
