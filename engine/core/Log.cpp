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

// One line at a time into the file: the music stream's thread logs too, and
// two appends at the same end would write over each other. Nothing is taken
// while this is held: the file's name is resolved before.
std::mutex g_fileLock;
// Under g_fileLock: why the file could not be written this run, and whether
// standard error was told.
std::string g_problem;
bool g_problemSaid = false;

// The platform's lines for support (sound device, renderer) join the log.
const bool kPlatformLinesLogged = (Plat_SetLogHook([](const char* line) { Log_Printf("%s", line); }), true);

const char* Reason(const std::string& name, DWORD code) {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "it is a folder";
    switch (code) {
    case ERROR_ACCESS_DENIED:
        return "permission denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "its folder does not exist";
    case ERROR_WRITE_PROTECT:
        return "the file system is read-only";
    case ERROR_DISK_FULL:
        return "the disk is full";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "too many open files";
    default:
        return nullptr;
    }
}

std::string ProblemText(const std::string& name, DWORD code) {
    char text[700];
    const char* reason = Reason(name, code);
    char number[32];
    if (!reason) {
        std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
        reason = number;
    }
    std::snprintf(text, sizeof text, "The log file %s cannot be written (%s); its lines go only to standard error.",
                  name.c_str(), reason);
    return text;
}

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
    DWORD lastError = GetLastError();
    // Resolving takes the archive's lock, which must never be waited for
    // while the log's lock is held (the archive logs too).
    const std::string name = Log_FileName();
    std::string tell;
    {
        const std::lock_guard<std::mutex> hold(g_fileLock);
        const bool first = LogFirstWrite != 0;
        LogFirstWrite = 0;
        if (first) {
            // A new run: its own problems are told anew.
            g_problem.clear();
            g_problemSaid = false;
        }
        if (!name.empty()) {
            HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      first ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                if (SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER)
                    WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
                CloseHandle(file);
                g_problem.clear();
            } else {
                g_problem = ProblemText(name, GetLastError());
                if (!g_problemSaid) {
                    g_problemSaid = true;
                    tell = g_problem + "\r\n";
                }
            }
        }
    }
    // Once a run, on standard error only: the file is what failed.
    if (!tell.empty()) OutputDebugStringA(tell.c_str());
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

std::string Log_WriteProblem() {
    const std::string name = Log_FileName();
    if (name.empty()) return std::string();
    {
        // Only this run's writes count.
        const std::lock_guard<std::mutex> hold(g_fileLock);
        if (!LogFirstWrite && !g_problem.empty()) return g_problem;
    }
    const DWORD lastError = GetLastError();
    std::string problem;
    // A trial open that neither cuts nor keeps anything.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = ProblemText(name, GetLastError());
    } else {
        const bool made = GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS);
        CloseHandle(file);
        if (made) DeleteFileA(name.c_str());
    }
    SetLastError(lastError);
    return problem;
}
