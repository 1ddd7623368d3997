// Releasing owned objects and memory blocks: every release empties its slot.
#pragma once

#include <cstdlib>

#include "platform/win32/debug.h"
#include "platform/win32/global_memory.h"
#include "platform/win32/memory.h"

// Runs the release step on a held object; a step that throws is reported on
// the debugger output and never escapes. The slot is emptied either way.
template <class T, class Step> void GuardedRelease(T*& slot, Step step) {
    if (slot) {
        try {
            step(slot);
        } catch (...) {
            OutputDebugStringA("exception ! ");
            OutputDebugStringA("\r\n");
        }
    }
    slot = nullptr;
}

// Deletes through the virtual destructor.
template <class T> void SafeDelete(T*& slot) {
    GuardedRelease(slot, [](T* object) { delete object; });
}

struct FreePolicy {
    template <class T> static void Release(T*& slot) {
        if (slot) std::free(const_cast<void*>(static_cast<const void*>(slot)));
        slot = nullptr;
    }
};

struct LocalFreePolicy {
    template <class T> static void Release(T*& slot) {
        if (slot) LocalFree(const_cast<void*>(static_cast<const void*>(slot)));
        slot = nullptr;
    }
};

struct GlobalFreePolicy {
    template <class T> static void Release(T*& slot) {
        if (slot) GlobalFree(const_cast<void*>(static_cast<const void*>(slot)));
        slot = nullptr;
    }
};
