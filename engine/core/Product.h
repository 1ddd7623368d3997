// The product's names and version, used for the log, the registry key and the
// window class.
#pragma once

inline constexpr const char* MAKER_STEM = "Velmora";
inline constexpr const char* PRODUCT_STEM = "quorin";
inline constexpr int PRODUCT_VERSION_MAJOR = 1;
inline constexpr int PRODUCT_VERSION_MINOR = 10;
