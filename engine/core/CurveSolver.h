// A vertical parabola through a start and an end point with a given peak
// height, for jump arcs:
//   y(x) = k (x - x0 - t)^2 + relPeak + y0,
// whose top is at (x0 + t, peak). k and t are found by a narrowing search;
// whatever the input, the result is a usable k and t.
#pragma once

#include <cstdint>

class CurveSolver {
  public:
    CurveSolver() = default;
    // useHint first searches for the top beyond the points, around where a
    // straight line of the move's slope would reach the peak.
    CurveSolver(double x0, double y0, double x1, double y1, double peak, bool useHint);
    void Solve(double x0, double y0, double x1, double y1, double peak, bool useHint);
    // The curve Solve finds without the hint, in closed form where it has one
    // (a top above both points, or a level move to a level peak); else Solve.
    // For callers that fit many curves a frame.
    void SolveDirect(double x0, double y0, double x1, double y1, double peak);

    double Evaluate(double x) const { return k * (x - x0 - t) * (x - x0 - t) + relPeak + y0; }

    double x0 = 0, y0 = 0;
    double x1 = 0, y1 = 0;
    double peak = 0;
    double k = 0;       // curvature
    double relPeak = 0; // peak - y0
    double t = 0;       // horizontal offset of the top from x0
    double dx = 0;      // x1 - x0
    uint8_t useHint = 0;

  private:
    bool Search(double a, double b, double dy, double h);
};
