/*
 * Answers both file queries with failure, leaving a last error that depends on whether the file
 * exists, and finds the fixed file info in a version block the caller already holds, returning a
 * pointer into that block and not a copy.
 */
#include "platform/win32/version.h"

#include <cstring>

#include "platform/win32/error.h"
#include "platform/win32/file.h"

namespace {

DWORD MissingResource(LPCSTR fileName) {
    const bool exists = fileName && fileName[0] && GetFileAttributesA(fileName) != INVALID_FILE_ATTRIBUTES;
    SetLastError(exists ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return 0;
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    if (handle) *handle = 0;
    return MissingResource(fileName);
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD, LPVOID) {
    MissingResource(fileName);
    return FALSE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    if (!block || !subBlock || !buffer || !length || std::strcmp(subBlock, "\\") != 0) return FALSE;
    // wLength, wValueLength, wType, L"VS_VERSION_INFO" and padding to 32 bits.
    const BYTE* b = static_cast<const BYTE*>(block);
    WORD total, valueLength;
    std::memcpy(&total, b, 2);
    std::memcpy(&valueLength, b + 2, 2);
    // Three WORDs (6 bytes), 16 two-byte characters with the terminator (32) and 2 bytes of
    // padding put the value at byte 40, so total must be at least 40 + 52 = 92.
    constexpr size_t kValueOffset = 6 + 2 * 16 + 2;
    if (valueLength < sizeof(VS_FIXEDFILEINFO) || total < kValueOffset + sizeof(VS_FIXEDFILEINFO))
        return FALSE;
    DWORD signature;
    std::memcpy(&signature, b + kValueOffset, 4);
    if (signature != VS_FFI_SIGNATURE) return FALSE;
    *buffer = const_cast<BYTE*>(b + kValueOffset);
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
