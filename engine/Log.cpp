/*
 * Formats a line, sends it to the debugger output and appends it to the log file, which is opened
 * and closed again for each line. The first write replaces the old file. Log_Enable(0) silences
 * Log_Printf but not direct calls to Log_WriteLine.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "platform/win32/folders.h"
#include "engine/Product.h"
#include "platform/win32/debug.h"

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
    // Program folder first, else the per-user folder.
    std::string local = Plat_ProgramFolder() + name;
    struct stat st;
    if (stat(local.c_str(), &st) == 0) return local;
    return Plat_UserDataFolder() + name;
}

int Log_Printf(const char* format, ...) {
    if (!LogEnabled) return 0;
    char line[kLineBuffer];
    va_list args;
    va_start(args, format);
    // n counts the uncut text: of 2000 characters, 1021 are kept and 1021 is returned.
    int n = std::vsnprintf(line, kMaxLine + 1, format, args);
    va_end(args);
    if (n < 0) line[0] = '\0';
    Log_WriteLine(line);
    return n < 0 ? 0 : (n > kMaxLine ? kMaxLine : n);
}

void Log_WriteLine(char* line) {
    // Appends in place, so the caller's buffer needs two spare bytes beyond its terminator.
    std::strcat(line, "\r\n");
    OutputDebugStringA(line);
    const char* mode = LogFirstWrite ? "wb" : "ab";
    LogFirstWrite = 0;
    std::string name = Log_FileName();
    if (name.empty()) return;
    std::FILE* f = std::fopen(name.c_str(), mode);
    if (!f) return;
    std::fwrite(line, 1, std::strlen(line), f);
    std::fclose(f);
}

void Log_Enable(int flag) { LogEnabled = flag; }
