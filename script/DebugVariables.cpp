#include "script/DebugVariables.h"

#include <cstdio>

#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/win32/memory.h"

namespace {

bool IsIdentifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Past the first token "var" of those split at CR, LF and TAB; npos without one.
size_t AfterVar(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (IsLineEnd(text[i]) || text[i] == '\t')) ++i;
        const size_t start = i;
        while (i < text.size() && !IsLineEnd(text[i]) && text[i] != '\t') ++i;
        if (text.compare(start, i - start, "var") == 0) return i;
    }
    return std::string::npos;
}

} // namespace

std::vector<DebugVariable> DebugVariables_Parse(const std::string& text) {
    std::vector<DebugVariable> out;
    size_t i = AfterVar(text);
    if (i == std::string::npos) return out;
    bool lineStart = false;
    while (i < text.size()) {
        const char c = text[i];
        if (IsLineEnd(c)) {
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '/' && lineStart) {
            while (i < text.size() && !IsLineEnd(text[i])) ++i;
            continue;
        }
        lineStart = false;
        if (!IsIdentifier(c)) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && IsIdentifier(text[i])) ++i;
        DebugVariable v{static_cast<int32_t>(out.size()), text.substr(start, i - start), std::string()};
        if (v.name == "end") break;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < text.size() && text[i] == '/') {
            const size_t from = ++i;
            while (i < text.size() && !IsLineEnd(text[i])) ++i;
            v.comment = text.substr(from, i - from);
        }
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<std::string> DebugVariables_Row(const DebugVariable& variable, int32_t value) {
    char number[16], dec[16], hex[16];
    std::snprintf(number, sizeof number, "%d", variable.number);
    std::snprintf(dec, sizeof dec, "%d", value);
    std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(value));
    return {number, variable.name, dec, hex, variable.comment};
}

std::vector<DebugVariable> DebugVariables_Load() {
    DWORD size = 0;
    void* block = File_Load(File_MakePath(PATH_SCRIPT, "variable.txt"), &size, 0);
    if (!block) return {};
    const std::string text(static_cast<const char*>(block), size);
    LocalFree(block);
    return DebugVariables_Parse(text);
}
