// File services: open, read, write, seek, size, attributes, delete, rename.
//
// Names are the game's path texts (see path.h): "\" and "/" both separate
// components and every existing component is found without regard to case
// (exact spelling first). Each folder's listing is indexed once and cached;
// the index is dropped when a file is created, deleted or renamed through
// these calls. Outside changes reach it through the kernel's change notices
// on the folder (a signal that only marks the indexes stale), or, where a
// folder cannot have them, through its modification time, looked at on a
// miss. Sharing modes are accepted and not enforced. Failures set the last
// error (error.h) to the Windows code.
#pragma once

#include <string>

#include "platform/win32/clock.h"
#include "platform/win32/error.h"
#include "platform/win32/handle.h"
#include "platform/win32/types.h"

struct SECURITY_ATTRIBUTES; // never used: callers pass null

// Only the offset is used: a read with one goes to that position.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime; // the time of the last status change here
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// A folder cannot be opened as a file (ERROR_ACCESS_DENIED). CREATE_ALWAYS and
// OPEN_ALWAYS over an existing file succeed with ERROR_ALREADY_EXISTS.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD creation,
                   DWORD flags, HANDLE templateFile);
// A read at the end of the file succeeds with a short count. With an
// OVERLAPPED the read starts at its offset and leaves the file pointer where
// it was, so several threads may read one handle at once.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, OVERLAPPED* overlapped);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileAttributesA(LPCSTR name);
BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);
DWORD GetFileSize(HANDLE file, LPDWORD high);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method);
BOOL DeleteFileA(LPCSTR name);
// MOVEFILE_WRITE_THROUGH also flushes the target's folder, so the new name is
// on disk when the call returns.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES* security);

// The name on disk for a path text: separators mapped to "/", existing
// components spelled as on disk, missing ones kept as written.
std::string Plat_NativePath(LPCSTR name);
// Creates the folder and its missing parents; true when it exists afterwards.
bool Plat_CreateFolders(LPCSTR name);
// GetFileAttributesA of folder + relative (folder: a native folder text ending
// in "/"), walked down from the folder through the indexes. With change
// notices on those folders a name that is not there costs no system call; a
// name that is there costs one only when the listing could not tell a file
// from a folder. The read-only mark is not looked up.
DWORD Plat_GetFileAttributesBelow(LPCSTR folder, LPCSTR relative);
// The size of a file as CreateFileA saw it when it opened the file, for a
// reader that asks at once and so need not ask the disk again; false for no
// open file handle.
BOOL Plat_OpenedFileSize(HANDLE file, LARGE_INTEGER* size);

// Tests: the next call of the chosen step fails once with the given error,
// leaving the disk as a crash at that point would.
enum class PlatFileFault { None, Create, Write, Flush, Move };
void Plat_SetFileFault(PlatFileFault step, DWORD error);
