/*
 * Turns the name of a sprite file into a full path and back into a name relative to the sprite
 * folder. A name is first classified by its form, which decides how it is joined to the folder,
 * and the result must pass the program-folder check before the disk is searched. ResolveAnimeName
 * runs the whole chain and then derives the share name and the folder from the path found. The
 * sprite folder is cached and shared by both directions.
 */
#include "sprite/SpritePath.h"

#include <cctype>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/win32/file.h"
#include "platform/win32/path.h"

namespace {

const char* const AnimeExtensions[] = {".kga", ".kgx"};
const char* const ImageExtensions[] = {".png", ".bmp", ".jpg"};

enum NameClass { NAME_PLAIN, NAME_FOLDERS, NAME_ABSOLUTE };

NameClass Classify(const char* name) {
    if (name[0] == '.') {
        const char* p = name;
        while (*p == '.')
            ++p;
        // Dots count as a folder prefix only when a separator follows: "..\a" has folders, while
        // ".a" is a plain name.
        return Plat_IsPathSeparator(*p) ? NAME_FOLDERS : NAME_PLAIN;
    }
    if (Plat_IsPathSeparator(name[0])) return Plat_IsPathSeparator(name[1]) ? NAME_ABSOLUTE : NAME_FOLDERS;
    // A drive without a separator after the colon, as in "c:unit", is not absolute and goes
    // through the joining branch.
    if (name[1] == ':') return Plat_IsPathSeparator(name[2]) ? NAME_ABSOLUTE : NAME_FOLDERS;
    for (const char* p = name; *p; ++p)
        if (Plat_IsPathSeparator(*p)) return NAME_FOLDERS;
    return NAME_PLAIN;
}

bool SameChar(char a, char b) {
    if (Plat_IsPathSeparator(a) && Plat_IsPathSeparator(b)) return true;
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Whether the path, with "." and ".." folded, lies inside the program folder.
bool InsideProgramFolder(const std::string& path) {
    char folded[PLAT_PATH_LIMIT];
    // Folding must come before the comparison: "folder\..\..\x" begins with the folder's text but
    // lies outside it.
    if (!PathCombineA(folded, nullptr, path.c_str())) return false;
    const char* folder = File_GetProgramFolder();
    // A folded path shorter than the folder fails at its own terminator, so the loop does not read
    // beyond it.
    for (std::size_t i = 0; folder[i]; ++i)
        if (!SameChar(folded[i], folder[i])) return false;
    return true;
}

// The full path of a name; false (logged) when it leaves the program folder or
// does not fit a path.
bool Compose(const char* name, std::string& out) {
    const std::string& folder = Sprite_GetFolder();
    switch (Classify(name)) {
    case NAME_ABSOLUTE:
        out = name;
        break;
    case NAME_FOLDERS: {
        char joined[PLAT_PATH_LIMIT];
        // A join that fails, for instance because it is too long, leaves out empty and is refused
        // below.
        out = PathCombineA(joined, folder.c_str(), name) ? joined : "";
        break;
    }
    case NAME_PLAIN:
        // Plain joining relies on the separator that Sprite_GetFolder puts at the end.
        out = folder + name;
        break;
    }
    if (!out.empty() && InsideProgramFolder(out)) return true;
    Log_Printf("path refused: %s", name);
    out.clear();
    return false;
}

std::string WithExtension(const std::string& path, const char* extension) {
    // Without an extension PathFindExtensionA points at the terminator, so "unit" becomes
    // "unit.kga"; "unit.kgx" has its extension replaced.
    const std::size_t dot = static_cast<std::size_t>(PathFindExtensionA(path.c_str()) - path.c_str());
    return path.substr(0, dot) + extension;
}

} // namespace

const std::string& Sprite_GetFolder() {
    static std::string programFolder;
    static std::string folder;
    const char* program = File_GetProgramFolder();
    // The folder is built again when the program folder has changed, and also as long as the last
    // attempt came out empty.
    if (folder.empty() || programFolder != program) {
        programFolder = program;
        folder = File_MakePath(PATH_SPRITE, "");
        if (!folder.empty() && !Plat_IsPathSeparator(folder.back())) folder += '\\';
    }
    return folder;
}

bool ResolveResourcePath(std::string& out, const char* name, int extensionSet) {
    out.clear();
    if (!name || !name[0]) return false;
    std::string composed;
    if (!Compose(name, composed)) return false;
    if (File_Exists(composed.c_str())) {
        out = composed;
        return true;
    }
    const char* const* extensions =
        extensionSet == SPRITE_EXTENSIONS_IMAGE ? ImageExtensions : AnimeExtensions;
    const int count = extensionSet == SPRITE_EXTENSIONS_IMAGE ? 3 : 2;
    for (int i = 0; i < count; ++i) {
        std::string candidate = WithExtension(composed, extensions[i]);
        if (File_Exists(candidate.c_str())) {
            out = candidate;
            return true;
        }
    }
    // The composed path is still handed out on a miss, which lets ResolveAnimeName tell a missing
    // file from a refused name.
    out = composed;
    return false;
}

bool MakeSpriteRelativePath(std::string& out, const char* path, bool stripExtension) {
    out.clear();
    if (!path) return false;
    char relative[PLAT_PATH_LIMIT];
    const bool made = PathRelativePathToA(relative, Sprite_GetFolder().c_str(), FILE_ATTRIBUTE_DIRECTORY,
                                          path, FILE_ATTRIBUTE_NORMAL);
    out = made ? relative : path;
    // One leading separator goes, but a pair stays because it begins a network path.
    if (!out.empty() && Plat_IsPathSeparator(out[0]) && (out.size() < 2 || !Plat_IsPathSeparator(out[1])))
        out.erase(0, 1);
    if (stripExtension) out.resize(static_cast<std::size_t>(PathFindExtensionA(out.c_str()) - out.c_str()));
    return made;
}

bool ResolveAnimeName(const char* name, std::string& fullPath, std::string& shareName, std::string& folder) {
    shareName.clear();
    folder.clear();
    // Only an empty path is a failure here; a file that does not exist still gets its share name
    // and folder.
    if (!ResolveResourcePath(fullPath, name, SPRITE_EXTENSIONS_ANIME) && fullPath.empty()) return false;
    MakeSpriteRelativePath(shareName, fullPath.c_str(), false);
    const char* fileName = PathFindFileNameA(fullPath.c_str());
    if (shareName.empty()) shareName = fileName;
    folder = fullPath.substr(0, static_cast<std::size_t>(fileName - fullPath.c_str()));
    return true;
}
