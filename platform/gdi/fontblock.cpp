/*
 * Finds a block of font records inside a file by its marker, checks it, and can rewrite the face
 * names in its leading records. Reading and writing both load the whole file into memory and go
 * through Plat_FindFontBlock, which accepts exactly one complete, valid block. The writer patches
 * the loaded bytes at the offset found, stores them in a temporary file beside the target and
 * renames that over it, so a failure before the rename leaves the original as it was. Results come
 * back as a status, and most failures are also logged with the path.
 */
#include "platform/gdi/fontblock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/win32/debug.h"

namespace {

// Read at run time, so that the unmasked marker is never a constant.
volatile unsigned char g_markerMask = fontblock_detail::kMask;

// 1 GiB, since the whole file is held in memory; a file of exactly this size still passes.
constexpr off_t kMaxFileSize = 1LL << 30;

// The detail is optional. Callers pass the system's error text there, or null when no error number
// was set.
void Note(const char* path, const char* what, const char* detail = nullptr) {
    char line[PATH_MAX + 256];
    if (detail)
        std::snprintf(line, sizeof line, "FontBlock: %s: %s (%s)\n", path, what, detail);
    else
        std::snprintf(line, sizeof line, "FontBlock: %s: %s\n", path, what);
    OutputDebugStringA(line);
}

bool ValidCharset(BYTE charset) {
    return charset == SHIFTJIS_CHARSET || charset == GB2312_CHARSET || charset == CHINESEBIG5_CHARSET;
}

// The first failed test decides the status, with version and count ahead of anything that looks
// into the records.
FontBlockStatus Check(const FontBlock& block) {
    if (block.version != FONTBLOCK_VERSION) return FontBlockStatus::BadVersion;
    if (block.count != FONTBLOCK_RECORDS) return FontBlockStatus::BadCount;
    const BYTE charset = block.records[0].lfCharSet;
    // Only the records that get rewritten must have an accepted character set, and they must all
    // share the first one's. The others may differ.
    for (DWORD i = 0; i < FONTBLOCK_REWRITTEN; ++i)
        if (!ValidCharset(block.records[i].lfCharSet) || block.records[i].lfCharSet != charset)
            return FontBlockStatus::BadCharset;
    // A length equal to the field size means no terminator inside it. All records are tested, not
    // just the rewritten ones.
    for (const LOGFONTA& record : block.records)
        if (strnlen(record.lfFaceName, LF_FACESIZE) == LF_FACESIZE) return FontBlockStatus::BadFace;
    return FontBlockStatus::Ok;
}

bool ReadWhole(int fd, std::vector<unsigned char>* bytes, struct stat* info) {
    if (fstat(fd, info) != 0) return false;
    // The size is meaningful only for regular files, so pipes, devices and directories are turned
    // away. EINVAL gives the caller something to log.
    if (!S_ISREG(info->st_mode) || info->st_size > kMaxFileSize) {
        errno = EINVAL;
        return false;
    }
    bytes->resize(static_cast<size_t>(info->st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means the file ended before its stated size. It sets no errno, which is why
        // callers clear it beforehand.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the data; the loop goes on from where it stopped.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

const char* Plat_FontBlockStatusText(FontBlockStatus status) {
    switch (status) {
    case FontBlockStatus::Ok:
        return "font records found";
    case FontBlockStatus::NoBlock:
        return "no font records block";
    case FontBlockStatus::TwoBlocks:
        return "more than one font records block";
    case FontBlockStatus::Truncated:
        return "font records block cut short";
    case FontBlockStatus::BadVersion:
        return "unknown font records version";
    case FontBlockStatus::BadCount:
        return "wrong number of font records";
    case FontBlockStatus::BadCharset:
        return "font records' character set is not 128, 134 or 136";
    case FontBlockStatus::BadFace:
        return "font record face name not terminated";
    case FontBlockStatus::NoFace:
        return "no face name given";
    case FontBlockStatus::FaceTooLong:
        return "face name longer than 31 bytes";
    case FontBlockStatus::ReadFailed:
        return "cannot read the file";
    case FontBlockStatus::WriteFailed:
        return "cannot write the file";
    }
    // Reached only by a value outside the cases above. With no default in the switch, a compiler
    // can warn when a new status has no text.
    return "unknown font records status";
}

FontBlockStatus Plat_FindFontBlock(const unsigned char* data, size_t size, FontBlock* block, size_t* offset) {
    unsigned char marker[FONTBLOCK_MARKER_SIZE];
    // Read once into a local; the XOR below then restores the marker in this stack array.
    const unsigned char mask = g_markerMask;
    for (size_t i = 0; i < FONTBLOCK_MARKER_SIZE; ++i)
        marker[i] = static_cast<unsigned char>(fontblock_detail::kMaskedMarker[i] ^ mask);

    const void* first = data ? memmem(data, size, marker, sizeof marker) : nullptr;
    if (!first) return FontBlockStatus::NoBlock;
    const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(first) - data);
    // The second search starts one byte further on, so even an overlapping marker counts. It comes
    // before the size test: two markers give TwoBlocks even if the first block is cut short.
    const size_t after = at + 1;
    if (memmem(data + after, size - after, marker, sizeof marker)) return FontBlockStatus::TwoBlocks;
    if (size - at < sizeof(FontBlock)) return FontBlockStatus::Truncated;
    FontBlock found;
    // Copied out because the block can lie at any offset, where direct access through a struct
    // pointer could be misaligned.
    std::memcpy(&found, data + at, sizeof found);
    const FontBlockStatus status = Check(found);
    if (status != FontBlockStatus::Ok) return status;
    // Both outputs are optional and are written only on success.
    if (block) *block = found;
    if (offset) *offset = at;
    return FontBlockStatus::Ok;
}

FontBlockStatus Plat_ReadFontBlock(const char* path, FontBlock* block) {
    // Without a path there is nothing to name in the log, so this one failure is silent.
    if (!path) return FontBlockStatus::ReadFailed;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Note(path, Plat_FontBlockStatusText(FontBlockStatus::ReadFailed), std::strerror(errno));
        return FontBlockStatus::ReadFailed;
    }
    std::vector<unsigned char> bytes;
    struct stat info {};
    errno = 0;
    const bool read = ReadWhole(fd, &bytes, &info);
    // Saved at once, because close may change errno.
    const int error = errno;
    close(fd);
    if (!read) {
        Note(path, Plat_FontBlockStatusText(FontBlockStatus::ReadFailed),
             error ? std::strerror(error) : nullptr);
        return FontBlockStatus::ReadFailed;
    }
    const FontBlockStatus status = Plat_FindFontBlock(bytes.data(), bytes.size(), block, nullptr);
    if (status != FontBlockStatus::Ok) Note(path, Plat_FontBlockStatusText(status));
    return status;
}

FontBlockStatus Plat_WriteFontFaces(const char* path, const char* face) {
    if (!path) return FontBlockStatus::ReadFailed;
    if (!face) {
        Note(path, Plat_FontBlockStatusText(FontBlockStatus::NoFace));
        return FontBlockStatus::NoFace;
    }
    const size_t length = strnlen(face, LF_FACESIZE);
    // The field holds 31 bytes and the terminator. The bounded count stops at 32, so a longer name
    // is rejected without reading on. An empty name passes.
    if (length >= LF_FACESIZE) {
        Note(path, Plat_FontBlockStatusText(FontBlockStatus::FaceTooLong));
        return FontBlockStatus::FaceTooLong;
    }

    // A link is followed: the file it names is replaced, not the link.
    char real[PATH_MAX];
    if (!realpath(path, real)) {
        Note(path, Plat_FontBlockStatusText(FontBlockStatus::ReadFailed), std::strerror(errno));
        return FontBlockStatus::ReadFailed;
    }
    const int in = open(real, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        Note(path, Plat_FontBlockStatusText(FontBlockStatus::ReadFailed), std::strerror(errno));
        return FontBlockStatus::ReadFailed;
    }
    std::vector<unsigned char> bytes;
    struct stat info {};
    errno = 0;
    const bool read = ReadWhole(in, &bytes, &info);
    const int readError = errno;
    close(in);
    if (!read) {
        Note(path, Plat_FontBlockStatusText(FontBlockStatus::ReadFailed),
             readError ? std::strerror(readError) : nullptr);
        return FontBlockStatus::ReadFailed;
    }
    size_t offset = 0;
    // Only the position is needed: the edit is made in the file's bytes, not in a copy of the
    // block.
    const FontBlockStatus status = Plat_FindFontBlock(bytes.data(), bytes.size(), nullptr, &offset);
    if (status != FontBlockStatus::Ok) {
        Note(path, Plat_FontBlockStatusText(status));
        return status;
    }
    for (DWORD i = 0; i < FONTBLOCK_REWRITTEN; ++i) {
        // File offset of the block, then of the records, then of record i, then of its name. The
        // length check above keeps the terminator inside the field; bytes after it keep their old
        // values, and the file's size does not change.
        unsigned char* field = bytes.data() + offset + offsetof(FontBlock, records) + i * sizeof(LOGFONTA) +
                               offsetof(LOGFONTA, lfFaceName);
        std::memcpy(field, face, length);
        field[length] = 0;
    }

    const std::string target = real;
    const size_t slash = target.rfind('/');
    // The slash stays with the folder: /a/b gives "/a/" and the temporary name "/a/.b.XXXXXX".
    // Being in the same folder keeps both on one file system, which rename requires.
    const std::string folder = target.substr(0, slash + 1);
    std::string temp = folder + "." + target.substr(slash + 1) + ".XXXXXX";
    // Replaces the six X's in place, so temp holds the real name from here on.
    const int out = mkstemp(temp.data());
    if (out < 0) {
        Note(path, Plat_FontBlockStatusText(FontBlockStatus::WriteFailed), std::strerror(errno));
        return FontBlockStatus::WriteFailed;
    }
    // mkstemp creates the file for its owner alone, so the original's permission bits are copied
    // over. The fsync comes before the rename so that the target's name never refers to data not
    // yet on disk.
    bool ok = fchmod(out, info.st_mode & 07777) == 0 && WriteAll(out, bytes) && fsync(out) == 0;
    int error = errno;
    // A failing close counts as a failed write, but does not hide an earlier error.
    if (close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // Replaces the target in one step: a reader opens either the old file or the complete new one.
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // Clears away the temporary file; the target still has its old contents.
        unlink(temp.c_str());
        Note(path, Plat_FontBlockStatusText(FontBlockStatus::WriteFailed), std::strerror(error));
        return FontBlockStatus::WriteFailed;
    }
    // The new name is on disk once its folder is.
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the file has already been replaced, so failing to open or sync the folder does
    // not change the result.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return FontBlockStatus::Ok;
}
