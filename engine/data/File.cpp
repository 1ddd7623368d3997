#include "engine/data/File.h"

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

constexpr int READ_ATTEMPTS = 4;
constexpr int PACK_ATTEMPTS = 4;
// The largest block a load hands out: the read count and the size out are 32-bit.
constexpr std::int64_t MAX_LOAD_SIZE = 0x7FFFFFFB;

} // namespace

// ---- FileRequest ------------------------------------------------------------

FileRequest::~FileRequest() {
    if (data) LocalFree(data);
}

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

bool FileRequest::SetData(void* block, std::uint64_t size) {
    if (kind == FILE_REQUEST_NONE) return false;
    if (data) LocalFree(data);
    data = block;
    dataSize = size;
    return true;
}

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
    Plat_CriticalSectionGuard guard(&FileArchive::Get().lock);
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
}

bool LooseFileReader::OpenAndRead(const char* path, FileRequest& request, DWORD maximum, bool sequential) {
    error = FILE_E_LOOSE_READ;
    DWORD flags = (sequential ? FILE_FLAG_SEQUENTIAL_SCAN : FILE_FLAG_RANDOM_ACCESS) | FILE_ATTRIBUTE_NORMAL;
    for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
        try {
            file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                error = GetLastError();
            } else {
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
    if (!FileApi::GetSize(file, &size) || size < 0) {
        error = GetLastError();
        return false;
    }
    if (request.wantedSize < 0)
        request.wantedSize = size;
    else if (request.wantedSize < size)
        size = request.wantedSize;
    if (maximum != 0 && size > static_cast<std::int64_t>(maximum)) size = maximum;
    if (size > MAX_LOAD_SIZE) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    if (!FileApi::Seek(file, request.offset + request.rangeStart, nullptr, FILE_BEGIN)) {
        error = GetLastError();
        return false;
    }
    auto* block = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size) + 4));
    if (!block) {
        error = GetLastError();
        return false;
    }
    DWORD read = 0;
    BOOL ok = ReadFile(file, block, static_cast<DWORD>(size), &read, nullptr);
    if (!ok || read != static_cast<DWORD>(size)) {
        error = ok ? PACK_E_SHORT : GetLastError();
        LocalFree(block);
        return false;
    }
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
    static FileArchive* archive = new FileArchive;
    return *archive;
}

std::string FileArchive::SecondRoot() {
    Plat_CriticalSectionGuard guard(&lock);
    return secondRootSet ? secondRoot : Plat_UserDataFolder();
}

void FileArchive::SetSecondRoot(const char* text) {
    Plat_CriticalSectionGuard guard(&lock);
    secondRoot = text ? text : "";
    secondRootSet = true;
}

void FileArchive::ResetSecondRoot() {
    Plat_CriticalSectionGuard guard(&lock);
    secondRoot.clear();
    secondRootSet = false;
}

void FileArchive::ProgramFolderChanged() {
    Plat_CriticalSectionGuard guard(&lock);
    rootFolder.clear();
    ReleasePacks();
}

void FileArchive::ReleasePacks() {
    Plat_CriticalSectionGuard guard(&lock);
    PackSet* set = packSet;
    packSet = nullptr;
    if (set) set->Release();
}

PackSet* FileArchive::GetPackSet() {
    Plat_CriticalSectionGuard guard(&lock);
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
    set->AddRef();
    return set;
}

bool FileArchive::HasPacks() {
    Plat_CriticalSectionGuard guard(&lock);
    PackSet* set = GetPackSet();
    if (!set) return false;
    set->Release();
    return true;
}

std::string FileArchive::KnownRoot() {
    Plat_CriticalSectionGuard guard(&lock);
    PackSet* set = GetPackSet();
    if (set) set->Release();
    return rootFolder;
}

bool FileArchive::Load(FileRequest& request, DWORD maximum, DWORD* code) {
    *code = ERROR_PATH_NOT_FOUND;
    const char* path = request.path.c_str();
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        Plat_CriticalSectionGuard guard(&lock);
        std::string root = KnownRoot();
        if (root.empty() || Plat_MbsNbICmp(path, root.c_str(), root.size()) != 0) return false;
        const char* relative = path + root.size();
        for (int attempt = 0; attempt < PACK_ATTEMPTS; ++attempt) {
            try {
                request.Reset();
                PackSet* set = GetPackSet();
                if (!set) {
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
    const char* path = request.path.c_str();
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        request.MakeLoose(-1, 0);
        return true;
    }
    Plat_CriticalSectionGuard guard(&lock);
    try {
        std::string root = KnownRoot();
        if (root.empty() || Plat_MbsNbICmp(path, root.c_str(), root.size()) != 0) return false;
        PackSet* set = GetPackSet();
        if (set) {
            set->Find(request, path + root.size());
            set->Release();
        }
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
        code = ERROR_INVALID_PARAMETER;
    } else {
        // Written beside the target and renamed over it, so the old file stays
        // whole until the new one is complete on disk.
        std::string temporary = std::string(path) + ".~tmp";
        code = FILE_E_SAVE_CREATE;
        DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL;
        HANDLE file =
            CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr);
        code = GetLastError();
        if (file == INVALID_HANDLE_VALUE && code == static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) {
            // A fresh second root has no sub-folders yet.
            std::string folder = path;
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
            if (!ok) code = GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
            if (ok && !FlushFileBuffers(file)) {
                ok = false;
                code = GetLastError();
            }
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
    Plat_CriticalSectionGuard guard(&archive.lock);
    PackSet* set = nullptr;
    if (buildFirst) {
        set = archive.GetPackSet();
    } else if (archive.packSet) {
        set = archive.packSet;
        set->AddRef();
    }
    Log_Printf("%s", "");
    Log_Printf("[PackFile]");
    if (!set) {
        Log_Printf("no pack file.");
        Log_Printf("%s", "");
        return false;
    }
    set->Log();
    set->Release();
    return true;
}

void File_ReleasePacks() {
    FileArchive::Get().ReleasePacks();
}
