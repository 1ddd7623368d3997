#include "engine/core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/data/PathKind.h"
#include "engine/core/Product.h"
#include "platform/win32/debug.h"
#include "platform/win32/file.h"

int LogEnabled = 1;
int LogFirstWrite = 1;

namespace {
constexpr int kLineBuffer = 1024;
// Room for CR LF and the terminator behind the longest line.
constexpr int kMaxLine = kLineBuffer - 3;
} // namespace

std::string Log_FileName() {
    char name[64];
    std::snprintf(name, sizeof name, "%s.log", PRODUCT_STEM);
    // The root kind: the program folder when the log is there, else the second
    // root. A caller buffer, so logging never turns the path builder's ring.
    char path[PATH_BUFFER_SIZE];
    File_MakePathBuf(path, PATH_ROOT, name);
    return path;
}

int Log_Printf(const char* format, ...) {
    if (!LogEnabled) return 0;
    char line[kLineBuffer];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, kMaxLine + 1, format, args);
    va_end(args);
    if (n < 0) line[0] = '\0';
    Log_WriteLine(line);
    return n < 0 ? 0 : (n > kMaxLine ? kMaxLine : n);
}

void Log_WriteLine(char* line) {
    std::strcat(line, "\r\n");
    OutputDebugStringA(line);
    // A line logged while the file's name is being resolved reaches only the
    // debugger output.
    static thread_local bool writing = false;
    if (writing) return;
    writing = true;
    // The music stream's thread logs too: one line at a time, or two appends
    // at the same end would write over each other.
    static std::mutex fileLock;
    const std::lock_guard<std::mutex> hold(fileLock);
    DWORD lastError = GetLastError();
    DWORD creation = LogFirstWrite ? CREATE_ALWAYS : OPEN_ALWAYS;
    LogFirstWrite = 0;
    std::string name = Log_FileName();
    if (!name.empty()) {
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, creation,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            if (SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER)
                WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
            CloseHandle(file);
        }
    }
    SetLastError(lastError);
    writing = false;
}

void Log_Enable(int flag) {
    LogEnabled = flag;
}

std::string Log_FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}
