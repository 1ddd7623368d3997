/*
 * Captures the running game, writes it to numbered slot files, and lists and loads them.
 * PushGameData takes a snapshot into PendingSave and SaveGameToSlot writes that snapshot, so a
 * save holds the last captured point and not the moment of saving. LoadGameData goes the other
 * way: read, unscramble, check, and only then replace the running game. SaveSlotTable caches
 * headers and times for the menu; it is filled from disk once and afterwards kept up by each
 * successful save. The automatic slot also carries the first nine script variables, which
 * SystemVars_Load and SystemVars_Store move on their own.
 */
#include "script/GameHooks.h"
#include "script/SaveSlots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/app/App.h"
#include "engine/app/AppPlatform.h"
#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/d3dx9/bytes.h"
#include "platform/win32/file.h"
#include "platform/win32/memory.h"
#include "script/AdventureScene.h"
#include "script/CScript.h"
#include "script/ScriptSeams.h"
#include "script/TitleData.h"

// The last captured or loaded game, kept plain; empty data means that there is nothing to save
// yet.
SaveRecord PendingSave;
SaveSlotInfo SaveSlotTable[SAVE_SLOT_COUNT];

namespace {

constexpr char kModule[] = "saveload";

// Texts in the game's code page.
// "确定覆盖原记录保存吗？"
const char kOverwriteText[] =
    "\xC8\xB7\xB6\xA8\xB8\xB2\xB8\xC7\xD4\xAD\xBC\xC7\xC2\xBC\xB1\xA3\xB4\xE6\xC2\xF0\xA3\xBF";
const char kConfirmCaption[] = "\xC8\xB7\xC8\xCF"; // "确认"
// "游戏数据保存失败。"
const char kSaveFailedText[] = "\xD3\xCE\xCF\xB7\xCA\xFD\xBE\xDD\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA1\xA3";
const char kWarningCaption[] = "\xBE\xAF\xB8\xE6\xA3\xA1"; // "警告！"
// "游戏数据已经保存。"
const char kSavedText[] = "\xD3\xCE\xCF\xB7\xCA\xFD\xBE\xDD\xD2\xD1\xBE\xAD\xB1\xA3\xB4\xE6\xA1\xA3";
const char kReportCaption[] = "\xB1\xA8\xB8\xE6"; // "报告"
// "游戏数据读取失败。"
const char kLoadFailedText[] = "\xD3\xCE\xCF\xB7\xCA\xFD\xBE\xDD\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC\xA1\xA3";
// "队伍人数或物品种类超过255，无法保存。": the party block keeps both counts in a byte.
const char kPartyTooLargeText[] =
    "\xB6\xD3\xCE\xE9\xC8\xCB\xCA\xFD\xBB\xF2\xCE\xEF\xC6\xB7\xD6\xD6\xC0\xE0\xB3\xAC"
    "\xB9\xFD\x32\x35\x35\xA3\xAC\xCE\xDE\xB7\xA8\xB1\xA3\xB4\xE6\xA1\xA3";
// "%04d/%02d/%02d　%02d:%02d　%s" and "----/--/--　--:--　没有数据"; the
// separators are the full-width space.
const char kSlotFormat[] = "%04d/%02d/%02d\xA1\xA1%02d:%02d\xA1\xA1%s";
const char kEmptySlotText[] = "----/--/--\xA1\xA1--:--\xA1\xA1\xC3\xBB\xD3\xD0\xCA\xFD\xBE\xDD";

// Stays set until SaveSlots_Reset, so slot files changed from elsewhere meanwhile do not show in
// the table.
bool g_tableFilled = false;

// Copies a text into a fixed field, cut to leave room for the zero byte.
template <size_t N> void SetField(char (&field)[N], const char* text) {
    // strncpy writes no zero byte when the text fills all N - 1 places; the cleared field supplies
    // it. A null text leaves the field empty.
    std::memset(field, 0, N);
    if (text) std::strncpy(field, text, N - 1);
}

void PutU32(uint8_t* at, uint32_t v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

const char* SlotPath(int slot) {
    return File_MakePath(PATH_SAVE, slot);
}

// Length of a zero-terminated text from offset, inside [0, end); -1 when no
// zero byte is there.
int64_t TextLength(const uint8_t* data, size_t offset, size_t end) {
    // Must come first: with offset past end, the unsigned end - offset would wrap to a huge
    // length.
    if (offset >= end) return -1;
    const void* zero = std::memchr(data + offset, 0, end - offset);
    return zero ? static_cast<const uint8_t*>(zero) - (data + offset) : -1;
}

// The state block's structure, without restoring anything; top receives the
// last frame's file name (empty without frames).
bool CheckStateBlock(const Plat_ByteReader& r, size_t* end, std::string* top) {
    // Walks the block in order: length, "SCRM", a counted list of 4-byte values, one 4-byte
    // number, a counted list of entries (6 bytes and a text), a counted list of frames (a text and
    // 4 bytes), and at least one closing byte.
    uint32_t length = 0;
    // Also makes sure that the four bytes of the mark exist before they are compared.
    if (!r.U32(0, length) || length < 21 || length > r.Size()) return false;
    if (std::memcmp(r.Data() + 4, "SCRM", 4) != 0) return false;
    // Bounded by the block's own length, so that a wrong count cannot run on into the mode and
    // party data behind it.
    const Plat_ByteReader block(r.Data(), length);
    size_t at = 8;
    uint32_t count = 0;
    if (!block.U32(at, count) || !block.Has(at + 4, static_cast<size_t>(count) * 4)) return false;
    at += 4 + static_cast<size_t>(count) * 4;
    uint32_t globals = 0;
    if (!block.U32(at, globals) || !block.U32(at + 4, count)) return false;
    at += 8;
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry takes at least 7 bytes, so an absurd count soon runs out of block and fails.
        if (!block.Has(at, 6)) return false;
        const int64_t n = TextLength(block.Data(), at + 6, block.Size());
        if (n < 0) return false;
        at += 6 + static_cast<size_t>(n) + 1;
    }
    if (!block.U32(at, count)) return false;
    at += 4;
    top->clear();
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t n = TextLength(block.Data(), at, block.Size());
        if (n < 0) return false;
        if (i + 1 == count)
            top->assign(reinterpret_cast<const char*>(block.Data() + at), static_cast<size_t>(n));
        at += static_cast<size_t>(n) + 1;
        if (!block.Has(at, 4)) return false;
        at += 4;
    }
    // The end handed back is the stated length and not the place reached, so spare bytes inside
    // the block are accepted.
    if (!block.Has(at, 1)) return false;
    *end = length;
    return true;
}

// The variable table at the start of a plain data block: count and values.
bool SavedVariables(const std::vector<uint8_t>& data, uint32_t* count) {
    // The count lies at offset 8 and the values from 12 on, the first list that CheckStateBlock
    // walks. Nine variables need a block of at least 12 + 36 = 48 bytes.
    const Plat_ByteReader r(data.data(), data.size());
    uint32_t length = 0;
    if (!r.U32(0, length) || length > data.size() || !r.U32(8, *count)) return false;
    return Plat_ByteReader(data.data(), length).Has(12, static_cast<size_t>(*count) * 4);
}

// Slot 20's file, plain.
bool ReadAutoSlot(SaveRecord& record) {
    // Before the first save point there is no slot 20: a first run, not a
    // read error for the log.
    const std::string path = SlotPath(SAVE_SLOT_AUTO);
    if (path.empty() || !File_Exists(path.c_str())) return false;
    if (!ReadSaveFile(record, path.c_str())) return false;
    // The scramble is its own inverse, so the same call with the header's seed gives the plain
    // data.
    SaveData_Scramble(record.data, record.header.seed);
    return !record.data.empty();
}

int SlotOfCommand(UINT command, UINT first) {
    // The lower bound is tested first because the subtraction is unsigned; it would wrap for a
    // command below first.
    if (command < first || command >= first + SAVE_SLOT_COUNT) return -1;
    return static_cast<int>(command - first);
}

// A save killed before its rename leaves its temporary file beside the
// slot, which itself stays whole; nothing reads such a file.
void RemoveStaleTemporary(int slot) {
    const std::string path = SlotPath(slot);
    // Usually there is no such file; the failed delete is harmless and its result is not looked
    // at.
    if (!path.empty()) DeleteFileA((path + FILE_SAVE_TEMP_SUFFIX).c_str());
}

void FillTable() {
    if (g_tableFilled) return;
    // Set before the work, so the files are tried once even when some cannot be read.
    g_tableFilled = true;
    RemoveStaleTemporary(TITLE_FLAGS_SLOT);
    for (int n = 0; n < SAVE_SLOT_COUNT; ++n) {
        SaveSlotInfo& entry = SaveSlotTable[n];
        entry = SaveSlotInfo{};
        RemoveStaleTemporary(n);
        const std::string path = SlotPath(n);
        if (path.empty()) continue;
        // A missing slot file is an empty slot: its file is made when the
        // slot is first written, not for every slot the menu lists.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        WIN32_FILE_ATTRIBUTE_DATA info{};
        DWORD read = 0;
        FILETIME local{};
        // Only the header is read here, not the data, so a slot listed as valid can still be
        // refused by LoadGameData. The time shown is the file's last write in local time.
        if (GetFileSize(file, nullptr) > 0 &&
            GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info) &&
            ReadFile(file, &entry.header, sizeof entry.header, &read, nullptr) &&
            read == sizeof entry.header && entry.header.size != 0 &&
            FileTimeToLocalFileTime(&info.ftLastWriteTime, &local) &&
            FileTimeToSystemTime(&local, &entry.time)) {
            // The bytes come from disk and may fill the whole field; the menu text prints the
            // title up to its zero byte.
            entry.header.title[sizeof entry.header.title - 1] = '\0';
            entry.header.label[sizeof entry.header.label - 1] = '\0';
            entry.valid = 1;
        } else {
            // The header is read straight into the entry, so a failure in a later step must wipe
            // it again.
            entry = SaveSlotInfo{};
        }
        CloseHandle(file);
    }
}

} // namespace

void SaveRecord::Clear() {
    header = SaveHeader{};
    // Only a starting value: WriteSaveFile puts the real total into the file.
    header.size = SAVE_HEADER_SIZE;
    header.version = SAVE_VERSION;
    data.clear();
    data.reserve(2048);
}

void AppendBytes(std::vector<uint8_t>& list, const void* bytes, size_t count) {
    // Leaves before the pointer is touched, so an empty vector's null data() is fine.
    if (count == 0) return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    list.insert(list.end(), p, p + count);
}

// The label a load resumes at when the caller names none: the nearest one at or before the running
// frame's position. Null without frames, which SetField turns into an empty label.
const char* DefaultResumeLabel() {
    const std::vector<ScriptFrame*>& frames = ScriptMachine.Frames();
    if (frames.empty()) return nullptr;
    const ScriptFrame* running = frames.back();
    return running->code->LabelAtOrBefore(running->position);
}

// XORs the data with a key stream made from the seed, so running it twice with the same seed
// restores the bytes. Seed 0 means plain data.
void SaveData_Scramble(std::vector<uint8_t>& data, uint32_t seed) {
    if (seed == 0) return;
    uint32_t key = seed;
    // Only whole groups of four are changed: of 10 bytes the first 8 are scrambled and the last 2
    // stay as they are.
    for (size_t at = 0; at + 4 <= data.size(); at += 4) {
        // The key advances before its first use, so the seed itself is never XORed in. Any change
        // here makes existing scrambled saves unreadable.
        key = (key * SAVE_SCRAMBLE_MULTIPLIER) | (key >> SAVE_SCRAMBLE_SHIFT);
        for (int i = 0; i < 4; ++i)
            data[at + i] ^= static_cast<uint8_t>(key >> (8 * i));
    }
}

// Walks plain data without restoring anything: state block, a 4-byte count with that many mode
// bytes, then the party block with its units, entries and gems. Scrambled data must be undone
// first.
bool SaveData_Check(const uint8_t* data, size_t size, size_t* partyOffset, std::string* topFrame) {
    if (!data) return false;
    const Plat_ByteReader r(data, size);
    size_t at = 0;
    std::string top;
    if (!CheckStateBlock(r, &at, &top)) return false;
    uint32_t modes = 0;
    // At least one mode byte is required.
    if (!r.U32(at, modes) || modes == 0 || !r.Has(at + 4, modes)) return false;
    at += 4 + modes;
    const size_t party = at;
    uint8_t count = 0;
    // The counts here are single bytes, which is why PushGameData refuses more than 255.
    if (!r.U8(at, count) || !r.Has(at + 1, count * SAVE_PARTY_UNIT_SIZE)) return false;
    at += 1 + count * SAVE_PARTY_UNIT_SIZE;
    if (!r.U8(at, count) || !r.Has(at + 1, count * SAVE_PARTY_ENTRY_SIZE)) return false;
    at += 1 + count * SAVE_PARTY_ENTRY_SIZE;
    if (!r.Has(at, SAVE_PARTY_GEM_SIZE)) return false;
    // The rules layer checks the values too (slot counts, gem kinds, item
    // counts, races): a bad block must not replace the running party.
    if (!ScriptRules.CheckParty(data + party, size - party)) return false;
    // Both results are optional and are written only once every check has passed. The offset tells
    // LoadGameData where the party starts.
    if (partyOffset) *partyOffset = party;
    if (topFrame) *topFrame = std::move(top);
    return true;
}

// Writes header, data length and data, with the data exactly as given: scrambling is up to the
// caller.
bool WriteSaveFile(const SaveRecord& record, const char* path) {
    // The limit ReadSaveFile applies too, so an accepted record does not come back as too large.
    if (record.data.size() > SAVE_FILE_LIMIT - SAVE_DATA_OFFSET) {
        Log_Printf("%s:%s: error. data too long. size(%u)", kModule, "WriteSaveFile",
                   static_cast<unsigned>(record.data.size()));
        return false;
    }
    std::vector<uint8_t> buffer;
    buffer.reserve(2048);
    AppendBytes(buffer, &record.header, sizeof record.header);
    uint8_t length[4];
    PutU32(length, static_cast<uint32_t>(record.data.size()));
    AppendBytes(buffer, length, 4);
    AppendBytes(buffer, record.data.data(), record.data.size());
    // The first four bytes of the header hold the total size, known only now: 100 bytes of data
    // give SAVE_DATA_OFFSET + 100. The record's own size field is left alone.
    PutU32(buffer.data(), static_cast<uint32_t>(buffer.size()));
    return File_Save(path, buffer.data(), static_cast<DWORD>(buffer.size())) != 0;
}

bool ReadSaveFile(SaveRecord& record, const char* path) {
    // Cleared first, so a failed read leaves an empty record and not the previous contents. On
    // success the data is still scrambled as stored.
    record.header = SaveHeader{};
    record.data.clear();
    record.data.reserve(2048);
    DWORD size = 0;
    // One byte past the limit tells an oversized file from one at the limit.
    void* file = path && path[0] ? File_Load(path, &size, SAVE_FILE_LIMIT + 1) : nullptr;
    if (!file || size == 0) {
        // A load can hand back a block with size zero; it still has to be freed.
        if (file) LocalFree(file);
        return false;
    }
    const Plat_ByteReader r(static_cast<const uint8_t*>(file), size);
    uint32_t total = 0, length = 0;
    bool ok = false;
    // Each test relies on the one before it. The stored total and the data length must both agree
    // with the real size, so a file cut short or with bytes added is refused.
    if (size > SAVE_FILE_LIMIT)
        Log_Printf("%s:%s: error. file too large. \"%s\"", kModule, "ReadSaveFile", path);
    else if (!r.U32(0, total) || !r.U32(SAVE_HEADER_SIZE, length))
        Log_Printf("%s:%s: error. file too short. size(%u) \"%s\"", kModule, "ReadSaveFile",
                   static_cast<unsigned>(size), path);
    else if (!r.Has(SAVE_DATA_OFFSET, length) || total != size || SAVE_DATA_OFFSET + length != size)
        Log_Printf("%s:%s: error. invalid length. size(%u) total(%u) data(%u) \"%s\"", kModule,
                   "ReadSaveFile", static_cast<unsigned>(size), total, length, path);
    else
        ok = true;
    if (ok) {
        std::memcpy(&record.header, r.Data(), SAVE_HEADER_SIZE);
        record.header.title[sizeof record.header.title - 1] = '\0';
        record.header.label[sizeof record.header.label - 1] = '\0';
        record.data.assign(r.Data() + SAVE_DATA_OFFSET, r.Data() + SAVE_DATA_OFFSET + length);
    }
    // Only after the copies above, since the reader just points into this memory.
    LocalFree(file);
    return ok;
}

bool PushGameData(const char* title, const char* label, int automatic) {
    // Built aside, so that a failure leaves the last good pending save.
    std::vector<uint8_t> data;
    data.reserve(2048);
    if (!GetScriptData(data)) {
        Log_Printf("%s:%s: error. GetScriptData", kModule, "PushGameData");
        return false;
    }
    int units = 0, entries = 0;
    ScriptRules.PartyCounts(&units, &entries);
    if (units > 255 || entries > 255) {
        Log_Printf("%s:%s: error. party too large. units(%d) items(%d)", kModule, "PushGameData", units,
                   entries);
        App_DialogMessageBox(MainWindow, kPartyTooLargeText, kWarningCaption, MB_OK);
        return false;
    }
    if (!ScriptRules.SaveParty(data)) return false;
    // Without a title the old header stays and only the data is replaced. PendingSave changes only
    // from here on, after every step that can fail.
    if (title) {
        PendingSave.header.size = SAVE_HEADER_SIZE;
        PendingSave.header.version = SAVE_VERSION;
        SetField(PendingSave.header.title, title);
        if (!label || !label[0]) label = DefaultResumeLabel();
        SetField(PendingSave.header.label, label);
    }
    PendingSave.data = std::move(data);
    // An automatic capture also returns the result of the write: false can mean that PendingSave
    // is new but the file was not written.
    return automatic ? SaveGameToSlot(SAVE_CMD_AUTO) : true;
}

bool SaveGameToSlot(UINT command) {
    const int slot = SlotOfCommand(command, SAVE_CMD_SAVE_FIRST);
    if (slot < 0) return false;
    const bool automatic = command == SAVE_CMD_AUTO;
    // Needed before the valid flag is read, or an occupied slot could be overwritten without
    // asking.
    FillTable();
    // The second button, No, is the default; any answer but Yes leaves the slot as it was.
    if (!automatic && SaveSlotTable[slot].valid &&
        App_DialogMessageBox(MainWindow, kOverwriteText, kConfirmCaption, MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return false;
    // Nothing was captured yet: such a file could never be loaded.
    bool written = false;
    if (PendingSave.data.empty()) {
        Log_Printf("%s:%s: error. no data to save", kModule, "SaveGameToSlot");
    } else if (PendingSave.header.seed == 0) {
        written = WriteSaveFile(PendingSave, SlotPath(slot));
    } else {
        // Scrambled in a copy, because PendingSave must stay plain for the next save.
        SaveRecord copy = PendingSave;
        SaveData_Scramble(copy.data, copy.header.seed);
        written = WriteSaveFile(copy, SlotPath(slot));
    }
    if (!written) {
        if (!automatic)
            App_DialogMessageBox(MainWindow, kSaveFailedText, kWarningCaption, MB_OK);
        else
            Log_Printf("%s:%s: error. slot(%d) not written", kModule, "SaveGameToSlot", slot);
        return false;
    }
    SaveSlotInfo& entry = SaveSlotTable[slot];
    entry.header = PendingSave.header;
    // The file is not read again, so the entry is brought up to date by hand, with the same total
    // that WriteSaveFile stored.
    entry.header.size = static_cast<uint32_t>(SAVE_DATA_OFFSET + PendingSave.data.size());
    GetLocalTime(&entry.time);
    entry.valid = 1;
    if (!automatic) App_DialogMessageBox(MainWindow, kSavedText, kReportCaption, MB_OK);
    return true;
}

bool LoadGameData(UINT command) {
    const int slot = SlotOfCommand(command, SAVE_CMD_LOAD_FIRST);
    if (slot < 0) return false;
    SaveRecord record;
    size_t party = 0;
    std::string script;
    // Every check that can turn the file down comes before ResetGame, so a bad save costs the
    // player nothing but a message.
    bool ok = ReadSaveFile(record, SlotPath(slot));
    if (ok) {
        SaveData_Scramble(record.data, record.header.seed);
        // The whole block is checked before the running game is given up,
        // the script it resumes in as well: a scene renamed or removed since.
        ok = SaveData_Check(record.data.data(), record.data.size(), &party, &script);
        if (!ok) {
            Log_Printf("%s:%s: error. invalid data. slot(%d)", kModule, "LoadGameData", slot);
        } else if (!script.empty() && !ScriptMachine.SavedFrameLoadable(script)) {
            Log_Printf("%s:%s: error. script not loadable. slot(%d) \"%s\"", kModule, "LoadGameData", slot,
                       script.c_str());
            ok = false;
        }
    }
    if (!ok) {
        App_DialogMessageBox(MainWindow, kLoadFailedText, kWarningCaption, MB_OK);
        return false;
    }
    PendingSave = record;
    // From here the old game is gone. A failure below returns false without a message box, and the
    // caller must not carry on as if the game had been loaded.
    ResetGame();
    const uint8_t* after = SetScriptData(PendingSave.data.data(), PendingSave.data.size());
    if (!after) {
        Log_Printf("%s:%s: error. SetScriptData", kModule, "LoadGameData");
        return false;
    }
    // The offset was found by SaveData_Check in these same bytes, copied unchanged into
    // PendingSave.
    if (!ScriptRules.LoadParty(PendingSave.data.data() + party, PendingSave.data.size() - party))
        return false;
    // Comes after the script data so that the automatic slot's values for the first nine variables
    // replace those of the loaded save. The result is ignored: without an automatic slot the
    // loaded values stand.
    SystemVars_Load();
    // An empty label means no jump.
    if (PendingSave.header.label[0]) ScriptMachine.JumpToLabel(PendingSave.header.label);
    return true;
}

void SaveSlots_SlotText(int slot, char* out, size_t size) {
    if (!out || size == 0) return;
    // A slot number out of range reads as an empty slot. The table is not filled here;
    // SaveSlots_FillMenu does that before it asks for texts.
    const SaveSlotInfo* entry = slot >= 0 && slot < SAVE_SLOT_COUNT ? &SaveSlotTable[slot] : nullptr;
    if (entry && entry->valid)
        std::snprintf(out, size, kSlotFormat, entry->time.wYear, entry->time.wMonth, entry->time.wDay,
                      entry->time.wHour, entry->time.wMinute, entry->header.title);
    else
        std::snprintf(out, size, "%s", kEmptySlotText);
}

void SaveSlots_FillMenu(HMENU menu) {
    FillTable();
    char text[128];
    for (int n = 0; n < SAVE_SLOT_COUNT; ++n) {
        SaveSlots_SlotText(n, text, sizeof text);
        const UINT save = SAVE_CMD_SAVE_FIRST + n, load = SAVE_CMD_LOAD_FIRST + n;
        // The automatic slot is shown in the save menu but cannot be chosen there; loading from it
        // is allowed once it is valid.
        const UINT saveState = n == SAVE_SLOT_AUTO ? MF_DISABLED | MF_GRAYED : MF_ENABLED;
        const UINT loadState = SaveSlotTable[n].valid ? MF_ENABLED : MF_DISABLED | MF_GRAYED;
        // The command is given twice: first to find the item, then as its new identifier, so that
        // it can be found again next time.
        ModifyMenuA(menu, save, MF_BYCOMMAND | MF_STRING | saveState, save, text);
        EnableMenuItem(menu, save, MF_BYCOMMAND | saveState);
        ModifyMenuA(menu, load, MF_BYCOMMAND | MF_STRING | loadState, load, text);
        EnableMenuItem(menu, load, MF_BYCOMMAND | loadState);
    }
}

bool SystemVars_Load() {
    SaveRecord record;
    uint32_t count = 0;
    // All nine must be there, or none is set.
    if (!ReadAutoSlot(record) || !SavedVariables(record.data, &count) || count < 9) return false;
    const Plat_ByteReader r(record.data.data(), record.data.size());
    for (uint32_t i = 0; i < 9; ++i) {
        int32_t value = 0;
        // Cannot run past the end: SavedVariables has made sure that count values lie in the data,
        // and the ninth ends at byte 48.
        r.I32(12 + 4 * i, value);
        ScriptMachine.SetVar(i, value);
    }
    return true;
}

bool SystemVars_Store(int index) {
    SaveRecord record;
    uint32_t count = 0;
    if (!ReadAutoSlot(record) || !SavedVariables(record.data, &count) || count == 0) return false;
    // A negative index stores the first nine variables, any other just that one, which may lie
    // beyond the nine: index 3 rewrites the bytes from offset 24 to 27.
    const uint32_t first = index < 0 ? 0 : static_cast<uint32_t>(index);
    const uint32_t last = index < 0 ? 9 : first + 1;
    // Only values already in the file are replaced; the table never grows. With a count of 9,
    // index 9 is refused.
    if (last > count) return false;
    for (uint32_t i = first; i < last; ++i)
        PutU32(record.data.data() + 12 + 4 * i, static_cast<uint32_t>(ScriptMachine.GetVar(i)));
    // Scrambled again with the seed from the file's own header, because ReadAutoSlot handed it
    // over plain. The rest of the record goes back unchanged.
    SaveData_Scramble(record.data, record.header.seed);
    return WriteSaveFile(record, SlotPath(SAVE_SLOT_AUTO));
}

void SaveSlots_Reset() {
    PendingSave.Clear();
    for (SaveSlotInfo& entry : SaveSlotTable)
        entry = SaveSlotInfo{};
    // Makes the next FillTable read the slot files again; without it the cleared entries would all
    // show as empty.
    g_tableFilled = false;
}
