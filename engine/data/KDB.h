// Typed tables of fixed-size binary records read whole from one data file.
//
// File layout with the header flag (every table of the game has it):
//   0 "KDB2"   4 u32 (not read)   8 u32 scramble mode   12 u32 scramble seed
//  16 the records back to back, scrambled as a whole when the mode is 1 or 2.
// The record count is the byte count after the header divided by the record
// size; a partial record at the end is ignored. Without the header flag the
// whole file is records. The records are used in place in the file image.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/data/FileReader.h"
#include "platform/win32/types.h"

namespace Kessap {

inline constexpr DWORD KDB_HEADER_SIZE = 16;
inline constexpr char KDB_MAGIC[4] = {'K', 'D', 'B', '2'};

// A sorted table names its key by specialising KDBKey for its record type:
//   using Key = ...;  static Key Of(const T&);  static bool Less(const Key&, const Key&);
// Without a specialisation a table keeps file order and offers no key lookup.
// Declare it right after the record type, before any table of it is used.
template <class T> struct KDBKey;

// The key of records whose first field is a signed 32-bit id.
template <class T> struct KDBFirstIdKey {
    using Key = std::int32_t;
    static Key Of(const T& record) {
        Key id;
        std::memcpy(&id, &record, sizeof id);
        return id;
    }
    static bool Less(const Key& a, const Key& b) { return a < b; }
};

template <class T>
concept KDBSorted = requires {
    typename KDBKey<T>::Key;
};

// A table whose records can hold what a damaged file gives and their users
// cannot take names a check by specialising KDBCheck; it runs on the records
// once they are read (and sorted):
//   static void Check(T* records, DWORD count);
template <class T> struct KDBCheck;

template <class T>
concept KDBChecked = requires(T* records, DWORD count) {
    KDBCheck<T>::Check(records, count);
};

// A program-wide table names its file by specialising KDBFile:
//   static constexpr const char* Name = "BtAction.dat";
template <class T> struct KDBFile;

class BASE_KDB {
  public:
    BASE_KDB() = default;
    BASE_KDB(const BASE_KDB&) = delete;
    BASE_KDB& operator=(const BASE_KDB&) = delete;
    virtual ~BASE_KDB();

    // Deletes the owned reader.
    virtual void Clear();
    // Reads the file on the first call; true when there is nothing more to do
    // or the records were attached, false (logged) when the first read failed.
    virtual bool Load();
    virtual bool Attach(void* records, DWORD bytes) = 0;
    virtual bool PostLoad() { return true; }

    // Takes ownership of the reader (the previous one is deleted).
    bool Init(FILESOURCE* reader, bool header, bool loadNow);
    // Clears the records but keeps reader and header flag. A reader reads only
    // once, so the table has no records afterwards.
    bool Reset(bool loadNow);

    FILESOURCE* GetSource() const { return source; }
    bool HasHeader() const { return header != 0; }

  protected:
    FILESOURCE* source = nullptr;
    BYTE header = 0;
};

template <class T> class KDB : public BASE_KDB {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>,
                  "records are used in place in the file image");
    static_assert(std::endian::native == std::endian::little, "records are little-endian");

  public:
    KDB() = default;
    KDB(FILESOURCE* reader, bool header, bool loadNow = false) { Init(reader, header, loadNow); }

    void Clear() override {
        BASE_KDB::Clear();
        records = nullptr;
        count = 0;
    }

    bool Load() override {
        if (!BASE_KDB::Load()) {
            records = nullptr;
            count = 0;
        }
        return records != nullptr;
    }

    bool Attach(void* data, DWORD bytes) override {
        if (!data || reinterpret_cast<std::uintptr_t>(data) % alignof(T) != 0) return false;
        records = static_cast<T*>(data);
        count = static_cast<DWORD>(bytes / sizeof(T));
        return true;
    }

    bool PostLoad() override {
        if constexpr (KDBSorted<T>) {
            using K = KDBKey<T>;
            std::stable_sort(records, records + count,
                             [](const T& a, const T& b) { return K::Less(K::Of(a), K::Of(b)); });
        }
        if constexpr (KDBChecked<T>) KDBCheck<T>::Check(records, count);
        return true;
    }

    DWORD Count() {
        if (!records) Load();
        return records ? count : 0;
    }

    T* Records() {
        if (!records) Load();
        return records;
    }

    T* End() {
        if (!records) Load();
        return records ? records + count : nullptr;
    }

    // Throws this table (as KDB<T>*, caught by a BASE_KDB* handler as well)
    // when it cannot be loaded or the index lies outside it.
    T& operator[](DWORD index) {
        if (!records && !Load()) throw this;
        if (index >= count) throw this;
        return records[index];
    }

    // The first record of the key in file order (binary search), or null.
    template <class K = KDBKey<T>>
    requires KDBSorted<T> T* Find(const typename K::Key& key) {
        if (!Records()) return nullptr;
        T* last = records + count;
        T* it = std::lower_bound(records, last, key,
                                 [](const T& r, const typename K::Key& k) { return K::Less(K::Of(r), k); });
        if (it == last || K::Less(key, K::Of(*it))) return nullptr;
        return it;
    }

    // The first record of the key in array order, or null.
    template <class K = KDBKey<T>>
    requires KDBSorted<T> T* FindLinear(const typename K::Key& key) {
        if (!Records()) return nullptr;
        for (T* it = records; it != records + count; ++it)
            if (!K::Less(K::Of(*it), key) && !K::Less(key, K::Of(*it))) return it;
        return nullptr;
    }

  private:
    T* records = nullptr;
    DWORD count = 0;
};

// The program-wide table of a record type: created on first use over a
// DATAFILEREADER of KDBFile<T>::Name (log flag clear, header flag set), loaded
// on first access, destroyed when the program ends.
template <class T> KDB<T>& KDB_Instance() {
    static KDB<T> table(new DATAFILEREADER(KDBFile<T>::Name, false), true, false);
    return table;
}

} // namespace Kessap
