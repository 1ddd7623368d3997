// A configurable input layer over DIApplication: input sources (keys, pad
// buttons, stick directions) are mapped to 20 logical keys, the four
// direction keys fold into an eight-way direction, and timed sequences of
// logical-key conditions are recognised as commands. Defaults come from data
// tables, per-user settings from the registry.
//
// Registry form under the product key and the caller's sub-key, REG_BINARY
// arrays of 32-bit little-endian words:
//   key configuration:     "config0".."config19" = [0, n, source 1 .. source n]
//   command configuration: "CommandCount" (DWORD) = number of commands;
//                          "config0".. = [0, id, m, then m steps of
//                          (time limit as float bits, cancel key, c, c pairs (key, flag))]
// The first word 0 marks a valid record; loading skips any other value.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/win32/types.h"

// Input source: low 16 bits the code, third byte the kind.
enum : DWORD {
    INSRC_KEYBOARD = 1,   // DirectInput key code 0..255
    INSRC_PAD_BUTTON = 2, // 0..127
    INSRC_PAD_STICK = 3,  // 0 up, 1 right, 2 down, 3 left
    INSRC_PAD_ANY = 4,    // for RemoveSources: both pad kinds
};
constexpr DWORD InputSource(DWORD kind, DWORD code) {
    return (kind & 0xFF) << 16 | (code & 0xFFFF);
}
constexpr DWORD InputSourceKind(DWORD source) {
    return (source >> 16) & 0xFF;
}
constexpr DWORD InputSourceCode(DWORD source) {
    return source & 0xFFFF;
}

constexpr int INPUT_KEY_COUNT = 20;        // logical keys with sources
constexpr int INPUT_LOGICAL_KEYS = 40;     // including the direction keys 20..39
constexpr int INPUT_STICK_THRESHOLD = 750; // of the pad's +-1000

// Name-table records of "InSrcName.dat", "InKeyName.dat" and "InCmdInfo.dat".
struct InSrcNameRecord {
    std::int32_t source;
    char name[28];
};
static_assert(sizeof(InSrcNameRecord) == 32);
struct InKeyNameRecord {
    std::int32_t key;
    char name[28];
};
static_assert(sizeof(InKeyNameRecord) == 32);
struct InCmdInfoRecord {
    std::int32_t id;
    std::int32_t priority;
    std::int32_t flags; // bit 0 held while the last step holds, bit 1 fires an event
    char name[20];
};
static_assert(sizeof(InCmdInfoRecord) == 32);
// Default-table records (files named by the caller).
struct KeyDefaultRecord {
    std::int32_t key; // 0..19
    std::uint32_t source;
};
static_assert(sizeof(KeyDefaultRecord) == 8);
struct CommandDefaultRecord {
    std::int32_t tag; // a command id, or one of the step tags below
    std::uint32_t key;
    std::int32_t value; // time limit, whole seconds
    std::int32_t flag;
};
static_assert(sizeof(CommandDefaultRecord) == 16);
constexpr std::int32_t CMDDEF_STEP = static_cast<std::int32_t>(0x80000000u);
constexpr std::int32_t CMDDEF_CONDITION = static_cast<std::int32_t>(0x80000001u);
constexpr std::int32_t CMDDEF_CANCEL = static_cast<std::int32_t>(0x80000002u);

// Names from the tables; empty (or null for a command) when missing.
const char* Input_GetSourceName(DWORD source);
const char* Input_GetKeyName(int key);
const InCmdInfoRecord* Input_GetCommandInfo(int id);
const char* Input_GetCommandName(int id);
// Forgets the name tables and the default tables, so the next use reads them again.
void Input_ReleaseTables();

class InputDevice {
  public:
    virtual ~InputDevice() = default;
    // Sets DirectInput buffering for this kind of device; true when set.
    virtual bool EnableBuffering() = 0;
    virtual void ResetStates();
    // The sources to watch, sorted and without duplicates.
    virtual void SetMappedSources(const std::vector<DWORD>& sources);
    virtual void Clear();
    // One step of input: adds dt to the device time (dt is 0 afterwards),
    // sets changed when a watched source changed; true while more queued
    // input is pending.
    virtual bool Update(double& dt, bool& changed) = 0;
    // The pressed flags from the current poll of DIApplication.
    virtual void UpdatePolled(double& dt, bool& changed);

    double GetTime() const { return time_; }
    bool IsSourcePressed(DWORD source) const;

  protected:
    struct MappedSource {
        DWORD source;
        bool pressed;
    };
    // False when the source is not watched or did not change.
    bool SetPressed(DWORD source, bool pressed);

    double time_ = 0.0;
    std::vector<MappedSource> sources_;
};

class PolledInputDevice final : public InputDevice {
  public:
    bool EnableBuffering() override;
    bool Update(double& dt, bool& changed) override;
};

class BufferedInputDevice final : public InputDevice {
  public:
    bool EnableBuffering() override;
    void Clear() override;
    bool Update(double& dt, bool& changed) override;

  private:
    struct Queued {
        DWORD deviceBit;
        DWORD ofs;
        DWORD data;
        DWORD sequence;
    };
    void Read();
    void ReadDevice(DWORD deviceBit);
    bool Apply(const Queued& record);

    std::deque<Queued> queue_;
};

using KeyTable = std::array<std::vector<DWORD>, INPUT_KEY_COUNT>;

class KeyConfig {
  public:
    // Takes the device (the old one is deleted) and sets its buffering.
    bool SetDevice(InputDevice* device, const KeyTable* keyTable);
    void SetKeyTable(const KeyTable* keyTable);
    bool SetKeySource(int key, DWORD source);
    void ClearKey(int key);
    void RemoveSources(int key, DWORD kind);
    bool Load(const char* defaultsFile, const char* subKey);
    bool Save(const char* subKey);
    bool Update(double& dt, bool& changed);
    void UpdateAll(double dt);
    bool IsKeyActive(int key) const;
    DWORD GetKeyToken(int key) const;

    int GetDirection() const { return direction_; }
    double GetTime() const { return device_ ? device_->GetTime() : 0.0; }
    const KeyTable& GetKeyTable() const { return table_; }
    InputDevice* GetDevice() const { return device_.get(); }

  private:
    void GiveSources();
    bool UpdateKeys();

    std::unique_ptr<InputDevice> device_;
    KeyTable table_;
    std::vector<DWORD> working_;
    DWORD changeCounter_ = 1;
    int direction_ = -1;
    struct KeyState {
        bool pressed;
        DWORD token;
    } keys_[INPUT_KEY_COUNT] = {};
};

std::unique_ptr<KeyConfig> KeyConfig_CreatePolled(const KeyTable* defaults);
std::unique_ptr<KeyConfig> KeyConfig_CreateBuffered(const KeyTable* defaults);

struct CommandCondition {
    int key;  // logical key, or -1
    int flag; // 0 the key must be active, 1 inactive
};
struct CommandStep {
    float timeLimit; // seconds since the previous step completed
    int cancelKey;   // -1 none
    int conditionCount;
    CommandCondition conditions[4];
};
struct Command {
    int id;
    std::vector<CommandStep> steps;
};
using CommandTable = std::vector<Command>;

struct CommandEvent {
    int id;
    int priority;
    double time;
    bool release; // false when fired, true when its hold ended
};

class CommandConfig {
  public:
    void SetKeyConfig(KeyConfig* keyConfig, const CommandTable* commandTable);
    bool Update(double& dt, bool& changed);
    void UpdateAll(double dt);
    void Reset();
    bool Load(const char* defaultsFile, const char* subKey);
    bool Save(const char* subKey);
    void CancelCommand(int id);

    // The oldest queued event; false when none.
    bool PopEvent(CommandEvent* event);
    bool IsHeld(int id) const;
    // Held command ids, highest hold priority (smallest number) first.
    std::vector<int> GetHeldCommands() const;
    const CommandTable& GetCommandTable() const { return table_; }
    KeyConfig* GetKeyConfig() const { return keyConfig_; }

  private:
    friend std::unique_ptr<CommandConfig> CommandConfig_CreatePolled(const KeyTable*, const CommandTable*);
    friend std::unique_ptr<CommandConfig> CommandConfig_CreateBuffered(const KeyTable*, const CommandTable*);
    struct Attempt {
        int command; // index into the table
        size_t step; // next step to complete; steps.size() once fired
        double last; // completion time of the previous step
        bool fired;
        bool held;    // entered into the held list when fired
        bool evented; // an event was queued when fired
    };
    struct Held {
        int id;
        int priority;
    };
    bool StepHolds(const CommandStep& step) const;
    bool StepChanged(const CommandStep& step, const bool changed[INPUT_LOGICAL_KEYS]) const;
    void Fire(Attempt& attempt, double now);
    void EndHold(const Attempt& attempt, double now);
    void Recognise();

    KeyConfig* keyConfig_ = nullptr;
    CommandTable table_;
    std::map<int, size_t> byId_;
    std::vector<Attempt> attempts_;
    std::vector<Held> held_;
    std::deque<CommandEvent> events_;
    BYTE holdFlags_[256] = {};
    bool reset_ = true;
    DWORD seenTokens_[INPUT_LOGICAL_KEYS] = {};
    std::unique_ptr<KeyConfig> ownedKeys_;
};

std::unique_ptr<CommandConfig> CommandConfig_CreatePolled(const KeyTable* keyDefaults,
                                                          const CommandTable* commandDefaults);
std::unique_ptr<CommandConfig> CommandConfig_CreateBuffered(const KeyTable* keyDefaults,
                                                            const CommandTable* commandDefaults);
