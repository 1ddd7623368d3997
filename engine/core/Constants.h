// Scalar constants every module shares: the not-given markers and the
// infinities. A marker is a NaN, so it never compares equal to anything,
// itself included; test for it with IsNotGiven (a NaN test).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Negated quiet NaNs mark a value that was not given.
inline constexpr float NOT_GIVEN_FLOAT = std::bit_cast<float>(uint32_t{0xFFC00000u});
inline constexpr double NOT_GIVEN_DOUBLE = std::bit_cast<double>(uint64_t{0xFFF8000000000000ull});
// The sprite code marks missing values with the plain quiet NaN.
inline constexpr float SPRITE_NOT_GIVEN_FLOAT = std::bit_cast<float>(uint32_t{0x7FC00000u});
inline constexpr double SPRITE_NOT_GIVEN_DOUBLE = std::bit_cast<double>(uint64_t{0x7FF8000000000000ull});

inline constexpr float FLOAT_INFINITY = std::numeric_limits<float>::infinity();
inline constexpr float FLOAT_NEG_INFINITY = -std::numeric_limits<float>::infinity();
inline constexpr double DOUBLE_INFINITY = std::numeric_limits<double>::infinity();
inline constexpr double DOUBLE_NEG_INFINITY = -std::numeric_limits<double>::infinity();

// True for either marker (any NaN).
inline bool IsNotGiven(float value) {
    return std::isnan(value);
}
inline bool IsNotGiven(double value) {
    return std::isnan(value);
}
