/*
 * Reads and writes values under the program's key in HKEY_CURRENT_USER, opening and closing the
 * key within each call, so that no handle outlives it. Reads go through OpenKey, which fails when
 * the key does not exist, while Reg_Write creates it. Failures come back as 0, so through
 * Reg_ReadDword a missing value and a stored 0 look alike.
 */
#include "engine/core/Registry.h"

#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Product.h"

namespace {

std::string KeyPath(const char* subKey) {
    std::string path = std::string("Software\\") + MAKER_STEM + "\\" + PRODUCT_STEM;
    if (subKey && subKey[0]) {
        path += '\\';
        path += subKey;
    }
    return path;
}

// The settings file is loaded on first use; what was wrong with it is
// reported once.
void LogLoadProblem() {
    std::string problem = Plat_RegistryTakeLoadProblem();
    if (!problem.empty()) Log_Printf("registry: %s", problem.c_str());
}

bool OpenKey(const char* subKey, HKEY* key) {
    LogLoadProblem();
    return RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(subKey).c_str(), 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS;
}

} // namespace

int Reg_ReadBytes(const char* subKey, const char* valueName, void* dest, DWORD destSize, DWORD maxSize,
                  DWORD* outSize) {
    // Cleared first, so that each failing path leaves 0 here.
    if (outSize) *outSize = 0;
    if (!dest || destSize == 0) return 0;
    HKEY key;
    if (!OpenKey(subKey, &key)) return 0;
    DWORD size = 0;
    // Without a buffer this call only learns the stored size; the second one copies the data.
    LONG rc = RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        // Never more than the destination holds: a larger value fails below.
        DWORD limit = (maxSize != 0 && maxSize < destSize) ? maxSize : destSize;
        // A stored size of 10 against a limit of 4 asks for 4 bytes, which the query refuses as
        // too few, and the read returns 0.
        if (size >= limit) size = limit;
        rc = RegQueryValueExA(key, valueName, nullptr, nullptr, static_cast<BYTE*>(dest), &size);
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return 0;
    if (outSize) *outSize = size;
    return 1;
}

DWORD Reg_ReadDword(const char* subKey, const char* valueName) {
    DWORD value = 0;
    if (!Reg_Read(subKey, valueName, value, 0, nullptr)) return 0;
    return value;
}

DWORD Reg_QueryValueInfo(const char* subKey, const char* valueName, DWORD* type) {
    if (type) *type = 0;
    HKEY key;
    if (!OpenKey(subKey, &key)) return 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, valueName, nullptr, type, nullptr, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? size : 0;
}

int Reg_Write(const char* subKey, const char* valueName, DWORD type, const void* data, DWORD size) {
    LogLoadProblem();
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    // Types other than the three below keep size 0 when none is given.
    if (size == 0 && data) {
        const char* p = static_cast<const char*>(data);
        if (type == REG_SZ) {
            size = static_cast<DWORD>(std::strlen(p) + 1);
        } else if (type == REG_DWORD) {
            size = 4;
        } else if (type == REG_MULTI_SZ) {
            // Stops at the first pair of zero bytes and counts both: "a\0b\0\0" stops at i = 3 and
            // gives 5 bytes. The data must therefore end in two zeros.
            DWORD i = 0;
            while (p[i] != 0 || p[i + 1] != 0)
                ++i;
            size = i + 2;
        }
    }
    LONG rc = RegSetValueExA(key, valueName, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 1 : 0;
}

int Reg_WriteDword(const char* subKey, const char* valueName, DWORD value) {
    // Size 0 lets Reg_Write fill in the 4 bytes.
    return Reg_Write(subKey, valueName, REG_DWORD, &value, 0);
}
