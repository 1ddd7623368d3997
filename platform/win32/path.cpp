#include "platform/win32/path.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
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

} // namespace

BOOL PathRemoveFileSpecA(LPSTR path) {
    if (!path || !path[0]) return FALSE;
    char* last = nullptr;
    for (char* p = path; *p; ++p)
        if (Plat_IsPathSeparator(*p)) last = p;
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
    for (const char* p = path; *p; ++p)
        if ((Plat_IsPathSeparator(*p) || *p == ':') && p[1]) name = p + 1;
    return const_cast<LPSTR>(name);
}

BOOL PathIsUNCA(LPCSTR path) {
    return path && path[0] == '\\' && path[1] == '\\';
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

LPSTR lstrcpynA(LPSTR dest, LPCSTR src, int size) {
    if (!dest || size <= 0) return dest;
    int i = 0;
    if (src)
        for (; i < size - 1 && src[i]; ++i)
            dest[i] = src[i];
    dest[i] = '\0';
    return dest;
}
