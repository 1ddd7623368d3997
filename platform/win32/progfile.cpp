/*
 * Loads the running executable through the kernel's /proc/self/exe link, all or nothing: the
 * caller gets every byte, or false and an empty vector. The size comes from fstat, and files over
 * 1 GiB are refused before memory is reserved.
 */
#include "platform/win32/progfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above any build of the game.
constexpr off_t kMaxProgramSize = 1LL << 30;

} // namespace

bool Plat_ReadProgramFile(std::vector<unsigned char>* bytes) {
    bytes->clear();
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= kMaxProgramSize;
    if (ok) {
        bytes->resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            // An error or an early end of file leaves done short of the size, which the check
            // below turns into failure.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ok = done == bytes->size();
    }
    close(fd);
    if (!ok) bytes->clear();
    return ok;
}
