#include "engine/core/CurveSolver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double ExactFit = 1.1920929e-7;
constexpr int SearchPasses = 100;
constexpr int Samples = 6;

// The curvature that takes a top at offset s from the start through the end.
double CurvatureFor(double s, double dx, double dy, double h) {
    const double w = dx - s;
    return w == 0 ? 0.0 : (dy - h) / (w * w);
}

// How far that curve misses the start point.
double MissAt(double s, double dx, double dy, double h) {
    return std::fabs(CurvatureFor(s, dx, dy, h) * s * s + h);
}

// Bounds that kept every bit: each further pass would repeat the last one.
bool Unmoved(double a, double lastA, double b, double lastB) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(lastA) &&
           std::bit_cast<uint64_t>(b) == std::bit_cast<uint64_t>(lastB);
}

// The bounds a run of narrowing passes walks through while every pass takes
// the first sample: they follow from the bounds at its start alone, whatever
// the curve. Searches of one shape (the arcs of an aim) all enter the run at
// the same bounds, so the run is worked out once and each search only checks
// that its misses keep to it.
struct NarrowingRun {
    static constexpr int Longest = SearchPasses;
    uint64_t keyA = 0, keyB = 0, keyDx = 0;
    bool known = false;
    int length = 0;
    double a[Longest], b[Longest];
    double second[Longest];  // the second sample, a + step
    bool inStretch[Longest]; // the samples lie where the miss grows
    bool unmoved[Longest];   // the next bounds repeat these
    double nextA[Longest], nextB[Longest];

    bool Matches(double a0, double b0, double dx) const {
        return known && keyA == std::bit_cast<uint64_t>(a0) && keyB == std::bit_cast<uint64_t>(b0) &&
               keyDx == std::bit_cast<uint64_t>(dx);
    }
    // The passes from these bounds, each as the first-sample branch of
    // Search computes them, until the samples leave the stretch or the
    // bounds stop moving.
    void Build(double a0, double b0, double dx) {
        keyA = std::bit_cast<uint64_t>(a0);
        keyB = std::bit_cast<uint64_t>(b0);
        keyDx = std::bit_cast<uint64_t>(dx);
        known = true;
        length = 0;
        double x = a0, y = b0;
        while (length < Longest) {
            const double step = (y - x) / 5;
            const int j = length++;
            a[j] = x;
            b[j] = y;
            second[j] = x + 1 * step;
            inStretch[j] = x >= 0 && x + 5 * step < dx;
            const double nx = x - step, ny = x + 2 * step;
            nextA[j] = nx;
            nextB[j] = ny;
            unmoved[j] = Unmoved(nx, x, ny, y);
            if (!inStretch[j] || unmoved[j]) break;
            x = nx;
            y = ny;
        }
    }
};

thread_local NarrowingRun KnownRun;

} // namespace

CurveSolver::CurveSolver(double x0, double y0, double x1, double y1, double peak, bool useHint) {
    Solve(x0, y0, x1, y1, peak, useHint);
}

void CurveSolver::Solve(double x0_, double y0_, double x1_, double y1_, double peak_, bool useHint_) {
    x0 = x0_;
    y0 = y0_;
    x1 = x1_;
    y1 = y1_;
    peak = peak_;
    useHint = useHint_ && x0 != x1 && y0 != y1 ? 1 : 0;
    dx = x1 - x0;
    const double dy = y1 - y0;
    relPeak = peak - y0;
    // A peak level with the end would make every curvature 0.
    double h = relPeak;
    if (h == dy) h += ExactFit;

    if (dx != 0) {
        if (useHint) {
            const double c = h / (dy / dx);
            if (Search(c, 10 * c, dy, h)) return;
            useHint = 0;
        }
        if (Search(0, dx, dy, h)) return;
    }
    const double s = dx / 2;
    k = CurvatureFor(s, dx, dy, h);
    t = s;
}

void CurveSolver::SolveDirect(double x0_, double y0_, double x1_, double y1_, double peak_) {
    const double width = x1_ - x0_;
    const bool above = peak_ > y0_ && peak_ > y1_;
    const bool level = y0_ == y1_ && peak_ == y0_;
    if (!(width > 0) || !std::isfinite(width) || !(above || level)) {
        Solve(x0_, y0_, x1_, y1_, peak_, false);
        return;
    }
    x0 = x0_;
    y0 = y0_;
    x1 = x1_;
    y1 = y1_;
    peak = peak_;
    useHint = 0;
    dx = width;
    relPeak = peak - y0;
    // The top splits the width in the ratio of the square roots of the drops
    // to the two points; a level peak is lifted as Solve lifts it.
    const double h = level ? ExactFit : relPeak;
    const double r = level ? 1.0 : std::sqrt((peak - y1) / (peak - y0));
    t = dx / (1 + r);
    k = CurvatureFor(t, dx, y1 - y0, h);
}

bool CurveSolver::Search(double a, double b, double dy, double h) {
    double chosen = std::numeric_limits<double>::quiet_NaN();
    // Where the curve's part and the peak pull the same way, the miss grows
    // with s from 0 up to dx, in rounded arithmetic too (every step of it is
    // monotone there). While all six samples lie in that stretch, a first miss
    // below the second is the least of the six, none of them fitting when the
    // first does not; two misses then decide the pass the six would.
    const double pull = dy - h;
    const bool rising = dx > 0 && std::isfinite(dx) && ((h >= 0 && pull >= 0) || (h <= 0 && pull <= 0));
    for (int pass = 0; pass < SearchPasses; ++pass) {
        const double lastA = a, lastB = b;
        const double step = (b - a) / 5;
        if (rising && a >= 0 && a + 5 * step < dx) {
            const double e0 = MissAt(a, dx, dy, h);
            if (e0 >= ExactFit && e0 < MissAt(a + 1 * step, dx, dy, h)) {
                // This pass takes its first sample, and so may the ones after
                // it: the run of such passes from these bounds, as far as this
                // curve's misses keep to it (this pass always does). The pass
                // that leaves the run is done as always.
                NarrowingRun& run = KnownRun;
                if (!run.Matches(a, b, dx)) run.Build(a, b, dx);
                const int count = std::min(run.length, SearchPasses - pass);
                double first[NarrowingRun::Longest], second[NarrowingRun::Longest];
                for (int j = 0; j < count; ++j) {
                    first[j] = MissAt(run.a[j], dx, dy, h);
                    second[j] = MissAt(run.second[j], dx, dy, h);
                }
                int j = 0;
                bool stopped = false;
                while (j < count && run.inStretch[j] && first[j] >= ExactFit && first[j] < second[j]) {
                    chosen = run.a[j];
                    a = run.nextA[j];
                    b = run.nextB[j];
                    ++j;
                    if (run.unmoved[j - 1]) {
                        stopped = true;
                        break;
                    }
                }
                if (stopped || pass + j >= SearchPasses) break;
                pass += j - 1; // the loop goes on at the pass that left the run
                continue;
            }
        }
        double s[Samples];
        int tied[Samples];
        int tiedCount = 0;
        double least = std::numeric_limits<double>::infinity();
        for (int i = 0; i < Samples; ++i) {
            s[i] = a + i * step;
            const double e = MissAt(s[i], dx, dy, h);
            if (e < ExactFit) {
                k = CurvatureFor(s[i], dx, dy, h);
                t = s[i];
                return true;
            }
            if (e < least) {
                least = e;
                tiedCount = 0;
                tied[tiedCount++] = i;
            } else if (e == least) {
                tied[tiedCount++] = i;
            }
        }
        if (tiedCount == 0) return false;
        const int index = tied[tiedCount == 1 ? 0 : tiedCount / 2];
        chosen = s[index];
        switch (index) {
        case 0:
            b = s[2], a = a - step;
            break;
        case 1:
            b = s[3];
            break;
        case 2:
            b = s[4];
            break;
        case 3:
            a = s[1];
            break;
        case 4:
            a = s[2];
            break;
        default:
            a = s[3], b = b + step;
            break;
        }
        if (Unmoved(a, lastA, b, lastB)) break;
    }
    k = CurvatureFor(chosen, dx, dy, h);
    t = chosen;
    return true;
}
