/*
 * Works on path texts alone: whether a name is a folder comes from its spelling or from attributes
 * the caller passes in. The simple edits scan for the last separator or dot and write a terminator
 * or a few bytes into the caller's buffer. Joining and relative paths are built in a std::string
 * first and copied out only once they are known to fit. Two parsers serve them: Canonical keeps
 * separators as written, for output, while Split normalises them, for comparison. No state is kept
 * between calls.
 */
#include "platform/win32/path.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/file.h"
#include "platform/win32/mbstring.h"

namespace {

bool IsAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Needs a non-null text; an empty one is fine, since p[1] is read only after p[0] proved to be a
// letter.
bool IsDrive(LPCSTR p) {
    return IsAlpha(p[0]) && p[1] == ':';
}

// Folds "." and ".." components, keeping each separator as written.
std::string Canonical(const std::string& in) {
    std::string prefix;
    std::size_t i = 0;
    if (in.size() >= 2 && IsDrive(in.c_str())) {
        prefix = in.substr(0, 2);
        i = 2;
    }
    if (in.compare(i, 2, "\\\\") == 0) {
        prefix += "\\\\";
        i += 2;
    } else if (i < in.size() && Plat_IsPathSeparator(in[i])) {
        prefix += in[i];
        i += 1;
    }
    // A bare "C:" counts as a root too, so "C:..\x" folds to "C:x". Without any prefix, leading
    // ".." components must stay, because what they climb out of is unknown.
    bool rooted = !prefix.empty();
    struct Part {
        std::string name;
        char sep; // 0 when none follows
    };
    std::vector<Part> parts;
    while (i < in.size()) {
        std::size_t j = i;
        while (j < in.size() && !Plat_IsPathSeparator(in[j]))
            ++j;
        Part part{in.substr(i, j - i), j < in.size() ? in[j] : '\0'};
        i = j < in.size() ? j + 1 : j;
        if (part.name == ".") continue;
        if (part.name == "..") {
            // A ".." removes the component before it together with that one's separator:
            // "/opt/a\..\b" drops "a\" and gives "/opt/b". A kept ".." is never removed by the
            // next one, so "..\..\x" stays whole.
            if (!parts.empty() && parts.back().name != "..") {
                parts.pop_back();
                continue;
            }
            if (rooted) continue; // nothing above the root
        }
        parts.push_back(part);
    }
    std::string out = prefix;
    for (const Part& p : parts) {
        out += p.name;
        if (p.sep) out += p.sep;
    }
    return out;
}

// A path split into its root ("X:\\", "X:", "\\\\", "\\" or none, written with
// backslashes) and its non-empty components.
struct SplitPath {
    std::string root;
    std::vector<std::string> parts;
};

SplitPath Split(const char* path) {
    SplitPath out;
    const char* p = path;
    if (IsDrive(p)) {
        out.root.assign(p, 2);
        p += 2;
        if (Plat_IsPathSeparator(*p)) {
            out.root += '\\';
            ++p;
        }
    } else if (Plat_IsPathSeparator(p[0]) && Plat_IsPathSeparator(p[1])) {
        out.root.assign(2, '\\'); // a literal here trips GCC 12's -Wrestrict
        p += 2;
    } else if (Plat_IsPathSeparator(p[0])) {
        out.root.assign(1, '\\');
        ++p;
    }
    while (*p) {
        const char* q = p;
        while (*q && !Plat_IsPathSeparator(*q))
            ++q;
        // Runs of separators yield no empty components, so "a//b" and "a\b" split alike; Canonical
        // keeps such empty components.
        if (q > p) out.parts.emplace_back(p, q);
        p = *q ? q + 1 : q;
    }
    return out;
}

} // namespace

BOOL PathRemoveFileSpecA(LPSTR path) {
    if (!path || !path[0]) return FALSE;
    char* last = nullptr;
    for (char* p = path; *p; ++p)
        if (Plat_IsPathSeparator(*p)) last = p;
    // A lone name is cut to an empty text and still counts as a cut.
    if (!last) {
        path[0] = '\0';
        return TRUE;
    }
    if (last == path) { // keep the root separator
        if (!path[1]) return FALSE;
        path[1] = '\0';
        return TRUE;
    }
    if (last == path + 2 && IsDrive(path)) { // "C:\name" keeps "C:\"
        if (!path[3]) return FALSE;
        path[3] = '\0';
        return TRUE;
    }
    *last = '\0';
    return TRUE;
}

LPSTR PathAddBackslashA(LPSTR path) {
    if (!path) return nullptr;
    std::size_t n = std::strlen(path);
    if (n == 0 || Plat_IsPathSeparator(path[n - 1])) return path + n;
    // Room is needed for the separator and the terminator: a text of 518 bytes just fits in 520,
    // one of 519 does not.
    if (n + 2 > static_cast<std::size_t>(PLAT_PATH_LIMIT)) return nullptr;
    path[n] = '\\';
    path[n + 1] = '\0';
    return path + n + 1;
}

BOOL PathIsRelativeA(LPCSTR path) {
    if (!path || !path[0]) return TRUE;
    if (Plat_IsPathSeparator(path[0])) return FALSE;
    if (IsDrive(path)) return FALSE;
    return TRUE;
}

// Both inputs are copied into strings before dest gets the result, so dest may be the same buffer
// as dir or file. With no file, dir alone is folded; with neither, dest is emptied and null
// returned.
LPSTR PathCombineA(LPSTR dest, LPCSTR dir, LPCSTR file) {
    if (!dest) return nullptr;
    if ((!dir || !dir[0]) && (!file || !file[0])) {
        dest[0] = '\0';
        return nullptr;
    }
    std::string joined;
    if (file && file[0] && !PathIsRelativeA(file)) {
        joined = file;
    } else {
        joined = dir ? dir : "";
        if (file && file[0]) {
            if (!joined.empty() && !Plat_IsPathSeparator(joined.back())) joined += '\\';
            joined += file;
        }
    }
    std::string out = Canonical(joined);
    if (out.size() + 1 > static_cast<std::size_t>(PLAT_PATH_LIMIT)) {
        dest[0] = '\0';
        return nullptr;
    }
    std::memcpy(dest, out.c_str(), out.size() + 1);
    return dest;
}

LPSTR PathFindExtensionA(LPCSTR path) {
    if (!path) return nullptr;
    const char* dot = nullptr;
    const char* p = path;
    for (; *p; ++p) {
        // A space ends an extension as a separator does: "a.b c" has none, and neither has
        // "v1.0\readme".
        if (Plat_IsPathSeparator(*p) || *p == ' ')
            dot = nullptr;
        else if (*p == '.')
            dot = p;
    }
    return const_cast<LPSTR>(dot ? dot : p);
}

LPSTR PathFindFileNameA(LPCSTR path) {
    if (!path) return nullptr;
    const char* name = path;
    // A separator or colon at the very end starts no new name, so "a\b\" gives "b\" and "C:name"
    // gives "name".
    for (const char* p = path; *p; ++p)
        if ((Plat_IsPathSeparator(*p) || *p == ':') && p[1]) name = p + 1;
    return const_cast<LPSTR>(name);
}

BOOL PathIsUNCA(LPCSTR path) {
    return path && path[0] == '\\' && path[1] == '\\';
}

// ext is written as it stands, so it must bring its own dot; null or empty just cuts the old
// extension. The size is checked before the first write, which keeps path unchanged on failure.
BOOL PathRenameExtensionA(LPSTR path, LPCSTR ext) {
    if (!path) return FALSE;
    char* dot = PathFindExtensionA(path);
    const std::size_t keep = static_cast<std::size_t>(dot - path);
    const std::size_t add = ext ? std::strlen(ext) : 0;
    if (keep + add + 1 > static_cast<std::size_t>(PLAT_PATH_LIMIT)) return FALSE;
    if (add) std::memcpy(dot, ext, add);
    dot[add] = '\0';
    return TRUE;
}

void PathRemoveExtensionA(LPSTR path) {
    if (path) *PathFindExtensionA(path) = '\0';
}

// out is emptied before the inputs are read, so it must not share a buffer with from or to. From
// the folder "/opt/a/b" to "/opt/c/d.txt", one component is shared: two "..\" steps, then the
// rest, give "..\..\c\d.txt".
BOOL PathRelativePathToA(LPSTR out, LPCSTR from, DWORD fromAttributes, LPCSTR to, DWORD toAttributes) {
    if (!out) return FALSE;
    out[0] = '\0';
    if (!from || !to) return FALSE;
    SplitPath a = Split(from);
    SplitPath b = Split(to);
    if (!(fromAttributes & FILE_ATTRIBUTE_DIRECTORY) && !a.parts.empty()) a.parts.pop_back();
    (void)toAttributes; // a file or a folder, "to" is named whole
    // "C:" and "C:\" are different roots, so a drive-relative path never matches a full one.
    if (Plat_MbsICmp(a.root.c_str(), b.root.c_str()) != 0) return FALSE;
    std::size_t common = 0;
    while (common < a.parts.size() && common < b.parts.size() &&
           Plat_MbsICmp(a.parts[common].c_str(), b.parts[common].c_str()) == 0)
        ++common;
    std::string result;
    if (common == 0) {
        if (a.root.empty()) return FALSE;
        result = "\\"; // only the root is shared
    } else if (common == a.parts.size()) {
        result = ".\\";
    } else {
        for (std::size_t i = common; i < a.parts.size(); ++i)
            result += "..\\";
    }
    for (std::size_t i = common; i < b.parts.size(); ++i) {
        result += b.parts[i];
        result += '\\';
    }
    // A lone "\" must survive as the root, hence the size test; ".\" for the same folder becomes
    // ".".
    if (result.size() > 1) result.pop_back(); // no separator after the last component
    if (result.size() + 1 > static_cast<std::size_t>(PLAT_PATH_LIMIT)) return FALSE;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return TRUE;
}

BOOL PathIsURLA(LPCSTR path) {
    if (!path || !IsAlpha(path[0])) return FALSE;
    int n = 1;
    while (IsAlpha(path[n]) || (path[n] >= '0' && path[n] <= '9') || path[n] == '+' || path[n] == '-' ||
           path[n] == '.')
        ++n;
    // One letter before the colon is a drive, not a scheme.
    return n >= 2 && path[n] == ':';
}

int StrCSpnA(LPCSTR text, LPCSTR set) {
    if (!text) return 0;
    return static_cast<int>(std::strcspn(text, set ? set : ""));
}

// size is the whole buffer, not the count to append: with size 8, "abcde" plus "fghi" gives
// "abcdefg". A dest with no terminator within size is cut to size - 1 characters and gets nothing
// appended.
LPSTR StrNCatA(LPSTR dest, LPCSTR src, int size) {
    if (!dest || size <= 0) return dest;
    std::size_t n = strnlen(dest, static_cast<std::size_t>(size));
    if (n >= static_cast<std::size_t>(size)) {
        dest[size - 1] = '\0';
        return dest;
    }
    if (src) {
        while (*src && n + 1 < static_cast<std::size_t>(size))
            dest[n++] = *src++;
    }
    dest[n] = '\0';
    return dest;
}

// A null src gives an empty text; with size 0 or less nothing is written, not even a terminator.
LPSTR lstrcpynA(LPSTR dest, LPCSTR src, int size) {
    if (!dest || size <= 0) return dest;
    int i = 0;
    if (src)
        for (; i < size - 1 && src[i]; ++i)
            dest[i] = src[i];
    dest[i] = '\0';
    return dest;
}
