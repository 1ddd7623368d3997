// The engine's resizable array of plain values. It keeps no spare capacity:
// the storage always holds exactly Count elements, so every PushBack
// reallocates. Callers that know the final size Resize once and fill in.
// Elements are copied bytewise; new elements from growing are not initialised.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>

template <typename T> class DynArray {
    static_assert(std::is_trivially_copyable_v<T>, "DynArray copies its elements bytewise");

  public:
    DynArray() = default;
    explicit DynArray(uint32_t n) : Data(Allocate(n)), Count(n) {}
    DynArray(const DynArray& other) : Data(Allocate(other.Count)), Count(other.Count) {
        CopyElements(Data, other.Data, Count);
    }
    DynArray& operator=(const DynArray& other) {
        Assign(other);
        return *this;
    }
    ~DynArray() { Free(); }

    void Assign(const DynArray& other) {
        if (&other == this) return;
        Resize(other.Count);
        CopyElements(Data, other.Data, Count);
    }

    // No bounds check, as for a plain array.
    T* At(uint32_t i) { return Data + i; }
    const T* At(uint32_t i) const { return Data + i; }
    T* Back() { return Data + Count - 1; }
    const T* Back() const { return Data + Count - 1; }

    // Always allocates a new block of exactly n elements, even for the same
    // count; the first min(n, Count) elements are kept.
    void Resize(uint32_t n) {
        T* block = Allocate(n);
        if (Data) {
            CopyElements(block, Data, n < Count ? n : Count);
            Release(Data, Count);
        }
        Count = n;
        Data = block;
    }

    void PushBack(const T& value) {
        if (Count == UINT32_MAX) throw std::length_error("DynArray::PushBack");
        // The value may live in the old block: copy it before releasing that.
        T copy = value;
        T* block = Allocate(Count + 1);
        if (Data) {
            CopyElements(block, Data, Count);
            Release(Data, Count);
        }
        block[Count] = copy;
        Data = block;
        ++Count;
    }

    // Releases the storage; the array is empty afterwards, so a later Free or
    // the destructor does not release it twice.
    void Free() {
        if (Data) Release(Data, Count);
        Data = nullptr;
        Count = 0;
    }
    void Clear() { Free(); }

    [[no_unique_address]] std::allocator<T> Alloc;
    T* Data = nullptr;
    uint32_t Count = 0;

  private:
    // A zero-element block is still a block, as the allocation operator gives.
    T* Allocate(uint32_t n) { return Alloc.allocate(n); }
    void Release(T* block, uint32_t n) { Alloc.deallocate(block, n); }
    static void CopyElements(T* to, const T* from, uint32_t n) {
        if (n)
            std::memcpy(static_cast<void*>(to), static_cast<const void*>(from),
                        static_cast<size_t>(n) * sizeof(T));
    }
};
