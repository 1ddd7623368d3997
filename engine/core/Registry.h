// Typed access to the program's registry key, HKEY_CURRENT_USER
// "Software\Velmora\quorin", optionally followed by "\" and a sub-key.
// A null or empty sub-key names the product key itself.
#pragma once

#include <type_traits>

#include "platform/win32/registry.h"
#include "platform/win32/types.h"

// Reads a value into a destination of destSize bytes. A maximum of 0 means the
// destination's size; a stored value larger than that fails the read and
// leaves the destination untouched. Returns 1 on success, 0 on failure.
int Reg_ReadBytes(const char* subKey, const char* valueName, void* dest, DWORD destSize, DWORD maxSize,
                  DWORD* outSize);

// The same for a destination object (a DWORD, a RECT, a GUID, a char array):
// its own size is the destination's size.
template <class D>
int Reg_Read(const char* subKey, const char* valueName, D& dest, DWORD maxSize, DWORD* outSize) {
    static_assert(!std::is_pointer_v<D>, "pass the destination itself, or use Reg_ReadBytes");
    static_assert(std::is_trivially_copyable_v<D>);
    return Reg_ReadBytes(subKey, valueName, &dest, static_cast<DWORD>(sizeof(D)), maxSize, outSize);
}

// The DWORD value, or 0 when it cannot be read.
DWORD Reg_ReadDword(const char* subKey, const char* valueName);
// The stored size in bytes (0 when missing); the type goes to *type when given.
DWORD Reg_QueryValueInfo(const char* subKey, const char* valueName, DWORD* type);
// Creates the key when needed and sets the value. A size of 0 is computed for
// REG_SZ (length + 1), REG_DWORD (4) and REG_MULTI_SZ (up to its final empty
// text). Returns 1 on success, 0 on failure.
int Reg_Write(const char* subKey, const char* valueName, DWORD type, const void* data, DWORD size);
int Reg_WriteDword(const char* subKey, const char* valueName, DWORD value);
