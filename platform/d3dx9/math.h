// D3DX math: vectors, matrices, quaternions, planes and colours with the
// platform's conventions (row vectors, v' = v x M, left-handed). Every
// function writes its output first and returns the output pointer.
#pragma once

#include "platform/d3d9/types.h"

// Defines small float types for vectors, matrices, quaternions, planes and colours, along with the
// functions that work on them. Simple componentwise arithmetic is inline in the types, while
// matrix and quaternion products and the geometry routines are declared as ordinary functions
// taking pointers. Each type keeps its floats side by side and converts to a float pointer at its
// first member, so member order is part of the contract. Because many functions return their
// output pointer, one call can be nested as an argument of the next; several that may have no
// answer return null or an HRESULT instead.
constexpr float D3DX_PI = 3.141592654f;
// The reciprocal of pi, for code that would rather multiply than divide.
constexpr float D3DX_1BYPI = 0.318309886f;
// The bracketed factor is a constant expression, so a call costs one multiplication: 90 gives
// about 1.5708. Being constexpr, it can also initialise compile-time constants.
constexpr float D3DXToRadian(float degree) {
    return degree * (D3DX_PI / 180.0f);
}
// The reverse factor. A round trip through both helpers can differ in the last bits, so don't
// compare the result exactly.
constexpr float D3DXToDegree(float radian) {
    return radian * (180.0f / D3DX_PI);
}

// Two adjacent floats. The pointer conversions below read y as the element after x, so nothing may
// be put between them.
struct D3DXVECTOR2 {
    float x, y;

    // Defaulted, so a plain local declaration leaves both members uninitialised, while empty
    // braces zero them.
    D3DXVECTOR2() = default;
    // Reads two floats from f, which must not be null. It is explicit because the type itself
    // converts to a float pointer, and an implicit way back would make overloads easy to confuse.
    explicit D3DXVECTOR2(const float* f) : x(f[0]), y(f[1]) {}
    // Left implicit because the operators below return brace lists such as {x + v.x, y + v.y},
    // which an explicit constructor would reject.
    constexpr D3DXVECTOR2(float fx, float fy) : x(fx), y(fy) {}

    // Lets a vector be passed where a float array is wanted and makes v[1] mean y. The pointer
    // refers to this object, so writes change it and it dies with it.
    operator float*() { return &x; }
    // The const counterpart, which keeps a const vector read-only through the pointer.
    operator const float*() const { return &x; }

    // Adding a vector to itself works, since each component is read before it is overwritten and
    // isn't used again.
    D3DXVECTOR2& operator+=(const D3DXVECTOR2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    D3DXVECTOR2& operator-=(const D3DXVECTOR2& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    // The factor is taken by value, so a vector's own component may be passed: (2, 3) *= v.x gives
    // (4, 6), not (4, 12).
    D3DXVECTOR2& operator*=(float f) {
        x *= f;
        y *= f;
        return *this;
    }
    // Divides each component separately and doesn't test f. With IEEE floats, (1, 0) divided by
    // zero becomes (infinity, NaN).
    D3DXVECTOR2& operator/=(float f) {
        x /= f;
        y /= f;
        return *this;
    }

    D3DXVECTOR2 operator+() const { return *this; }
    // A zero component turns into negative zero, which still compares equal to zero.
    D3DXVECTOR2 operator-() const { return {-x, -y}; }
    D3DXVECTOR2 operator+(const D3DXVECTOR2& v) const { return {x + v.x, y + v.y}; }
    D3DXVECTOR2 operator-(const D3DXVECTOR2& v) const { return {x - v.x, y - v.y}; }
    D3DXVECTOR2 operator*(float f) const { return {x * f, y * f}; }
    D3DXVECTOR2 operator/(float f) const { return {x / f, y / f}; }
    // Allows the scalar on the left. It forwards to the member operator, so both orders give
    // identical results.
    friend D3DXVECTOR2 operator*(float f, const D3DXVECTOR2& v) { return v * f; }

    // Exact comparison with no tolerance, so values reached by different calculations may differ
    // by rounding. A NaN component makes a vector unequal even to itself.
    bool operator==(const D3DXVECTOR2& v) const { return x == v.x && y == v.y; }
    // Defined through ==, so the two can't disagree; a vector holding NaN is therefore != itself.
    bool operator!=(const D3DXVECTOR2& v) const { return !(*this == v); }
};

// Derives from the platform's vector and adds no data, so it can be passed directly wherever a
// D3DVECTOR is expected.
struct D3DXVECTOR3 : D3DVECTOR {
    D3DXVECTOR3() = default;
    explicit D3DXVECTOR3(const float* f) : D3DVECTOR{f[0], f[1], f[2]} {}
    // Implicit on purpose of use: a plain D3DVECTOR can be given to operators and parameters
    // taking a const D3DXVECTOR3 reference.
    D3DXVECTOR3(const D3DVECTOR& v) : D3DVECTOR(v) {}
    constexpr D3DXVECTOR3(float fx, float fy, float fz) : D3DVECTOR{fx, fy, fz} {}

    // x comes from the base, so this relies on y and z following it there. The size check after
    // the struct rules out padding.
    operator float*() { return &x; }
    operator const float*() const { return &x; }

    D3DXVECTOR3& operator+=(const D3DXVECTOR3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    D3DXVECTOR3& operator-=(const D3DXVECTOR3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    D3DXVECTOR3& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    // As with the 2D version, a zero divisor isn't caught and yields infinities or NaN.
    D3DXVECTOR3& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }

    D3DXVECTOR3 operator+() const { return *this; }
    D3DXVECTOR3 operator-() const { return {-x, -y, -z}; }
    D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    D3DXVECTOR3 operator*(float f) const { return {x * f, y * f, z * f}; }
    D3DXVECTOR3 operator/(float f) const { return {x / f, y / f, z / f}; }
    friend D3DXVECTOR3 operator*(float f, const D3DXVECTOR3& v) { return v * f; }

    bool operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const D3DXVECTOR3& v) const { return !(*this == v); }
};
// Three 4-byte floats and nothing else. A new member, a virtual function or padding would break
// arrays of positions and the functions that step through vertex data by 12-byte positions.
static_assert(sizeof(D3DXVECTOR3) == 12);

// Holds a homogeneous point or any four floats. The arithmetic treats w like the other components
// and never divides by it.
struct D3DXVECTOR4 {
    float x, y, z, w;

    D3DXVECTOR4() = default;
    explicit D3DXVECTOR4(const float* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    // Extends a 3D vector with a chosen w. With row vectors, translation sits in the matrix's
    // fourth row, so w = 1 lets it act and w = 0 cancels it: moving (1, 2, 3) by 5 along x gives x
    // = 6 or x = 1.
    D3DXVECTOR4(const D3DVECTOR& v, float fw) : x(v.x), y(v.y), z(v.z), w(fw) {}
    D3DXVECTOR4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    // w is summed as well, so adding two points with w = 1 gives w = 2.
    D3DXVECTOR4& operator+=(const D3DXVECTOR4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    // Subtracting two points with w = 1 leaves w = 0, which is what a direction needs.
    D3DXVECTOR4& operator-=(const D3DXVECTOR4& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    // Scaling w along with the rest means the position after a divide by w stays the same for a
    // nonzero factor.
    D3DXVECTOR4& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    D3DXVECTOR4& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        w /= f;
        return *this;
    }

    D3DXVECTOR4 operator+() const { return *this; }
    D3DXVECTOR4 operator-() const { return {-x, -y, -z, -w}; }
    D3DXVECTOR4 operator+(const D3DXVECTOR4& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    D3DXVECTOR4 operator-(const D3DXVECTOR4& v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    D3DXVECTOR4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    D3DXVECTOR4 operator/(float f) const { return {x / f, y / f, z / f, w / f}; }
    friend D3DXVECTOR4 operator*(float f, const D3DXVECTOR4& v) { return v * f; }

    // Compares the stored numbers, not the points they stand for: (1, 2, 3, 1) and (2, 4, 6, 2)
    // are unequal though both divide down to (1, 2, 3).
    bool operator==(const D3DXVECTOR4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const D3DXVECTOR4& v) const { return !(*this == v); }
};

// Adds constructors and operators to the platform's matrix without adding data, so either type can
// be used where a const D3DMATRIX is read.
struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX() = default;
    explicit D3DXMATRIX(const float* f);
    constexpr D3DXMATRIX(const D3DMATRIX& mat) : D3DMATRIX(mat) {}
    // Arguments run row by row. Under the row-vector convention f41, f42 and f43 are the
    // translation.
    D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
               float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44);

    // Indices are zero-based, unlike the member names: (3, 0) is _41. They aren't range-checked,
    // so both must stay within 0..3.
    float& operator()(UINT row, UINT col) { return m[row][col]; }
    float operator()(UINT row, UINT col) const { return m[row][col]; }

    // Gives the sixteen floats in row order, so element (row, col) is at row * 4 + col; _41 is at
    // index 12.
    operator float*() { return &_11; }
    operator const float*() const { return &_11; }

    D3DXMATRIX& operator*=(const D3DXMATRIX& mat);
    D3DXMATRIX& operator+=(const D3DXMATRIX& mat);
    D3DXMATRIX& operator-=(const D3DXMATRIX& mat);
    D3DXMATRIX& operator*=(float f);
    D3DXMATRIX& operator/=(float f);

    D3DXMATRIX operator+() const { return *this; }
    D3DXMATRIX operator-() const;
    // A true matrix product, so order matters. Since v x (A x B) equals (v x A) x B, the left
    // matrix acts on a row vector first.
    D3DXMATRIX operator*(const D3DXMATRIX& mat) const;
    D3DXMATRIX operator+(const D3DXMATRIX& mat) const;
    D3DXMATRIX operator-(const D3DXMATRIX& mat) const;
    D3DXMATRIX operator*(float f) const;
    D3DXMATRIX operator/(float f) const;
    friend D3DXMATRIX operator*(float f, const D3DXMATRIX& mat) { return mat * f; }

    bool operator==(const D3DXMATRIX& mat) const;
    bool operator!=(const D3DXMATRIX& mat) const { return !(*this == mat); }
};
// Sixteen floats with no extras, so matrix arrays can be handed over as plain float data.
static_assert(sizeof(D3DXMATRIX) == 64);

// The vector part comes first and the scalar w last, making (0, 0, 0, 1) the identity rotation.
// Check the order when exchanging data with code that puts w first.
struct D3DXQUATERNION {
    float x, y, z, w;

    D3DXQUATERNION() = default;
    explicit D3DXQUATERNION(const float* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    D3DXQUATERNION(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    // A sum of unit quaternions is generally not a unit quaternion: identity plus identity has w =
    // 2. Normalise before using it as a rotation.
    D3DXQUATERNION& operator+=(const D3DXQUATERNION& q) {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    D3DXQUATERNION& operator-=(const D3DXQUATERNION& q) {
        x -= q.x;
        y -= q.y;
        z -= q.z;
        w -= q.w;
        return *this;
    }
    // Unlike the float overload below, this is the quaternion product, where swapping the operands
    // usually changes the result.
    D3DXQUATERNION& operator*=(const D3DXQUATERNION& q);
    D3DXQUATERNION& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    D3DXQUATERNION& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        w /= f;
        return *this;
    }

    D3DXQUATERNION operator+() const { return *this; }
    // Negating all four components describes the same rotation. To reverse a rotation, use the
    // conjugate or inverse instead.
    D3DXQUATERNION operator-() const { return {-x, -y, -z, -w}; }
    D3DXQUATERNION operator+(const D3DXQUATERNION& q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    D3DXQUATERNION operator-(const D3DXQUATERNION& q) const { return {x - q.x, y - q.y, z - q.z, w - q.w}; }
    D3DXQUATERNION operator*(const D3DXQUATERNION& q) const;
    D3DXQUATERNION operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    D3DXQUATERNION operator/(float f) const { return {x / f, y / f, z / f, w / f}; }
    friend D3DXQUATERNION operator*(float f, const D3DXQUATERNION& q) { return q * f; }

    // Tests components, not rotations: (0, 0, 0, 1) and (0, 0, 0, -1) are unequal though both
    // rotate by nothing.
    bool operator==(const D3DXQUATERNION& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const D3DXQUATERNION& q) const { return !(*this == q); }
};

// The plane a x + b y + c z + d = 0.
struct D3DXPLANE {
    // (a, b, c) is the normal, and d places the plane along it. The plane y = 2 is (0, 1, 0, -2).
    float a, b, c, d;

    D3DXPLANE() = default;
    explicit D3DXPLANE(const float* f) : a(f[0]), b(f[1]), c(f[2]), d(f[3]) {}
    D3DXPLANE(float fa, float fb, float fc, float fd) : a(fa), b(fb), c(fc), d(fd) {}

    operator float*() { return &a; }
    operator const float*() const { return &a; }

    // Scaling all four by a nonzero factor keeps the same plane but changes the distances computed
    // from it: doubling (0, 1, 0, -2) still gives y = 2, yet the point y = 5 now evaluates to 6
    // instead of 3.
    D3DXPLANE& operator*=(float f) {
        a *= f;
        b *= f;
        c *= f;
        d *= f;
        return *this;
    }
    D3DXPLANE& operator/=(float f) {
        a /= f;
        b /= f;
        c /= f;
        d /= f;
        return *this;
    }

    D3DXPLANE operator+() const { return *this; }
    // Keeps the same set of points but swaps the positive and negative sides.
    D3DXPLANE operator-() const { return {-a, -b, -c, -d}; }
    D3DXPLANE operator*(float f) const { return {a * f, b * f, c * f, d * f}; }
    D3DXPLANE operator/(float f) const { return {a / f, b / f, c / f, d / f}; }
    friend D3DXPLANE operator*(float f, const D3DXPLANE& p) { return p * f; }

    // Multiples of one plane compare unequal, so normalise both and settle the facing before
    // comparing planes this way.
    bool operator==(const D3DXPLANE& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
    bool operator!=(const D3DXPLANE& p) const { return !(*this == p); }
};

// Channels are floats with no range limit, so intermediate results may leave 0..1.
struct D3DXCOLOR {
    float r, g, b, a;

    D3DXCOLOR() = default;
    // Implicit, so a packed colour can be passed where a D3DXCOLOR is expected. Note that packed
    // colours name alpha first, while the members here put it last.
    D3DXCOLOR(DWORD argb);
    explicit D3DXCOLOR(const float* f) : r(f[0]), g(f[1]), b(f[2]), a(f[3]) {}
    D3DXCOLOR(const D3DCOLORVALUE& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
    D3DXCOLOR(float fr, float fg, float fb, float fa) : r(fr), g(fg), b(fb), a(fa) {}

    // Each channel is clamped to 0..1 and rounded to 8 bits.
    operator DWORD() const;
    operator float*() { return &r; }
    operator const float*() const { return &r; }
    // Views this object as the platform's struct without copying, which depends on both having the
    // same members in the same order. Writes through the pointer change this colour.
    operator D3DCOLORVALUE*() { return reinterpret_cast<D3DCOLORVALUE*>(&r); }
    operator const D3DCOLORVALUE*() const { return reinterpret_cast<const D3DCOLORVALUE*>(&r); }
    // The reference form lets a colour be passed or assigned directly where a D3DCOLORVALUE is
    // wanted.
    operator D3DCOLORVALUE&() { return *reinterpret_cast<D3DCOLORVALUE*>(&r); }
    operator const D3DCOLORVALUE&() const { return *reinterpret_cast<const D3DCOLORVALUE*>(&r); }

    // Alpha is added too and nothing is clamped, so two opaque colours give an alpha of 2.
    D3DXCOLOR& operator+=(const D3DXCOLOR& c) {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    // Subtracting one opaque colour from another leaves alpha at 0, so set it again if the result
    // is to be drawn opaque.
    D3DXCOLOR& operator-=(const D3DXCOLOR& c) {
        r -= c.r;
        g -= c.g;
        b -= c.b;
        a -= c.a;
        return *this;
    }
    // Scales alpha with the rest: halving opaque white gives (0.5, 0.5, 0.5, 0.5), not an opaque
    // grey.
    D3DXCOLOR& operator*=(float f) {
        r *= f;
        g *= f;
        b *= f;
        a *= f;
        return *this;
    }
    D3DXCOLOR& operator/=(float f) {
        r /= f;
        g /= f;
        b /= f;
        a /= f;
        return *this;
    }

    D3DXCOLOR operator+() const { return *this; }
    D3DXCOLOR operator-() const { return {-r, -g, -b, -a}; }
    D3DXCOLOR operator+(const D3DXCOLOR& c) const { return {r + c.r, g + c.g, b + c.b, a + c.a}; }
    D3DXCOLOR operator-(const D3DXCOLOR& c) const { return {r - c.r, g - c.g, b - c.b, a - c.a}; }
    D3DXCOLOR operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
    D3DXCOLOR operator/(float f) const { return {r / f, g / f, b / f, a / f}; }
    friend D3DXCOLOR operator*(float f, const D3DXCOLOR& c) { return c * f; }

    // Compares the floats, so colours that pack to the same DWORD can differ: red 0.2 and 0.201
    // both round to 51 of 255.
    bool operator==(const D3DXCOLOR& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const D3DXCOLOR& c) const { return !(*this == c); }
};
// Backs the pointer and reference casts above. It checks size alone, so the member order must be
// kept equal by hand.
static_assert(sizeof(D3DXCOLOR) == sizeof(D3DCOLORVALUE));

// 2D vectors.
float D3DXVec2Length(const D3DXVECTOR2* v);
// Skips the square root, which is enough for comparing distances: (3, 4) gives 25 where the length
// is 5.
float D3DXVec2LengthSq(const D3DXVECTOR2* v);
float D3DXVec2Dot(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
// The z component of the 3D cross product, x1 * y2 - y1 * x2. (1, 0) and (0, 1) give 1; swapping
// them gives -1.
float D3DXVec2CCW(const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* out, const D3DXVECTOR2* v, float s);
// Computes v1 + s * (v2 - v1), so s = 0 gives v1 and s = 1 gives v2; values outside that range
// extrapolate.
D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2, float s);
// Works per component, so the result may be neither input: (1, 5) and (3, 2) give (1, 2).
D3DXVECTOR2* D3DXVec2Minimize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
D3DXVECTOR2* D3DXVec2Maximize(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2);
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v);
// Treats v as (x, y, 0, 1) and keeps all four results, leaving any divide by w to the caller.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);
// Also uses w = 1 but divides by the resulting w, which makes it suitable for projection matrices.
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);
// Uses w = 0, so translation has no effect.
D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);
D3DXVECTOR2* D3DXVec2Hermite(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* t1,
                             const D3DXVECTOR2* v2, const D3DXVECTOR2* t2, float s);
// The curve runs from v1 to v2 as s goes from 0 to 1; v0 and v3 just shape the tangents at those
// ends.
D3DXVECTOR2* D3DXVec2CatmullRom(D3DXVECTOR2* out, const D3DXVECTOR2* v0, const D3DXVECTOR2* v1,
                                const D3DXVECTOR2* v2, const D3DXVECTOR2* v3, float s);
// Computes v1 + f * (v2 - v1) + g * (v3 - v1). The point is inside the triangle when f and g are
// not negative and f + g is at most 1.
D3DXVECTOR2* D3DXVec2BaryCentric(D3DXVECTOR2* out, const D3DXVECTOR2* v1, const D3DXVECTOR2* v2,
                                 const D3DXVECTOR2* v3, float f, float g);

// 3D vectors.
float D3DXVec3Length(const D3DXVECTOR3* v);
float D3DXVec3LengthSq(const D3DXVECTOR3* v);
float D3DXVec3Dot(const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
// Order decides the sign: x cross y is z, y cross x is -z. Parallel inputs give the zero vector.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s);
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2, float s);
D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2);
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// For surface normals under non-uniform scaling, pass the inverse transpose of the transform, or
// they stop being perpendicular to the surface.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// Any of the matrices may be null (identity); a null viewport leaves the
// result in normalised device coordinates.
D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world);
// Null when world x view x projection has no inverse.
D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world);
D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* t1,
                             const D3DXVECTOR3* v2, const D3DXVECTOR3* t2, float s);
D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s);
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                 const D3DXVECTOR3* v3, float f, float g);

// 4D vectors.
float D3DXVec4Length(const D3DXVECTOR4* v);
float D3DXVec4LengthSq(const D3DXVECTOR4* v);
float D3DXVec4Dot(const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Cross(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2,
                           const D3DXVECTOR4* v3);
D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* out, const D3DXVECTOR4* v, float s);
D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2, float s);
D3DXVECTOR4* D3DXVec4Minimize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Maximize(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2);
D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v);
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m);
D3DXVECTOR4* D3DXVec4Hermite(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* t1,
                             const D3DXVECTOR4* v2, const D3DXVECTOR4* t2, float s);
D3DXVECTOR4* D3DXVec4CatmullRom(D3DXVECTOR4* out, const D3DXVECTOR4* v0, const D3DXVECTOR4* v1,
                                const D3DXVECTOR4* v2, const D3DXVECTOR4* v3, float s);
D3DXVECTOR4* D3DXVec4BaryCentric(D3DXVECTOR4* out, const D3DXVECTOR4* v1, const D3DXVECTOR4* v2,
                                 const D3DXVECTOR4* v3, float f, float g);

// Matrices.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m);
float D3DXMatrixDeterminant(const D3DXMATRIX* m);
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
// Gives the transpose of m1 x m2, the layout wanted by shaders that read a matrix column by column
// from registers.
D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// Null (out untouched) when m is singular; the determinant is written either way.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
// A positive angle turns x towards y: a quarter turn takes (1, 0, 0) to (0, 1, 0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle);
// Yaw turns about y, pitch about x and roll about z. The arguments are listed in the reverse of
// the order applied, which is roll, pitch, yaw.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q);
// The up vector must not be parallel to the line from eye to at, because the sideways axis comes
// from their cross product.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
// fovy is the full vertical angle in radians and aspect is width over height. At 90 degrees the y
// scale is 1 / tan(45 degrees) = 1, and an aspect of 2 makes the x scale 0.5. Depth zn maps to 0
// and zf to 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);
// Here w and h are the size of the view volume at the near plane, not an angle or a ratio.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float w, float h, float zn, float zf);
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf);
// Bottom comes before top. For pixel coordinates with y running down, pass the height as b and 0
// as t.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                       float zf);
// A reflection reverses triangle winding, so face culling has to be switched when drawing with it.
D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane);
// The light's w selects its kind: 0 for a direction, 1 for a position.
D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane);
// Scaling, then rotation about the centre, then translation; null parts are skipped.
D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* out, float scaling, const D3DXVECTOR3* rotationCenter,
                                           const D3DXQUATERNION* rotation, const D3DXVECTOR3* translation);
// Splits m into parts that rebuild it as scaling, then rotation, then translation. It returns an
// HRESULT because not every matrix, such as one with a zero scale, can be split this way.
HRESULT D3DXMatrixDecompose(D3DXVECTOR3* outScale, D3DXQUATERNION* outRotation, D3DXVECTOR3* outTranslation,
                            const D3DXMATRIX* m);

// Quaternions. Multiply (q1, q2) is the rotation q1 followed by q2.
D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out);
BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* q);
float D3DXQuaternionDot(const D3DXQUATERNION* q1, const D3DXQUATERNION* q2);
float D3DXQuaternionLength(const D3DXQUATERNION* q);
float D3DXQuaternionLengthSq(const D3DXQUATERNION* q);
// Stores the axis times sin(angle / 2) and w = cos(angle / 2), so half a turn about z is (0, 0, 1,
// 0).
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle);
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m);
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll);
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                       const D3DXQUATERNION* q2);
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q);
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q);
// Differs from the conjugate by a division by the squared length, so they agree for unit
// quaternions. For (0, 0, 0, 2) the conjugate is unchanged and the inverse is (0, 0, 0, 0.5).
D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q);
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2,
                                    float t);
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle);

// Planes.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                               const D3DXVECTOR3* v3);
// d is the negated dot product of point and normal: (0, 2, 0) with normal (0, 1, 0) gives (0, 1,
// 0, -2).
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal);
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p);
float D3DXPlaneDot(const D3DXPLANE* p, const D3DXVECTOR4* v);
// Includes d, as if w were 1, giving a signed distance when the plane is normalised: (0, 5, 0)
// against (0, 1, 0, -2) is 3.
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v);
// Leaves d out, as if w were 0, which suits directions; the same inputs give 5.
float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v);
// The line through v1 and v2; null when it runs parallel to the plane.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1,
                                    const D3DXVECTOR3* v2);
// m is the inverse transpose of the transform the plane undergoes.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m);

// Colours.
D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2, float s);
D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* out, const D3DXCOLOR* c1, const D3DXCOLOR* c2);
// Alpha is scaled along with the colour channels.
D3DXCOLOR* D3DXColorScale(D3DXCOLOR* out, const D3DXCOLOR* c, float s);

// Rays and bounds. Rays start at the position and run along the direction.
BOOL D3DXIntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                      const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir, float* u, float* v, float* dist);
BOOL D3DXSphereBoundProbe(const D3DXVECTOR3* center, float radius, const D3DXVECTOR3* rayPos,
                          const D3DXVECTOR3* rayDir);
BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* min, const D3DXVECTOR3* max, const D3DXVECTOR3* rayPos,
                       const D3DXVECTOR3* rayDir);
// Positions are the first 12 bytes of each vertex, stride bytes apart.
HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                               D3DXVECTOR3* min, D3DXVECTOR3* max);
// Takes the same vertex layout as the bounding box function: with a stride of 32, the third
// position starts 64 bytes after the first.
HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                                  D3DXVECTOR3* center, float* radius);
