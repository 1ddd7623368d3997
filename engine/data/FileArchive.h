// The archive's inner parts: the request that one lookup or read fills, the
// reader of loose files (and of pack files' entries), the 64-bit file calls and
// the program-wide archive with its one re-entrant lock. Callers outside the
// archive use File.h and PathKind.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/lock.h"
#include "platform/win32/types.h"

class PackSet;

// Archive states, besides Windows codes and the pack codes of PackFile.h.
constexpr DWORD FILE_E_NO_DATA = 0x21000000;      // the load reported success without data
constexpr DWORD FILE_E_DATA_REFUSED = 0x21000001; // the request refused the data block
constexpr DWORD FILE_E_LOOSE_READ = 0x21000002;   // preset of a loose-file read
constexpr DWORD FILE_E_LOOSE_EXCEPTION = 0x21000003;
constexpr DWORD FILE_E_PACK_EXCEPTION = 0x21000006; // during a pack attempt of a load
constexpr DWORD FILE_E_LOAD_EXCEPTION = 0x21000007; // during a loose-file load
constexpr DWORD FILE_E_SAVE_CREATE = 0x21000008;    // preset of a save before the file is created
constexpr DWORD FILE_E_LOAD = 0x2100000a;           // preset of File_Load
constexpr DWORD FILE_E_SAVE = 0x2100000b;           // preset of File_Save

enum FileRequestKind { FILE_REQUEST_NONE = 0, FILE_REQUEST_LOOSE = 1, FILE_REQUEST_PACKED = 2 };

struct FileRequest {
    const char* path; // the caller's text, alive while the request is
    int kind = FILE_REQUEST_NONE;
    void* data = nullptr;         // LocalAlloc block, owned until taken
    std::int64_t wantedSize = -1; // -1: the whole file
    std::uint64_t dataSize = 0;
    std::int64_t rangeStart = 0;
    int packNumber = -1;
    std::int64_t offset = 0; // of the data in the pack file

    explicit FileRequest(const char* forPath) : path(forPath ? forPath : "") {}
    ~FileRequest();
    FileRequest(const FileRequest&) = delete;
    FileRequest& operator=(const FileRequest&) = delete;

    bool MakeLoose(std::int64_t wanted, std::int64_t start);
    bool MakePacked(std::int64_t wanted, std::int64_t dataOffset, int number, std::int64_t start);
    bool SetData(void* block, std::uint64_t size);
    void* TakeData();
    // Back to no kind and no data, for a fresh attempt.
    void Reset();
};

class LooseFileReader {
  public:
    LooseFileReader() = default;
    ~LooseFileReader() { Close(); }
    LooseFileReader(const LooseFileReader&) = delete;
    LooseFileReader& operator=(const LooseFileReader&) = delete;

    bool OpenAndRead(const char* path, FileRequest& request, DWORD maximum, bool sequential);
    bool ReadInto(FileRequest& request, DWORD maximum);
    void Close();

    DWORD error = 0;

  private:
    HANDLE file = INVALID_HANDLE_VALUE;
    bool atStart = false; // opened just now: no seek to the start needed
};

// 64-bit size and seek. The 64-bit calls always exist on this platform, so
// there is no late binding and no 32-bit fallback.
struct FileApi {
    static BOOL GetSize(HANDLE file, std::int64_t* size);
    static BOOL Seek(HANDLE file, std::int64_t distance, std::int64_t* position, DWORD method);
};

// Holds the archive lock for one scope (re-entrant). Lines the archive logs
// meanwhile (Archive_Log) are written once the thread's outermost hold has
// ended: the log takes the archive lock to resolve its own file name, so the
// archive must never wait for the log's lock while it holds its own.
class ArchiveLock {
  public:
    ArchiveLock();
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;
};

// Log_Printf for the archive: held back while this thread holds the lock.
void Archive_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A pack that failed to load, known by its name, size and time of last write:
// while these stay the same it is skipped without being read or logged again.
struct PackFailure {
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;
};

class FileArchive {
  public:
    // Made on first use and kept to the end of the process, so that lines
    // logged late in shut-down still resolve their paths.
    static FileArchive& Get();

    bool Load(FileRequest& request, DWORD maximum, DWORD* code);
    bool Exists(FileRequest& request);
    bool HasPacks();
    // One more reference to the cached set, or a newly built one; null when no
    // pack loads.
    PackSet* GetPackSet();
    // The cached set, built if need be, for a caller that holds the lock: no
    // reference is taken, and it stays valid until the lock is let go.
    PackSet* HeldPackSet();
    // Drops the cached set; the next use builds it again. Failed packs stay
    // remembered unless forgetFailures is set.
    void ReleasePacks(bool forgetFailures = false);

    // True when pack number n at path failed before and has not changed since.
    bool PackFailedBefore(int number, const char* path);
    // Remembers (or, with failed false, forgets) the outcome of loading pack n.
    void NotePackLoad(int number, const char* path, bool failed);

    // The second root of the path kinds. Until File_SetSecondRoot is called it
    // is the per-user data folder, so a fresh run still finds a home for its
    // log and saves.
    std::string SecondRoot();
    void SetSecondRoot(const char* text);
    // Back to the per-user default (tests).
    void ResetSecondRoot();
    // The program folder moved (tests point it elsewhere): forget what was
    // derived from it.
    void ProgramFolderChanged();

    CRITICAL_SECTION lock;
    std::string rootFolder;
    PackSet* packSet = nullptr;
    char ring[32][520] = {};
    int ringIndex = 0;
    // Lines held back by Archive_Log (under the lock).
    std::vector<std::string> pendingLines;
    std::map<int, PackFailure> packFailures;

  private:
    FileArchive();
    // The root folder, made known by obtaining the pack set once.
    std::string KnownRoot();

    std::string secondRoot;
    bool secondRootSet = false;
};
