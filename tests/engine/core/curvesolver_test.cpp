#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/core/CurveSolver.h"

namespace {

// The solved curve runs through both points (its top is at the peak by form).
void ExpectThroughBothPoints(const CurveSolver& c, double tolerance) {
    EXPECT_NEAR(c.Evaluate(c.x0), c.y0, tolerance);
    EXPECT_NEAR(c.Evaluate(c.x1), c.y1, tolerance);
}

TEST(CurveSolver, FlatMoveIsSymmetric) {
    const CurveSolver c(2, 1, 12, 1, 6, false);
    EXPECT_NEAR(c.t, c.dx / 2, 1e-6);
    EXPECT_NEAR(c.k, -5.0 / 25.0, 1e-6);
    EXPECT_DOUBLE_EQ(c.relPeak, 5);
    EXPECT_DOUBLE_EQ(c.dx, 10);
    ExpectThroughBothPoints(c, 1e-5);
}

TEST(CurveSolver, UpAndDownJumpsPutTheTopBetweenThePoints) {
    struct Case {
        double x0, y0, x1, y1, peak;
    };
    const Case cases[] = {
        {0, 0, 10, 5, 8},   // up
        {0, 5, 10, 0, 8},   // down
        {0, 0, -6, 2, 3},   // leftwards
        {3, -1, 4, -2, 10}, // short and high
    };
    for (const Case& k : cases) {
        const CurveSolver c(k.x0, k.y0, k.x1, k.y1, k.peak, false);
        SCOPED_TRACE(::testing::Message() << k.x0 << "," << k.y0 << " -> " << k.x1 << "," << k.y1);
        EXPECT_EQ(c.useHint, 0);
        EXPECT_LT(c.k, 0);
        EXPECT_GE(c.t / c.dx, 0.0); // between the points
        EXPECT_LE(c.t / c.dx, 1.0);
        ExpectThroughBothPoints(c, 1e-5);
    }
}

TEST(CurveSolver, HintSearchesBeyondThePointsFirst) {
    // Rising by 5 over 10 to a peak of 8: the line of that slope reaches 8 at
    // 16, and the hint finds the fit whose top lies past the end.
    const CurveSolver hinted(0, 0, 10, 5, 8, true);
    EXPECT_EQ(hinted.useHint, 1);
    EXPECT_GT(hinted.t, 10);
    ExpectThroughBothPoints(hinted, 1e-5);

    // A flat move or a vertical one cannot use the hint.
    EXPECT_EQ(CurveSolver(0, 0, 10, 0, 3, true).useHint, 0);
    EXPECT_EQ(CurveSolver(0, 0, 0, 4, 6, true).useHint, 0);
}

TEST(CurveSolver, VerticalMoveFallsBack) {
    const CurveSolver c(3, 0, 3, 4, 6, false);
    EXPECT_EQ(c.t, 0);
    EXPECT_EQ(c.k, 0);
    EXPECT_EQ(c.dx, 0);
}

TEST(CurveSolver, PeakLevelWithTheEndStillSolves) {
    // h equals dy: nudged so the curvature is not 0 everywhere.
    const CurveSolver c(0, 0, 10, 4, 4, false);
    EXPECT_TRUE(std::isfinite(c.k));
    EXPECT_TRUE(std::isfinite(c.t));
    EXPECT_NEAR(c.Evaluate(0), 0, 1e-3);
}

TEST(CurveSolver, UnreachablePeakEndsWithTheClosestFit) {
    // A peak below the end cannot be a top through both points; the search
    // ends after its passes with a finite curve that still meets the end.
    const CurveSolver low(0, 0, 10, 5, 2, false);
    EXPECT_TRUE(std::isfinite(low.k));
    EXPECT_TRUE(std::isfinite(low.t));
    EXPECT_GT(low.k, 0);
    EXPECT_NEAR(low.Evaluate(10), 5, 1e-6);
    // NaN input: every error is NaN, the searches fail, the fallback answers.
    const CurveSolver bad(0, 0, 10, 5, std::nan(""), false);
    EXPECT_DOUBLE_EQ(bad.t, 5);
}

TEST(CurveSolver, SolveAgainReplacesEverything) {
    CurveSolver c(0, 0, 10, 0, 5, false);
    c.Solve(0, 0, 4, 0, 1, false);
    EXPECT_DOUBLE_EQ(c.dx, 4);
    EXPECT_NEAR(c.t, 2, 1e-6);
    ExpectThroughBothPoints(c, 1e-5);
}

} // namespace

TEST(CurveSolver, TheDirectFitIsTheCurveTheSearchFinds) {
    struct Case {
        double y0, y1, peak;
    };
    const Case cases[] = {{0, 0, 2}, {0, 1.5, 3}, {2, -1, 2.5}, {1, 1, 1}, {0, 2, 2}, {3, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        CurveSolver search(4, c.y0, 9, c.y1, c.peak, false);
        CurveSolver direct;
        direct.SolveDirect(4, c.y0, 9, c.y1, c.peak);
        for (double x = 3; x <= 10; x += 0.25)
            EXPECT_NEAR(direct.Evaluate(x), search.Evaluate(x), 1e-4) << x;
    }
}

namespace {

// The narrowing search as first written: every pass weighs all six samples
// and runs all its passes. The solver's shortcuts must land on its very bits.
struct PlainSearch {
    double k = 0, t = 0;
    PlainSearch(double dx, double y0, double y1, double peak) {
        const double dy = y1 - y0;
        double h = peak - y0;
        if (h == dy) h += 1.1920929e-7;
        if (dx != 0 && Search(0, dx, dx, dy, h)) return;
        t = dx / 2;
        k = Curvature(t, dx, dy, h);
    }
    static double Curvature(double s, double dx, double dy, double h) {
        const double w = dx - s;
        return w == 0 ? 0.0 : (dy - h) / (w * w);
    }
    bool Search(double a, double b, double dx, double dy, double h) {
        double chosen = std::nan("");
        for (int pass = 0; pass < 100; ++pass) {
            const double step = (b - a) / 5;
            double s[6];
            int tied[6], count = 0;
            double least = INFINITY;
            for (int i = 0; i < 6; ++i) {
                s[i] = a + i * step;
                const double e = std::fabs(Curvature(s[i], dx, dy, h) * s[i] * s[i] + h);
                if (e < 1.1920929e-7) {
                    k = Curvature(s[i], dx, dy, h);
                    t = s[i];
                    return true;
                }
                if (e < least) {
                    least = e;
                    count = 0;
                    tied[count++] = i;
                } else if (e == least) {
                    tied[count++] = i;
                }
            }
            if (count == 0) return false;
            const int index = tied[count == 1 ? 0 : count / 2];
            chosen = s[index];
            const double moves[6][2] = {{a - step, s[2]}, {a, s[3]}, {a, s[4]},
                                        {s[1], b},        {s[2], b}, {s[3], b + step}};
            a = moves[index][0];
            b = moves[index][1];
        }
        k = Curvature(chosen, dx, dy, h);
        t = chosen;
        return true;
    }
};

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(CurveSolver, TheSearchLandsOnThePlainSearchsBits) {
    // Peaks below, between and above the points, levels that repeat, widths
    // other than 1; the aim's low arcs (a peak one level over the lower end)
    // above all.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> level(-10, 10);
    int differ = 0;
    for (int i = 0; i < 20000; ++i) {
        double y0 = static_cast<float>(level(random)), y1 = static_cast<float>(level(random));
        double peak = level(random), dx = 1;
        switch (i % 5) {
        case 1:
            dx = std::fabs(level(random)) + 1e-3;
            break;
        case 2:
            peak = std::min(y0, y1) + 1 + (i % 7) * 0.3;
            break;
        case 3:
            peak = i % 2 ? y1 : y0;
            break;
        case 4:
            y1 = y0;
            break;
        }
        const CurveSolver ours(0, y0, dx, y1, peak, false);
        const PlainSearch plain(dx, y0, y1, peak);
        if (!SameBits(ours.k, plain.k) || !SameBits(ours.t, plain.t)) {
            if (++differ < 5) ADD_FAILURE() << y0 << " " << y1 << " " << peak << " " << dx;
        }
    }
    EXPECT_EQ(differ, 0);
}
