/*
 * Runs the command list of a visual's anime and works out beforehand how long it takes. PlayAnime
 * takes the list from the anime file, or builds a default one, and BeginCommand starts commands
 * until one pauses. OnStep and OnLoopEnd then advance the clocks and the loop count in the play
 * state, and Poll decides from them whether to move on. GetMeasuredFunction walks a list on a
 * clone and keeps the result in the function's own timing, which the length and marker queries
 * read. FindAnimeFile has to run before PlayAnime can find functions of a file.
 */
#include "battle/units/AnimateObject.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/AnimeFunction.h"
#include "engine/core/DeletePolicy.h"
#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/win32/mbstring.h"

namespace {
std::string Fold(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    std::string out(length, '\0');
    if (length) Plat_MbsFold(text, length, out.data());
    return out;
}

// The path with its extension (after the last dot of the last component)
// replaced by the given one.
std::string ReplaceExtension(const char* path, const char* extension) {
    std::string out = path;
    const size_t slash = out.find_last_of("\\/");
    const size_t dot = out.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/c" with extension "x" becomes
    // "a.b/c.x", not "a.x".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.resize(dot);
    if (extension && *extension) {
        if (*extension != '.') out += '.';
        out += extension;
    }
    return out;
}
} // namespace

void AnimeLog_Error(const char* where, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Log_Printf("%s%s Error: %s", "bUnit::", where, text);
}

ANIMATEOBJECT_BASE::ANIMATEOBJECT_BASE(BATTLESYSTEM* battle) : ANIMATEOBJECT(battle) {
    EnableChannel(BTLCH_STEP, true);
}

// SetFunction parks the cursor at the end, so the other visual's place is restored after it. A
// function that is not owned is shared by both visuals; the marker cache is not copied and starts
// empty.
ANIMATEOBJECT_BASE::ANIMATEOBJECT_BASE(const ANIMATEOBJECT_BASE& other)
    : ANIMATEOBJECT(other), name(other.name), visualPath(other.visualPath), play(other.play),
      file(other.file), fileFromSubName(other.fileFromSubName) {
    SetFunction(other.function, other.owned);
    cursor = std::min(other.cursor, End());
}

ANIMATEOBJECT_BASE::~ANIMATEOBJECT_BASE() {
    ClearFunction();
}

const char* ANIMATEOBJECT_BASE::FunctionName() const {
    return function ? function->name.c_str() : "";
}

const char* ANIMATEOBJECT_BASE::FilePath() const {
    return file ? file->path.c_str() : "";
}

size_t ANIMATEOBJECT_BASE::End() const {
    return function ? function->Count() : 0;
}

bool ANIMATEOBJECT_BASE::IsRunnerIdle() const {
    return !function || cursor >= End();
}

// ---- Loading ------------------------------------------------------------------

bool ANIMATEOBJECT_BASE::LoadByName(const char* loadName, const char* subName, bool bias,
                                    std::ostringstream* error) {
    if (loadName && *loadName) {
        Clear();
        if (Load(loadName, subName, bias, error)) {
            name = loadName;
            return true;
        }
        // Only an empty stream gets this text, so a more exact message from Load stays. Once it is
        // written, the check after the second Clear finds the stream filled and adds nothing.
        if (error && error->tellp() <= 0) {
            *error << " Sprite was not able to be loaded. Name:" << loadName;
            if (subName && *subName) *error << " SubName:" << subName;
        }
    }
    // Also reached after a failed Load, to drop a function it may have set. The name member is
    // written on success only, so it still holds the previous one here.
    Clear();
    if (error && error->tellp() <= 0)
        *error << " A name was not specified at the time of a unit sprite load.";
    return false;
}

void ANIMATEOBJECT_BASE::Clear() {
    ClearFunction();
}

void ANIMATEOBJECT_BASE::FindAnimeFile(const char* loadName, const char* subName) {
    file = nullptr;
    fileFromSubName = false;
    ANIMELIBRARY* library = AnimeLibrary_Of(battle);
    if (!library) return;
    const char* extension = Battle_Text(2);
    char buffer[PATH_BUFFER_SIZE];
    File_MakePathBuf(buffer, PATH_DATA, loadName);
    if (*buffer) {
        const std::string path = ReplaceExtension(buffer, extension);
        if (File_Exists(path.c_str())) {
            // An existing file for the main name ends the search, whatever the library returns for
            // it; the sub name is tried only when no such file exists.
            file = library->GetFile(path.c_str());
            return;
        }
    }
    if (!subName || !*subName) return;
    File_MakePathBuf(buffer, PATH_DATA, subName);
    if (!*buffer) return;
    const std::string path = ReplaceExtension(buffer, extension);
    if (File_Exists(path.c_str())) {
        file = library->GetFile(path.c_str());
        fileFromSubName = true;
    }
}

// ---- The runner -----------------------------------------------------------------

void ANIMATEOBJECT_BASE::ClearFunction() {
    // The function pointer may be the owned one just deleted, so it is set to null at once.
    // Clearing the cache ends the references that GetAnimeMarkers has handed out.
    SafeDelete(owned);
    function = nullptr;
    cursor = 0;
    play.Reset();
    markerCache.clear();
}

// When an owned function is given, it is copied and newFunction is ignored. It must not be this
// visual's own one, which is deleted before the copy is made. The cursor is left at the end, so
// nothing runs until BeginCommand(true) sets it to 0.
void ANIMATEOBJECT_BASE::SetFunction(ANIMEFUNCTION* newFunction, ANIMEFUNCTION* ownedFunction) {
    SafeDelete(owned);
    if (ownedFunction) {
        owned = new ANIMEFUNCTION(*ownedFunction);
        function = owned;
    } else {
        function = newFunction;
    }
    cursor = End();
}

// The anime must not be a reference to this visual's play.id, because ClearFunction resets that
// before the lookup. A default function built here is kept in owned and lives until the next
// ClearFunction or SetFunction.
bool ANIMATEOBJECT_BASE::PlayAnime(const ANIMEID& anime) {
    EnableAnimeCallbacks(false);
    ClearFunction();
    ANIMEFUNCTION* chosen = file ? file->GetFunction(anime) : nullptr;
    if (!chosen) {
        owned = new ANIMEFUNCTION(anime);
        if (owned->IsEmpty())
            SafeDelete(owned);
        else
            chosen = owned;
    }
    if (!chosen) {
        ClearFunction();
        return false;
    }
    function = chosen;
    play.Reset();
    cursor = End();
    // Only an anime that started counts: callers fall back to others.
    return BeginCommand(true);
}

// A command whose Begin gives true pauses the run and leaves the cursor at its context.next. Poll
// asks the command found there, and once that lets go, the call with fromStart false steps over
// it. With 0 begin, 1 wait, 2 jump to 0: the start leaves the cursor at 1; when the wait lets go,
// the cursor goes to 2, the jump sends it to 0, and the begin leaves it at 1 again.
bool ANIMATEOBJECT_BASE::BeginCommand(bool fromStart) {
    if (function && !function->IsEmpty()) {
        const size_t end = End();
        if (fromStart)
            cursor = 0;
        else if (cursor < end)
            ++cursor;
        std::vector<size_t> visited;
        while (cursor < end) {
            ANIMECMDCONTEXT context;
            context.visual = this;
            context.first = 0;
            context.running = cursor;
            context.next = cursor + 1;
            context.end = end;
            if (function->At(cursor)->Begin(context)) {
                cursor = std::min(context.next, end);
                return true;
            }
            // The visited list is kept sorted and holds the commands that did not pause during
            // this call. Meeting one again means the jumps form a circle without a pause, which
            // would hang the step. The test follows Begin, so the repeated command has been begun
            // twice by then.
            const auto at = std::lower_bound(visited.begin(), visited.end(), cursor);
            if (at != visited.end() && *at == cursor) {
                AnimeLog_Error("ANIMATEOBJECT::BeginCommand", "miss infinity. %s:%s:%s", name.c_str(),
                               FilePath(), FunctionName());
                // Parked: the loop would be met again on every step.
                cursor = end;
                break;
            }
            visited.insert(at, cursor);
            cursor = std::min(context.next, end);
        }
    }
    // Reached with no function, an empty one, a list that ran out or a circle of jumps. Stop keeps
    // play.id, so the last anime can still be named later.
    if (play.playing) play.Stop();
    EnableAnimeCallbacks(false);
    return false;
}

void ANIMATEOBJECT_BASE::Poll() {
    if (cursor < End() && !function->At(cursor)->Poll(this)) BeginCommand(false);
}

bool ANIMATEOBJECT_BASE::OnStep(const FRAMEMESSAGE* message) {
    if (!function || function->IsEmpty() || !message || !message->timeRuns) return true;
    // Only one of the two clocks runs at a time, and it advances before Poll, so a wait already
    // sees the time of this step.
    if (play.playing)
        play.playClock += message->stepLength;
    else
        play.idleClock += message->stepLength;
    Poll();
    return true;
}

bool ANIMATEOBJECT_BASE::OnLoopEnd(double) {
    // The pass is counted before Poll so that a wait for a number of loops can end on this very
    // pass. The playing flag is read again afterwards because Poll may have run the list out and
    // stopped the anime, and then there is nothing to rewind.
    if (play.playing) ++play.loopCount;
    if (function && !function->IsEmpty()) Poll();
    if (play.playing) {
        Rewind();
        EnableAnimeCallbacks(true);
    }
    return true;
}

bool ANIMATEOBJECT_BASE::BeginAnime(const ANIMECMD_BEGINANIME& command, bool run) {
    if (!HasVisual()) return false;
    ANIMEID anime;
    const std::string shown = GetCurrentAnimeName();
    // The command's own anime comes first, then the one last started, then whatever the visual
    // shows. The choice goes into a local copy, so changes to the play state do not disturb it.
    if (command.anime.IsSet(false))
        anime = command.anime;
    else if (play.id.IsSet(false))
        anime = play.id;
    else
        anime = ANIMEID::FromName(shown.c_str());
    if (anime.IsSet(false)) {
        // The position is kept only in a real run, when the command asks for it and the same anime
        // is already shown, ignoring case. Measurement passes run as false and so starts at 0.
        const bool resume = run && command.keep && Plat_MbsICmp(anime.GetNameOrEmpty(), shown.c_str()) == 0;
        EnableAnimeCallbacks(false);
        if (StartAnime(anime, resume ? GetAnimePosition() : 0.0)) {
            EnableAnimeCallbacks(true);
            play.Start(anime);
            return true;
        }
    }
    EnableAnimeCallbacks(false);
    play.Stop();
    return false;
}

bool ANIMATEOBJECT_BASE::EndAnime() {
    EnableAnimeCallbacks(false);
    play.Stop();
    return HasVisual();
}

// ---- Measurement ----------------------------------------------------------------

std::pair<ANIMEFUNCTION*, ANIMEFUNCTION*> ANIMATEOBJECT_BASE::GetMeasuredFunction(const ANIMEID& anime) {
    ANIMEFUNCTION* measured = nullptr;
    ANIMEFUNCTION* temporary = nullptr;
    if (anime.kind == ANIMEKIND_NONE) {
        measured = function;
    } else {
        measured = file ? file->GetFunction(anime) : nullptr;
        if (!measured) {
            temporary = new ANIMEFUNCTION(anime);
            if (temporary->IsEmpty())
                SafeDelete(temporary);
            else
                measured = temporary;
        }
    }
    if (!measured || measured->IsEmpty()) {
        SafeDelete(temporary);
        return {nullptr, nullptr};
    }
    // A length of NaN means not measured yet. Both results are reset first, so without a clone the
    // length stays 0 and counts as measured. If a wait turns the length into NaN, the next call
    // measures again.
    if (std::isnan(measured->timing.length) || fileFromSubName) {
        ANIMETIMING& timing = measured->timing;
        timing.length = 0;
        timing.markers.clear();
        ANIMATEOBJECT_BASE* clone = CloneVisual();
        if (clone) {
            // The clone runs its own copy of a temporary; labels are looked up
            // in the clone's function, whose positions are the same.
            clone->SetFunction(measured, measured == temporary || measured == owned ? measured : nullptr);
            // The clone can carry over this visual's play state; an endless flag left in it would
            // make its first wait infinitely long.
            clone->play.Reset();
            ANIMEFUNCTION* running = clone->function;
            const size_t end = running->Count();
            size_t position = 0;
            // Jumps only take the position forward here, since a jump to itself or further back
            // gives false from Measure and ends the walk.
            while (position < end) {
                ANIMECMDCONTEXT context;
                context.visual = clone;
                context.first = 0;
                context.running = position;
                context.next = position + 1;
                context.end = end;
                if (!running->At(position)->Measure(context, timing)) break;
                position = context.next;
            }
            clone->EnableAnimeCallbacks(false);
            AbstractBase* base = clone;
            SafeDelete_ByVirtualBase(base);
        }
        // Marker commands have offsets, so times are not always added in order: one at 0.9, then
        // one with offset -0.25 at length 1.0, gives 0.9 and 0.75.
        for (auto& entry : timing.markers)
            std::sort(entry.second.begin(), entry.second.end());
    }
    return {measured, temporary};
}

double ANIMATEOBJECT_BASE::GetAnimeLength(const ANIMEID& anime) {
    auto [measured, temporary] = GetMeasuredFunction(anime);
    // The length is read before the temporary goes, as it may lie inside it. It can be infinite
    // for a loop, and it is 0 when there is no function.
    const double length = measured ? measured->timing.length : 0.0;
    SafeDelete(temporary);
    return length;
}

double ANIMATEOBJECT_BASE::GetAnimeLength(const char* animeName) {
    return GetAnimeLength(ANIMEID::FromName(animeName));
}

// The result refers either to the function's own timing or to scratch, so scratch must outlive its
// use, and a new measurement of the function changes the list. Times from a temporary are copied
// to scratch because the temporary is deleted here.
const std::vector<double>& ANIMATEOBJECT_BASE::FindMarker(int32_t marker, std::vector<double>& scratch,
                                                          const ANIMEID& anime) {
    auto [measured, temporary] = GetMeasuredFunction(anime);
    scratch.clear();
    if (!measured) return scratch;
    const auto found = measured->timing.markers.find(marker);
    if (found == measured->timing.markers.end()) {
        SafeDelete(temporary);
        return scratch;
    }
    if (!temporary) return found->second;
    scratch = found->second;
    SafeDelete(temporary);
    return scratch;
}

const std::vector<ANIMEMARKER>& ANIMATEOBJECT_BASE::GetAnimeMarkers(const ANIMEID& anime,
                                                                    const int32_t markers[8]) {
    uint32_t mask = 0;
    for (int i = 0; i < 8; ++i)
        SetMarkerBit(&mask, markers[i]);
    // The mask makes order and repetition irrelevant: asking for markers 2 and 0 gives mask 5, the
    // same entry as 0 and 2.
    auto& byName = markerCache[mask];
    const std::string key = Fold(anime.GetNameOrEmpty());
    const auto cached = byName.find(key);
    if (cached != byName.end()) return cached->second;
    // The entry is made before the search, so an anime without markers is cached as an empty list.
    // Map entries do not move, which keeps the returned reference valid while other lists are
    // added.
    std::vector<ANIMEMARKER>& list = byName[key];
    // Each marker once, whatever the order or repetition of the arguments.
    std::vector<double> scratch;
    for (int32_t marker = 0; marker < 8; ++marker) {
        if (!(mask & (1u << marker))) continue;
        for (double t : FindMarker(marker, scratch, anime))
            list.push_back(ANIMEMARKER{marker, t});
    }
    // Equal times are ordered by marker number, so the list has one fixed order.
    std::sort(list.begin(), list.end(), [](const ANIMEMARKER& a, const ANIMEMARKER& b) {
        return a.time < b.time || (a.time == b.time && a.marker < b.marker);
    });
    return list;
}

void ANIMATEOBJECT_BASE::GetAnimeMarkers(const ANIMEID& anime, const int32_t markers[8],
                                         std::vector<ANIMEMARKER>* out) {
    if (out) *out = GetAnimeMarkers(anime, markers);
}
