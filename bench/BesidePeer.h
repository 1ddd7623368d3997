// Our code measured beside a peer in the same run: after warm-up the two
// alternate, the peer going first in every other pair so that neither always
// finds the caches and the clock as the other left them, and the counters give
// both medians, their ratio (ours / peer) and the slowest run of each against
// its median.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

enum class PeerClock {
    Wall,   // work that other threads do (the GL driver's) counts
    Thread, // processor time of this thread: steady on a busy machine
};

template <class F> double PeerSeconds(PeerClock clock, F&& f) {
    if (clock == PeerClock::Wall) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

inline double PeerMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// `setUp` runs untimed before every pair. The benchmark's time is ours
// (register it with UseManualTime); `unit` is "ms" or "us".
template <class SetUp, class Ours, class Theirs>
void RunBesidePeer(benchmark::State& state, int warmUp, PeerClock clock, const char* unit, SetUp&& setUp,
                   Ours&& ours, Theirs&& theirs) {
    for (int i = 0; i < warmUp; ++i) {
        setUp();
        ours();
        theirs();
    }
    std::vector<double> a, b;
    bool peerFirst = false;
    for (auto _ : state) {
        state.PauseTiming();
        setUp();
        state.ResumeTiming();
        if (peerFirst) b.push_back(PeerSeconds(clock, theirs));
        const double t = PeerSeconds(clock, ours);
        state.SetIterationTime(t);
        a.push_back(t);
        if (!peerFirst) b.push_back(PeerSeconds(clock, theirs));
        peerFirst = !peerFirst;
    }
    const double scale = std::string(unit) == "us" ? 1e6 : 1e3;
    const double ma = PeerMedian(a), mb = PeerMedian(b);
    state.counters[std::string("ours_") + unit] = ma * scale;
    state.counters[std::string("peer_") + unit] = mb * scale;
    state.counters["ratio"] = mb > 0 ? ma / mb : 0.0;
    state.counters["max_over_median"] = ma > 0 ? *std::max_element(a.begin(), a.end()) / ma : 0.0;
    state.counters["peer_max_over_median"] = mb > 0 ? *std::max_element(b.begin(), b.end()) / mb : 0.0;
}
