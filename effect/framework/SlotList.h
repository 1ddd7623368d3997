// The array the effect manager and the billboard groups keep their objects
// in: a removed entry leaves null behind and its index waits in a queue for
// the next addition, so the array stays as long as its peak. Walks go by
// index and read each entry afresh, so entries added during a walk (which
// may grow the array) never leave a walker holding a stale reference.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

template <class T> class SlotList {
  public:
    // No entry, or every entry free.
    bool IsEmpty() const { return items.empty() || freeSlots.size() == items.size(); }
    // The array length, free entries included.
    int32_t Count() const { return static_cast<int32_t>(items.size()); }
    T* Get(int32_t i) const { return i >= 0 && i < Count() ? items[static_cast<std::size_t>(i)] : nullptr; }

    int32_t Append(T* p) {
        items.push_back(p);
        return Count() - 1;
    }
    // Into the earliest freed entry, else at the end.
    int32_t Add(T* p) {
        if (freeSlots.empty()) return Append(p);
        const int32_t i = freeSlots.front();
        freeSlots.pop_front();
        items[static_cast<std::size_t>(i)] = p;
        return i;
    }
    // An index that is not a taken entry is left alone, so that no index
    // waits in the queue twice.
    void Remove(int32_t i) {
        if (i < 0 || i >= Count() || !items[static_cast<std::size_t>(i)]) return;
        items[static_cast<std::size_t>(i)] = nullptr;
        freeSlots.push_back(i);
    }
    void Clear() {
        items.clear();
        freeSlots.clear();
    }
    // fn on each entry from `from` up to `to` (exclusive, and within the
    // array as it is at each step), null ones included.
    template <class F> void ForEach(F&& fn, int32_t from, int32_t to) {
        for (int32_t i = from; i < to && i < Count(); ++i)
            fn(items[static_cast<std::size_t>(i)]);
    }

  private:
    std::vector<T*> items;
    std::deque<int32_t> freeSlots;
};
