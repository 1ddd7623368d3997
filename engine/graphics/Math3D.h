// Geometry on the D3DX value types: angles (double precision), triangles,
// lines and volumes, rotations between vectors, the picking ray and
// projection matrices.
#pragma once

#include "platform/d3dx9/math.h"
#include "platform/win32/types.h"

constexpr float Math_TwoPi = 6.2831855f;
constexpr double Math_TwoPiDouble = 6.2831854820251465;
constexpr float Math_Pi = 3.1415927f;
constexpr float Math_Epsilon = 1e-6f; // lengths below it are degenerate

// Angles, in radians.
double Math_WrapAngle(double a); // into [0, 2pi)
double Math_AngleXZ(const D3DXVECTOR3* v);
double Math_AngleDistance(double a, double b); // unsigned, [0, pi]
double Math_AngleDelta(double a, double b);    // signed turn from a to b, [-pi, pi)
// Clamps a into the range low..high (which may pass through 2pi); returns
// the unclamped position of a in the range as a fraction.
double Math_ClampAngleToRange(double* out, double a, double low, double high);
float Math_Atan2(float y, float x);
float Math_Fabs(float x);

// Heading and elevation, in float, wrapped with WrapFloat. The heading is
// measured in the XZ plane from +x toward +z, in [0, 2pi); the elevation
// above that plane, in [-pi, pi).
float Math_HeadingXZ(const D3DXVECTOR3* v);
float Math_ElevationXZ(const D3DXVECTOR3* v);
float Math_HorizontalLength(const D3DXVECTOR3* v);
// (heading, elevation, horizontal length); a vector standing straight up or
// down gives heading 0 and elevation +-pi/2 with its length. The 4-vector
// form carries w across unchanged.
D3DXVECTOR3* Math_VectorToHeadingElevation(D3DXVECTOR3* out, const D3DXVECTOR3* v);
D3DXVECTOR4* Math_VectorToHeadingElevation(D3DXVECTOR4* out, const D3DXVECTOR4* v);
// Back from heading, elevation and horizontal length: y is the length times
// the elevation's tangent, so exactly +-pi/2 stands for straight up or down.
D3DXVECTOR3* Math_HeadingElevationToVector(D3DXVECTOR3* out, float heading, float elevation, float length);
D3DXVECTOR3* Math_HeadingElevationToVector(D3DXVECTOR3* out, const D3DXVECTOR3* headingElevationLength);
D3DXVECTOR4* Math_HeadingElevationToVector(D3DXVECTOR4* out, const D3DXVECTOR4* headingElevationLength);
// a - b as a turn in [-pi, pi), both first wrapped into [0, 2pi).
float Math_AngleDifference(float a, float b);

// Component-wise operations on 2D vectors.
D3DXVECTOR2* Math_Vec2Subtract(D3DXVECTOR2* out, const D3DXVECTOR2* a, const D3DXVECTOR2* b);
D3DXVECTOR2* Math_Vec2Multiply(D3DXVECTOR2* out, const D3DXVECTOR2* a, const D3DXVECTOR2* b);
D3DXVECTOR2* Math_Vec2Divide(D3DXVECTOR2* out, const D3DXVECTOR2* a, const D3DXVECTOR2* b);

// Triangles, lines and volumes.
D3DXVECTOR3* Math_FaceNormal(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                             const D3DXVECTOR3* c);
bool Math_PointInTriangleXZ(const D3DXVECTOR3* p, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                            const D3DXVECTOR3* c);
float Math_QuadraticRoots(float* out1, float* out2, float a, float b, float c);
float Math_ProjectPointOnLine(D3DXVECTOR3* out, const D3DXVECTOR3* p, const D3DXVECTOR3* a,
                              const D3DXVECTOR3* b);
float Math_ProjectPointOnSegment(D3DXVECTOR3* out, const D3DXVECTOR3* p, const D3DXVECTOR3* a,
                                 const D3DXVECTOR3* b);
// False when the lines are parallel.
bool Math_ClosestPointsOfLines(D3DXVECTOR3* out1, D3DXVECTOR3* out2, float* t1, float* t2, const D3DXVECTOR3* a0,
                               const D3DXVECTOR3* a1, const D3DXVECTOR3* b0, const D3DXVECTOR3* b1);
bool Math_ClosestPointsOfSegments(D3DXVECTOR3* out1, D3DXVECTOR3* out2, float* t1, float* t2,
                                  const D3DXVECTOR3* a0, const D3DXVECTOR3* a1, const D3DXVECTOR3* b0,
                                  const D3DXVECTOR3* b1);
// radiusSq holds the squared radius on entry and the hit parameter on return.
bool Math_SegmentCircleXZ(D3DXVECTOR3* out, const D3DXVECTOR3* center, float* radiusSq, const D3DXVECTOR3* p0,
                          const D3DXVECTOR3* p1);
bool Math_SegmentSphere(float* t, const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* center,
                        float radiusSq);
bool Math_SegmentCylinder(float* t, float* s, const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* c0,
                          const D3DXVECTOR3* c1, float radiusSq);
float Math_BoxExtentUnderMatrix(const D3DXMATRIX* m, const D3DXVECTOR3* a, const D3DXVECTOR3* b);

// Rotations carrying one vector onto another; the axis is not normalised.
D3DXVECTOR3* Math_RotationAxisAngle(D3DXVECTOR3* axis, float* angle, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXVECTOR3* Math_OrthogonalUnit(D3DXVECTOR3* out, const D3DXVECTOR3* n, const D3DXVECTOR3* v);
D3DXMATRIX* Math_MatrixRotationBetween(D3DXMATRIX* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXMATRIX* Math_MatrixAlignTwoPairs(D3DXMATRIX* out, const D3DXVECTOR3* a1, const D3DXVECTOR3* a2,
                                     const D3DXVECTOR3* b1, const D3DXVECTOR3* b2);
D3DXQUATERNION* Math_QuaternionRotationBetween(D3DXQUATERNION* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DXQUATERNION* Math_QuaternionAlignTwoPairs(D3DXQUATERNION* out, const D3DXVECTOR3* a1, const D3DXVECTOR3* a2,
                                             const D3DXVECTOR3* b1, const D3DXVECTOR3* b2);
bool Math_ReflectAcrossPlane(D3DXVECTOR3* out1, D3DXVECTOR3* out2, D3DXVECTOR3* outDirection,
                             const D3DXPLANE* plane, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                             const D3DXVECTOR3* direction);

// The world ray through a screen point, from the device's world, view and
// projection copies; null rectangles and size take the back buffer's.
bool Math_ScreenToRay(D3DXVECTOR3* origin, D3DXVECTOR3* direction, int x, int y, const RECT* source,
                      const RECT* viewport, const SIZE* screen);
D3DXMATRIX* Math_PerspectiveMatrix(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar);
D3DXMATRIX* Math_MatrixDivideByW(D3DXMATRIX* out, const D3DXMATRIX* m);
