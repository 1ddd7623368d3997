/*
 * Applies the battle effects setting when a battle begins and, if asked to, times the battle's
 * frames for one summary line in the log. Frames, weather and requested effects gather in a single
 * shared record between App_BattleBegan and the report. That report is written when
 * App_CheckBattleEnded finds no battle left, or when the next battle begins first.
 */
#include "app/BattleSwitches.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>

#include "battle/core/Battle.h"
#include "effect/framework/Effect.h"
#include "effect/framework/Weather.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"

namespace {

struct BattleTiming {
    bool on = false;
    bool effects = true;
    std::vector<float> frames;
    int weatherFrames = 0;
    // A set, so an effect asked for repeatedly is logged once, in ascending order of number.
    std::set<int32_t> asked;
};

BattleTiming Timing;

void LogSummary() {
    const FrameTimeSummary s = FrameTimes_Summarise(std::move(Timing.frames));
    std::string asked;
    for (int32_t number : Timing.asked) {
        asked += ' ';
        asked += std::to_string(number);
    }
    Log_Printf("Battle frame times, effects %s: %d frames, median %.2f ms, mean %.2f ms, slowest %.2f ms, "
               "%d over twice the median; weather in %d frames; effects asked:%s",
               Timing.effects ? "on" : "off", s.frames, s.median * 1000.0, s.mean * 1000.0,
               s.slowest * 1000.0, s.overTwiceMedian, Timing.weatherFrames,
               asked.empty() ? " none" : asked.c_str());
    // Switches timing off and replaces the moved-from vector, so the next battle starts from empty
    // counts.
    Timing = BattleTiming{};
}

} // namespace

FrameTimeSummary FrameTimes_Summarise(std::vector<float> seconds) {
    FrameTimeSummary s;
    // Without this, the median and back() below would read from an empty vector.
    if (seconds.empty()) return s;
    s.frames = static_cast<int>(seconds.size());
    std::sort(seconds.begin(), seconds.end());
    const size_t half = seconds.size() / 2;
    s.median = seconds.size() % 2 ? seconds[half] : (double(seconds[half - 1]) + seconds[half]) / 2.0;
    s.mean = std::accumulate(seconds.begin(), seconds.end(), 0.0) / static_cast<double>(seconds.size());
    s.slowest = seconds.back();
    // Counts frames strictly above the limit: for 10, 10, 20 and 50 ms the median is 15, the limit
    // 30 and the count 1.
    s.overTwiceMedian = static_cast<int>(
        seconds.end() - std::upper_bound(seconds.begin(), seconds.end(), static_cast<float>(2.0 * s.median)));
    return s;
}

void App_BattleBegan() {
    // A battle that began while another was timed ends that one's report.
    if (Timing.on) LogSummary();
    if (Opt_ReadMainSwitch("BattleEffects", 1) == 0) {
        Effect_SetEnabled(false);
        Log_Printf("Battle effects switched off (setting \"BattleEffects\").");
    }
    if (Opt_ReadMainSwitch("FrameTimes", 0) == 0) return;
    Timing.on = true;
    // Read after the switch above, so the report shows the state the battle starts with.
    Timing.effects = Effect_IsEnabled();
    // Keeps the first 4096 frames free of reallocations that could disturb the times being
    // measured.
    Timing.frames.reserve(4096);
}

bool App_TimingBattleFrames() {
    return Timing.on;
}

void App_BattleFrameTimed(double seconds) {
    if (!Timing.on) return;
    Timing.frames.push_back(static_cast<float>(seconds));
    if (Weather_IsActive()) ++Timing.weatherFrames;
}

void App_BattleEffectAsked(int32_t number) {
    if (Timing.on) Timing.asked.insert(number);
}

void App_CheckBattleEnded() {
    if (Timing.on && !Battle_Get()) LogSummary();
}
