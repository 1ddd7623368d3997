/*
 * Builds an anime's command list from its entry in an anime file, or a default list, and caches
 * the lists in their file and the files in the battle's library. A caller goes from
 * AnimeLibrary_Of to GetFile to GetFunction; the last two search a vector sorted by name without
 * case and insert a new object at the place the search found, which keeps the order the next
 * search needs. The vectors own their raw pointers and free them in the destructors, so callers
 * only borrow what they get.
 */
#include "battle/units/AnimeFunction.h"

#include <algorithm>
#include <limits>

#include "battle/units/AnimateObject.h"
#include "engine/core/DeletePolicy.h"
#include "engine/core/Log.h"
#include "engine/data/FileReader.h"
#include "platform/win32/mbstring.h"

namespace {
constexpr float kEndless = std::numeric_limits<float>::infinity();

const char* NameOf(const ANIMEFUNCTION* function) {
    return function->name.c_str();
}
const char* PathOf(const ANIMEFILE* file) {
    return file->path.c_str();
}

// Lower bound of a vector of owned objects sorted by name without case.
template <class T, class Key>
typename std::vector<T*>::iterator LowerBound(std::vector<T*>& items, const char* text, Key key) {
    // The vector must already be in AnimeName_Less order. The result is the first item not less
    // than the text, so a caller still has to compare for equality.
    return std::lower_bound(items.begin(), items.end(), text,
                            [&](const T* item, const char* t) { return AnimeName_Less(key(item), t); });
}
} // namespace

bool AnimeName_Less(const char* a, const char* b) {
    // A null is less than nothing and nothing is less than it, so it would count as equal to any
    // name; the lookups turn nulls away first.
    if (!a || !b) return false;
    return Plat_MbsICmp(a, b) < 0;
}

// ---- ANIMEFUNCTION ------------------------------------------------------------

ANIMEFUNCTION::ANIMEFUNCTION(const ANIMEID& anime, ANIMEFILE* file) {
    name = anime.GetNameOrEmpty();
    if (name.empty()) return;
    // Only a null file or one without commands takes the default list. An empty entry in a file
    // that has commands goes on to the begin and one-pass wait put in below, whatever the anime's
    // kind.
    if (!file || file->IsEmpty()) {
        BuildDefault(anime);
        return;
    }
    size_t lastBegin = 0;
    bool hasBegin = false;
    bool hasWait = false;
    const KCCEntry entry = file->kcc.FindEntry(name.c_str());
    if (!entry.IsEmpty()) {
        std::string scratch;
        const int count = entry.GetCommandCount();
        for (int i = 0; i < count; ++i) {
            const KCCCommand command = entry.GetCommand(i);
            const int code = command.GetCode();
            switch (code) {
            case ANIMECMD_CODE_NOP:
                AddCommand(new ANIMECMD_NOP());
                break;
            case ANIMECMD_CODE_TEXT:
                AddCommand(new ANIMECMD_TEXT(command.GetString(0, scratch)));
                break;
            case ANIMECMD_CODE_LABEL:
                AddCommand(new ANIMECMD_LABEL(command.GetString(0, scratch)));
                break;
            case ANIMECMD_CODE_JUMP:
                AddCommand(new ANIMECMD_JUMP(command.GetString(0, scratch)));
                break;
            case ANIMECMD_CODE_BEGINANIME:
                AddCommand(new ANIMECMD_BEGINANIME(command.GetString(0, scratch), command.GetInt(1) != 0));
                // A wait put in later has to follow the last begin directly.
                lastBegin = commands.size() - 1;
                hasBegin = true;
                break;
            case ANIMECMD_CODE_ENDANIME:
                AddCommand(new ANIMECMD_ENDANIME());
                break;
            case ANIMECMD_CODE_WAIT:
                AddCommand(new ANIMECMD_WAIT(command.GetInt(0), command.GetFloat(1)));
                hasWait = true;
                break;
            case ANIMECMD_CODE_WAITCLOCK:
            case ANIMECMD_CODE_WAITIDLE:
                AddCommand(new ANIMECMD_WAITCLOCK(code == ANIMECMD_CODE_WAITCLOCK, command.GetFloat(0)));
                hasWait = true;
                break;
            case ANIMECMD_CODE_MARKER:
                AddCommand(new ANIMECMD_MARKER(command.GetInt(0), command.GetFloat(1)));
                break;
            // An unknown code is logged and skipped while the rest of the entry still loads, so
            // later commands sit lower in the list than their index i in the file.
            default:
                Log_Printf("bUnit::ANIMEFUNCTION::Constructor Error: unknown command. %s::%s [%d] code %d",
                           PathOf(file), NameOf(this), i, code);
                break;
            }
        }
        if (commands.empty())
            Log_Printf("bUnit::ANIMEFUNCTION::Constructor Error: One does not have a command. Name:%s::%s",
                       PathOf(file), NameOf(this));
    }
    if (!hasBegin) {
        InsertCommand(0, new ANIMECMD_BEGINANIME(name.c_str(), false));
        lastBegin = 0;
    }
    // An entry of begin, marker, end becomes begin, wait, marker, end. The wait ends after one
    // pass and has no time limit. Both insertions come before any FindLabel, which would have
    // cached the positions they shift.
    if (!hasWait) InsertCommand(lastBegin + 1, new ANIMECMD_WAIT(1, kEndless));
}

ANIMEFUNCTION::ANIMEFUNCTION(const ANIMEID& anime) {
    name = anime.GetNameOrEmpty();
    if (!name.empty()) BuildDefault(anime);
}

ANIMEFUNCTION::ANIMEFUNCTION(const ANIMEFUNCTION& other) : name(other.name) {
    commands.reserve(other.commands.size());
    // Clones, because both functions delete their own commands.
    for (const ANIMECMD* command : other.commands)
        commands.push_back(command->Clone());
}

ANIMEFUNCTION::~ANIMEFUNCTION() {
    DisposeAll(commands.begin(), commands.end(), DeleteVirtual{});
}

void ANIMEFUNCTION::BuildDefault(const ANIMEID& anime) {
    // A looping kind gets the keep flag and an endless wait on the play clock; another kind starts
    // over and waits one pass.
    const bool loops = AnimeKind_Loops(anime.kind);
    AddCommand(new ANIMECMD_BEGINANIME(name.c_str(), loops));
    if (loops)
        AddCommand(new ANIMECMD_WAITCLOCK(true, kEndless));
    else
        AddCommand(new ANIMECMD_WAIT(1, kEndless));
}

// The label table is filled on the first call and not rebuilt, so a command inserted afterwards
// does not move the cached positions. Of two labels with the same name the later one wins.
size_t ANIMEFUNCTION::FindLabel(const std::string& label) {
    if (labels.empty()) {
        labels[""] = 0;
        for (size_t i = 0; i < commands.size(); ++i)
            if (commands[i]->code == ANIMECMD_CODE_LABEL)
                labels[static_cast<const ANIMECMD_LABEL*>(commands[i])->text] = i;
    }
    const auto found = labels.find(label);
    return found == labels.end() ? commands.size() : found->second;
}

void ANIMEFUNCTION::AddCommand(ANIMECMD* command) {
    if (command) commands.push_back(command);
}

void ANIMEFUNCTION::InsertCommand(size_t position, ANIMECMD* command) {
    if (!command) return;
    // A position past the end appends.
    commands.insert(commands.begin() + static_cast<std::ptrdiff_t>(std::min(position, commands.size())),
                    command);
}

// ---- ANIMEFILE ----------------------------------------------------------------

ANIMEFILE::ANIMEFILE(const std::string& path) : ANIMEFILE(path, new FILEREADER(path.c_str(), false)) {}

ANIMEFILE::ANIMEFILE(const std::string& path, FILESOURCE* source) : path(path), kcc(source) {}

ANIMEFILE::~ANIMEFILE() {
    DisposeAll(functions.begin(), functions.end(), DeleteVirtual{});
}

ANIMEFUNCTION* ANIMEFILE::GetFunction(const ANIMEID& anime) {
    const char* text = anime.GetName();
    if (!text || !*text) return nullptr;
    auto at = LowerBound(functions, text, NameOf);
    if (at != functions.end() && Plat_MbsICmp(NameOf(*at), text) == 0) return *at;
    ANIMEFUNCTION* function = new ANIMEFUNCTION(anime, this);
    if (function->IsEmpty()) {
        delete function;
        return nullptr;
    }
    // The iterator is still valid, as building the function did not touch this vector.
    functions.insert(at, function);
    return function;
}

// ---- ANIMELIBRARY -------------------------------------------------------------

ANIMELIBRARY::~ANIMELIBRARY() {
    DisposeAll(files.begin(), files.end(), DeleteVirtual{});
}

ANIMEFILE* ANIMELIBRARY::GetFile(const char* path) {
    if (!path || !*path) return nullptr;
    auto at = LowerBound(files, path, PathOf);
    if (at != files.end() && Plat_MbsICmp(PathOf(*at), path) == 0) return *at;
    ANIMEFILE* file = new ANIMEFILE(path);
    if (file->IsEmpty()) {
        delete file;
        return nullptr;
    }
    files.insert(at, file);
    return file;
}

ANIMELIBRARY* AnimeLibrary_Of(BATTLESYSTEM* battle) {
    if (!battle) return nullptr;
    if (!battle->animeLibrary) battle->animeLibrary = std::make_unique<ANIMELIBRARY>();
    // The cast holds only while nothing but an ANIMELIBRARY is put in this slot.
    return static_cast<ANIMELIBRARY*>(battle->animeLibrary.get());
}
