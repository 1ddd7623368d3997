// Releasing owned objects and memory blocks: every release empties its slot.
//
// Owners pick a disposal policy by what the held object needs: deleting
// through its virtual destructor, its Destroy operation (a sprite, or a
// listener through its virtual base), its Release operation (a reference or
// an object that hides itself and is deleted by its manager), or freeing a
// plain record. Each policy is a std::unique_ptr deleter and also empties a
// slot with Dispose, which guards the release: an exception it throws is
// written to the debugger output and goes no further, and the slot is null
// afterwards in every case.
//
// Destructors themselves never throw. Since C++11 a destructor is noexcept
// unless it says otherwise, so a throw inside one ends the program before any
// guard sees it; the guard catches what release operations (Release,
// Destroy, a destructor declared noexcept(false)) let out.
#pragma once

#include <cstdlib>
#include <type_traits>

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

// ---- Policies ------------------------------------------------------------------

// What every policy adds to its operator(): the guarded, slot-clearing form.
template <class Policy> struct DisposePolicy {
    template <class T> void Dispose(T*& slot) const {
        GuardedRelease(slot, [this](T* object) { static_cast<const Policy&> (*this)(object); });
    }
};

// Frees a plain record (no destructor to run).
struct Deleter_Delete : DisposePolicy<Deleter_Delete> {
    template <class Record> void operator()(Record* record) const {
        static_assert(std::is_trivially_destructible_v<Record>, "plain records only");
        delete record;
    }
};

// Deletes through the virtual destructor: anime functions, commands and
// files, route searches, and the pieces the factories discard (through their
// board-piece interface).
struct DeleteVirtual : DisposePolicy<DeleteVirtual> {
    template <class Object> void operator()(Object* object) const { delete object; }
};

// Calls the object's Destroy: a sprite's own deletion, or the deletion a
// listener offers through its virtual base (the pieces' visuals).
struct DestroyObject : DisposePolicy<DestroyObject> {
    template <class Object> void operator()(Object* object) const {
        if (object) object->Destroy();
    }
};

// Drops a reference, or hands an object back to the one that deletes it
// (Direct3D interfaces, 3D models, secret-item marks).
struct ReleaseInterface : DisposePolicy<ReleaseInterface> {
    template <class Interface> void operator()(Interface* object) const {
        if (object) object->Release();
    }
};

// Gives an object back with what it owns below it, through its own deletion
// with the flag 1 (route nodes and their children).
struct DeleteWithFlag : DisposePolicy<DeleteWithFlag> {
    template <class Object> void operator()(Object* object) const {
        if (object) object->Delete(1);
    }
};

// Applies the policy to every slot of the range, in order; returns it.
template <class Iterator, class Policy> Policy DisposeAll(Iterator first, Iterator last, Policy policy) {
    for (; first != last; ++first)
        policy.Dispose(*first);
    return policy;
}

// ---- Slot functions ------------------------------------------------------------

// Deletes through the virtual destructor.
template <class T> void SafeDelete(T*& slot) {
    DeleteVirtual{}.Dispose(slot);
}
template <class T> void SafeDelete_ByVirtualDtor(T*& slot) {
    DeleteVirtual{}.Dispose(slot);
}
template <class T> void SafeDelete_ByVirtualDtor2(T*& slot) {
    DeleteVirtual{}.Dispose(slot);
}
// A unit and a breakable object discarded by their factories.
template <class T> void SafeDelete_ByInnerVtable(T*& slot) {
    DeleteVirtual{}.Dispose(slot);
}
template <class T> void SafeDelete_ByInnerVtable2(T*& slot) {
    DeleteVirtual{}.Dispose(slot);
}
// A listener (a piece's visual) through the deletion of its virtual base.
template <class T> void SafeDelete_ByVirtualBase(T*& slot) {
    DestroyObject{}.Dispose(slot);
}
// An object whose Release hides it and leaves the deletion to its manager.
template <class T> void SafeDelete_BySlot1(T*& slot) {
    ReleaseInterface{}.Dispose(slot);
}
template <class T> void SafeRelease_D3DObject(T*& slot) {
    ReleaseInterface{}.Dispose(slot);
}

// The virtual delete without a guard.
template <class T> void Deleter_DeleteObject(T*& slot) {
    delete slot;
    slot = nullptr;
}

// ---- Memory blocks -------------------------------------------------------------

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
