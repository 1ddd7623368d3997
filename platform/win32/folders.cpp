/*
 * Works out the program, data and config folder texts on first request and keeps them in
 * process-wide strings under one mutex. Each stored text ends in '/', so a file name can be
 * appended directly. An override put in place before the first request stops the lookup, because
 * only an empty string is filled in. The getters return references to the shared strings, so a
 * later override shows through them.
 */
#include "platform/win32/folders.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_lock;
std::string g_program, g_userData, g_userConfig;
std::atomic<unsigned> g_moves{0};

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string ExecutablePath() {
    std::string buf(4096, '\0');
    // readlink writes no terminating null; the returned length cuts the buffer to the real text.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string();
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string XdgBase(const char* var, const char* fallbackUnderHome) {
    const char* v = std::getenv(var);
    // Only an absolute value counts. Otherwise HOME=/home/a gives /home/a/.local/share/, and with
    // no HOME the base is /tmp/.
    if (v && v[0] == '/') return WithSlash(v);
    const char* home = std::getenv("HOME");
    std::string base = (home && home[0]) ? home : "/tmp";
    return WithSlash(base) + fallbackUnderHome;
}

} // namespace

// Makes each prefix in turn: "/a/b/" tries "/a", "/a/b" and "/a/b/", the last ending in EEXIST.
bool Plat_MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string cur;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        cur = path.substr(0, j);
        if (!cur.empty()) {
            if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        i = j + 1;
    }
    // EEXIST is also reported for a plain file of that name, so the result rests on this check.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const std::string& Plat_ProgramFolder() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_program.empty()) {
        std::string exe = ExecutablePath();
        size_t slash = exe.rfind('/');
        g_program = slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
    }
    return g_program;
}

const std::string& Plat_UserDataFolder() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_userData.empty()) g_userData = XdgBase("XDG_DATA_HOME", ".local/share/") + "Velmora/quorin/";
    Plat_MakeFolders(g_userData);
    return g_userData;
}

const std::string& Plat_UserConfigFolder() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_userConfig.empty()) g_userConfig = XdgBase("XDG_CONFIG_HOME", ".config/") + "Velmora/quorin/";
    Plat_MakeFolders(g_userConfig);
    return g_userConfig;
}

void Plat_OverrideFolders(const std::string& program, const std::string& userData,
                          const std::string& userConfig) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!program.empty()) g_program = WithSlash(program);
    if (!userData.empty()) g_userData = WithSlash(userData);
    if (!userConfig.empty()) g_userConfig = WithSlash(userConfig);
    // Counts even when all three texts were empty.
    g_moves.fetch_add(1);
}

unsigned Plat_FolderMoves() {
    return g_moves.load();
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    std::string exe = ExecutablePath();
    // Leaves room for the null: size 5 copies at most 4 characters and returns 4.
    size_t n = exe.size() < size - 1 ? exe.size() : size - 1;
    std::memcpy(buffer, exe.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}
