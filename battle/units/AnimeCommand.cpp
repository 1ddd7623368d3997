/*
 * The commands of an anime function, each seen from two sides. In play, Begin starts a command and
 * says whether the runner pauses, and Poll says whether it has to stay; both work on the visual's
 * play state. In measurement, Measure adds the command's time and markers to an ANIMETIMING
 * instead, and false ends the walk. The endless flag links the two: jumps and unlimited waits set
 * it, and waits then hold, or measure as infinite.
 */
#include "battle/units/AnimeCommand.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/units/AnimateObject.h"
#include "battle/units/AnimeFunction.h"

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// NaN marks a function that has not been measured; 0 would look like a finished result.
ANIMETIMING::ANIMETIMING() : length(kNaN) {}

void ANIMEPLAYSTATE::Reset() {
    id = ANIMEID();
    playing = false;
    endless = false;
    loopCount = 0;
    playClock = 0;
    idleClock = 0;
}

// Unlike Reset, this keeps id and endless. A later begin command without an anime of its own falls
// back on that id.
void ANIMEPLAYSTATE::Stop() {
    playing = false;
    loopCount = 0;
    playClock = 0;
    idleClock = 0;
}

// The endless flag is left alone: a jump back sets it just before the begin command it leads to,
// and the waits after that still need it. An anime without a name counts as not playing.
void ANIMEPLAYSTATE::Start(const ANIMEID& anime) {
    playClock = 0;
    idleClock = 0;
    loopCount = 0;
    const char* text = anime.GetName();
    playing = text && *text;
    id = anime;
}

// The defaults of the three methods: Begin pauses the runner, Measure goes on and takes no time,
// and Poll lets go at once.
bool ANIMECMD::Begin(ANIMECMDCONTEXT&) {
    return true;
}

bool ANIMECMD::Measure(ANIMECMDCONTEXT&, ANIMETIMING&) {
    return true;
}

bool ANIMECMD::Poll(ANIMATEOBJECT_BASE*) {
    return false;
}

// ---- Jump -------------------------------------------------------------------

bool ANIMECMD_JUMP::Begin(ANIMECMDCONTEXT& context) {
    ANIMATEOBJECT_BASE* visual = context.visual;
    ANIMEFUNCTION* function = visual->GetFunction();
    if (!function) {
        AnimeLog_Error("ANIMECMD_JUMP::Begin", "commands not found. %s:%s:%s \"%s\"",
                       visual->GetName().c_str(), visual->FilePath(), visual->FunctionName(), text.c_str());
        // Sending next to the end makes the runner run out, which stops the anime.
        context.next = context.end;
        return false;
    }
    const size_t target = function->FindLabel(text);
    if (target >= function->Count()) {
        AnimeLog_Error("ANIMECMD_JUMP::Begin", "A label cannot be discovered. %s:%s:%s \"%s\"",
                       visual->GetName().c_str(), visual->FilePath(), visual->FunctionName(), text.c_str());
        context.next = context.end;
        return false;
    }
    // Going back means a loop, so from here on waits hold for as long as the anime plays. The
    // result is false in every case, so the runner goes on at the target without a pause.
    if (target <= context.next) visual->PlayState().endless = true;
    context.next = target;
    return false;
}

bool ANIMECMD_JUMP::Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing) {
    ANIMEFUNCTION* function = context.visual->GetFunction();
    if (!function) return false;
    const size_t target = function->FindLabel(text);
    if (target >= function->Count()) return false;
    // A jump at 4 to 7 leaves out 5 and 6 and the walk goes on; a jump at 4 to 1 makes the length
    // infinite and ends it. A label that is not found ends it with the length reached so far.
    context.next = target;
    if (target > context.running) return true;
    timing.length = kInfinity; // a loop
    return false;
}

// ---- Begin and end ----------------------------------------------------------

bool ANIMECMD_BEGINANIME::Begin(ANIMECMDCONTEXT& context) {
    ANIMATEOBJECT_BASE* visual = context.visual;
    if (visual->BeginAnime(*this, true)) return true;
    // The name tried, as BeginAnime chose it.
    std::string tried;
    // BeginAnime has already stopped the play state, but Stop keeps the id, so the same choice can
    // be repeated here.
    if (anime.IsSet(false))
        tried = anime.GetNameOrEmpty();
    else if (visual->PlayState().id.IsSet(false))
        tried = visual->PlayState().id.GetNameOrEmpty();
    else if (visual->HasVisual())
        tried = visual->GetCurrentAnimeName();
    AnimeLog_Error("ANIMATEOBJECT::BeginAnime", "can't begin anime. (%s:%s:%s) [%s]",
                   visual->GetName().c_str(), visual->FilePath(), visual->FunctionName(), tried.c_str());
    return false;
}

bool ANIMECMD_BEGINANIME::Measure(ANIMECMDCONTEXT& context, ANIMETIMING&) {
    // The result is not needed: if the anime could not start, playing is false and the waits that
    // depend on it add no time.
    context.visual->BeginAnime(*this, false);
    return true;
}

bool ANIMECMD_ENDANIME::Begin(ANIMECMDCONTEXT& context) {
    ANIMATEOBJECT_BASE* visual = context.visual;
    if (visual->EndAnime()) return true;
    AnimeLog_Error("ANIMATEOBJECT::EndAnime", "can't end anime. (%s:%s:%s)", visual->GetName().c_str(),
                   visual->FilePath(), visual->FunctionName());
    return false;
}

bool ANIMECMD_ENDANIME::Measure(ANIMECMDCONTEXT& context, ANIMETIMING&) {
    context.visual->EndAnime();
    return true;
}

// ---- Waits ------------------------------------------------------------------

void ANIMECMD_WAIT::TestEndless(ANIMATEOBJECT_BASE* visual) const {
    ANIMEPLAYSTATE& play = visual->PlayState();
    // Endless only if neither limit can be reached; a finite count or time alone is enough to end
    // the wait.
    if (play.playing && count >= ANIMECMD_ANY_COUNT && seconds == kInfinity) play.endless = true;
}

bool ANIMECMD_WAIT::Begin(ANIMECMDCONTEXT& context) {
    ANIMEPLAYSTATE& play = context.visual->PlayState();
    if (!play.playing) return false;
    if (!play.endless) TestEndless(context.visual);
    return true;
}

// True keeps the runner waiting. The first limit reached ends the wait: with count 2 and no time
// limit it holds at loop counts 0 and 1 and lets go at 2.
bool ANIMECMD_WAIT::Poll(ANIMATEOBJECT_BASE* visual) {
    const ANIMEPLAYSTATE& play = visual->PlayState();
    if (!play.playing) return false;
    if (play.endless) return true;
    return (std::isinf(seconds) || play.playClock < seconds) &&
           (count >= ANIMECMD_ANY_COUNT || play.loopCount < count);
}

bool ANIMECMD_WAIT::Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing) {
    ANIMATEOBJECT_BASE* visual = context.visual;
    if (!visual->PlayState().playing) return true;
    if (!visual->PlayState().endless) TestEndless(visual);
    const double pass = visual->GetPassLength();
    // NaN, not the smaller, when the pass has no length to give.
    const double passes = pass * static_cast<double>(count);
    // With a pass of 0.5 and count 3 the passes take 1.5; a limit of 1 second cuts that to 1, a
    // limit of 2 leaves it at 1.5.
    const double duration = std::isnan(passes) ? passes : std::min(passes, seconds);
    return AnimeMeasureWait(context, timing, duration, true, pass);
}

void ANIMECMD_WAITCLOCK::TestEndless(ANIMATEOBJECT_BASE* visual) const {
    ANIMEPLAYSTATE& play = visual->PlayState();
    if (play.playing && seconds == kInfinity) play.endless = true;
}

bool ANIMECMD_WAITCLOCK::Begin(ANIMECMDCONTEXT& context) {
    ANIMEPLAYSTATE& play = context.visual->PlayState();
    // A wait for the other state does not pause: the runner goes straight on to the next command.
    if (play.playing != whilePlaying) return false;
    if (!play.endless) TestEndless(context.visual);
    return true;
}

bool ANIMECMD_WAITCLOCK::Poll(ANIMATEOBJECT_BASE* visual) {
    const ANIMEPLAYSTATE& play = visual->PlayState();
    if (play.playing != whilePlaying) return false;
    if (play.endless) return true;
    return (whilePlaying ? play.playClock : play.idleClock) < seconds;
}

bool ANIMECMD_WAITCLOCK::Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing) {
    ANIMATEOBJECT_BASE* visual = context.visual;
    if (visual->PlayState().playing != whilePlaying) return true;
    if (!visual->PlayState().endless) TestEndless(visual);
    // NaN as pass length makes AnimeMeasureWait ask the visual itself. Pass markers are copied
    // only if the wait runs while an anime plays.
    return AnimeMeasureWait(context, timing, seconds, whilePlaying, kNaN);
}

// ---- Marker -----------------------------------------------------------------

bool ANIMECMD_MARKER::Measure(ANIMECMDCONTEXT&, ANIMETIMING& timing) {
    // The marker falls at the time measured so far plus its offset: length 1.5 and offset 0.25
    // give 1.75. An index outside 0 to 7 is dropped.
    if (index >= 0 && index < 8) timing.markers[index].push_back(timing.length + offset);
    return true;
}

// ---- Measuring a wait -------------------------------------------------------

bool AnimeMeasureWait(ANIMECMDCONTEXT& context, ANIMETIMING& timing, double duration, bool copyMarkers,
                      double passLength) {
    ANIMATEOBJECT_BASE* visual = context.visual;
    const double pass = std::isnan(passLength) ? visual->GetPassLength() : passLength;
    // A wait from data may give a negative time: it takes none.
    if (duration < 0) duration = 0;
    const double target = visual->PlayState().endless ? kInfinity : timing.length + duration;
    // A pass without a usable length repeats nothing: copying its markers
    // would take no time or never end.
    if (copyMarkers && std::isfinite(pass) && pass > 0 && !std::isnan(target)) {
        const ANIMEMARKERTABLE& own = visual->GetPassMarkers();
        // Length 1.0, duration 1.25 and pass 0.5 give target 2.25 and floor(2.5) + 1 = 3 rounds,
        // from 1.0, 1.5 and 2.0. A pass marker at 0.3 lands at 1.3 and 1.8; 2.3 is past the target
        // and left out. An endless wait copies one round only.
        const double rounds = std::isfinite(target) ? std::floor((target - timing.length) / pass) + 1 : 1;
        const int32_t n =
            static_cast<int32_t>(std::clamp(rounds, 0.0, static_cast<double>(ANIMEMEASURE_MAX_ROUNDS)));
        double start = timing.length;
        for (int32_t round = 0; round < n && start < target; ++round) {
            for (const auto& [marker, times] : own)
                for (double t : times)
                    if (start + t < target) timing.markers[marker].push_back(start + t);
            start += pass;
        }
    }
    // An infinite length still lets the walk go on, but later waits add no pass markers, as their
    // start is no longer below the target. NaN ends the walk.
    timing.length = target;
    return !std::isnan(target);
}
