/*
 * Turns a resource kind and its printf-style arguments into a full path. File_ResolvePath does the
 * work, and the File_MakePath variants differ in the buffer they give it: the name is formatted
 * from the kind's table row, checked, given a default extension and joined to the program folder.
 * Some kinds are then retried under the archive's second root, and one under a fallback kind. The
 * program folder is kept in statics that are refreshed under the archive lock.
 */
#include "engine/data/PathKind.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/data/File.h"
#include "engine/data/FileArchive.h"
#include "engine/core/Log.h"
#include "platform/win32/file.h"
#include "platform/win32/folders.h"
#include "platform/win32/path.h"

namespace {

struct PathKind {
    DWORD secondRoot;
    const char* format;
    const char* extension;
    DWORD fallback;
};

constexpr DWORD NO_FALLBACK = PATH_KIND_COUNT;

// Indexed by PathKindId, so the rows must stay in the enum's order. Formats with %02d need an int
// argument, those with %s a text. In the way and plane rows the suffix joins the name directly:
// "town" becomes mesh\map\townway.x.
const PathKind PathKinds[PATH_KIND_COUNT] = {
    {1, "%s", nullptr, NO_FALLBACK},
    {1, "game%02d", ".dat", NO_FALLBACK},
    {0, "data\\%s", nullptr, NO_FALLBACK},
    {0, "sprite\\%s", ".kga", NO_FALLBACK},
    {0, "bmp\\%s", ".png", PATH_BMP_JPG},
    {0, "script\\%s", ".scr", NO_FALLBACK},
    {1, "music\\bgm%02da", ".wav", NO_FALLBACK},
    {0, "sound\\%s", ".wav", NO_FALLBACK},
    {1, "movie\\%s", ".avi", NO_FALLBACK},
    {1, "save\\save%02d", ".dat", NO_FALLBACK},
    {0, "voice\\%s", ".mp3", NO_FALLBACK},
    {0, "mesh\\map\\%s", ".x", NO_FALLBACK},
    {0, "mesh\\map\\%sway", ".x", NO_FALLBACK},
    {0, "mesh\\map\\%splane", ".x", NO_FALLBACK},
    {0, "mesh\\obj\\%s", ".x", NO_FALLBACK},
    {0, "mesh\\enemy\\%s", ".x", NO_FALLBACK},
    {0, "bmp\\effect\\%s", ".png", NO_FALLBACK},
    {0, "bmp\\%s", ".jpg", NO_FALLBACK},
    {0, "mesh\\bmd\\%s", ".bmd", NO_FALLBACK},
};

constexpr int WORK_SIZE = PATH_BUFFER_SIZE;

char ProgramFolder[4096];
std::atomic<bool> ProgramFolderKnown{false};
std::atomic<unsigned> ProgramFolderMoves{0};

void Format(char* out, int size, const char* format, va_list args) {
    va_list copy;
    // Formats from a copy, so that the caller's args can be used again for the second root or the
    // fallback kind.
    va_copy(copy, args);
    if (std::vsnprintf(out, static_cast<size_t>(size), format, copy) < 0) out[0] = '\0';
    va_end(copy);
}

bool EndsInSeparator(const char* text) {
    size_t n = std::strlen(text);
    return n > 0 && Plat_IsPathSeparator(text[n - 1]);
}

} // namespace

bool File_LeavesGameFolders(const char* name) {
    if (Plat_IsPathSeparator(name[0])) return true;
    if (std::strchr(name, ':')) return true;
    const char* p = name;
    // Takes one component at a time: in "a/../b" the second is refused, while "..." and "a..b"
    // pass.
    for (;;) {
        size_t n = std::strcspn(p, "\\/");
        if (n == 2 && p[0] == '.' && p[1] == '.') return true;
        if (!p[n]) return false;
        p += n + 1;
    }
}

char* File_ResolvePath(char* buffer, int length, int kind, va_list args) {
    if (length < 1 || !buffer) return nullptr;
    // A text argument must not point into buffer, since it would read as empty from here on.
    buffer[0] = '\0';
    if (kind < 0 || kind >= PATH_KIND_COUNT) return buffer;
    const PathKind& row = PathKinds[kind];

    char work[WORK_SIZE];
    Format(work, WORK_SIZE, row.format, args);
    // The kind's own folder comes first; what follows it came from data.
    const size_t fixed = std::min(std::strcspn(row.format, "%"), std::strlen(work));
    // For sprite\%s the check starts at character 7, so the name "..\x" is seen from its first
    // dot.
    if (kind != PATH_ROOT && File_LeavesGameFolders(work + fixed)) {
        Archive_Log("path refused: %s", work);
        return buffer;
    }
    File_AddDefaultExtension(work, buffer, length, row.extension);

    FileArchive& archive = FileArchive::Get();
    // PATH_SAVE with 3 first gives save\save03.dat in the program folder. If nothing is there, the
    // path under the second root is returned without a look at whether that file exists, so a new
    // file is named there.
    if (row.secondRoot && !EndsInSeparator(buffer) && GetFileAttributesA(buffer) == INVALID_FILE_ATTRIBUTES) {
        ArchiveLock hold;
        std::string root = archive.SecondRoot();
        if (root.empty()) {
            buffer[0] = '\0';
        } else {
            lstrcpynA(work, root.c_str(), WORK_SIZE);
            size_t used = std::strlen(work);
            Format(work + used, static_cast<int>(WORK_SIZE - used), row.format, args);
            File_AddDefaultExtension(work, buffer, length, row.extension);
        }
    }

    if (row.fallback != NO_FALLBACK) {
        // The fallback row has no fallback of its own, so the recursion ends after one step.
        ArchiveLock hold;
        if (!File_Exists(buffer))
            return File_ResolvePath(buffer, length, static_cast<int>(row.fallback), args);
    }
    return buffer;
}

const char* File_MakePath(int kind, ...) {
    FileArchive& archive = FileArchive::Get();
    // File_ResolvePath may take the lock again while it is held here, so ArchiveLock has to be
    // re-entrant.
    ArchiveLock hold;
    char* buffer = archive.ring[archive.ringIndex];
    archive.ringIndex = (archive.ringIndex + 1) % 32;
    va_list args;
    va_start(args, kind);
    File_ResolvePath(buffer, PATH_BUFFER_SIZE, kind, args);
    va_end(args);
    return buffer;
}

char* File_MakePathN(char* buffer, int length, int kind, ...) {
    va_list args;
    va_start(args, kind);
    char* result = File_ResolvePath(buffer, length, kind, args);
    va_end(args);
    return result;
}

char* File_MakePathBuf(char* buffer, int kind, ...) {
    va_list args;
    va_start(args, kind);
    char* result = File_ResolvePath(buffer, PATH_BUFFER_SIZE, kind, args);
    va_end(args);
    return result;
}

char* File_MakePathV(char* buffer, int kind, va_list args) {
    return File_ResolvePath(buffer, PATH_BUFFER_SIZE, kind, args);
}

void File_SetSecondRoot(const char* text) {
    FileArchive::Get().SetSecondRoot(text);
}

const char* File_GetProgramFolder() {
    // Asked on every lookup: only a move of the folders (tests) costs more
    // than a look at one counter.
    const unsigned moves = Plat_FolderMoves();
    if (ProgramFolderKnown.load(std::memory_order_acquire) && moves == ProgramFolderMoves.load()) return ProgramFolder;
    FileArchive& archive = FileArchive::Get();
    ArchiveLock hold;
    const std::string& folder = Plat_ProgramFolder();
    if (!ProgramFolderKnown || folder != ProgramFolder) {
        bool moved = ProgramFolderKnown;
        lstrcpynA(ProgramFolder, folder.c_str(), sizeof ProgramFolder);
        PathAddBackslashA(ProgramFolder);
        // Pairs with the acquire load above: a thread that sees true also sees the filled
        // ProgramFolder.
        ProgramFolderKnown.store(true, std::memory_order_release);
        if (moved) archive.ProgramFolderChanged();
    }
    // Keeps the count read before the folder was asked for. A move in between leaves it out of
    // date, and the next call looks again.
    ProgramFolderMoves = moves;
    return ProgramFolder;
}

char* File_MakeAbsolute(char* dest, const char* text, int max) {
    if (max <= 0 || !dest) return nullptr;
    const char* folder = File_GetProgramFolder();
    if (!text || !text[0]) return lstrcpynA(dest, folder, max);
    if (PathIsRelativeA(text)) {
        // PathCombineA takes no length, so it writes straight into dest only when dest has at
        // least WORK_SIZE bytes. A smaller dest gets a cut copy of the local result.
        if (max >= WORK_SIZE) {
            if (!PathCombineA(dest, folder, text)) dest[0] = '\0';
            return dest;
        }
        char work[WORK_SIZE];
        if (!PathCombineA(work, folder, text)) work[0] = '\0';
        return lstrcpynA(dest, work, max);
    }
    if (dest != text) lstrcpynA(dest, text, max);
    return dest;
}

char* File_AddDefaultExtension(const char* text, char* dest, int max, const char* extension) {
    if (!dest || max < 1) return nullptr;
    if (!text) {
        dest[0] = '\0';
        return dest;
    }
    File_MakeAbsolute(dest, text, max);
    size_t n = std::strlen(dest);
    if (n == 0 || !extension || !extension[0]) return dest;
    char last = dest[n - 1];
    if (Plat_IsPathSeparator(last)) return dest;
    if (last == ':' && n <= 2 && !PathIsUNCA(dest) && !PathIsURLA(dest)) return dest;
    // "title.tga" keeps its extension, while "title" gets .png for PATH_BMP.
    if (!*PathFindExtensionA(dest)) {
        StrNCatA(dest, extension, max);
        dest[max - 1] = '\0';
    }
    return dest;
}
