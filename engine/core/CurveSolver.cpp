#include "engine/core/CurveSolver.h"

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
                chosen = a;
                b = a + 2 * step, a = a - step;
                if (Unmoved(a, lastA, b, lastB)) break;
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
