// The archive: the one door through which the game reads its files. A file is
// looked up loose first, then in the pack files, and read whole with a zero
// byte after the data.
#pragma once

#include "platform/win32/types.h"

struct FileInfo {
    DWORD exists;
    DWORD packed;
    DWORD size; // 0xFFFFFFFF for a loose file
};
static_assert(sizeof(FileInfo) == 12);

// Returns a block of data + zero byte (freed with LocalFree), or null. The size
// receives the data size, or 0 on failure. A non-zero maximum limits the read.
void* File_Load(const char* path, DWORD* size, DWORD maximum);
bool File_Exists(const char* path);
int File_GetInfo(const char* path, FileInfo* info);
// Writes the bytes to "<path>.~tmp" beside the target, flushes it and renames
// it over the target, so the old file stays whole until the new one is on disk;
// missing folders are made. 1 on success; 0 (logged) on failure, with the
// temporary file removed. A kill between the two leaves the temporary file.
int File_Save(const char* path, const void* data, DWORD size);
constexpr char FILE_SAVE_TEMP_SUFFIX[] = ".~tmp";
// Writes the pack list to the log; false when no pack set can be had.
bool File_LogPacks(int buildFirst, int unused);
void File_ReleasePacks();
