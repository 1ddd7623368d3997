// Save slots and save files. Slot n (0-20) is the file "save\save%02d.dat";
// slot 20 is written by every automatic save and keeps the system variables
// 0-8 that outlive ordinary saves.
//
// Save file, little-endian:
//   0   total file size (112 + data length)
//   4   version, 1
//   8   title, 64 bytes, zero-terminated
//   72  resume label, 32 bytes, zero-terminated
//   104 scramble seed; 0 = data stored plain
//   108 data length
//   112 data: the "SCRM" state block, the game-mode count and its mode bytes,
//       the party block (unit count byte, 624-byte units, entry count byte,
//       8-byte inventory entries, 176-byte gem table)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/menu.h"
#include "platform/win32/types.h"

constexpr int SAVE_SLOT_COUNT = 21;
constexpr int SAVE_SLOT_AUTO = 20;
constexpr UINT SAVE_CMD_LOAD_FIRST = 40200;
constexpr UINT SAVE_CMD_SAVE_FIRST = 40250;
constexpr UINT SAVE_CMD_AUTO = SAVE_CMD_SAVE_FIRST + SAVE_SLOT_AUTO;
constexpr uint32_t SAVE_VERSION = 1;
constexpr size_t SAVE_HEADER_SIZE = 108;
constexpr size_t SAVE_DATA_OFFSET = 112;
// No save of this game comes near it; a larger file is damaged.
constexpr size_t SAVE_FILE_LIMIT = 16u << 20;

// Party block sizes.
constexpr size_t SAVE_PARTY_UNIT_SIZE = 624;
constexpr size_t SAVE_PARTY_ENTRY_SIZE = 8;
constexpr size_t SAVE_PARTY_GEM_SIZE = 176;

// The data block's scrambling: key = (key * M) | (key >> S) before each whole
// word, which is XORed with it. Every scrambled save depends on these two
// values: they must never change.
constexpr uint32_t SAVE_SCRAMBLE_MULTIPLIER = 0x2545F491u;
constexpr uint32_t SAVE_SCRAMBLE_SHIFT = 13;
static_assert(SAVE_SCRAMBLE_SHIFT < 32);

struct SaveHeader {
    uint32_t size;
    uint32_t version;
    char title[64];
    char label[32];
    uint32_t seed;
};
static_assert(sizeof(SaveHeader) == SAVE_HEADER_SIZE);

struct SaveRecord {
    SaveHeader header{};
    std::vector<uint8_t> data;
    SaveRecord() { Clear(); }
    // size 108, version 1, empty texts, seed 0, no data
    void Clear();
};

struct SaveSlotInfo {
    SaveHeader header;
    SYSTEMTIME time; // local time of the save
    uint8_t valid;
};

// The pending save, and the slot table (filled on first use).
extern SaveRecord PendingSave;
extern SaveSlotInfo SaveSlotTable[SAVE_SLOT_COUNT];

bool PushGameData(const char* title, const char* label, int automatic);
// Each acts only on its own commands: saving 40250-40270, loading 40200-40220.
bool SaveGameToSlot(UINT command);
bool LoadGameData(UINT command);
void SaveSlots_FillMenu(HMENU menu);

// The file's lengths are checked whole; the data is left as stored (scrambled
// when the seed is not 0).
bool WriteSaveFile(const SaveRecord& record, const char* path);
bool ReadSaveFile(SaveRecord& record, const char* path);

// The same pass scrambles and descrambles; a seed of 0 leaves the data as it is.
void SaveData_Scramble(std::vector<uint8_t>& data, uint32_t seed);
// Walks a plain data block (state block, modes, party block) within its size;
// partyOffset (optional) receives where the party block starts, topFrame
// (optional) the stored file name of the script that a load restarts.
bool SaveData_Check(const uint8_t* data, size_t size, size_t* partyOffset, std::string* topFrame = nullptr);

bool SystemVars_Load();
bool SystemVars_Store(int index);
const char* DefaultResumeLabel();
void AppendBytes(std::vector<uint8_t>& list, const void* bytes, size_t count);

// The text of a slot's menu items, as the slot table gives it.
void SaveSlots_SlotText(int slot, char* out, size_t size);

// Tests: a new program run (empty pending save, table not yet filled).
void SaveSlots_Reset();
