/*
 * Keeps the program-wide record of what the player has unlocked on the title screen.
 * Title_LoadData fills it at start-up from the flags file and the two text files; the title
 * commands then look entries up by number. Names, states and balloons are parallel lists that may
 * differ in length, so each lookup checks its own list. The mark functions find an entry by
 * picture or script name, move its state on and save. Loading comes first, because SaveFlags
 * writes to the path that loading stored.
 */
#include "script/TitleData.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/win32/file.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/memory.h"
#include "script/AdventureScene.h"
#include "script/TitleScreen.h"
#include "sprite/SpriteCommon.h"

namespace {

// The extra pack changes what the title layouts may show.
bool ExtraPackPresent() {
    // A directory of that name does not count, nor does a file of 4 bytes or less: 4 bytes reads
    // as absent, 5 as present. A non-zero high size word means at least 4 GB, whatever the low
    // word says.
    const std::string path = File_MakePath(PATH_PACK, TITLE_PACK_NUMBER);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    return info.nFileSizeHigh != 0 || info.nFileSizeLow > 4;
}

// 64-byte records of zero-terminated texts; a file shorter than one record fails.
bool LoadTexts(const char* path, std::vector<std::string>& out) {
    // The list is emptied before anything can fail, so a failed load leaves no old texts behind.
    // Bytes after the last whole record are dropped: 200 bytes give 3 records.
    out.clear();
    DWORD size = 0;
    void* file = path && path[0] ? File_Load(path, &size, 0) : nullptr;
    if (!file) return false;
    const auto* bytes = static_cast<const char*>(file);
    if (size >= TITLE_TEXT_RECORD) {
        const size_t count = size / TITLE_TEXT_RECORD;
        out.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const char* record = bytes + i * TITLE_TEXT_RECORD;
            // The bound matters for a text that fills its whole record and has no terminator;
            // without it the read would run into the next record.
            out.emplace_back(record, strnlen(record, TITLE_TEXT_RECORD));
        }
    }
    LocalFree(file);
    return size >= TITLE_TEXT_RECORD;
}

bool SameName(const std::string& a, const char* b) {
    return Plat_MbsICmp(a.c_str(), b) == 0;
}

} // namespace

TitleData::Record& TitleData::Data() {
    static Record record;
    return record;
}

void TitleData::Clear() {
    Data() = Record{};
}

bool TitleData::LoadFlags(const char* path) {
    Record& t = Data();
    DWORD size = 0;
    void* file = path && path[0] ? File_Load(path, &size, 0) : nullptr;
    if (!file) return false;
    // Four size bytes and at least one state are required. A shorter file leaves the record as it
    // was, path included.
    const bool ok = size > 4;
    if (ok) {
        const auto* bytes = static_cast<const uint8_t*>(file);
        t.a = bytes[0];
        t.b = bytes[1];
        t.c = bytes[2];
        t.d = bytes[3];
        t.states.assign(bytes + 4, bytes + size);
        t.path = path;
    }
    LocalFree(file);
    return ok;
}

// Rewrites the whole file in the layout LoadFlags reads: the four size bytes, then the states in
// entry order.
bool TitleData::SaveFlags() {
    const Record& t = Data();
    std::vector<uint8_t> bytes{t.a, t.b, t.c, t.d};
    bytes.insert(bytes.end(), t.states.begin(), t.states.end());
    return File_Save(t.path.c_str(), bytes.data(), static_cast<DWORD>(bytes.size())) != 0;
}

int TitleData::ItemState(int entry) {
    const Record& t = Data();
    if (entry < 0 || static_cast<size_t>(entry) >= t.names.size() || static_cast<size_t>(entry) >= t.states.size())
        return 0;
    const std::string& name = t.names[entry];
    if (name.empty() || name[0] == '*') return 0;
    // The mask drops the alternative bits, and bit 2 as well when the extra pack is there. A state
    // of 0x15 reads as 5 without the pack and as 1 with it.
    return t.states[entry] & (t.extraPack ? 3 : 7);
}

uint8_t TitleData::GetFlag(int entry) {
    const Record& t = Data();
    // Gives the raw byte, with the alternative bits that ItemState masks off.
    return entry >= 0 && static_cast<size_t>(entry) < t.states.size() ? t.states[entry] : 0;
}

bool TitleData::SetState(int entry, int value) {
    Record& t = Data();
    if (entry < 0 || static_cast<size_t>(entry) >= t.states.size()) return false;
    // Only the low byte is kept, so 256 stores 0. The new state stays in memory even if the save
    // then fails.
    t.states[entry] = static_cast<uint8_t>(value);
    return SaveFlags();
}

int TitleData::ItemCount() {
    const Record& t = Data();
    return t.a * t.b + t.c * t.d;
}

const char* TitleData::BalloonText(int entry) {
    const Record& t = Data();
    if (entry < 0 || static_cast<size_t>(entry) >= t.balloons.size()) return "*";
    // The pointer leads into the record and holds until the balloon list is changed or reloaded.
    return t.balloons[entry].c_str();
}

bool TitleData::HasBalloons() {
    return !Data().balloons.empty();
}

bool TitleData::ShowPicture(int entry) {
    const Record& t = Data();
    if (entry < 0 || static_cast<size_t>(entry) >= t.names.size()) return false;
    const std::string name = "visual\\" + t.names[entry];
    D3DTexture* texture = Sprite_LoadTexture(File_MakePath(PATH_BMP, name.c_str()));
    if (!texture) return false;
    CaptureBackBuffer(texture);
    texture->Release();
    return true;
}

bool TitleData::ShowGallery(int entry) {
    const Record& t = Data();
    if (entry < 0 || static_cast<size_t>(entry) >= t.names.size()) return false;
    Title_CloseBalloon();
    // The entry's name serves as the label to start at in the gallery script.
    const std::string label = t.names[entry];
    return StartScript(File_MakePath(PATH_SCRIPT, "title_cg"), label.c_str());
}

void TitleData::OpenAlternatives(int entry, const char* const texts[4]) {
    Record& t = Data();
    // Stored before the range check, so that after a bad entry PlayAlternative refuses instead of
    // playing from the entry chosen earlier.
    t.selected = entry;
    if (entry < 0 || static_cast<size_t>(entry) >= t.names.size()) return;
    const std::vector<std::string> alternatives = Title_SplitAlternatives(t.names[entry]);
    if (alternatives.size() >= 2 && static_cast<size_t>(entry) < t.states.size()) {
        uint8_t enabled[TITLE_ALTERNATIVES];
        // Bit 4 + i enables row i: a state of 0x52 has bits 4 and 6 set, which enables the first
        // and third alternatives.
        for (int i = 0; i < TITLE_ALTERNATIVES; ++i) enabled[i] = (t.states[entry] & (16 << i)) != 0 ? 1 : 0;
        const char* given[TITLE_ALTERNATIVES] = {};
        for (int i = 0; texts && i < TITLE_ALTERNATIVES; ++i) given[i] = texts[i];
        Title_ChoiceMenu().Open(static_cast<int>(alternatives.size()), enabled, given);
    } else if (alternatives.size() == 1) {
        // With a single alternative there is nothing to choose, so no window opens. Setting chosen
        // makes the next Title_Update confirm row 0 as if the player had picked it.
        Title_ChoiceMenu().chosen = 0;
    }
}

bool TitleData::PlayAlternative(int n, const char* label) {
    const Record& t = Data();
    if (t.selected < 0 || static_cast<size_t>(t.selected) >= t.names.size()) return false;
    // Split again in the same way as in OpenAlternatives, so n counts the same rows as the menu
    // did.
    const std::vector<std::string> alternatives = Title_SplitAlternatives(t.names[t.selected]);
    if (n < 0 || static_cast<size_t>(n) >= alternatives.size()) return false;
    Title_CloseBalloon();
    return StartScript(File_MakePath(PATH_SCRIPT, alternatives[n].c_str()), label);
}

std::vector<std::string> Title_SplitAlternatives(const std::string& name) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= name.size() && out.size() < TITLE_ALTERNATIVES) {
        size_t plus = name.find('+', at);
        if (plus == std::string::npos) plus = name.size();
        // Empty parts are skipped and take no number: "a++b+" gives "a" and "b". Parts after the
        // fourth are ignored.
        if (plus > at) out.push_back(name.substr(at, plus - at));
        at = plus + 1;
    }
    return out;
}

int Title_LoadData() {
    TitleData::Record& t = TitleData::Data();
    t.extraPack = ExtraPackPresent() ? 1 : 0;
    bool ok = true;
    const std::string flags = File_MakePath(PATH_SAVE, TITLE_FLAGS_SLOT);
    const bool ownFlags = !flags.empty() && File_Exists(flags.c_str());
    // The shipped template is tried only when the player's own file does not exist, not when that
    // file fails to load.
    bool flagsLoaded = ownFlags && TitleData::LoadFlags(flags.c_str());
    std::string read = flags; // the file the flags came from, or should have
    if (!ownFlags && !flags.empty()) {
        // A player's first run: the flags the game ships (packed or beside
        // the program, where the player may not write) are the template, and
        // the player's own copy is written to the save folder.
        char shipped[PATH_BUFFER_SIZE];
        std::snprintf(shipped, sizeof shipped, "%ssave\\save%02d.dat", File_GetProgramFolder(), TITLE_FLAGS_SLOT);
        flagsLoaded = TitleData::LoadFlags(shipped);
        // LoadFlags stored the shipped path; pointing it at the save folder sends the next
        // SaveFlags there. That first change is what creates the player's copy.
        if (flagsLoaded) t.path = flags;
        read = shipped;
    }
    if (!flagsLoaded) {
        Log_Printf("Title: LoadFlag error. \"%s\"", read.c_str());
        ok = false;
    } else if (t.states.size() != static_cast<size_t>(TitleData::ItemCount())) {
        // Still used: entries without a state read as 0, extra states stay unread.
        Log_Printf("Title: LoadFlag: %u states for %d entries. \"%s\"",
                   static_cast<unsigned>(t.states.size()), TitleData::ItemCount(), read.c_str());
    }
    if (!LoadTexts(File_MakePath(PATH_DATA, "tiName.dat"), t.names)) {
        Log_Printf("Title: LoadName error.");
        ok = false;
    }
    const std::string balloons = File_MakePath(PATH_DATA, "tiBaloon.dat");
    if (!File_Exists(balloons.c_str())) {
        // A missing file is allowed, but texts from an earlier load must go.
        t.balloons.clear();
    } else if (!LoadTexts(balloons.c_str(), t.balloons)) {
        Log_Printf("Title: LoadBaloon error.");
        ok = false;
    }
    return ok ? 1 : 0;
}

bool Title_MarkPictureSeen(const char* name) {
    TitleData::Record& t = TitleData::Data();
    if (!name) return false;
    // Limits the search to group 1, and to the names really loaded when the list is shorter than
    // A*B.
    const size_t end = std::min<size_t>(static_cast<size_t>(t.a) * t.b, t.names.size());
    for (size_t i = 0; i < end; ++i) {
        // The list ends early: nothing to mark, the flags are written as they are.
        if (i >= t.states.size()) return TitleData::SaveFlags();
        if ((t.states[i] & 1) && SameName(t.names[i], name)) {
            // Moves the entry from markable to seen and keeps the other bits: 5 becomes 6. With
            // bit 0 gone, a later call passes this entry over.
            t.states[i] = static_cast<uint8_t>((t.states[i] & ~1) | 2);
            return TitleData::SaveFlags();
        }
    }
    return false;
}

bool Title_MarkSceneSeen(const char* fileName) {
    TitleData::Record& t = TitleData::Data();
    if (!fileName) return false;
    const size_t pictures = static_cast<size_t>(t.a) * t.b;
    // When fewer names than A*B were loaded, start equals end and nothing is searched.
    const size_t start = std::min(pictures, t.names.size());
    const size_t end = std::min(pictures + static_cast<size_t>(t.c) * t.d, t.names.size());
    for (size_t i = start; i < end; ++i) {
        if (i >= t.states.size()) return TitleData::SaveFlags();
        if (!(t.states[i] & 1)) continue;
        const std::vector<std::string> alternatives = Title_SplitAlternatives(t.names[i]);
        for (size_t n = 0; n < alternatives.size(); ++n) {
            if (SameName(alternatives[n], fileName)) {
                // Bits of alternatives seen earlier are kept. State 0x11 with the second name
                // matching (n = 1) becomes 0x10 | 2 | 0x20 = 0x32. Bit 0 is cleared, so the entry
                // is passed over until that bit is set again.
                t.states[i] = static_cast<uint8_t>((t.states[i] & ~1) | 2 | (16 << n));
                return TitleData::SaveFlags();
            }
        }
        if (alternatives.size() == TITLE_ALTERNATIVES)
            Log_Printf("Title: SetMeFlag error: item(\"%s\") fname(\"%s\")", t.names[i].c_str(), fileName);
    }
    return false;
}
