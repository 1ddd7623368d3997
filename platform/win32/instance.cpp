#include "platform/win32/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/win32/debug.h"
#include "platform/win32/folders.h"

namespace {

// Held locks by instance name; the descriptors stay open while held. The
// holder's process id is kept because a forked child inherits this table but
// is a process of its own.
struct Lock {
    int fd;
    pid_t holder;
};

std::map<std::string, Lock>& Held() {
    static std::map<std::string, Lock> held;
    return held;
}

// Names become file names: anything but letters, digits, '-', '_' and '.' is
// replaced, so a name never leaves the folder.
std::string FileName(const char* name) {
    std::string out = "instance-";
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        out += plain ? c : '_';
    }
    return out + ".lock";
}

} // namespace

bool Plat_AcquireSingleInstance(const char* name) {
    if (!name) return false;
    auto held = Held().find(name);
    if (held != Held().end()) {
        if (held->second.holder == getpid()) return true;
        close(held->second.fd); // the parent's descriptor; its lock stays with the parent
        Held().erase(held);
    }
    const std::string path = Plat_UserDataFolder() + FileName(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        OutputDebugStringA(("SingleInstance: cannot open " + path + "\n").c_str());
        return false;
    }
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return false;
    }
    Held()[name] = Lock{fd, getpid()};
    return true;
}

void Plat_ReleaseSingleInstance(const char* name) {
    if (!name) return;
    auto it = Held().find(name);
    if (it == Held().end()) return;
    if (it->second.holder == getpid()) flock(it->second.fd, LOCK_UN);
    close(it->second.fd);
    Held().erase(it);
}
