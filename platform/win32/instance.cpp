#include "platform/win32/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "platform/win32/folders.h"
#include "platform/win32/winstate.h"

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

Plat_InstanceState Plat_TryAcquireSingleInstance(const char* name, std::string* why) {
    const auto unavailable = [why](const std::string& reason) {
        if (why) *why = platwin::Utf8ToCp936(reason.c_str());
        return Plat_InstanceState::Unavailable;
    };
    if (!name) return unavailable("no instance name");
    auto held = Held().find(name);
    if (held != Held().end()) {
        if (held->second.holder == getpid()) return Plat_InstanceState::Held;
        close(held->second.fd); // the parent's descriptor; its lock stays with the parent
        Held().erase(held);
    }
    const std::string folder = Plat_UserDataFolder();
    const std::string path = folder + FileName(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return unavailable("the per-user folder " + folder + " cannot be made");
        return unavailable("cannot open " + path + ": " + std::strerror(error));
    }
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return Plat_InstanceState::HeldElsewhere;
        return unavailable("cannot lock " + path + ": " + std::strerror(error));
    }
    Held()[name] = Lock{fd, getpid()};
    return Plat_InstanceState::Held;
}

bool Plat_AcquireSingleInstance(const char* name) {
    return Plat_TryAcquireSingleInstance(name) == Plat_InstanceState::Held;
}

void Plat_ReleaseSingleInstance(const char* name) {
    if (!name) return;
    auto it = Held().find(name);
    if (it == Held().end()) return;
    if (it->second.holder == getpid()) flock(it->second.fd, LOCK_UN);
    close(it->second.fd);
    Held().erase(it);
}
