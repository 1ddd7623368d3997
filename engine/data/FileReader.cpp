/*
 * Keeps whole file images in memory for their owners. EnsureLoaded calls the virtual Load once and
 * remembers the outcome; FILEREADER's Load fetches the block through File_Load, and the base class
 * frees it. Copying a reader duplicates the image, so each one owns its own block.
 */
#include "engine/data/FileReader.h"

#include <cstring>

#include "engine/data/File.h"
#include "engine/core/Log.h"
#include "engine/data/PathKind.h"
#include "platform/win32/memory.h"
#include "platform/win32/path.h"

FILESOURCE::~FILESOURCE() {
    FreeImage();
}

void FILESOURCE::FreeImage() {
    if (image) LocalFree(image);
    image = nullptr;
}

bool FILESOURCE::EnsureLoaded() {
    if (tried) return image != nullptr;
    // Set before Load, so a failure counts as the one try.
    tried = 1;
    if (!Load()) {
        FreeImage();
        size = 0;
        return false;
    }
    return image != nullptr;
}

FILEREADER::FILEREADER(const char* path, bool log) : path(path ? path : ""), log(log ? 1 : 0) {}

FILEREADER::FILEREADER(bool log) : log(log ? 1 : 0) {}

FILEREADER::FILEREADER(const FILEREADER& other) : FILESOURCE(), path(other.path) {
    *this = other;
}

FILEREADER& FILEREADER::operator=(const FILEREADER& other) {
    if (this == &other) return *this;
    FreeImage();
    log = other.log;
    path = other.path;
    tried = 0;
    size = 0;
    // With tried at 0, a copy of an unloaded or failed reader makes its own attempt later.
    if (!other.image) return *this;
    // One byte more than size, for the closing zero.
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(other.size) + 1));
    if (!block) {
        if (log) Log_Printf("FILEREADER::operator =:Error memory allocate error.");
        return *this;
    }
    std::memcpy(block, other.image, other.size);
    block[other.size] = 0;
    image = block;
    tried = other.tried;
    size = other.size;
    return *this;
}

const char* FILEREADER::GetName() const {
    return PathFindFileNameA(path.c_str());
}

bool FILEREADER::Load() {
    FreeImage();
    size = 0;
    // A quiet reader asks first, because File_Load logs every failure.
    if (!log && !File_Exists(path.c_str())) return false;
    DWORD loaded = 0;
    image = static_cast<BYTE*>(File_Load(path.c_str(), &loaded, 0));
    size = image ? loaded : 0;
    return image != nullptr;
}

DATAFILEREADER::DATAFILEREADER(const char* name, bool log)
    : FILEREADER(name ? File_MakePath(PATH_DATA, name) : "", log) {}

DATAFILEREADER::DATAFILEREADER(bool log) : FILEREADER(log) {}
