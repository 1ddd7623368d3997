// The registry of the current user, kept in one text file.
//
// Every key under HKEY_CURRENT_USER lives in Plat_UserConfigFolder() +
// "settings.reg", in the layout of a registry export. The store is loaded on
// first use and kept in memory; every change rewrites the file through a
// temporary file and a rename, so a crash never leaves half a file. Copies of
// the program share the file as they would share the registry: a change first
// takes in what another copy wrote since, and alters only the value it sets.
// Key and value names compare without case and keep the case first written.
#pragma once

#include <string>

#include "platform/win32/types.h"

using REGSAM = DWORD;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline HKEY const HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001u))));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, HKEY* result);
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                     LPSECURITY_ATTRIBUTES security, HKEY* result, LPDWORD disposition);
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegCloseKey(HKEY key);

// Test backend: keep the store in another file and forget everything in
// memory (open handles included); the next call loads that file. An empty
// path returns to the settings file of the user's config folder.
void Plat_RegistryUseFile(const std::string& path);
// The file the store is kept in (after the first use).
std::string Plat_RegistryFile();
// A short description of what was wrong with the settings file when it was
// loaded (unreadable lines skipped, an unreadable file), handed out once;
// empty when nothing was wrong. The caller logs it.
std::string Plat_RegistryTakeLoadProblem();
