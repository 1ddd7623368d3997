/*
 * Serves named command lists straight from a file image held by the source, without copying the
 * tables. The first accessor to run triggers load, which descrambles the image in place, has
 * Validate check the tables, and only then sets the pointers that the accessors follow. KCCEntry
 * and KCCCommand are light handles made of the container and a record address in that image, so
 * they are usable only while the container keeps its source. Their getters do no table checks of
 * their own beyond the index, and rely on what Validate has established.
 */
#include "engine/data/KCC.h"

#include <cstring>

#include "engine/core/DeletePolicy.h"
#include "engine/data/FileReader.h"
#include "engine/core/Log.h"
#include "engine/core/NumText.h"
#include "engine/data/Scramble.h"
#include "engine/data/ScriptParam.h"

namespace {

// The tables may sit at any byte offset: read their words byte-wise.
DWORD ReadU32(const BYTE* p) {
    // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
    // Bytes 10 02 00 00 (hex) give 0x210, that is 528, on a host of either byte order.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

// The step through uint16_t makes FF FF read as -1, which lets Validate recognise a negative
// parameter count.
int16_t ReadI16(const BYTE* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// Entry record fields.
DWORD EntryName(const BYTE* e) {
    return ReadU32(e);
}
DWORD EntryCommandCount(const BYTE* e) {
    return ReadU32(e + 4);
}
// An index into the command table, not a byte offset; GetCommand scales it by KCC_COMMAND_SIZE.
DWORD EntryFirstCommand(const BYTE* e) {
    return ReadU32(e + 8);
}

// Command record fields.
int CommandCode(const BYTE* c) {
    return ReadI16(c);
}
int CommandParamCount(const BYTE* c) {
    return ReadI16(c + 2);
}
// One index serves both parameter arrays: the packed types and the 4-byte values.
DWORD CommandFirstParam(const BYTE* c) {
    return ReadU32(c + 4);
}

// Ten 3-bit types share a word, lowest bits first, and the top two bits stay unused. Parameter 13
// lies in word 1 (byte 4) at shift 3 * 3 = 9. The result can be 4 to 7, which the getters treat
// like a missing parameter.
int ParamType(const BYTE* types, uint64_t p) {
    DWORD word = ReadU32(types + (p / KCC_TYPES_PER_WORD) * 4);
    return static_cast<int>((word >> (3 * (p % KCC_TYPES_PER_WORD))) & 7);
}

// Rounds up: 21 parameters need (21 + 9) / 10 = 3 words, and 0 need none.
uint64_t TypeWordsFor(uint64_t params) {
    return (params + KCC_TYPES_PER_WORD - 1) / KCC_TYPES_PER_WORD;
}

} // namespace

// KCC

KCC::KCC() = default;

// Only stores the reader; the file is read when an accessor first calls load.
KCC::KCC(FILESOURCE* source) : source(source) {}

KCC::~KCC() {
    Clear();
}

// Resets what points into the image but leaves the source alone, so load can use it after a
// failure and still name the file in the log. The scan counter carries on.
void KCC::Forget() {
    header = nullptr;
    entryBegin = entryEnd = nullptr;
    commandBegin = commandEnd = nullptr;
    paramTypes = paramValues = nullptr;
    stringPool = nullptr;
    // The slots hold record addresses of the old image and must go together with it.
    for (auto& slot : cache) {
        slot.name.clear();
        slot.entry = nullptr;
    }
    paramCount = 0;
}

void KCC::Clear() {
    SafeDelete(source);
    Forget();
}

// Without loadNow the result is true whatever the file holds, and a bad file shows only at the
// first access. The new reader must not be the one already held, because Clear deletes that one
// first.
bool KCC::Init(FILESOURCE* newSource, bool loadNow) {
    Clear();
    source = newSource;
    return loadNow ? load() : true;
}

// Every offset, count and index the accessors will follow is checked here
// against the image, so that they never leave it.
bool KCC::Validate(const BYTE* image, DWORD size, uint64_t* outParamCount) {
    // The sums below are formed in 64 bits so that they cannot wrap: 0x20000000 commands of 8
    // bytes would come to 0 in 32 bits and pass the size check.
    const uint64_t entries = ReadU32(image + KCC_OFS_ENTRY_COUNT);
    const uint64_t commands = ReadU32(image + KCC_OFS_COMMAND_COUNT);
    const uint64_t entryOfs = ReadU32(image + KCC_OFS_ENTRY_TABLE);
    const uint64_t commandOfs = ReadU32(image + KCC_OFS_COMMAND_TABLE);
    const uint64_t typesOfs = ReadU32(image + KCC_OFS_PARAM_TYPES);
    const uint64_t valuesOfs = ReadU32(image + KCC_OFS_PARAM_VALUES);
    const uint64_t poolOfs = ReadU32(image + KCC_OFS_STRING_POOL);

    // A table may end exactly at the end of the image, hence the comparison with greater than.
    if (entryOfs + entries * KCC_ENTRY_SIZE > size) return false;
    if (commandOfs + commands * KCC_COMMAND_SIZE > size) return false;
    if (poolOfs > size) return false;

    // A pool offset is a terminated text when a NUL of the pool follows it:
    // every offset before the pool's last NUL qualifies.
    uint64_t textLimit = 0;
    // Scans back from the end, with i one past the byte looked at so that the unsigned counter
    // cannot wrap. With size 100, pool at 80 and the last NUL at byte 95, the limit is 16 and
    // offsets 0 to 15 qualify. A pool without a NUL leaves 0, which refuses any name or text
    // parameter.
    for (uint64_t i = size; i > poolOfs; --i) {
        if (image[i - 1] == 0) {
            textLimit = i - poolOfs;
            break;
        }
    }

    // The parameter arrays have no stated length: they must hold every run
    // the commands name.
    uint64_t params = 0;
    const BYTE* command = image + commandOfs;
    for (uint64_t c = 0; c < commands; ++c, command += KCC_COMMAND_SIZE) {
        const int count = CommandParamCount(command);
        // Must come before the cast below, which would turn a negative count into a huge one.
        if (count < 0) return false;
        // A command without parameters may carry any first index, since nothing follows it.
        if (count == 0) continue;
        // The largest run end becomes the array length: runs starting at 2 and 6 with 3 parameters
        // apiece give 5 and 9, so the arrays must hold 9.
        const uint64_t end = uint64_t{CommandFirstParam(command)} + static_cast<uint64_t>(count);
        if (end > params) params = end;
    }
    if (params > 0) {
        if (typesOfs + TypeWordsFor(params) * 4 > size) return false;
        if (valuesOfs + params * 4 > size) return false;
    }

    const BYTE* entry = image + entryOfs;
    for (uint64_t e = 0; e < entries; ++e, entry += KCC_ENTRY_SIZE) {
        if (EntryName(entry) >= textLimit) return false;
        const uint64_t count = EntryCommandCount(entry);
        // As with parameters, the first index matters only when the run is not empty. The 64-bit
        // count makes the sum 64-bit as well.
        if (count > 0 && EntryFirstCommand(entry) + count > commands) return false;
    }

    // Bounded by the image: params <= size / 4 here.
    const BYTE* types = image + typesOfs;
    const BYTE* values = image + valuesOfs;
    for (uint64_t p = 0; p < params; ++p) {
        // Only string values are pool offsets; integers and floats may hold any bits. Slots below
        // the highest run end are checked even when no command names them.
        if (ParamType(types, p) == KCC_PARAM_STRING && ReadU32(values + p * 4) >= textLimit) return false;
    }
    *outParamCount = params;
    return true;
}

bool KCC::load() {
    // The file gets one attempt. After it, a set header is what tells a loaded container from a
    // failed one.
    if (!source || source->WasTried()) return header != nullptr;
    source->EnsureLoaded();
    BYTE* image = source->GetImage();
    const DWORD size = source->GetSize();
    uint64_t params = 0;
    // The header must be whole before the descramble length is formed.
    if (image && size >= KCC_HEADER_SIZE && std::memcmp(image, "KCC ", 4) == 0) {
        SCRAMBLEKEY key;
        std::memcpy(&key, image + KCC_OFS_SCRAMBLE, sizeof key);
        // The scrambled part starts at the check word and so covers the counts and offsets too;
        // none of them can be read before this call. An image of 1000 bytes has 984 to descramble.
        const bool plain = DescrambleClearKey(&key, size - KCC_OFS_CHECK, image + KCC_OFS_CHECK, nullptr);
        // Stored back so that the key words in the header agree with the bytes now in the image.
        if (plain) std::memcpy(image + KCC_OFS_SCRAMBLE, &key, sizeof key);
        // The order matters: the check word shows whether the descrambling gave sensible bytes
        // before Validate reads counts from them.
        if (plain && ReadU32(image + KCC_OFS_CHECK) == KCC_CHECK_WORD && Validate(image, size, &params)) {
            header = image;
            entryBegin = image + ReadU32(image + KCC_OFS_ENTRY_TABLE);
            entryEnd = entryBegin + uint64_t{ReadU32(image + KCC_OFS_ENTRY_COUNT)} * KCC_ENTRY_SIZE;
            commandBegin = image + ReadU32(image + KCC_OFS_COMMAND_TABLE);
            commandEnd = commandBegin + uint64_t{ReadU32(image + KCC_OFS_COMMAND_COUNT)} * KCC_COMMAND_SIZE;
            // Unchecked (and never followed) when no command has parameters.
            if (params > 0) {
                paramTypes = image + ReadU32(image + KCC_OFS_PARAM_TYPES);
                paramValues = image + ReadU32(image + KCC_OFS_PARAM_VALUES);
            }
            stringPool = reinterpret_cast<const char*>(image + ReadU32(image + KCC_OFS_STRING_POOL));
            paramCount = params;
            for (auto& slot : cache) {
                slot.name.clear();
                slot.entry = nullptr;
            }
            // Runs last, so that an override finds the tables in place.
            return PostLoad();
        }
    }
    // The source is kept, and its tried flag stops later calls from reading and logging again.
    Forget();
    Log_Printf("KCC::load:Error \"%s\" has not been loaded.", source->GetName());
    return false;
}

// A container that failed to load counts as empty too.
bool KCC::IsEmpty() {
    return !load() || CommandCount() == 0;
}

int KCC::CommandCount() {
    // The cast to int cannot overflow: Validate holds the count to at most the image size divided
    // by 8.
    return load() ? static_cast<int>(ReadU32(header + KCC_OFS_COMMAND_COUNT)) : 0;
}

int KCC::EntryCount() {
    return load() ? static_cast<int>(ReadU32(header + KCC_OFS_ENTRY_COUNT)) : 0;
}

KCCEntry KCC::GetEntry(int index) {
    if (!load() || index < 0 || index >= EntryCount()) return KCCEntry();
    return KCCEntry(this, entryBegin + static_cast<size_t>(index) * KCC_ENTRY_SIZE);
}

// The two most recent hits are kept, newest in slot 0, so alternating between two names scans the
// table once for each. Names compare byte for byte, case included, and the first of equal names
// wins. A name that is not found is not remembered and scans again next time.
KCCEntry KCC::FindEntry(const char* name) {
    if (!load() || !entryBegin || !stringPool || !name) return KCCEntry();
    // The entry is tested first because a cleared slot has an empty name, which would otherwise
    // match a lookup of "".
    if (cache[0].entry && cache[0].name == name) return KCCEntry(this, cache[0].entry);
    if (cache[1].entry && cache[1].name == name) {
        std::swap(cache[0], cache[1]);
        return KCCEntry(this, cache[0].entry);
    }
    ++scanCount;
    for (const BYTE* e = entryBegin; e < entryEnd; e += KCC_ENTRY_SIZE) {
        if (std::strcmp(stringPool + EntryName(e), name) != 0) continue;
        // The older hit moves down before slot 0 is overwritten; what slot 1 held is dropped.
        cache[1] = std::move(cache[0]);
        cache[0].name = name;
        cache[0].entry = e;
        return KCCEntry(this, e);
    }
    return KCCEntry();
}

// KCCEntry

const char* KCCEntry::GetName() const {
    // Points into the pool, so the text lasts no longer than the image. Validate made sure that it
    // is terminated.
    return record ? container->stringPool + EntryName(record) : "";
}

int KCCEntry::GetCommandCount() const {
    return record ? static_cast<int>(EntryCommandCount(record)) : 0;
}

// The index counts within the entry: with first command 40, index 2 is record 42, at byte 336 of
// the command table.
KCCCommand KCCEntry::GetCommand(int index) const {
    if (!record || index < 0 || index >= GetCommandCount()) return KCCCommand();
    const uint64_t c = uint64_t{EntryFirstCommand(record)} + static_cast<uint64_t>(index);
    return KCCCommand(container, container->commandBegin + c * KCC_COMMAND_SIZE);
}

// KCCCommand

int KCCCommand::GetCode() const {
    // A stored code of FFFF reads as -1 as well; IsEmpty tells such a command from an empty
    // handle.
    return record ? CommandCode(record) : -1;
}

int KCCCommand::GetParamCount() const {
    return record ? CommandParamCount(record) : 0;
}

// The type is written before anything can fail, so a caller may switch on it even when null comes
// back; ToParam does so. With first parameter 12, index 1 gives p = 13 and the value at byte 52.
const void* KCCCommand::GetRaw(int index, int* type) const {
    if (type) *type = KCC_PARAM_NONE;
    if (!record || !container || !container->paramTypes || !container->paramValues) return nullptr;
    if (index < 0 || index >= GetParamCount()) return nullptr;
    const uint64_t p = uint64_t{CommandFirstParam(record)} + static_cast<uint64_t>(index);
    if (p >= container->paramCount) return nullptr;
    if (type) *type = ParamType(container->paramTypes, p);
    return container->paramValues + p * 4;
}

int32_t KCCCommand::GetInt(int index) const {
    int type;
    const BYTE* raw = static_cast<const BYTE*>(GetRaw(index, &type));
    if (!raw) return 0;
    const DWORD bits = ReadU32(raw);
    switch (type) {
    case KCC_PARAM_INT:
        return static_cast<int32_t>(bits);
    case KCC_PARAM_FLOAT: {
        float f;
        // Copying the bits reinterprets them as a float without breaking the aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        return ScriptParam_FloatToInt(f);
    }
    case KCC_PARAM_STRING:
        // The low 32 bits of the 64-bit result are kept, so a parsed 4294967295 becomes -1.
        return static_cast<int32_t>(
            static_cast<uint32_t>(TextToInt64(container->stringPool + bits, false, nullptr)));
    default:
        return 0;
    }
}

float KCCCommand::GetFloat(int index) const {
    int type;
    const BYTE* raw = static_cast<const BYTE*>(GetRaw(index, &type));
    if (!raw) return 0.0f;
    const DWORD bits = ReadU32(raw);
    switch (type) {
    case KCC_PARAM_INT:
        // Integers beyond 2^24 can lose their last digits here: 16777217 becomes 16777216.
        return static_cast<float>(static_cast<int32_t>(bits));
    case KCC_PARAM_FLOAT: {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case KCC_PARAM_STRING:
        return ScriptParam_NarrowFloat(TextToDouble(container->stringPool + bits, false, nullptr));
    default:
        return 0.0f;
    }
}

// The result points into scratch for numbers and into the pool for text, so the caller must keep
// scratch alive and unchanged while using it. A text parameter or a missing one leaves scratch
// untouched.
const char* KCCCommand::GetString(int index, std::string& scratch) const {
    int type;
    const BYTE* raw = static_cast<const BYTE*>(GetRaw(index, &type));
    if (!raw) return "";
    const DWORD bits = ReadU32(raw);
    switch (type) {
    case KCC_PARAM_INT:
        scratch = std::to_string(static_cast<int32_t>(bits));
        return scratch.c_str();
    case KCC_PARAM_FLOAT: {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        scratch = ScriptParam_FloatText(f);
        return scratch.c_str();
    }
    case KCC_PARAM_STRING:
        return container->stringPool + bits;
    default:
        return "";
    }
}

std::string KCCCommand::ToString(int index) const {
    std::string scratch;
    // The text is copied into the returned string before the local scratch is destroyed.
    return GetString(index, scratch);
}

std::string& KCCCommand::CopyString(int index, std::string& target) const {
    // A separate buffer keeps the text being assigned apart from the target it replaces.
    std::string scratch;
    target = GetString(index, scratch);
    return target;
}

// A missing parameter or unknown type sets an empty text instead of leaving the old value in
// param.
void KCCCommand::ToParam(int index, ScriptParam& param) const {
    int type;
    const BYTE* raw = static_cast<const BYTE*>(GetRaw(index, &type));
    const DWORD bits = raw ? ReadU32(raw) : 0;
    switch (type) {
    case KCC_PARAM_INT:
        param.SetInt(static_cast<int32_t>(bits));
        break;
    case KCC_PARAM_FLOAT: {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        param.SetFloat(f);
        break;
    }
    case KCC_PARAM_STRING:
        param.SetText(container->stringPool + bits);
        break;
    default:
        param.SetText("");
        break;
    }
}

ScriptParamEx KCCCommand::ToParamEx(int index) const {
    ScriptParamEx param;
    ToParam(index, param);
    return param;
}
