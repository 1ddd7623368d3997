// Basic value types and constants of the Windows API, as the game's code names
// them. Sizes follow the 32-bit platform the game was written for, except for
// handle and pointer-sized values, which are pointer-sized here.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using BOOL = std::int32_t;
using CHAR = char;
using UCHAR = unsigned char;
using FLOAT = float;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using HRESULT = std::int32_t;
using UINT_PTR = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

#ifndef TRUE
// GLib defines these names too, and toolkit_gtk.h includes GTK before this header; the guard keeps
// the earlier definition.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Counts the terminating null, leaving 259 characters for the path.
constexpr int MAX_PATH = 260;

using HANDLE = void*;
// Distinct incomplete types make the compiler reject an HMENU where an HWND is expected, while
// either still converts to HANDLE.
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HMENU__;
using HMENU = HMENU__*;
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// By Windows convention right and bottom lie just outside, so the width is right - left.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
// Fails if LONG ever becomes the 64-bit long of Linux.
static_assert(sizeof(RECT) == 16);

// The halves overlay QuadPart in little-endian order: 0x100000002 reads as LowPart 2 and HighPart
// 1.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
// 4 + 2 + 2 + 8 bytes, without padding.
static_assert(sizeof(GUID) == 16);

// Result codes.
constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED accepts it; compare with S_OK to tell the two apart.
constexpr HRESULT S_FALSE = 1;
// The top bit is set, so the cast yields a negative value, which is what FAILED tests.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
// 0x8007 codes carry a system error in the low 16 bits: 0x57 is 87, ERROR_INVALID_PARAMETER.
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// System error codes.
constexpr LONG ERROR_SUCCESS = 0;
// System codes are positive, so SUCCEEDED would accept them; compare with ERROR_SUCCESS instead.
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_DATA = 13;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_READ_FAULT = 30;
constexpr LONG ERROR_HANDLE_EOF = 38;
constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_DISK_FULL = 112;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_MORE_DATA = 234;
// Marks the normal end of an enumeration.
constexpr LONG ERROR_NO_MORE_ITEMS = 259;

inline constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// Bits above 31 are dropped: 0x12345678 gives 0x1234, and LOWORD gives 0x5678.
inline constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Widening hi first keeps the shift unsigned; a WORD would promote to int, and 0x8000 would reach
// its sign bit.
inline constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
