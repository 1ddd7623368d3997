/*
 * Implements the Windows file calls on POSIX descriptors and lets names with backslashes or
 * another spelling find their entry on disk. Resolve tries a name as written, then walks it
 * component by component through cached folder listings keyed by folded name. The listings live in
 * g_indexes under g_indexLock; they are read again after a change notice or a moved modification
 * time, and calls that make, move or delete an entry drop the parent's listing. An open file is a
 * FileObject that owns its descriptor. The Windows calls report failure through the thread's last
 * error.
 */
#include "platform/win32/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/mbstring.h"

namespace {

// ---- Change notices ---------------------------------------------------------

// Every change notice (SIGIO from a watched folder) moves this on; an index
// read before the latest move is stale. One count for all folders: changes to
// the game's folders are rare, and a stale index is simply read again.
std::atomic<std::uint64_t> g_changes{0};
// The signal handler updates the count. An atomic built on a lock could deadlock if the signal
// interrupted the thread holding that lock.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
struct sigaction g_previousSigio;
// Folders kept open for their notices; past this many the rest fall back to
// their modification time.
constexpr int kMaxWatchedFolders = 256;
// A plain int is enough, because the index code creates and drops watches while it holds
// g_indexLock.
int g_watchedFolders = 0;

// Runs in signal context, so its own work is a single lock-free add and it touches no index. An
// index finds out when Stale next compares the counts.
void OnChangeNotice(int signal, siginfo_t* info, void* context) {
    g_changes.fetch_add(1, std::memory_order_relaxed);
    // Whoever listened before still hears it.
    if (g_previousSigio.sa_flags & SA_SIGINFO) {
        // SA_SIGINFO tells which of the two handler members is in force; the other must not be
        // called.
        if (g_previousSigio.sa_sigaction) g_previousSigio.sa_sigaction(signal, info, context);
    } else if (g_previousSigio.sa_handler != SIG_DFL && g_previousSigio.sa_handler != SIG_IGN) {
        // SIG_DFL and SIG_IGN are marker values and not functions, so they are ruled out before
        // this call.
        g_previousSigio.sa_handler(signal);
    }
}

// Installs the handler on the first call and remembers the outcome. After a failure it is not
// tried again, and the indexes rely on modification times.
bool NoticesReady() {
    static const bool ready = [] {
        struct sigaction action {};
        action.sa_sigaction = OnChangeNotice;
        // SA_RESTART resumes system calls that the notice interrupts, so code elsewhere in the
        // process that does not expect EINTR is less disturbed.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGIO, &action, &g_previousSigio) == 0;
    }();
    return ready;
}

// A folder held open with change notices for entries made, removed or
// renamed in it.
class FolderWatch {
  public:
    FolderWatch() = default;
    // Failure is not reported: the object just stays off, and its index is then checked by
    // modification time.
    explicit FolderWatch(const std::string& folder) {
        if (g_watchedFolders >= kMaxWatchedFolders || !NoticesReady()) return;
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        // DN_MULTISHOT keeps the notices coming; without it the kernel would send one and stop.
        // Changes to file contents are not asked for, because an index holds only names and types.
        if (fcntl(fd, F_NOTIFY, DN_CREATE | DN_DELETE | DN_RENAME | DN_MULTISHOT) != 0) {
            close(fd);
            return;
        }
        struct stat st;
        // The identity comes from the open descriptor and not from the path, so it belongs to the
        // folder really held even if the name is reused meanwhile.
        if (fstat(fd, &st) == 0) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        fd_ = fd;
        ++g_watchedFolders;
    }
    // The source gives up its descriptor, or its destructor would close the one moved here and
    // lower the count a second time.
    FolderWatch(FolderWatch&& other) noexcept : fd_(other.fd_), dev_(other.dev_), ino_(other.ino_) {
        other.fd_ = -1;
    }
    // The old descriptor is swapped into the temporary, whose destructor closes it and lowers the
    // count.
    FolderWatch& operator=(FolderWatch&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(dev_, other.dev_);
        std::swap(ino_, other.ino_);
        return *this;
    }
    // Closing the descriptor also ends the kernel's notices for the folder.
    ~FolderWatch() {
        if (fd_ < 0) return;
        close(fd_);
        --g_watchedFolders;
    }
    bool On() const { return fd_ >= 0; }
    // Whether it watches the folder that now has this status.
    bool Watches(const struct stat& st) const { return On() && st.st_dev == dev_ && st.st_ino == ino_; }

  private:
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// ---- Folder indexes -------------------------------------------------------

// An index built less than this long after the folder's last change may have
// missed a change made within the same timestamp tick: a miss re-reads it.
constexpr std::int64_t kRacyWindowNs = 1000000000LL;

struct FolderEntry {
    std::string name;
    unsigned char type; // DT_* from the listing; DT_UNKNOWN and DT_LNK need a stat
};

// One folder's listing as last read. In a watched folder the change count decides whether it still
// holds; in an unwatched one, mtime and racy are consulted, and only after a miss.
struct FolderIndex {
    timespec mtime{};
    bool racy = true;
    FolderWatch watch;
    std::uint64_t changes = 0; // g_changes when the listing was read
    // Folded name -> entries with that folding, sorted by name.
    std::unordered_map<std::string, std::vector<FolderEntry>> names;

    // An unwatched index is never stale by this test; FindEntryIn checks it instead.
    bool Stale() const { return watch.On() && changes != g_changes.load(std::memory_order_relaxed); }
};

// Guards g_indexes and g_indexEpoch. A FolderEntry pointer may be used only while it is held,
// since reading a folder again clears the lists.
std::mutex g_indexLock;
// An unordered_map does not move its elements when it grows, so a pointer to an index stays good
// until that index is erased.
std::unordered_map<std::string, FolderIndex> g_indexes;
// Moves on whenever an index leaves g_indexes, so that a pointer kept to
// one is known to be still good while it stays the same.
std::uint64_t g_indexEpoch = 0;

// Joins both fields into one number that can be compared and subtracted: 2 s and 5 ns give
// 2000000005.
std::int64_t Ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The output is sized from the input, so this relies on folding keeping the length. FindEntryIn
// folds the same way; if the two differed, lookups would miss.
std::string Fold(const std::string& s) {
    std::string out(s.size(), '\0');
    Plat_MbsFold(s.data(), s.size(), out.data());
    return out;
}

// The order matters: change count, status, watch, then listing. After a false return the index may
// be partly updated, so callers discard it.
bool ReadFolder(const std::string& folder, FolderIndex& index) {
    // Taken first: a change while the listing is read marks it stale again.
    index.changes = g_changes.load(std::memory_order_relaxed);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Before the listing, so nothing made after it goes unnoticed; again when
    // another folder has taken the name since.
    if (!index.watch.Watches(st)) index.watch = FolderWatch(folder);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    index.names.clear();
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Names that fold alike share one list, because the disk can hold both.
        index.names[Fold(name)].push_back(FolderEntry{name, e->d_type});
    }
    closedir(dir);
    // readdir promises no order. Sorting makes the choice among names that fold alike the same on
    // each read.
    for (auto& [key, list] : index.names)
        std::sort(list.begin(), list.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    // This is the time from before the listing. A change made during the listing leaves a newer
    // time on disk, and the next miss sees the difference.
    index.mtime = st.st_mtim;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // A folder changed at 10.2 s and read at 10.9 s is racy; read at 11.5 s it is not. A
    // modification time in the future gives a negative difference and also counts as racy.
    index.racy = Ns(now) - Ns(st.st_mtim) < kRacyWindowNs;
    return true;
}

// Brings spellings of a folder to one key: "maps/" becomes "maps", "/" stays as it is, and an
// empty text becomes ".".
std::string FolderKey(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? std::string(".") : folder;
}

// The index of a folder, read or read again as needed; null when the folder
// cannot be listed. Called with g_indexLock held.
FolderIndex* IndexOf(const std::string& folder, bool* fresh) {
    *fresh = false;
    auto it = g_indexes.find(folder);
    if (it == g_indexes.end()) {
        // Built apart and stored only once the read has worked, so a folder that can't be listed
        // leaves no entry behind.
        FolderIndex index;
        if (!ReadFolder(folder, index)) return nullptr;
        it = g_indexes.emplace(folder, std::move(index)).first;
        *fresh = true;
    } else if (it->second.Stale()) {
        if (!ReadFolder(folder, it->second)) {
            g_indexes.erase(it);
            // Threads may have kept a pointer to the erased index; the new epoch tells them to
            // look it up again.
            ++g_indexEpoch;
            return nullptr;
        }
        *fresh = true;
    }
    return &it->second;
}

// The entry for one component in the index of a folder (exact spelling
// first), or null; key is room for the folded component. fresh: the index
// was read just now. Called with g_indexLock held.
const FolderEntry* FindEntryIn(FolderIndex* index, bool fresh, const std::string& folder,
                               std::string_view component, std::string& key) {
    // Lets callers pass on the result of IndexOf without a check of their own.
    if (!index) return nullptr;
    key.resize(component.size());
    Plat_MbsFold(component.data(), component.size(), key.data());
    // The first pass uses the index as held and the second the one read again, so a lookup causes
    // at most one re-read here.
    for (int pass = 0; pass < 2; ++pass) {
        auto hit = index->names.find(key);
        if (hit != index->names.end()) {
            const auto& list = hit->second;
            for (const FolderEntry& entry : list)
                if (entry.name == component) return &entry;
            // No exact spelling exists, so the first in byte order is taken. The list is never
            // empty, since it is created by adding an entry.
            return &list.front();
        }
        // A miss: a watched folder that has not changed is believed; another
        // is read again when its modification time moved, or may have.
        if (fresh || pass == 1 || index->watch.On()) break;
        struct stat st;
        if (stat(folder.c_str(), &st) != 0) {
            g_indexes.erase(folder);
            ++g_indexEpoch;
            return nullptr;
        }
        // The miss is believed when the time is unchanged and the index was not read too soon
        // after the last change.
        if (!index->racy && Ns(st.st_mtim) == Ns(index->mtime)) break;
        // Read in place, so the index pointer stays good for the second pass.
        if (!ReadFolder(folder, *index)) {
            g_indexes.erase(folder);
            ++g_indexEpoch;
            return nullptr;
        }
    }
    return nullptr;
}

// The same for the folder whose key is given.
const FolderEntry* FindEntryIn(const std::string& folder, std::string_view component, std::string& key) {
    // Carries the news of a listing just read into the lookup, which then does not read it again
    // on a miss.
    bool fresh = false;
    FolderIndex* index = IndexOf(folder, &fresh);
    return FindEntryIn(index, fresh, folder, component, key);
}

// The on-disk spelling of one component of a folder, or empty when none.
std::string FindInFolder(const std::string& folderText, const std::string& component) {
    const std::string folder = FolderKey(folderText);
    std::string key;
    std::lock_guard<std::mutex> lock(g_indexLock);
    const FolderEntry* entry = FindEntryIn(folder, component, key);
    // The name is copied while the lock is still held; the entry may be gone afterwards.
    return entry ? entry->name : std::string();
}

// Called after a change made here, so that the next lookup does not depend on a notice having
// arrived. The epoch moves even when the folder had no index, which costs other threads only
// another lookup.
void DropIndex(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_indexLock);
    g_indexes.erase(FolderKey(folder));
    ++g_indexEpoch;
}

// "a/b" gives "a", "/a" gives "/" and "a" gives ".". A trailing slash must be removed first, since
// "a/b/" would give "a/b".
std::string ParentOf(const std::string& native) {
    std::size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return native.substr(0, slash);
}

// access follows symbolic links, so a link whose target is gone counts as absent.
bool Exists(const std::string& native) {
    return access(native.c_str(), F_OK) == 0;
}

// Maps a path text to its name on disk. parentFound tells whether every
// component but the last exists.
std::string Resolve(LPCSTR name, bool* parentFound) {
    // A null name is treated as an empty one, which is returned unchanged.
    std::string s = name ? name : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    if (parentFound) *parentFound = true;
    if (s.empty() || Exists(s)) return s;

    // Split into components; the walk starts below the deepest prefix that
    // exists as written, so the common case reads at most one folder.
    bool absolute = s[0] == '/';
    std::vector<std::string> parts;
    std::size_t i = absolute ? 1 : 0;
    // Empty components are kept, so doubled and trailing slashes survive: "a/b/" splits into "a",
    // "b" and "". There is always at least one part, which the subtraction below needs.
    while (i <= s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        parts.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    // Puts the first count parts together again; a count of 0 gives "/" for an absolute path and
    // an empty text for a relative one.
    auto join = [&](std::size_t count) {
        std::string out = absolute ? "/" : "";
        for (std::size_t k = 0; k < count; ++k) {
            if (k) out += '/';
            out += parts[k];
        }
        return out;
    };
    // The whole path is already known to be missing, so the search starts one component shorter.
    // If "data/Maps/one.dat" is asked for and the disk has "data/maps", known ends at 1 and the
    // walk begins with "Maps".
    std::size_t known = parts.size() - 1;
    while (known > 0 && !Exists(join(known)))
        --known;

    std::string cur = join(known);
    // Once a component is missing, the rest is copied as written. The result is then the path a
    // creating call would use, with the existing part in its spelling on disk.
    bool missing = false;
    for (std::size_t k = known; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        std::string real = part;
        // The indexes leave out "." and "..", so looking them up would report them missing.
        if (!missing && !part.empty() && part != "." && part != "..") {
            std::string folder = cur.empty() ? std::string(".") : cur;
            std::string found = FindInFolder(folder, part);
            if (found.empty()) {
                missing = true;
                if (k + 1 < parts.size() && parentFound) *parentFound = false;
            } else {
                real = found;
            }
        }
        if (!cur.empty() && cur.back() != '/')
            cur += '/';
        else if (cur.empty() && k > 0)
            cur += '/';
        cur += real;
    }
    return cur;
}

// ---- Faults for tests -----------------------------------------------------

std::mutex g_faultLock;
// Only one fault can be pending at a time.
PlatFileFault g_fault = PlatFileFault::None;
DWORD g_faultError = 0;

// Uses the fault up: only the first call that reaches the step fails, and the next one runs
// normally. The last error is already set on a true return.
bool TakeFault(PlatFileFault step, DWORD* error = nullptr) {
    std::lock_guard<std::mutex> lock(g_faultLock);
    if (g_fault != step) return false;
    g_fault = PlatFileFault::None;
    SetLastError(g_faultError);
    if (error) *error = g_faultError;
    return true;
}

// ---- Handles ----------------------------------------------------------------

struct FileObject : Plat_HandleObject {
    int fd = -1;
    // The size when the file was opened; later writes do not change it.
    off_t openedSize = 0;
    ~FileObject() override {
        if (fd >= 0) close(fd);
    }
};

constexpr off_t kReadAheadBytes = 128 * 1024;

// Null and INVALID_HANDLE_VALUE are turned away first, because the cast reads the object behind
// the pointer. Handles of other kinds give null, but the object must still exist.
FileObject* AsFile(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    return dynamic_cast<FileObject*>(static_cast<Plat_HandleObject*>(h));
}

// ENOENT covers a missing file as well as a missing folder, which Windows tells apart. With
// parentFound false it becomes ERROR_PATH_NOT_FOUND, otherwise ERROR_FILE_NOT_FOUND.
void SetErrno(int err, bool parentFound) {
    if (err == ENOENT && !parentFound)
        SetLastError(ERROR_PATH_NOT_FOUND);
    else
        SetLastError(Plat_ErrorFromErrno(err));
}

} // namespace

std::string Plat_NativePath(LPCSTR name) {
    return Resolve(name, nullptr);
}

// Makes each missing prefix from left to right: "a", "a/b", then "a/b/c". It does not set the last
// error.
bool Plat_CreateFolders(LPCSTR name) {
    std::string native = Resolve(name, nullptr);
    if (native.empty()) return false;
    std::string cur;
    std::size_t i = 0;
    while (i <= native.size()) {
        std::size_t j = native.find('/', i);
        if (j == std::string::npos) j = native.size();
        cur = native.substr(0, j);
        if (!cur.empty() && !Exists(cur)) {
            // EEXIST is accepted, since another process may have made the folder after the test
            // above.
            if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
            DropIndex(ParentOf(cur));
        }
        i = j + 1;
    }
    // Something that exists passes the loop even if it is a plain file, so the end result is
    // checked to be a folder.
    struct stat st;
    return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Replaces a fault still pending; PlatFileFault::None clears it.
void Plat_SetFileFault(PlatFileFault step, DWORD error) {
    std::lock_guard<std::mutex> lock(g_faultLock);
    g_fault = step;
    g_faultError = error;
}

// The unnamed parameters are ignored, so share modes have no effect. Opening an existing file
// tries the name as written first, while a creating mode always goes through Resolve.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD creation, DWORD flags,
                   HANDLE) {
    if (!name || !name[0]) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (TakeFault(PlatFileFault::Create)) return INVALID_HANDLE_VALUE;
    int oflags = O_CLOEXEC;
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    // Access with neither read nor write asked for opens the file for reading.
    oflags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (creation) {
    case CREATE_NEW:
        oflags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        oflags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        oflags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        oflags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    bool mayCreate = creation == CREATE_NEW || creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
    bool parentFound = true;
    std::string native;
    int fd = -1;
    bool existed = true;
    if (!mayCreate) {
        // A file that exists as written opens at once; only a miss looks for
        // another spelling. (Creating must find the spelling first, or it
        // would make a second file beside one that differs in case.)
        native = name;
        std::replace(native.begin(), native.end(), '\\', '/');
        fd = open(native.c_str(), oflags, 0644);
        if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
            SetErrno(errno, parentFound);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (fd < 0) {
        native = Resolve(name, &parentFound);
        if (!parentFound) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // This must be asked before the open, which may create the file. The answer decides the
        // last error and whether the parent's listing is dropped.
        existed = mayCreate ? Exists(native) : true;
        fd = open(native.c_str(), oflags, 0644);
        if (fd < 0) {
            SetErrno(errno, parentFound);
            return INVALID_HANDLE_VALUE;
        }
    }
    struct stat st;
    // POSIX lets a folder be opened for reading, so it is refused here with the code that EISDIR
    // maps to.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Read-ahead covers a small file whole anyway.
    if ((flags & FILE_FLAG_SEQUENTIAL_SCAN) && st.st_size > kReadAheadBytes)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (flags & FILE_FLAG_RANDOM_ACCESS) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (!existed) DropIndex(ParentOf(native));
    auto* file = new FileObject;
    file->fd = fd;
    file->openedSize = st.st_size;
    // The handle is valid either way; ERROR_ALREADY_EXISTS only tells the caller that the file was
    // there before.
    SetLastError((existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                     : ERROR_SUCCESS);
    return file;
}

// Repeats until the request is filled or the file ends, so a short count with TRUE means the end
// was reached. At the end itself that is TRUE with 0 bytes.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD bytes, LPDWORD read, OVERLAPPED* overlapped) {
    if (read) *read = 0;
    FileObject* file = AsFile(h);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The offset comes in two halves: OffsetHigh 1 and Offset 16 give 4294967312.
    const off_t at = overlapped
                         ? static_cast<off_t>((static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) |
                                              overlapped->Offset)
                         : 0;
    DWORD done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < bytes) {
        // pread leaves the file position alone, so overlapped reads do not disturb plain ones.
        // Both kinds finish before the call returns.
        ssize_t n = overlapped ? ::pread(file->fd, p + done, bytes - done, at + static_cast<off_t>(done))
                               : ::read(file->fd, p + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(Plat_ErrorFromErrno(errno));
            if (read) *read = done;
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

// Writes at the descriptor's current position; the overlapped argument is not used.
BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD bytes, LPDWORD written, OVERLAPPED*) {
    if (written) *written = 0;
    FileObject* file = AsFile(h);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD done = 0;
    const auto* p = static_cast<const char*>(buffer);
    DWORD faultError = 0;
    bool fault = TakeFault(PlatFileFault::Write, &faultError);
    // A failing write stops halfway, as a full disk would.
    DWORD limit = fault ? bytes / 2 : bytes;
    // With a fault taken, a request of 101 bytes stops at 50, and those bytes stay in the file.
    while (done < limit) {
        ssize_t n = ::write(file->fd, p + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(Plat_ErrorFromErrno(errno));
            if (written) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    if (fault) {
        SetLastError(faultError);
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
    FileObject* file = AsFile(h);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Tested before fsync, so an injected failure leaves the data unsynced.
    if (TakeFault(PlatFileFault::Flush)) return FALSE;
    if (fsync(file->fd) != 0) {
        SetLastError(Plat_ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

namespace {

// The status of a named file or folder; false with the last error set.
bool StatName(LPCSTR name, struct stat* st) {
    if (!name || !name[0]) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    bool parentFound = true;
    std::string native = Resolve(name, &parentFound);
    if (stat(native.c_str(), st) != 0) {
        SetErrno(errno, parentFound);
        return false;
    }
    return true;
}

// Read-only means that no write bit is set for anyone, whatever the caller may do: 0444 is
// read-only, 0644 is not. FILE_ATTRIBUTE_NORMAL is returned only when nothing else applies.
DWORD AttributesOf(const struct stat& st) {
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME FileTimeOf(const timespec& t) {
    // 100-nanosecond steps since 1601-01-01.
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
    // One second and 500 ns after the Unix epoch gives 116444736010000005. Times before 1970 wrap
    // in unsigned arithmetic and still come out right, back to 1601.
    const std::uint64_t v = kUnixEpoch + static_cast<std::uint64_t>(t.tv_sec) * 10000000ULL +
                            static_cast<std::uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

} // namespace

DWORD GetFileAttributesA(LPCSTR name) {
    struct stat st;
    return StatName(name, &st) ? AttributesOf(st) : INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    if (level != GetFileExInfoStandard || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (!StatName(name, &st)) return FALSE;
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    data->dwFileAttributes = AttributesOf(st);
    // This is the time of the last status change, which also moves when the mode changes; struct
    // stat has no creation time.
    data->ftCreationTime = FileTimeOf(st.st_ctim);
    data->ftLastAccessTime = FileTimeOf(st.st_atim);
    data->ftLastWriteTime = FileTimeOf(st.st_mtim);
    const auto size = static_cast<std::uint64_t>(S_ISDIR(st.st_mode) ? 0 : st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

// Answers from the folder listings, so most components need no stat. A listing knows only the
// type, so this route returns directory or normal and never the read-only flag.
DWORD Plat_GetFileAttributesBelow(LPCSTR folderText, LPCSTR relative) {
    const auto longWay = [&] {
        return GetFileAttributesA(
            (std::string(folderText ? folderText : "") + (relative ? relative : "")).c_str());
    };
    const std::size_t baseLength = folderText ? std::strlen(folderText) : 0;
    // The base must end in a slash and have something before it, because the text without that
    // slash is the index key. A base of "/" therefore goes the long way.
    if (baseLength < 2 || folderText[baseLength - 1] != '/' || !relative || !relative[0]) return longWay();
    // Dot components and doubled or trailing separators go the long way.
    for (const char* p = relative;;) {
        const std::size_t n = std::strcspn(p, "\\/");
        if (n == 0 || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) return longWay();
        if (!p[n]) break;
        p += n + 1;
    }

    // Kept between calls, so that a lookup allocates nothing; and the index
    // of the folder asked about last, which is nearly always the same one.
    thread_local std::string folder, key, lastBase;
    thread_local FolderIndex* lastIndex = nullptr;
    thread_local std::uint64_t lastEpoch = 0;
    folder.assign(folderText, baseLength - 1);
    enum { Missing, MissingPath, Found, Unknown } result = Found;
    unsigned char type = DT_DIR;
    {
        std::lock_guard<std::mutex> lock(g_indexLock);
        bool fresh = false;
        FolderIndex* index = nullptr;
        // The epoch is compared before the kept pointer is followed; if it has moved, the index
        // may have been erased.
        if (lastIndex && lastEpoch == g_indexEpoch && folder == lastBase && !lastIndex->Stale()) {
            index = lastIndex;
        } else {
            index = IndexOf(folder, &fresh);
            lastIndex = index;
            // Read after IndexOf, which may itself move the epoch.
            lastEpoch = g_indexEpoch;
            lastBase = folder;
        }
        // The folder can't be listed as spelled; the long way can still find it under another
        // spelling.
        if (!index) {
            result = Unknown;
        } else {
            for (const char* p = relative;;) {
                const std::size_t n = std::strcspn(p, "\\/");
                const bool last = !p[n];
                const FolderEntry* entry = FindEntryIn(index, fresh, folder, std::string_view(p, n), key);
                if (!entry) {
                    result = last ? Missing : MissingPath;
                    break;
                }
                // From here folder holds the path so far in its spelling on disk, which is also
                // the key of the next index.
                folder += '/';
                folder += entry->name;
                type = entry->type;
                if (type == DT_UNKNOWN || type == DT_LNK) {
                    struct stat st;
                    // stat follows a link to its target. If that fails, the entry is reported as
                    // missing.
                    type = stat(folder.c_str(), &st) != 0 ? DT_UNKNOWN
                           : S_ISDIR(st.st_mode)          ? DT_DIR
                                                          : DT_REG;
                    if (type == DT_UNKNOWN) {
                        result = last ? Missing : MissingPath;
                        break;
                    }
                }
                if (last) break;
                // A file in the middle of the path, as in "a.dat/b", is a path error and not a
                // missing file.
                if (type != DT_DIR) {
                    result = MissingPath;
                    break;
                }
                p += n + 1;
                index = IndexOf(folder, &fresh);
            }
        }
    }
    // This runs after the lock is released, because the long way can take g_indexLock again and a
    // std::mutex must not be locked twice by one thread.
    switch (result) {
    case Unknown:
        return longWay();
    case Missing:
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    case MissingPath:
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    case Found:
        break;
    }
    return type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// Asks for the size now, so writes since the opening are included.
BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
    FileObject* file = AsFile(h);
    if (!file || !size) {
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
        SetLastError(Plat_ErrorFromErrno(errno));
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

// Returns the size noted at opening and makes no system call.
BOOL Plat_OpenedFileSize(HANDLE h, LARGE_INTEGER* size) {
    FileObject* file = AsFile(h);
    if (!file || !size) {
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    size->QuadPart = file->openedSize;
    return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD high) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
    // A size of 4294967301 gives 1 here and 5 as the low half.
    if (high) *high = static_cast<DWORD>(static_cast<ULONGLONG>(size.QuadPart) >> 32);
    DWORD low = static_cast<DWORD>(size.QuadPart);
    // A true size ending in 0xFFFFFFFF must not read as a failure.
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return low;
}

// Works out the target itself instead of leaving it to lseek, so that a negative position and an
// overflow get their own Windows codes. From the end of a 100-byte file, a distance of -16 gives
// 84.
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) {
    FileObject* file = AsFile(h);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t base = whence == SEEK_SET ? 0 : lseek(file->fd, 0, whence);
    LONGLONG target = 0;
    if (base < 0 || __builtin_add_overflow(static_cast<LONGLONG>(base), distance.QuadPart, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    // A target past the end is allowed; the file grows only when something is written there.
    off_t pos = lseek(file->fd, static_cast<off_t>(target), SEEK_SET);
    if (pos < 0) {
        SetLastError(Plat_ErrorFromErrno(errno));
        return FALSE;
    }
    if (position) position->QuadPart = pos;
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* high, DWORD method) {
    LARGE_INTEGER move;
    // With a high half the two form one signed 64-bit distance, so high -1 and distance -16 mean
    // -16. Without it the distance alone is signed.
    if (high)
        move.QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*high)) << 32) |
                                              static_cast<DWORD>(distance));
    else
        move.QuadPart = distance;
    LARGE_INTEGER pos;
    if (!SetFilePointerEx(h, move, &pos, method)) return INVALID_SET_FILE_POINTER;
    if (high) *high = static_cast<LONG>(static_cast<ULONGLONG>(pos.QuadPart) >> 32);
    // A true position can end in 0xFFFFFFFF, which equals the failure value; the cleared error
    // lets the caller tell them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos.QuadPart);
}

BOOL DeleteFileA(LPCSTR name) {
    if (!name || !name[0]) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    bool parentFound = true;
    std::string native = Resolve(name, &parentFound);
    struct stat st;
    // stat follows links, so a link to a folder is refused as well.
    if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(native.c_str()) != 0) {
        SetErrno(errno, parentFound);
        return FALSE;
    }
    DropIndex(ParentOf(native));
    return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !from[0] || !to || !to[0]) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Comes before the paths are touched, so an injected failure leaves both files as they were.
    if (TakeFault(PlatFileFault::Move)) return FALSE;
    bool fromParent = true, toParent = true;
    std::string source = Resolve(from, &fromParent);
    // An existing target is found in its spelling on disk, so a replacement takes that file's
    // place and keeps its name.
    std::string target = Resolve(to, &toParent);
    if (!Exists(source)) {
        SetErrno(ENOENT, fromParent);
        return FALSE;
    }
    if (!toParent) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // rename would replace the target without asking, so the missing flag has to be honoured here.
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && Exists(target)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // Nothing is copied: between two file systems this fails with EXDEV, reported as
    // ERROR_NOT_SAME_DEVICE.
    if (rename(source.c_str(), target.c_str()) != 0) {
        SetLastError(Plat_ErrorFromErrno(errno));
        return FALSE;
    }
    std::string targetFolder = ParentOf(target);
    DropIndex(ParentOf(source));
    DropIndex(targetFolder);
    if (flags & MOVEFILE_WRITE_THROUGH) {
        // Syncing the folder pushes the new entry to disk. A failure here is ignored, because the
        // move has already happened.
        int dir = open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES*) {
    if (!name || !name[0]) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    bool parentFound = true;
    std::string native = Resolve(name, &parentFound);
    // Without this, ParentOf would take "a/b/" apart into "a/b", and the listing of "a" would not
    // be dropped.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (mkdir(native.c_str(), 0755) != 0) {
        // For folders EEXIST becomes ERROR_ALREADY_EXISTS instead of the general mapping's
        // ERROR_FILE_EXISTS, and ENOENT can only mean a missing parent.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                     : (errno == ENOENT ? ERROR_PATH_NOT_FOUND : Plat_ErrorFromErrno(errno)));
        return FALSE;
    }
    DropIndex(ParentOf(native));
    return TRUE;
}
