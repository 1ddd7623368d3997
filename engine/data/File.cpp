/*
 * Answers the game's file requests from loose files or from packs, and writes saves. File_Load,
 * File_Exists and File_GetInfo wrap the path in a FileRequest and hand it to the one FileArchive,
 * which looks on disk first and then asks the PackSet for the path relative to the root folder.
 * The request collects the result: a kind, sizes and, for a load, a LocalAlloc block it owns until
 * TakeData. One re-entrant lock guards the cached pack set, the root folder, the failure records
 * and the held-back log lines; a load holds a reference to the set, not the lock, while it reads.
 */
#include "engine/data/File.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/data/FileArchive.h"
#include "engine/core/Log.h"
#include "engine/data/PackFile.h"
#include "engine/data/PathKind.h"
#include "platform/win32/file.h"
#include "platform/win32/folders.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/memory.h"

namespace {

// Tries of OpenAndRead, made one right after another with no wait between them.
constexpr int READ_ATTEMPTS = 4;
// Load drops the pack set after attempts 1 and 3, so each set is asked twice; change this count
// and those tests together.
constexpr int PACK_ATTEMPTS = 4;
// The largest block a load hands out: the read count and the size out are 32-bit.
constexpr std::int64_t MAX_LOAD_SIZE = 0x7FFFFFFB;

// How deep this thread holds the archive lock.
thread_local int t_lockDepth = 0;

// What is on disk under a path, as GetFileAttributesA tells it. Names under
// the program folder are answered from the folder indexes, so that a packed
// file costs no look at the disk for a loose one.
DWORD OnDisk(const char* path) {
    const char* folder = File_GetProgramFolder();
    const size_t n = std::strlen(folder);
    // Compared with case: a path that spells the folder differently takes the direct look below.
    // Without the test of n, an empty folder would match every path.
    if (n > 0 && std::strncmp(path, folder, n) == 0) return Plat_GetFileAttributesBelow(folder, path + n);
    return GetFileAttributesA(path);
}

// Whether a path begins with the root folder, compared without case.
bool UnderRoot(const char* path, const std::string& root) {
    // A comparison over zero bytes reports equality, so an empty root would otherwise claim every
    // path.
    if (root.empty()) return false;
    return std::strncmp(path, root.c_str(), root.size()) == 0 ||
           Plat_MbsNbICmp(path, root.c_str(), root.size()) == 0;
}

} // namespace

// ---- The lock and the lines held back -----------------------------------------

ArchiveLock::ArchiveLock() {
    // The depth changes only while the lock is held. It counts this thread's nested holds, which
    // tells the destructor which one is outermost.
    EnterCriticalSection(&FileArchive::Get().lock);
    ++t_lockDepth;
}

ArchiveLock::~ArchiveLock() {
    FileArchive& archive = FileArchive::Get();
    std::vector<std::string> lines;
    // Only the outermost hold takes the lines, and it does so before the lock is let go, since
    // other threads append to the same list. An inner hold leaves them waiting.
    if (--t_lockDepth == 0) lines.swap(archive.pendingLines);
    LeaveCriticalSection(&archive.lock);
    for (const std::string& line : lines)
        Log_Printf("%s", line.c_str());
}

// Formats into a fixed buffer, so a line is cut at 1023 characters; a formatting error gives an
// empty line.
void Archive_Log(const char* format, ...) {
    if (!LogEnabled) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(line, sizeof line, format, args) < 0) line[0] = '\0';
    va_end(args);
    // A depth above 0 means this very thread holds the lock, so the shared list may be changed
    // without taking it again.
    if (t_lockDepth > 0) {
        FileArchive::Get().pendingLines.emplace_back(line);
        return;
    }
    Log_Printf("%s", line);
}

// ---- FileRequest ------------------------------------------------------------

FileRequest::~FileRequest() {
    if (data) LocalFree(data);
}

// Gives a request its kind once. A request that already has one is refused unchanged, so Reset
// must come before a second answer.
bool FileRequest::MakeLoose(std::int64_t wanted, std::int64_t start) {
    if (kind != FILE_REQUEST_NONE) return false;
    kind = FILE_REQUEST_LOOSE;
    wantedSize = wanted;
    rangeStart = start;
    return true;
}

bool FileRequest::MakePacked(std::int64_t wanted, std::int64_t dataOffset, int number, std::int64_t start) {
    if (kind != FILE_REQUEST_NONE) return false;
    kind = FILE_REQUEST_PACKED;
    wantedSize = wanted;
    offset = dataOffset;
    packNumber = number;
    rangeStart = start;
    return true;
}

// On true the request owns the block and has freed any earlier one. On false the block still
// belongs to the caller, who must free it.
bool FileRequest::SetData(void* block, std::uint64_t size) {
    if (kind == FILE_REQUEST_NONE) return false;
    if (data) LocalFree(data);
    data = block;
    dataSize = size;
    return true;
}

// Hands the block over: the destructor no longer frees it and the caller must, with LocalFree. The
// kind and dataSize stay as they were.
void* FileRequest::TakeData() {
    void* block = data;
    data = nullptr;
    return block;
}

void FileRequest::Reset() {
    if (data) LocalFree(data);
    data = nullptr;
    kind = FILE_REQUEST_NONE;
    wantedSize = -1;
    dataSize = 0;
    rangeStart = 0;
    packNumber = -1;
    offset = 0;
}

// ---- FileApi ----------------------------------------------------------------

BOOL FileApi::GetSize(HANDLE file, std::int64_t* size) {
    // A null size is reported through the last error, as a Windows call would do, so callers can
    // read GetLastError after any failure.
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LARGE_INTEGER value;
    if (!GetFileSizeEx(file, &value)) {
        *size = 0;
        return FALSE;
    }
    *size = value.QuadPart;
    return TRUE;
}

BOOL FileApi::Seek(HANDLE file, std::int64_t distance, std::int64_t* position, DWORD method) {
    ArchiveLock hold;
    LARGE_INTEGER move, now;
    move.QuadPart = distance;
    if (!SetFilePointerEx(file, move, &now, method)) {
        if (position) *position = 0;
        return FALSE;
    }
    if (position) *position = now.QuadPart;
    return TRUE;
}

// ---- LooseFileReader --------------------------------------------------------

void LooseFileReader::Close() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    // A closed reader must not pass for a newly opened one, or the next ReadInto could skip its
    // seek.
    atStart = false;
}

// Opens the file and reads it through ReadInto, closing the handle after each try. A failed open,
// a failed read and an exception all lead to another try; error keeps the code of the last one.
bool LooseFileReader::OpenAndRead(const char* path, FileRequest& request, DWORD maximum, bool sequential) {
    error = FILE_E_LOOSE_READ;
    DWORD flags = (sequential ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_FLAG_RANDOM_ACCESS) | FILE_ATTRIBUTE_NORMAL;
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
        try {
            file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                error = GetLastError();
            } else {
                atStart = true;
                // A retry finds the kind already set and goes on with the request as the earlier
                // try left it.
                if (request.kind == FILE_REQUEST_NONE) request.MakeLoose(-1, 0);
                if (ReadInto(request, maximum)) {
                    error = 0;
                    Close();
                    return true;
                }
            }
        } catch (...) {
            error = FILE_E_LOOSE_EXCEPTION;
        }
        Close();
    }
    return false;
}

// Reads one range from the open file into a new block. The size is the file's, lowered to
// wantedSize and then to a non-zero maximum: a 100-byte file with 40 wanted and a maximum of 16
// gives 16 bytes. The request's wantedSize stays 40 and its dataSize becomes 16.
bool LooseFileReader::ReadInto(FileRequest& request, DWORD maximum) {
    if (request.kind == FILE_REQUEST_NONE) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    std::int64_t size = -1;
    // Opened just now: the size the open saw is the size.
    LARGE_INTEGER opened;
    if (atStart && Plat_OpenedFileSize(file, &opened)) {
        size = opened.QuadPart;
    } else if (!FileApi::GetSize(file, &size) || size < 0) {
        error = GetLastError();
        return false;
    }
    if (request.wantedSize < 0)
        request.wantedSize = size;
    else if (request.wantedSize < size)
        size = request.wantedSize;
    if (maximum != 0 && size > static_cast<std::int64_t>(maximum)) size = maximum;
    // With the 4 extra bytes the largest block is 0x7FFFFFFF bytes, and the size still fits the
    // DWORD that ReadFile takes.
    if (size > MAX_LOAD_SIZE) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    const std::int64_t start = request.offset + request.rangeStart;
    // The seek is skipped only for a new handle read from byte 0. Once a read has been tried the
    // position is no longer known to be 0, so later calls seek.
    if (!(atStart && start == 0) && !FileApi::Seek(file, start, nullptr, FILE_BEGIN)) {
        error = GetLastError();
        return false;
    }
    atStart = false;
    auto* block = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size) + 4));
    if (!block) {
        error = GetLastError();
        return false;
    }
    DWORD read = 0;
    BOOL ok = ReadFile(file, block, static_cast<DWORD>(size), &read, nullptr);
    // ReadFile can succeed with fewer bytes than asked, which leaves no Windows error to report;
    // that case gets PACK_E_SHORT.
    if (!ok || read != static_cast<DWORD>(size)) {
        error = ok ? PACK_E_SHORT : GetLastError();
        LocalFree(block);
        return false;
    }
    // Four zero bytes end the data, so text can be scanned without a length. They are not counted
    // in dataSize.
    std::memset(block + size, 0, 4);
    if (!request.SetData(block, static_cast<std::uint64_t>(size))) {
        error = FILE_E_DATA_REFUSED;
        LocalFree(block);
        return false;
    }
    return true;
}

// ---- FileArchive ------------------------------------------------------------

FileArchive::FileArchive() {
    InitializeCriticalSection(&lock);
}

FileArchive& FileArchive::Get() {
    // Held by pointer so that no destructor runs at exit. C++ initialises the static once even
    // when several threads arrive together.
    static FileArchive* archive = new FileArchive;
    return *archive;
}

std::string FileArchive::SecondRoot() {
    ArchiveLock hold;
    return secondRootSet ? secondRoot : Plat_UserDataFolder();
}

void FileArchive::SetSecondRoot(const char* text) {
    ArchiveLock hold;
    secondRoot = text ? text : "";
    // The flag, not the text, marks a root as set, so an empty one also replaces the per-user
    // folder.
    secondRootSet = true;
}

void FileArchive::ResetSecondRoot() {
    ArchiveLock hold;
    secondRoot.clear();
    secondRootSet = false;
}

void FileArchive::ProgramFolderChanged() {
    ArchiveLock hold;
    // An empty rootFolder makes GetPackSet work the folder out again. The failure records go too,
    // as they name packs by path.
    rootFolder.clear();
    ReleasePacks(true);
}

void FileArchive::ReleasePacks(bool forgetFailures) {
    ArchiveLock hold;
    // This gives up the cache's reference only. A load that is still reading has its own, so the
    // set lives until that is released.
    PackSet* set = packSet;
    packSet = nullptr;
    if (set) set->Release();
    if (forgetFailures) packFailures.clear();
}

namespace {

// Records a file's path, size and last write time. Both numbers are joined from 32-bit halves:
// high 1 and low 5 give 0x100000005. False when the file cannot be looked up.
bool Stamp(const char* path, PackFailure* stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    stamp->path = path;
    stamp->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp->writeTime = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                       data.ftLastWriteTime.dwLowDateTime;
    return true;
}

} // namespace

bool FileArchive::PackFailedBefore(int number, const char* path) {
    ArchiveLock hold;
    auto it = packFailures.find(number);
    if (it == packFailures.end()) return false;
    PackFailure now;
    // A pack that cannot be stamped now counts as not failed, so the caller will try it.
    if (!Stamp(path, &now)) return false;
    return now.path == it->second.path && now.size == it->second.size &&
           now.writeTime == it->second.writeTime;
}

void FileArchive::NotePackLoad(int number, const char* path, bool failed) {
    ArchiveLock hold;
    PackFailure stamp;
    // Success clears the record. So does a failure whose file cannot be stamped, since there is
    // nothing to compare with later.
    if (failed && Stamp(path, &stamp))
        packFailures[number] = stamp;
    else
        packFailures.erase(number);
}

// The caller must release the set it gets. A failed build is not cached, so the next call builds
// again, but rootFolder stays filled in, which KnownRoot and Exists rely on.
PackSet* FileArchive::GetPackSet() {
    ArchiveLock hold;
    File_GetProgramFolder(); // notices a moved program folder first
    if (rootFolder.empty()) {
        char buffer[PATH_BUFFER_SIZE];
        File_MakePathBuf(buffer, PATH_ROOT, "");
        rootFolder = buffer;
    }
    if (packSet) {
        packSet->AddRef();
        return packSet;
    }
    PackSet* set = nullptr;
    try {
        set = new PackSet(rootFolder);
        if (!set->Build()) {
            set->Release();
            return nullptr;
        }
    } catch (...) {
        if (set) set->Release();
        return nullptr;
    }
    packSet = set;
    // The reference from the construction goes to the cache; this second one is the caller's.
    set->AddRef();
    return set;
}

PackSet* FileArchive::HeldPackSet() {
    File_GetProgramFolder(); // notices a moved program folder first
    // Exists reads rootFolder after this call, so a cached set is enough only when the folder is
    // known as well.
    if (packSet && !rootFolder.empty()) return packSet;
    PackSet* set = GetPackSet();
    if (set) set->Release(); // the cache keeps its own reference
    return set;
}

bool FileArchive::HasPacks() {
    ArchiveLock hold;
    PackSet* set = GetPackSet();
    if (!set) return false;
    set->Release();
    return true;
}

std::string FileArchive::KnownRoot() {
    ArchiveLock hold;
    // Called for its side effect of filling rootFolder, which happens even when no set comes back.
    PackSet* set = GetPackSet();
    if (set) set->Release();
    return rootFolder;
}

bool FileArchive::Load(FileRequest& request, DWORD maximum, DWORD* code) {
    *code = ERROR_PATH_NOT_FOUND;
    // A path with something on disk is read loose, with no fall back to the packs. Otherwise it
    // must lie under the root. Attempts 0 and 1 ask the cached set, which is then dropped, so
    // attempts 2 and 3 ask a rebuilt one.
    const char* path = request.path;
    if (OnDisk(path) == INVALID_FILE_ATTRIBUTES) {
        std::string root = KnownRoot();
        if (!UnderRoot(path, root)) return false;
        const char* relative = path + root.size();
        // The lock is held for the lookups only, never across a read.
        for (int attempt = 0; attempt < PACK_ATTEMPTS; ++attempt) {
            try {
                // An earlier attempt may have set a kind, and MakePacked would refuse the request
                // while it has one.
                request.Reset();
                PackSet* set = GetPackSet();
                if (!set) {
                    // No set at the first attempt means no packs to read, so the load ends with
                    // ERROR_PATH_NOT_FOUND.
                    if (attempt == 0) return false;
                } else {
                    bool ok = set->Read(request, relative, maximum, code);
                    set->Release();
                    if (ok) return true;
                }
            } catch (...) {
                *code = FILE_E_PACK_EXCEPTION;
            }
            // The packs may have changed on disk: read them again.
            if (attempt == 1 || attempt == 3) ReleasePacks();
        }
        return false;
    }
    try {
        LooseFileReader reader;
        if (reader.OpenAndRead(path, request, maximum, true)) {
            *code = 0;
            return true;
        }
        *code = reader.error;
    } catch (...) {
        *code = FILE_E_LOAD_EXCEPTION;
    }
    return false;
}

bool FileArchive::Exists(FileRequest& request) {
    const char* path = request.path;
    DWORD attributes = OnDisk(path);
    // A folder is not a file, so its name is still looked up in the packs. A loose file's size is
    // left at -1, unknown.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        request.MakeLoose(-1, 0);
        return true;
    }
    // Held to the end of the lookup, because HeldPackSet takes no reference and another thread
    // could otherwise drop the set.
    ArchiveLock hold;
    try {
        // Obtaining the set makes the root folder known.
        PackSet* set = HeldPackSet();
        if (!set) return false;
        if (UnderRoot(path, rootFolder)) set->FindHeld(request, path + rootFolder.size());
    } catch (...) {
        return false;
    }
    return request.kind != FILE_REQUEST_NONE;
}

// ---- File_* -----------------------------------------------------------------

void* File_Load(const char* path, DWORD* size, DWORD maximum) {
    DWORD code = FILE_E_LOAD;
    const char* name = path;
    if (!path || !path[0]) {
        code = ERROR_BAD_PATHNAME;
        name = "(with out filename)";
    } else {
        FileRequest request(path);
        if (FileArchive::Get().Load(request, maximum, &code)) {
            if (request.kind != FILE_REQUEST_NONE && request.data) {
                if (size) *size = static_cast<DWORD>(request.dataSize);
                // Taken out before the request goes out of scope, as its destructor would free the
                // block.
                return request.TakeData();
            }
            code = FILE_E_NO_DATA;
        }
    }
    if (size) *size = 0;
    Log_Printf("load error. code:%08x(%d) %s", code, static_cast<int>(code), name);
    return nullptr;
}

bool File_Exists(const char* path) {
    if (!path || !path[0]) return false;
    FileRequest request(path);
    return FileArchive::Get().Exists(request) && request.kind != FILE_REQUEST_NONE;
}

int File_GetInfo(const char* path, FileInfo* info) {
    FileInfo result{0, 0, 0};
    if (path && path[0]) {
        FileRequest request(path);
        if (FileArchive::Get().Exists(request) && request.kind != FILE_REQUEST_NONE) {
            result.exists = 1;
            result.packed = request.kind == FILE_REQUEST_PACKED;
            // For a packed file the lookup has already put the size in the request, so no data is
            // read.
            result.size = result.packed ? static_cast<DWORD>(request.wantedSize) : 0xFFFFFFFFu;
        }
    }
    if (info) *info = result;
    return result.exists ? 1 : 0;
}

int File_Save(const char* path, const void* data, DWORD size) {
    DWORD code = FILE_E_SAVE;
    const char* name = path;
    bool ok = false;
    if (!path || !path[0]) {
        code = ERROR_BAD_PATHNAME;
        name = "(no filename)";
    } else if (!data && size) {
        // Null data is refused only with a non-zero size; with size 0 an empty file is saved.
        code = ERROR_INVALID_PARAMETER;
    } else {
        // Written beside the target and renamed over it, so the old file stays
        // whole until the new one is complete on disk.
        std::string temporary = std::string(path) + FILE_SAVE_TEMP_SUFFIX;
        code = FILE_E_SAVE_CREATE;
        DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL;
        HANDLE file =
            CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr);
        // Read at once, before another call can replace it. CREATE_ALWAYS may leave a code even on
        // success, which does no harm: each later failure sets its own.
        code = GetLastError();
        if (file == INVALID_HANDLE_VALUE && code == static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) {
            // A fresh second root has no sub-folders yet.
            std::string folder = path;
            // Cuts the file name off, so "saves\a\b.dat" gives "saves\a". A bare name has no
            // folder to make, and the first error stands.
            size_t cut = folder.find_last_of("\\/");
            if (cut != std::string::npos && Plat_CreateFolders(folder.substr(0, cut).c_str())) {
                file =
                    CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr);
                code = GetLastError();
            }
        }
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ok = WriteFile(file, data, size, &written, nullptr) && written == size;
            // A short write can succeed without a Windows error, so a code of 0 becomes
            // ERROR_WRITE_FAULT.
            if (!ok) code = GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
            // The data must be on disk before the rename, or a power loss could leave the new name
            // on incomplete contents.
            if (ok && !FlushFileBuffers(file)) {
                ok = false;
                code = GetLastError();
            }
            // The handle shares nothing, so the rename and the delete below would fail while it is
            // open.
            CloseHandle(file);
            if (ok &&
                !MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                ok = false;
                code = GetLastError();
            }
            if (!ok) DeleteFileA(temporary.c_str());
        }
    }
    if (ok) return 1;
    Log_Printf("save error. code:%08x(%d) %s", code, static_cast<int>(code), name);
    return 0;
}

bool File_LogPacks(int buildFirst, int) {
    FileArchive& archive = FileArchive::Get();
    // Held for the whole listing, so Archive_Log keeps the lines back and they are written after
    // the hold ends.
    ArchiveLock hold;
    PackSet* set = nullptr;
    if (buildFirst) {
        set = archive.GetPackSet();
    } else if (archive.packSet) {
        set = archive.packSet;
        // Matches the Release below, as GetPackSet also hands over a reference.
        set->AddRef();
    }
    Archive_Log("%s", "");
    Archive_Log("[PackFile]");
    if (!set) {
        Archive_Log("no pack file.");
        Archive_Log("%s", "");
        return false;
    }
    set->Log();
    set->Release();
    return true;
}

void File_ReleasePacks() {
    // Failures are forgotten too, so the next use tries each pack afresh.
    FileArchive::Get().ReleasePacks(true);
}
