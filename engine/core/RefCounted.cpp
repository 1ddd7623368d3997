/*
 * Counts references down and deletes the object at zero, so callers must not touch it after
 * Release returns 0.
 */
#include "engine/core/RefCounted.h"

RefCounted::~RefCounted() = default;

int32_t RefCounted::Release() {
    --RefCount;
    if (RefCount <= 0) {
        delete this;
        return 0;
    }
    return RefCount;
}

int32_t RefCounted::ReleaseDeferred() {
    if (DeferredCount > 0) {
        --DeferredCount;
        return Release();
    }
    return RefCount;
}
