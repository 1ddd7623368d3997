// Command containers: compiled lists of named command sequences. Each entry has
// a name and a run of commands; each command a 16-bit code and a run of typed
// parameters (integer, float or string). The battle's anime files are read
// through it. The tables point straight into the reader's image.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

class FILESOURCE;
class KCC;
class ScriptParam;
class ScriptParamEx;

// Every command file ever compiled stores this word at offset 16 (after
// descrambling): the compiler and the loader must agree on it forever.
inline constexpr DWORD KCC_CHECK_WORD = 0x3143434Bu; // "KCC1"

inline constexpr DWORD KCC_HEADER_SIZE = 52;
inline constexpr DWORD KCC_ENTRY_SIZE = 12;
inline constexpr DWORD KCC_COMMAND_SIZE = 8;
inline constexpr int KCC_TYPES_PER_WORD = 10;

enum KCCParamType : int {
    KCC_PARAM_NONE = 0,
    KCC_PARAM_INT = 1,
    KCC_PARAM_FLOAT = 2,
    KCC_PARAM_STRING = 3,
};

// Header words, by byte offset.
enum : DWORD {
    KCC_OFS_MAGIC = 0,
    KCC_OFS_SCRAMBLE = 8, // mode, seed
    KCC_OFS_CHECK = 16,
    KCC_OFS_ENTRY_COUNT = 24,
    KCC_OFS_COMMAND_COUNT = 28,
    KCC_OFS_ENTRY_TABLE = 32,
    KCC_OFS_COMMAND_TABLE = 36,
    KCC_OFS_PARAM_TYPES = 40,
    KCC_OFS_PARAM_VALUES = 44,
    KCC_OFS_STRING_POOL = 48,
};

// A command: {container, record}. An empty handle answers code -1 and no
// parameters.
class KCCCommand {
  public:
    KCCCommand() = default;
    KCCCommand(const KCC* container, const BYTE* record) : container(container), record(record) {}

    bool IsEmpty() const { return record == nullptr; }
    int GetCode() const;
    int GetParamCount() const;
    // The parameter's 4 little-endian value bytes (possibly unaligned) and its
    // type; null and type 0 when out of range.
    const void* GetRaw(int index, int* type) const;
    int32_t GetInt(int index) const;
    float GetFloat(int index) const;
    // Numbers are formatted into scratch; a string parameter is the pool text.
    const char* GetString(int index, std::string& scratch) const;
    std::string ToString(int index) const;
    std::string& CopyString(int index, std::string& target) const;
    void ToParam(int index, ScriptParam& param) const;
    ScriptParamEx ToParamEx(int index) const;

  private:
    const KCC* container = nullptr;
    const BYTE* record = nullptr;
};

// An entry: {container, record}. An empty handle answers "" and no commands.
class KCCEntry {
  public:
    KCCEntry() = default;
    KCCEntry(const KCC* container, const BYTE* record) : container(container), record(record) {}

    bool IsEmpty() const { return record == nullptr; }
    const char* GetName() const;
    int GetCommandCount() const;
    KCCCommand GetCommand(int index) const;

  private:
    const KCC* container = nullptr;
    const BYTE* record = nullptr;
};

class KCC {
  public:
    KCC();
    // Takes ownership of the reader.
    explicit KCC(FILESOURCE* source);
    KCC(const KCC&) = delete;
    KCC& operator=(const KCC&) = delete;
    virtual ~KCC();
    virtual bool PostLoad() { return true; }

    // Drops the old reader and tables, takes the new reader, loads when asked.
    bool Init(FILESOURCE* source, bool loadNow);
    // Loads on first use; true when loaded. A failed container stays failed.
    bool load();

    bool IsEmpty();
    int CommandCount();
    int EntryCount();
    KCCEntry FindEntry(const char* name);
    KCCEntry GetEntry(int index);
    // Lookups that had to scan the entry table (the name cache missed).
    int ScanCount() const { return scanCount; }

  private:
    friend class KCCEntry;
    friend class KCCCommand;

    void Clear();
    void Forget();
    static bool Validate(const BYTE* image, DWORD size, uint64_t* paramCount);

    struct CacheSlot {
        std::string name;
        const BYTE* entry = nullptr;
    };

    FILESOURCE* source = nullptr;
    const BYTE* header = nullptr;
    const BYTE* entryBegin = nullptr;
    const BYTE* entryEnd = nullptr;
    const BYTE* commandBegin = nullptr;
    const BYTE* commandEnd = nullptr;
    const BYTE* paramTypes = nullptr;
    const BYTE* paramValues = nullptr;
    const char* stringPool = nullptr;
    CacheSlot cache[2];
    // Checked at load: every parameter index below it lies inside both
    // parameter arrays.
    uint64_t paramCount = 0;
    int scanCount = 0;
};
