/*
 * Turns keyboard and pad input into keys and then into multi-step commands, and loads and saves
 * both mappings. On each update a device works out which mapped sources are down, KeyConfig folds
 * those into keys and one eight-way direction and counts changes in tokens, and CommandConfig
 * compares the tokens with those it saw last to start, advance and end attempts. An update that
 * returns true still has buffered input queued and should be repeated; the elapsed time is used up
 * by the first pass. Names and defaults are read from data files on first use and stay in one
 * shared object until Input_ReleaseTables.
 */
#include "engine/media/InputConfig.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/media/DIApplication.h"
#include "engine/data/File.h"
#include "engine/core/Log.h"
#include "engine/data/PathKind.h"
#include "engine/core/Registry.h"
#include "platform/win32/memory.h"

namespace {

constexpr const char* kModule = "Input::";
// Bounds on what stored values may ask for.
constexpr DWORD kMaxStoredCommands = 1024;
// Per command: ParseCommand rejects the whole command above this instead of cutting it short.
constexpr DWORD kMaxStoredSteps = 256;
// ReadWords treats a larger value like an absent one, before it allocates a buffer for it.
constexpr DWORD kMaxValueBytes = 64 * 1024;
// Past this many attempts Recognise gives up an unfired one. Fired attempts are spared because
// they still have a hold to end.
constexpr size_t kMaxAttempts = 256;
// Ends the UpdateAll loops even if the device keeps reporting more input.
constexpr int kMaxUpdateSteps = 100000;

// These overloads name the field that each record type is sorted and searched by, so one template
// serves all three name tables.
std::int32_t FirstField(const InSrcNameRecord& r) {
    return r.source;
}
std::int32_t FirstField(const InKeyNameRecord& r) {
    return r.key;
}
std::int32_t FirstField(const InCmdInfoRecord& r) {
    return r.id;
}

// The record's own name array may be filled to its last byte without a terminator. The string copy
// has one, so its c_str() can be handed out.
template <class Record> struct NameEntry {
    Record record;
    std::string name;
};

// Callers receive pointers into entries, so the vector must not change once it is loaded, except
// when all tables are released.
template <class Record> struct NameTable {
    bool loaded = false;
    std::vector<NameEntry<Record>> entries; // sorted by the first field
};

// Everything read from data files. Each part has its own flag, so it is loaded only when first
// asked for.
struct Tables {
    NameTable<InSrcNameRecord> sources;
    NameTable<InKeyNameRecord> keys;
    NameTable<InCmdInfoRecord> commands;
    bool keyDefaultsRead = false;
    KeyTable keyDefaults;
    bool commandDefaultsRead = false;
    CommandTable commandDefaults;
};

Tables& TheTables() {
    static Tables tables;
    return tables;
}

// Whole records of a data file; a trailing part of a record is reported and left out.
template <class Record> std::vector<Record> ReadRecords(const char* file) {
    std::vector<Record> out;
    DWORD size = 0;
    // The block comes from local memory and must go back through LocalFree. A file that can't be
    // loaded gives the same empty result as an empty one.
    void* data = File_Load(File_MakePath(PATH_DATA, file), &size, 0);
    if (!data) return out;
    // The division rounds down: with 12-byte records, a 40-byte file gives 3 records and leaves 4
    // bytes over.
    const size_t count = size / sizeof(Record);
    if (size % sizeof(Record))
        Log_Printf("%s%s error. %s has a broken record. (%u bytes)", kModule, "LoadTable", file,
                   static_cast<unsigned>(size));
    out.resize(count);
    if (count) std::memcpy(out.data(), data, count * sizeof(Record));
    LocalFree(data);
    return out;
}

// strnlen stops at the array size, so a name that fills its field completely is still read
// correctly.
template <class Record, size_t N> std::string NameOf(const char (&name)[N]) {
    return std::string(name, strnlen(name, N));
}

template <class Record> NameTable<Record>& Loaded(NameTable<Record>& table, const char* file) {
    if (table.loaded) return table;
    // Set before the read, so a missing file is tried once and not again on every lookup.
    table.loaded = true;
    for (const Record& r : ReadRecords<Record>(file))
        table.entries.push_back({r, NameOf<Record>(r.name)});
    // Lookups are binary searches; the files are not trusted to be in order.
    std::stable_sort(table.entries.begin(), table.entries.end(), [](const auto& a, const auto& b) {
        // The sort is stable, so records with equal keys stay in file order and Find returns the
        // one that came first in the file.
        return FirstField(a.record) < FirstField(b.record);
    });
    return table;
}

template <class Record> const NameEntry<Record>* Find(const NameTable<Record>& table, std::int32_t key) {
    auto it = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                               [](const auto& e, std::int32_t k) { return FirstField(e.record) < k; });
    // lower_bound gives the first entry not below the key, which need not match it: with keys 3
    // and 7, a search for 5 lands on 7 and must return null.
    if (it == table.entries.end() || FirstField(it->record) != key) return nullptr;
    return &*it;
}

const NameTable<InSrcNameRecord>& SourceNames() {
    return Loaded(TheTables().sources, "InSrcName.dat");
}
const NameTable<InKeyNameRecord>& KeyNames() {
    return Loaded(TheTables().keys, "InKeyName.dat");
}
const NameTable<InCmdInfoRecord>& CommandInfos() {
    return Loaded(TheTables().commands, "InCmdInfo.dat");
}

// Builds a step with one condition. A cancel key of -1 means none, and the three spare conditions
// get key -1, which StepHolds and StepChanged pass over.
CommandStep MakeStep(std::int32_t value, std::uint32_t key, std::int32_t flag) {
    CommandStep step{};
    step.timeLimit = static_cast<float>(value);
    step.cancelKey = -1;
    step.conditionCount = 1;
    step.conditions[0] = {static_cast<int>(key), flag};
    for (int i = 1; i < 4; ++i)
        step.conditions[i] = {-1, 0};
    return step;
}

// The key defaults are read once per run, from the first file named.
const KeyTable& KeyDefaults(const char* file) {
    Tables& t = TheTables();
    // The flag goes up before the read, so a missing file leaves the defaults empty without being
    // tried again. A later call with another file name gets the first file's table.
    if (!t.keyDefaultsRead) {
        t.keyDefaultsRead = true;
        // A key may have several records, each adding one more source. Records with a key outside
        // the table are skipped.
        for (const KeyDefaultRecord& r : ReadRecords<KeyDefaultRecord>(file))
            if (r.key >= 0 && r.key < INPUT_KEY_COUNT)
                t.keyDefaults[static_cast<size_t>(r.key)].push_back(r.source);
    }
    return t.keyDefaults;
}

// The records form a stream. A tag that is not a step marker is a command id and opens that
// command with its first step; the markers then extend the newest command. For example, id 5 with
// key 18, CMDDEF_STEP with key 16 and CMDDEF_CONDITION with key 0 give command 5 two steps, the
// second needing both 16 and 0.
const CommandTable& CommandDefaults(const char* file) {
    Tables& t = TheTables();
    if (t.commandDefaultsRead) return t.commandDefaults;
    t.commandDefaultsRead = true;
    CommandTable& table = t.commandDefaults;
    for (const CommandDefaultRecord& r : ReadRecords<CommandDefaultRecord>(file)) {
        if (r.key >= INPUT_LOGICAL_KEYS) continue;
        const bool stepTag = r.tag == CMDDEF_STEP || r.tag == CMDDEF_CONDITION || r.tag == CMDDEF_CANCEL;
        // Without this test table.back() below would be called on an empty vector.
        if (stepTag && table.empty()) {
            Log_Printf("%s%s error. %s has a step before its first command.", kModule, "COMMANDCONFIG::Load",
                       file);
            continue;
        }
        if (r.tag == CMDDEF_STEP) {
            table.back().steps.push_back(MakeStep(r.value, r.key, r.flag));
        } else if (r.tag == CMDDEF_CONDITION) {
            // A command is pushed together with its first step, so steps is not empty here.
            CommandStep& step = table.back().steps.back();
            // A step has room for four conditions; a fifth is ignored.
            if (step.conditionCount < 4)
                step.conditions[step.conditionCount++] = {static_cast<int>(r.key), r.flag};
        } else if (r.tag == CMDDEF_CANCEL) {
            table.back().steps.back().cancelKey = static_cast<int>(r.key);
        } else {
            table.push_back({r.tag, {MakeStep(r.value, r.key, r.flag)}});
        }
    }
    return table;
}

// A stored REG_BINARY value as 32-bit words; false when absent or unreadable.
bool ReadWords(const char* subKey, const char* name, std::vector<std::uint32_t>& words, DWORD& bytes) {
    DWORD type = 0;
    // The size is asked for first, to reject oversized values and to allocate exactly what is
    // needed.
    const DWORD size = Reg_QueryValueInfo(subKey, name, &type);
    if (size == 0 || size > kMaxValueBytes) return false;
    std::vector<BYTE> buffer(size);
    DWORD got = 0;
    if (!Reg_ReadBytes(subKey, name, buffer.data(), size, 0, &got)) return false;
    bytes = got;
    // Bytes that don't fill a word are dropped: 10 bytes give 2 words. Under 4 bytes the vector is
    // empty although the result is true, so callers must check bytes before they read words[0].
    words.assign(got / 4, 0);
    if (!words.empty()) std::memcpy(words.data(), buffer.data(), words.size() * 4);
    return true;
}

bool WriteWords(const char* subKey, const char* name, const std::vector<std::uint32_t>& words) {
    return Reg_Write(subKey, name, REG_BINARY, words.data(), static_cast<DWORD>(words.size() * 4)) != 0;
}

// The range covers the logical keys, directions included, not just those with sources of their
// own. A key of -1 stands for none and passes only where the caller allows it.
bool ValidKey(std::int64_t key, bool noneAllowed) {
    return (noneAllowed && key == -1) || (key >= 0 && key < INPUT_LOGICAL_KEYS);
}

// Parses one stored command; false when the value is broken.
bool ParseCommand(const std::vector<std::uint32_t>& w, Command& out) {
    // The layout is a leading word checked by the caller, the id, the step count, then for each
    // step the time limit, cancel key, condition count and a key and flag per condition. One step
    // with one condition takes 3 + 3 + 2 = 8 words.
    if (w.size() < 3) return false;
    out.id = static_cast<std::int32_t>(w[1]);
    const std::uint32_t m = w[2];
    if (m == 0 || m > kMaxStoredSteps) return false;
    size_t pos = 3;
    out.steps.clear();
    for (std::uint32_t s = 0; s < m; ++s) {
        // The subtraction can't wrap: pos starts at 3 with at least 3 words present, and it moves
        // only over words already checked to exist.
        if (w.size() - pos < 3) return false;
        CommandStep step{};
        // The time limit is stored as the bit pattern of a float, so it is copied and not
        // converted.
        std::memcpy(&step.timeLimit, &w[pos], sizeof(float));
        step.cancelKey = static_cast<std::int32_t>(w[pos + 1]);
        const std::uint32_t c = w[pos + 2];
        pos += 3;
        // Dividing the remaining words, instead of doubling c, keeps a huge count from
        // overflowing. With 5 words left, c may be at most 2.
        if (!ValidKey(step.cancelKey, true) || c > (w.size() - pos) / 2) return false;
        for (int i = 0; i < 4; ++i)
            step.conditions[i] = {-1, 0};
        // Pairs past the fourth are still checked and stepped over, but not kept, so that pos
        // lands on the start of the next step.
        for (std::uint32_t j = 0; j < c; ++j, pos += 2) {
            const std::int32_t key = static_cast<std::int32_t>(w[pos]);
            if (!ValidKey(key, true)) return false;
            if (j < 4) step.conditions[step.conditionCount++] = {key, static_cast<std::int32_t>(w[pos + 1])};
        }
        out.steps.push_back(step);
    }
    return true;
}

// Reads the present state of one source straight from the device layer. Codes outside the key or
// button range count as up.
bool PolledPressed(DWORD source) {
    const DWORD code = InputSourceCode(source);
    switch (InputSourceKind(source)) {
    case INSRC_KEYBOARD:
        return code < 256 && DIApplication::IsKeyDown(static_cast<int>(code));
    case INSRC_PAD_BUTTON:
        return code < 128 && DIApplication::IsPadButtonDown(static_cast<int>(code));
    case INSRC_PAD_STICK: {
        const DIJOYSTATE2* s = DIApplication::GetPadState();
        // Widened before the negations below, because negating the lowest 32-bit value would
        // overflow.
        const long long x = s->lX, y = s->lY;
        switch (code) {
        // Codes 0 to 3 are up, right, down and left, with y growing downwards as in DirectInput.
        // Apply uses the same numbering for buffered records.
        case 0:
            return -y >= INPUT_STICK_THRESHOLD;
        case 1:
            return x >= INPUT_STICK_THRESHOLD;
        case 2:
            return y >= INPUT_STICK_THRESHOLD;
        case 3:
            return -x >= INPUT_STICK_THRESHOLD;
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

} // namespace

// An unknown source gives an empty string, not null. The pointer belongs to the table and is valid
// until Input_ReleaseTables.
const char* Input_GetSourceName(DWORD source) {
    const auto* e = Find(SourceNames(), static_cast<std::int32_t>(source));
    return e ? e->name.c_str() : "";
}

const char* Input_GetKeyName(int key) {
    const auto* e = Find(KeyNames(), key);
    return e ? e->name.c_str() : "";
}

// Null for an id without a record, in which case Fire falls back to its own flags and priority.
// The record is owned by the table.
const InCmdInfoRecord* Input_GetCommandInfo(int id) {
    const auto* e = Find(CommandInfos(), id);
    return e ? &e->record : nullptr;
}

const char* Input_GetCommandName(int id) {
    const auto* e = Find(CommandInfos(), id);
    return e ? e->name.c_str() : "";
}

// Invalidates every name and record pointer handed out by the lookups. The next lookup or Load
// with defaults reads its file again.
void Input_ReleaseTables() {
    TheTables() = Tables{};
}

// Devices.

void InputDevice::ResetStates() {
    for (MappedSource& s : sources_)
        s.pressed = false;
}

// The list must be sorted and free of duplicates, as GiveSources makes it, because the lookups are
// binary searches. A source that was mapped before keeps its state, so a held key stays held
// through a change of mapping.
void InputDevice::SetMappedSources(const std::vector<DWORD>& sources) {
    std::vector<MappedSource> next;
    next.reserve(sources.size());
    for (DWORD s : sources)
        next.push_back({s, IsSourcePressed(s)});
    // Replaced only now, since IsSourcePressed was still reading the old list in the loop above.
    sources_ = std::move(next);
}

void InputDevice::Clear() {
    ResetStates();
}

// Adds dt to the clock and sets it to zero, so a repeated call with the same variable doesn't
// count the time twice. The changed flag is raised here but not cleared.
void InputDevice::UpdatePolled(double& dt, bool& changed) {
    time_ += dt;
    dt = 0.0;
    for (MappedSource& s : sources_) {
        const bool pressed = PolledPressed(s.source);
        if (pressed != s.pressed) {
            s.pressed = pressed;
            changed = true;
        }
    }
}

// A source that isn't mapped counts as up.
bool InputDevice::IsSourcePressed(DWORD source) const {
    auto it = std::lower_bound(sources_.begin(), sources_.end(), source,
                               [](const MappedSource& m, DWORD v) { return m.source < v; });
    return it != sources_.end() && it->source == source && it->pressed;
}

// True only for a real change: an unmapped source or a repeated state returns false.
bool InputDevice::SetPressed(DWORD source, bool pressed) {
    auto it = std::lower_bound(sources_.begin(), sources_.end(), source,
                               [](const MappedSource& m, DWORD v) { return m.source < v; });
    if (it == sources_.end() || it->source != source || it->pressed == pressed) return false;
    it->pressed = pressed;
    return true;
}

bool PolledInputDevice::EnableBuffering() {
    // A buffer size of 0 turns DirectInput's buffering off; polling needs only the present state.
    return SUCCEEDED(DIApplication::SetBufferSize(DI_KEYBOARD | DI_PAD, 0));
}

bool PolledInputDevice::Update(double& dt, bool& changed) {
    UpdatePolled(dt, changed);
    // One pass has read the whole state, so there is nothing left to repeat for.
    return false;
}

bool BufferedInputDevice::EnableBuffering() {
    // A starting size; ReadDevice enlarges it when the device overflows.
    return SUCCEEDED(DIApplication::SetBufferSize(DI_KEYBOARD | DI_PAD, 32));
}

// Both the local queue and the device's own buffer must be emptied, or old presses would come back
// with the next update.
void BufferedInputDevice::Clear() {
    queue_.clear();
    DIApplication::ClearBuffer(DI_KEYBOARD | DI_PAD);
    ResetStates();
}

// Applies one record per call, so a press and release that arrived together are still seen as two
// changes. With three records queued, successive calls return true, true and false.
bool BufferedInputDevice::Update(double& dt, bool& changed) {
    time_ += dt;
    dt = 0.0;
    // The devices are read again only when the queue has run dry, so new records can't get in
    // among older ones.
    if (queue_.empty()) Read();
    if (queue_.empty()) return false;
    const Queued record = queue_.front();
    queue_.pop_front();
    if (Apply(record)) changed = true;
    return !queue_.empty();
}

// Each device delivers its own records, so the two lists are merged by sequence number to restore
// the order in which the input happened.
void BufferedInputDevice::Read() {
    ReadDevice(DI_KEYBOARD);
    ReadDevice(DI_PAD);
    // Sequence numbers wrap; their signed difference keeps the order.
    std::stable_sort(queue_.begin(), queue_.end(), [](const Queued& a, const Queued& b) {
        // With a at 0xFFFFFFFF and b at 2 after a wrap, the difference is 0xFFFFFFFD, or -3 when
        // signed, so a is rightly placed first.
        return static_cast<std::int32_t>(a.sequence - b.sequence) < 0;
    });
}

void BufferedInputDevice::ReadDevice(DWORD deviceBit) {
    DWORD count = 0;
    HRESULT hr = DIApplication::GetBufferedCount(deviceBit, &count);
    // Whatever a lost device still has buffered is discarded and nothing is queued from it in this
    // pass.
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        DIApplication::ClearBuffer(deviceBit);
        return;
    }
    // DI_BUFFEROVERFLOW is a success code, so the records that did fit are still fetched below and
    // the buffer grows afterwards.
    bool grow = hr == DI_BUFFEROVERFLOW || hr == DIERR_NOTBUFFERED;
    if (SUCCEEDED(hr) && count > 0) {
        std::vector<DIDEVICEOBJECTDATA> records(std::min<DWORD>(count, 1024));
        // Passed in as the room available and returned as the number of records fetched.
        DWORD n = static_cast<DWORD>(records.size());
        hr = DIApplication::GetBufferedDatas(deviceBit, records.data(), &n, 0);
        if (hr == DI_BUFFEROVERFLOW || hr == DIERR_NOTBUFFERED) grow = true;
        if (SUCCEEDED(hr))
            for (DWORD i = 0; i < n && i < records.size(); ++i)
                queue_.push_back({deviceBit, records[i].dwOfs, records[i].dwData, records[i].dwSequence});
    }
    if (grow) {
        DWORD size = 0;
        // Grows by 8 records up to 256, so 32 becomes 40. If the present size can't be read, 32 is
        // used.
        size =
            SUCCEEDED(DIApplication::GetBufferSize(deviceBit, &size)) ? std::min<DWORD>(size + 8, 256) : 32;
        DIApplication::SetBufferSize(deviceBit, size);
    }
}

bool BufferedInputDevice::Apply(const Queued& r) {
    // For keys and buttons DirectInput puts the state in bit 0x80. Axis records carry a signed
    // position instead.
    const bool down = (r.data & 0x80) != 0;
    if (r.deviceBit == DI_KEYBOARD)
        return r.ofs < 256 && SetPressed(InputSource(INSRC_KEYBOARD, r.ofs), down);
    if (r.deviceBit != DI_PAD) return false;
    const LONG v = static_cast<LONG>(r.data);
    bool changed = false;
    if (r.ofs == DIJOFS_X) {
        // One axis record sets both opposite directions, so a stick thrown from right to left
        // releases one and presses the other. The |= operator runs both calls, which || would not.
        changed |= SetPressed(InputSource(INSRC_PAD_STICK, 1), v >= INPUT_STICK_THRESHOLD);
        changed |= SetPressed(InputSource(INSRC_PAD_STICK, 3), v <= -INPUT_STICK_THRESHOLD);
    } else if (r.ofs == DIJOFS_Y) {
        changed |= SetPressed(InputSource(INSRC_PAD_STICK, 0), v <= -INPUT_STICK_THRESHOLD);
        changed |= SetPressed(InputSource(INSRC_PAD_STICK, 2), v >= INPUT_STICK_THRESHOLD);
    } else if (r.ofs >= DIJOFS_BUTTON(0) && r.ofs < DIJOFS_BUTTON(32)) {
        changed = SetPressed(InputSource(INSRC_PAD_BUTTON, r.ofs - DIJOFS_BUTTON(0)), down);
    }
    return changed;
}

// Key configuration.

bool KeyConfig::SetDevice(InputDevice* device, const KeyTable* keyTable) {
    // The key configuration owns the device from here on and gives up the one it had.
    device_.reset(device);
    const bool buffering = device_ && device_->EnableBuffering();
    // Has to follow the device change, because it passes the mapped sources to the current device.
    // It runs even when the result will be false for want of a device or table.
    SetKeyTable(keyTable);
    return buffering && device_ && keyTable;
}

void KeyConfig::SetKeyTable(const KeyTable* keyTable) {
    // Null gives an empty table, which leaves all keys without a source.
    table_ = keyTable ? *keyTable : KeyTable{};
    GiveSources();
}

// Gives the device the set of sources in use and must run after each change of the table. If key 0
// has A and B and key 1 has B, the device gets A and B once each.
void KeyConfig::GiveSources() {
    working_.clear();
    for (const auto& list : table_)
        working_.insert(working_.end(), list.begin(), list.end());
    // Sorted first because unique removes only neighbouring duplicates, and because the device
    // searches the list by halves.
    std::sort(working_.begin(), working_.end());
    working_.erase(std::unique(working_.begin(), working_.end()), working_.end());
    if (device_) device_->SetMappedSources(working_);
}

// Replaces sources of the same family only: the keyboard is one family, pad buttons and stick
// together the other. A key can thus have one source on each, and rebinding the pad leaves the
// keyboard alone.
bool KeyConfig::SetKeySource(int key, DWORD source) {
    if (key < 0 || key >= INPUT_KEY_COUNT) return false;
    const DWORD kind = InputSourceKind(source);
    if (kind == INSRC_KEYBOARD)
        RemoveSources(key, INSRC_KEYBOARD);
    else if (kind == INSRC_PAD_BUTTON || kind == INSRC_PAD_STICK)
        RemoveSources(key, INSRC_PAD_ANY);
    else
        return false;
    table_[static_cast<size_t>(key)].push_back(source);
    GiveSources();
    return true;
}

void KeyConfig::ClearKey(int key) {
    if (key < 0 || key >= INPUT_KEY_COUNT) return;
    table_[static_cast<size_t>(key)].clear();
    GiveSources();
}

// INSRC_PAD_ANY removes buttons and stick directions alike; another kind removes exact matches
// only.
void KeyConfig::RemoveSources(int key, DWORD kind) {
    if (key < 0 || key >= INPUT_KEY_COUNT) return;
    auto& list = table_[static_cast<size_t>(key)];
    list.erase(std::remove_if(list.begin(), list.end(),
                              [kind](DWORD s) {
                                  const DWORD k = InputSourceKind(s);
                                  return kind == INSRC_PAD_ANY
                                             ? (k == INSRC_PAD_BUTTON || k == INSRC_PAD_STICK)
                                             : k == kind;
                              }),
               list.end());
    GiveSources();
}

// Starts from the defaults and lets each stored key replace its own entry. A key with no stored
// value keeps its default.
bool KeyConfig::Load(const char* defaultsFile, const char* subKey) {
    KeyTable table;
    if (defaultsFile) table = KeyDefaults(defaultsFile);
    bool ok = true;
    if (subKey) {
        for (int k = 0; k < INPUT_KEY_COUNT; ++k) {
            char name[24];
            std::snprintf(name, sizeof name, "config%d", k);
            std::vector<std::uint32_t> w;
            DWORD bytes = 0;
            if (!ReadWords(subKey, name, w, bytes) || bytes <= 3) continue;
            // A first word other than 0 marks a value that can't be used: the default stays and
            // the result is false, but the other keys are still read.
            if (w[0] != 0) {
                ok = false;
                continue;
            }
            // The count is clamped to the words present; a value of one word stores no source.
            auto& list = table[static_cast<size_t>(k)];
            // Cleared even when no source follows, so a key that was saved unbound stays unbound
            // instead of getting its default back.
            list.clear();
            if (w.size() >= 2) {
                // The words 0, 5, A, B claim five sources but hold two, so n is min(5, 4 - 2) = 2.
                const size_t n = std::min<size_t>(w[1], w.size() - 2);
                list.assign(w.begin() + 2, w.begin() + 2 + static_cast<std::ptrdiff_t>(n));
            }
        }
    }
    // Applied even when some values were rejected, so the caller has a working table whatever the
    // result.
    SetKeyTable(&table);
    return ok;
}

// Writes one value per key in the form Load expects: 0, the number of sources, then the sources.
// Empty keys are written too, and a failure doesn't stop the rest.
bool KeyConfig::Save(const char* subKey) {
    bool ok = true;
    for (int k = 0; k < INPUT_KEY_COUNT; ++k) {
        const auto& list = table_[static_cast<size_t>(k)];
        std::vector<std::uint32_t> w;
        w.push_back(0);
        w.push_back(static_cast<std::uint32_t>(list.size()));
        w.insert(w.end(), list.begin(), list.end());
        char name[24];
        std::snprintf(name, sizeof name, "config%d", k);
        if (!WriteWords(subKey, name, w)) {
            Log_Printf("%s%s error. Key config has not been saved. (%d:%s)", kModule, "KEYCONFIG::Save", k,
                       Input_GetKeyName(k));
            ok = false;
        }
    }
    return ok;
}

bool KeyConfig::Update(double& dt, bool& changed) {
    if (!device_) {
        dt = 0.0;
        changed = false;
        return false;
    }
    // Not passed on, because a source can change without its key changing, as when a second source
    // of a held key goes down. Callers are told about keys.
    bool sourceChanged = false;
    const bool more = device_->Update(dt, sourceChanged);
    changed = UpdateKeys();
    return more;
}

void KeyConfig::UpdateAll(double dt) {
    bool changed = false;
    // The first pass sets dt to zero, so the later ones work through the queue without moving the
    // clock.
    for (int i = 0; i < kMaxUpdateSteps && Update(dt, changed); ++i) {
    }
}

// A key is down while at least one of its sources is. Its token goes up on press and on release
// alike, so a reader can detect a change by comparing it with the last value it saw.
bool KeyConfig::UpdateKeys() {
    bool any = false;
    bool directionKeys = false;
    for (int k = 0; k < INPUT_KEY_COUNT; ++k) {
        bool pressed = false;
        for (DWORD s : table_[static_cast<size_t>(k)])
            if (device_->IsSourcePressed(s)) {
                pressed = true;
                break;
            }
        if (pressed == keys_[k].pressed) continue;
        keys_[k].pressed = pressed;
        ++keys_[k].token;
        any = true;
        // Keys from 16 up are the four directions, which are combined into one value below.
        if (k >= 16) directionKeys = true;
    }
    if (directionKeys) {
        const bool a = keys_[16].pressed, b = keys_[17].pressed, c = keys_[18].pressed, d = keys_[19].pressed;
        const int vertical = a && !c ? 1 : (c && !a ? -1 : 0);   // 1 towards a, -1 towards c
        const int horizontal = b && !d ? 1 : (d && !b ? -1 : 0); // 1 towards b, -1 towards d
        int direction = direction_;
        // -1 stands for no direction.
        if (!a && !b && !c && !d) {
            direction = -1;
        } else if (vertical || horizontal) {
            static const int kDirections[3][3] = {
                // horizontal -1, 0, +1
                {25, 24, 23}, // vertical -1 (c)
                {26, -1, 22}, // vertical 0
                {27, 20, 21}, // vertical +1 (a)
            };
            // Keys 16 and 17 together give vertical 1 and horizontal 1, hence row 2, column 2:
            // direction 21. The -1 in the middle isn't reached, because one of the two is nonzero
            // here.
            direction = kDirections[vertical + 1][horizontal + 1];
        } // else opposite keys without a deciding one: keep the direction
        if (direction != direction_) {
            direction_ = direction;
            // Counts changes of the combined direction; GetKeyToken returns it for all logical
            // keys that have no token of their own.
            ++changeCounter_;
        }
    }
    return any;
}

// Keys 16 to 19 are active only for the exact direction, so 16 is inactive on the diagonal 21.
// Keys 20 to 27 each match one direction, and 28 to 39 accept one with its two neighbours.
// Direction 21 thus activates 21, 28, 29, 32, 33 and 34.
bool KeyConfig::IsKeyActive(int key) const {
    const int d = direction_;
    auto in = [d](int x, int y, int z) { return d == x || d == y || d == z; };
    if (key >= 0 && key < 16) return keys_[key].pressed;
    switch (key) {
    case 16:
        return d == 20;
    case 17:
        return d == 22;
    case 18:
        return d == 24;
    case 19:
        return d == 26;
    case 28:
    case 32:
        return in(20, 21, 27);
    case 29:
    case 34:
        return in(21, 22, 23);
    case 30:
    case 36:
        return in(23, 24, 25);
    case 31:
    case 38:
        return in(25, 26, 27);
    case 33:
        return in(20, 21, 22);
    case 35:
        return in(22, 23, 24);
    case 37:
        return in(24, 25, 26);
    case 39:
        return in(20, 26, 27);
    default:
        return key >= 20 && key <= 27 && d == key;
    }
}

DWORD KeyConfig::GetKeyToken(int key) const {
    if (key >= 0 && key < INPUT_KEY_COUNT) return keys_[key].token;
    // A change of direction marks all these keys as changed, including those whose activity stayed
    // the same. Recognise therefore also asks IsKeyActive before it starts an attempt.
    if (key >= INPUT_KEY_COUNT && key < INPUT_LOGICAL_KEYS) return changeCounter_;
    return 0;
}

// The new device passes into the ownership of the configuration through SetDevice.
std::unique_ptr<KeyConfig> KeyConfig_CreatePolled(const KeyTable* defaults) {
    auto config = std::make_unique<KeyConfig>();
    config->SetDevice(new PolledInputDevice, defaults);
    return config;
}

std::unique_ptr<KeyConfig> KeyConfig_CreateBuffered(const KeyTable* defaults) {
    auto config = std::make_unique<KeyConfig>();
    config->SetDevice(new BufferedInputDevice, defaults);
    return config;
}

// Command configuration.

void CommandConfig::SetKeyConfig(KeyConfig* keyConfig, const CommandTable* commandTable) {
    // The key configuration is only pointed to and must outlive its use here, while the command
    // table is copied.
    keyConfig_ = keyConfig;
    table_ = commandTable ? *commandTable : CommandTable{};
    // Commands without steps can never start.
    table_.erase(
        std::remove_if(table_.begin(), table_.end(), [](const Command& c) { return c.steps.empty(); }),
        table_.end());
    // Positions are recorded after the removal above, which shifts the commands that follow.
    byId_.clear();
    for (size_t i = 0; i < table_.size(); ++i)
        byId_.emplace(table_[i].id, i);
    // Attempts refer to commands by table position, so those made for the old table must go.
    Reset();
}

// Drops attempts, holds and waiting events without reporting any ends.
void CommandConfig::Reset() {
    attempts_.clear();
    held_.clear();
    events_.clear();
    std::memset(holdFlags_, 0, sizeof holdFlags_);
    // Makes the next Recognise merely note the current tokens, so changes from before the reset
    // don't start a command.
    reset_ = true;
}

bool CommandConfig::Update(double& dt, bool& changed) {
    if (!keyConfig_) {
        dt = 0.0;
        changed = false;
        return false;
    }
    const bool more = keyConfig_->Update(dt, changed);
    // Runs after each single pass, so that commands see buffered records one at a time and in
    // order.
    Recognise();
    return more;
}

void CommandConfig::UpdateAll(double dt) {
    bool changed = false;
    for (int i = 0; i < kMaxUpdateSteps && Update(dt, changed); ++i) {
    }
}

// All conditions must hold at once. Conditions without a key are passed over, so a step with
// nothing else holds.
bool CommandConfig::StepHolds(const CommandStep& step) const {
    for (int i = 0; i < step.conditionCount && i < 4; ++i) {
        const CommandCondition& c = step.conditions[i];
        if (c.key < 0) continue;
        const bool active = keyConfig_->IsKeyActive(c.key);
        // Flag 0 asks for the key to be active, another value for it to be inactive.
        if (c.flag == 0 ? !active : active) return false;
    }
    return true;
}

// An attempt moves on only if one of the step's keys changed in this pass. Otherwise one held key
// could satisfy several steps in a row.
bool CommandConfig::StepChanged(const CommandStep& step, const bool changed[INPUT_LOGICAL_KEYS]) const {
    for (int i = 0; i < step.conditionCount && i < 4; ++i) {
        const int key = step.conditions[i].key;
        if (key >= 0 && key < INPUT_LOGICAL_KEYS && changed[key]) return true;
    }
    return false;
}

void CommandConfig::Fire(Attempt& attempt, double now) {
    const Command& command = table_[static_cast<size_t>(attempt.command)];
    const InCmdInfoRecord* info = Input_GetCommandInfo(command.id);
    // A command without a record is held but sends no events, and its priority sorts it last.
    const int flags = info ? info->flags : 1;
    const int priority = info ? info->priority : INT_MAX;
    attempt.fired = true;
    if (flags & 1) {
        // Ids from 0 to 255 also get a flag for quick queries; IsHeld searches held_ for the
        // others.
        if (command.id >= 0 && command.id < 256) holdFlags_[command.id] = 1;
        // Keeps held_ in rising priority with older entries first among equals: a new 3 goes after
        // 1, 3, 3, and a new 2 between 1 and 3.
        auto at = std::upper_bound(held_.begin(), held_.end(), priority,
                                   [](int p, const Held& h) { return p < h.priority; });
        held_.insert(at, {command.id, priority});
        attempt.held = true;
    }
    if (flags & 2) {
        // The last field is false for the start of a command; EndHold sends the matching event
        // with true.
        events_.push_back({command.id, priority, now, false});
        attempt.evented = true;
    }
}

// Undoes what Fire did for this attempt, guided by its held and evented marks, so a command with
// events alone leaves the held list untouched.
void CommandConfig::EndHold(const Attempt& attempt, double now) {
    const Command& command = table_[static_cast<size_t>(attempt.command)];
    int priority = INT_MAX;
    if (attempt.held) {
        auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.id == command.id; });
        if (it != held_.end()) {
            priority = it->priority;
            held_.erase(it);
        }
        // Two fired attempts can hold the same command. The flag is cleared only when the last
        // entry with this id is gone.
        const bool still =
            std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.id == command.id; });
        if (!still && command.id >= 0 && command.id < 256) holdFlags_[command.id] = 0;
    }
    if (attempt.evented) {
        // The table's priority is preferred, because a command with events alone has no held entry
        // to take it from.
        if (const InCmdInfoRecord* info = Input_GetCommandInfo(command.id)) priority = info->priority;
        events_.push_back({command.id, priority, now, true});
    }
}

// One pass of recognition: find the changed keys, start attempts, advance or end the existing
// ones, then thin them out. It must run once per key update, since it stores the tokens for the
// next comparison.
void CommandConfig::Recognise() {
    const KeyConfig& keys = *keyConfig_;
    const double now = keys.GetTime();
    bool changed[INPUT_LOGICAL_KEYS];
    for (int k = 0; k < INPUT_LOGICAL_KEYS; ++k) {
        const DWORD token = keys.GetKeyToken(k);
        // In the first pass after a reset nothing counts as changed, but the tokens are still
        // stored.
        changed[k] = !reset_ && token != seenTokens_[k];
        seenTokens_[k] = token;
    }
    reset_ = false;

    // New attempts: at most one per command and update.
    std::vector<bool> started(table_.size(), false);
    for (int k = 0; k < INPUT_LOGICAL_KEYS; ++k) {
        // Only a key that has just become active can begin a command; a release can't.
        if (!changed[k] || !keys.IsKeyActive(k)) continue;
        for (size_t c = 0; c < table_.size(); ++c) {
            if (started[c]) continue;
            const CommandStep& first = table_[c].steps.front();
            for (int i = 0; i < first.conditionCount && i < 4; ++i)
                if (first.conditions[i].key == k) {
                    // Stops a second key of the same first step from starting a duplicate in this
                    // pass.
                    started[c] = true;
                    // The new attempt is at step 0 and goes through the loop below in the same
                    // pass. A command of one step whose conditions all hold therefore fires at
                    // once; otherwise the attempt waits within the first step's time limit.
                    attempts_.push_back({static_cast<int>(c), 0, now, false, false, false});
                    break;
                }
        }
    }

    std::vector<Attempt> kept;
    kept.reserve(attempts_.size());
    for (Attempt a : attempts_) {
        const Command& command = table_[static_cast<size_t>(a.command)];
        if (!a.fired) {
            const CommandStep& step = command.steps[a.step];
            // The limit runs from the last completed step. With a limit of 30 and last at 100, the
            // attempt survives at 130 and is dropped at 131.
            if (now - a.last > step.timeLimit) continue;
            // An unfired attempt has reported nothing yet, so it can be cancelled without an
            // event.
            if (step.cancelKey >= 0 && keys.IsKeyActive(step.cancelKey)) continue;
            if (StepChanged(step, changed) && StepHolds(step)) {
                // At most one step is passed per update. After the last one a.step equals the
                // number of steps and no longer indexes a step, which is why fired attempts are
                // handled separately.
                ++a.step;
                a.last = now;
                if (a.step == command.steps.size()) Fire(a, now);
            }
            kept.push_back(a);
            continue;
        }
        const CommandStep& last = command.steps.back();
        // A fired command lasts while its final step still holds and that step's cancel key is
        // inactive. Its time limit no longer matters.
        if (!StepHolds(last) || (last.cancelKey >= 0 && keys.IsKeyActive(last.cancelKey))) {
            EndHold(a, now);
            continue;
        }
        kept.push_back(a);
    }

    // Two unfired attempts at the same step of a command behave alike from
    // here on; keep the newer one, which has more time left.
    std::vector<Attempt> unique;
    unique.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const Attempt& a = kept[i];
        // Of two attempts with equal times the later in the list wins, so exactly one survives.
        // Fired attempts are exempt, as each has its own hold to end.
        bool newer = false;
        if (!a.fired)
            for (size_t j = 0; j < kept.size() && !newer; ++j)
                newer = j != i && !kept[j].fired && kept[j].command == a.command && kept[j].step == a.step &&
                        (kept[j].last > a.last || (kept[j].last == a.last && j > i));
        if (!newer) unique.push_back(a);
    }
    if (unique.size() > kMaxAttempts) {
        auto firstUnfired =
            std::find_if(unique.begin(), unique.end(), [](const Attempt& a) { return !a.fired; });
        // Takes out the first unfired attempt in the list. If all have fired, none is removed.
        if (firstUnfired != unique.end()) unique.erase(firstUnfired);
    }
    attempts_ = std::move(unique);
}

// Fired attempts end through EndHold, so their end events are still sent; unfired ones vanish
// silently. The command can start again on a new key press.
void CommandConfig::CancelCommand(int id) {
    const double now = keyConfig_ ? keyConfig_->GetTime() : 0.0;
    std::vector<Attempt> kept;
    for (const Attempt& a : attempts_) {
        if (table_[static_cast<size_t>(a.command)].id != id) {
            kept.push_back(a);
            continue;
        }
        if (a.fired) EndHold(a, now);
    }
    attempts_ = std::move(kept);
    held_.erase(std::remove_if(held_.begin(), held_.end(), [id](const Held& h) { return h.id == id; }),
                held_.end());
    if (id >= 0 && id < 256) holdFlags_[id] = 0;
}

// Events come out oldest first. With a null pointer the oldest is thrown away.
bool CommandConfig::PopEvent(CommandEvent* event) {
    if (events_.empty()) return false;
    if (event) *event = events_.front();
    events_.pop_front();
    return true;
}

bool CommandConfig::IsHeld(int id) const {
    if (id >= 0 && id < 256) return holdFlags_[id] != 0;
    return std::any_of(held_.begin(), held_.end(), [id](const Held& h) { return h.id == id; });
}

// The ids come in rising order of priority, and one can appear twice when two attempts hold the
// same command.
std::vector<int> CommandConfig::GetHeldCommands() const {
    std::vector<int> ids;
    for (const Held& h : held_)
        ids.push_back(h.id);
    return ids;
}

// Starts from the defaults; a stored command replaces the whole default with the same id or is
// added at the end. Broken values are skipped and make the result false, while the rest still
// applies.
bool CommandConfig::Load(const char* defaultsFile, const char* subKey) {
    CommandTable table;
    if (defaultsFile) table = CommandDefaults(defaultsFile);
    bool ok = true;
    if (subKey) {
        const DWORD count = Reg_ReadDword(subKey, "CommandCount");
        if (count > kMaxStoredCommands)
            Log_Printf("%s%s error. Command config count is broken. (%u)", kModule, "COMMANDCONFIG::Load",
                       static_cast<unsigned>(count));
        // A count above the limit is logged, yet the values up to the limit are still read.
        for (DWORD i = 0; i < std::min(count, kMaxStoredCommands); ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "config%u", static_cast<unsigned>(i));
            std::vector<std::uint32_t> w;
            DWORD bytes = 0;
            if (!ReadWords(subKey, name, w, bytes) || bytes < 4) continue;
            if (w[0] != 0) {
                ok = false;
                continue;
            }
            Command command{};
            if (!ParseCommand(w, command)) {
                Log_Printf("%s%s error. Command config is broken. (%s)", kModule, "COMMANDCONFIG::Load",
                           name);
                ok = false;
                continue;
            }
            auto same = std::find_if(table.begin(), table.end(),
                                     [&](const Command& c) { return c.id == command.id; });
            if (same != table.end())
                *same = std::move(command);
            else
                table.push_back(std::move(command));
        }
    }
    // Keeps the current key configuration, swaps in the new table and resets recognition, so
    // running attempts and waiting events are lost.
    SetKeyConfig(keyConfig_, &table);
    return ok;
}

bool CommandConfig::Save(const char* subKey) {
    bool ok = true;
    for (size_t i = 0; i < table_.size(); ++i) {
        const Command& command = table_[i];
        // The same layout that ParseCommand reads, with a leading 0 that Load checks for.
        std::vector<std::uint32_t> w = {0, static_cast<std::uint32_t>(command.id),
                                        static_cast<std::uint32_t>(command.steps.size())};
        for (const CommandStep& step : command.steps) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &step.timeLimit, sizeof bits);
            // The count written must equal the number of pairs that follow, or the reader would
            // lose its place.
            const int c = std::clamp(step.conditionCount, 0, 4);
            w.push_back(bits);
            w.push_back(static_cast<std::uint32_t>(step.cancelKey));
            w.push_back(static_cast<std::uint32_t>(c));
            for (int j = 0; j < c; ++j) {
                w.push_back(static_cast<std::uint32_t>(step.conditions[j].key));
                w.push_back(static_cast<std::uint32_t>(step.conditions[j].flag));
            }
        }
        char name[24];
        // Values are numbered by table position, not by command id; the id is inside the value.
        std::snprintf(name, sizeof name, "config%u", static_cast<unsigned>(i));
        if (!WriteWords(subKey, name, w)) {
            Log_Printf("%s%s error. Command config has not been saved. (%d:%s)", kModule,
                       "COMMANDCONFIG::Save", command.id, Input_GetCommandName(command.id));
            ok = false;
        }
    }
    // Load reads only as many values as this count says, so values left from an earlier, longer
    // table are ignored.
    if (!Reg_WriteDword(subKey, "CommandCount", static_cast<DWORD>(table_.size()))) {
        Log_Printf("%s%s error. Command config count has not been saved.", kModule, "COMMANDCONFIG::Save");
        ok = false;
    }
    return ok;
}

std::unique_ptr<CommandConfig> CommandConfig_CreatePolled(const KeyTable* keyDefaults,
                                                          const CommandTable* commandDefaults) {
    auto config = std::make_unique<CommandConfig>();
    // ownedKeys_ keeps the key configuration alive, because SetKeyConfig stores only the pointer.
    config->ownedKeys_ = KeyConfig_CreatePolled(keyDefaults);
    config->SetKeyConfig(config->ownedKeys_.get(), commandDefaults);
    return config;
}

std::unique_ptr<CommandConfig> CommandConfig_CreateBuffered(const KeyTable* keyDefaults,
                                                            const CommandTable* commandDefaults) {
    auto config = std::make_unique<CommandConfig>();
    config->ownedKeys_ = KeyConfig_CreateBuffered(keyDefaults);
    config->SetKeyConfig(config->ownedKeys_.get(), commandDefaults);
    return config;
}
