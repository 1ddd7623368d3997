/*
 * Finds files inside numbered pack files and reads their bytes. Load brings a pack's directory
 * block into memory, Parse builds the folder tree from it and folds the names, and IndexNames adds
 * a hash table over them. Find uses that table, or walks the tree when there is none, and puts the
 * entry's size and offset into the request. PackSet asks its packs in number order and reads from
 * the first that has the path. The archive lock covers loading and lookup but not the read itself,
 * during which the caller's reference must keep the set alive.
 */
#include "engine/data/PackFile.h"

#include <algorithm>
#include <cstring>

#include "engine/data/FileArchive.h"
#include "engine/core/Log.h"
#include "engine/data/PathKind.h"
#include "platform/win32/file.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/memory.h"

namespace {

// Every offset handed to these was checked against the block's size at load.
DWORD ReadU32(const unsigned char* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// Serves both opening a pack and reading an entry; the tries follow one another without a pause.
constexpr int OPEN_ATTEMPTS = 4;

// Takes the names one after the other, terminating each inside the block.
class NameReader {
  public:
    // The first length is taken ahead, because Next expects the length of the coming name in the
    // member and not in the block.
    NameReader(unsigned char* block, std::uint64_t start, std::uint64_t end)
        : block(block), pos(start), end(end), length(start < end ? block[start] : 0) {}

    // For the bytes 3 a b c 2 d e, the first call saves the 2, writes a NUL over it and returns
    // "abc", with pos now at the overwritten byte. Null means that the names ran out or a text
    // does not fit, and Parse then refuses the pack.
    const char* Next() {
        if (pos >= end) return nullptr;
        std::uint64_t text = pos + 1;
        if (length > 0) {
            // The byte after the text (the next length, or the spare byte
            // after the last name) becomes the terminator.
            std::uint64_t after = text + length;
            if (after >= end) return nullptr;
            length = block[after];
            block[after] = 0;
            pos = after;
        } else {
            // A length of 0 announces a text with its own NUL, which may therefore be longer than
            // 255 bytes. The byte after that NUL is the next length.
            if (text >= end) return nullptr;
            const void* nul = std::memchr(block + text, 0, static_cast<size_t>(end - text));
            if (!nul) return nullptr;
            pos = static_cast<const unsigned char*>(nul) - block + 1;
            length = pos < end ? block[pos] : 0;
        }
        return reinterpret_cast<const char*>(block + text);
    }

  private:
    unsigned char* block;
    std::uint64_t pos;
    std::uint64_t end;
    // The coming name's length, kept here since its byte in the block has become the previous
    // name's terminator.
    unsigned length;
};

// Names are case-folded in place once at load (double-byte characters stay as
// they are), so that byte comparisons order them as the case-insensitive
// comparison of the code page does, and lookups cost plain compares.
const char* Folded(const char* name) {
    // Writes through the pointer, so the name must lie in the writable block. Null is passed on
    // for the caller to test.
    if (name) Plat_MbsFold(name, std::strlen(name), const_cast<char*>(name));
    return name;
}

// Search compares with the same byte order; its binary search over the children depends on that.
bool NameLess(const PackFolderNode* a, const PackFolderNode* b) {
    return std::strcmp(a->name, b->name) < 0;
}

} // namespace

// Folder and file names point into the block, so the lists must go when it is freed. The number -1
// makes Find refuse the pack. Load calls this while already holding ArchiveLock, so the lock must
// allow its holder to take it again.
void PackFile::Clear() {
    ArchiveLock hold;
    number = -1;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (block) LocalFree(block);
    block = nullptr;
    header = folderRecords = fileRecords = nullptr;
    folders.clear();
    fileNames.clear();
    slots.clear();
    blockSize = folderCount = fileCount = 0;
}

// A failure leaves the pack empty and closed with the reason in error; success sets error to 0 and
// leaves the file open for ReadEntry.
bool PackFile::Load(const char* path, int packNumber, DWORD* error) {
    DWORD dummy;
    if (!error) error = &dummy;
    ArchiveLock hold;
    Clear();
    if (!path || !path[0]) {
        *error = PACK_E_NO_PATH;
        return false;
    }
    *error = PACK_E_NOT_CHECKED;
    // A negative number is refused because it marks a pack that is not loaded.
    if (packNumber < 0) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }

    for (int attempt = 0; attempt < OPEN_ATTEMPTS && file == INVALID_HANDLE_VALUE; ++attempt) {
        // Others may read the file while it is open, but not write to it. Whatever made the open
        // fail is reported as ERROR_FILE_NOT_FOUND, which ends the numbering loop in Build.
        file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) *error = ERROR_FILE_NOT_FOUND;
    }
    if (file == INVALID_HANDLE_VALUE) return false;

    LARGE_INTEGER fileSize{};
    // With a size of 0, the check below refuses the block as too short.
    if (!GetFileSizeEx(file, &fileSize)) fileSize.QuadPart = 0;
    unsigned char first[8];
    DWORD got = 0;
    BOOL ok = ReadFile(file, first, sizeof first, &got, nullptr);
    DWORD result = 0;
    if (ok && got == sizeof first) {
        // The stored size counts the whole block, including the 8 bytes just read.
        DWORD size = ReadU32(first + 4);
        if (std::memcmp(first, "PAK0", 4) != 0) {
            result = PACK_E_MAGIC;
        } else if (size < PACK_HEADER_SIZE || size > static_cast<std::uint64_t>(fileSize.QuadPart)) {
            // The block cannot hold its header, or runs past the file.
            result = PACK_E_SHORT;
        } else {
            // One spare byte beyond the block keeps every name terminated.
            block = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size) + 1));
            if (!block) {
                result = ERROR_OUTOFMEMORY;
            } else {
                // The file position already stands at 8, so the first bytes are copied over and
                // only the rest is read: 992 bytes for a block of 1000.
                std::memcpy(block, first, sizeof first);
                block[size] = 0;
                DWORD rest = 0;
                if (!ReadFile(file, block + 8, size - 8, &rest, nullptr))
                    result = GetLastError() ? GetLastError() : PACK_E_SHORT;
                else if (rest != size - 8)
                    result = PACK_E_SHORT;
                blockSize = size;
            }
        }
    } else if (ok && got == 4 && ReadU32(first) == 0) {
        // A file of exactly four zero bytes holds a number's place; Build steps over it without
        // logging.
        result = PACK_E_PLACEHOLDER;
    } else {
        result = ok ? PACK_E_SHORT : (GetLastError() ? GetLastError() : PACK_E_SHORT);
    }
    // A pack that loads stays open: its entries are read where they lie.
    if (result == 0) result = Parse(static_cast<std::uint64_t>(fileSize.QuadPart));
    // Clear releases whatever was obtained so far: the handle, the block and half-built lists.
    if (result != 0) {
        Clear();
        *error = result;
        return false;
    }
    *error = 0;
    // Set last, since a number of 0 or more is what opens the pack to Find.
    number = packNumber;
    return true;
}

// Returns 0 or an error code and leaves the cleaning up to Load.
DWORD PackFile::Parse(std::uint64_t fileSize) {
    header = block;
    folderCount = ReadU32(block + 8);
    fileCount = ReadU32(block + 12);
    // Widened so that large counts cannot wrap the sum below and slip past the size check.
    std::uint64_t D = folderCount, F = fileCount;
    std::uint64_t namesStart = PACK_HEADER_SIZE + PACK_FOLDER_RECORD_SIZE * D + PACK_FILE_RECORD_SIZE * F;
    if (namesStart > blockSize) return PACK_E_SHORT;
    folderRecords = block + PACK_HEADER_SIZE;
    fileRecords = folderRecords + PACK_FOLDER_RECORD_SIZE * D;
    // Names follow the records in one stream: those of the folders except the root, then those of
    // the files. They have to be taken in that order.
    NameReader names(block, namesStart, blockSize);

    // Sized once and not grown afterwards, because the children lists store addresses of these
    // nodes.
    folders.resize(static_cast<size_t>(D));
    DWORD start = 0;
    // A record stores where its folder's run of files ends, and the run starts at the previous
    // record's stored end. Stored ends 3, 3, 7 give folder 0 files 0 to 2, folder 1 none and
    // folder 2 files 3 to 6.
    for (DWORD i = 0; i < folderCount; ++i) {
        const unsigned char* record = folderRecords + PACK_FOLDER_RECORD_SIZE * static_cast<size_t>(i);
        auto parent = static_cast<std::int32_t>(ReadU32(record));
        DWORD stored = ReadU32(record + 4);
        PackFolderNode& node = folders[i];
        DWORD end = stored;
        if (parent == -1) {
            if (i != 0) return PACK_E_SECOND_ROOT;
            node.name = "";
        } else {
            if (i == 0) return PACK_E_ROOT;
            node.name = Folded(names.Next());
            if (!node.name) return PACK_E_FOLDER_NAME;
            // Below the root, a stored 0 means up to the last file; for the root it means no
            // files.
            if (end == 0) end = fileCount;
        }
        if (end > fileCount || start > fileCount) return PACK_E_PARENT;
        node.parent = parent;
        if (start < end) {
            node.first = start;
            node.end = end;
        }
        // Carries the stored word, not the end widened above, so the folder after a stored 0
        // starts at file 0 and runs can overlap. IndexNames allows for this.
        start = stored;
    }
    // A second pass, since a folder may come before its parent in the table.
    for (DWORD i = 1; i < folderCount; ++i) {
        PackFolderNode& node = folders[i];
        // The cast turns a negative parent other than -1 into a large number, which the range
        // check then refuses.
        auto parent = static_cast<DWORD>(node.parent);
        if (parent >= folderCount || parent == i) return PACK_E_PARENT;
        folders[parent].children.push_back(&node);
    }

    fileNames.resize(static_cast<size_t>(F));
    for (DWORD i = 0; i < fileCount; ++i) {
        fileNames[i] = Folded(names.Next());
        if (!fileNames[i]) return PACK_E_FILE_NAME;
        const unsigned char* record = fileRecords + PACK_FILE_RECORD_SIZE * static_cast<size_t>(i);
        std::uint64_t offset = ReadU32(record), size = ReadU32(record + 4);
        // Offsets count from the start of the pack file. Checking them here refuses a truncated
        // pack at load instead of at a later read.
        if (offset + size > fileSize) return PACK_E_SHORT;
    }

    for (PackFolderNode& node : folders) {
        // Search finds subfolders by binary search and needs this order.
        std::sort(node.children.begin(), node.children.end(), NameLess);
        // A folder stored out of order is still found, one name at a time.
        for (DWORD k = node.first + 1; k < node.end; ++k) {
            if (std::strcmp(fileNames[k - 1], fileNames[k]) > 0) {
                node.filesSorted = false;
                break;
            }
        }
    }
    IndexNames();
    return 0;
}

namespace {

// Marks a slot's target as a folder index; the remaining bits are the index. It lets a folder and
// a file of the same name exist side by side in one parent.
constexpr std::uint32_t kFolderBit = 0x80000000u;

// The parent folder and the kind enter the starting value, so equal names in different places
// usually get different hashes. The length is passed because a path component does not end in a
// NUL.
std::uint32_t NameHash(std::uint32_t folder, const char* name, size_t length, bool isFolder) {
    std::uint32_t h = 2166136261u ^ (folder * 0x9E3779B1u) ^ (isFolder ? 0x5bd1e995u : 0);
    for (size_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    // Mixes high bits into the low ones, which alone choose the slot.
    return h ^ (h >> 15);
}

// Whether the folded name is the first `length` bytes given, and no more.
bool SameName(const char* stored, const char* name, size_t length) {
    return std::memcmp(stored, name, length) == 0 && stored[length] == '\0';
}

} // namespace

void PackFile::IndexNames() {
    size_t entries = folders.size();
    for (const PackFolderNode& node : folders)
        entries += node.end - node.first;
    // Overlapping runs list files more than once and could make the table very large. With 3
    // folders and 10 files up to 13 entries are accepted; two folders both covering all ten give
    // 23. The slots then stay empty and Find turns to Search.
    if (entries > fileNames.size() + folders.size()) return;
    size_t size = 16;
    // A power of two lets a mask replace the division, and at most half the slots get filled, so a
    // probe always meets an empty one and ends. 20 entries lead from 16 through 32 to 64 slots.
    while (size < entries * 2)
        size *= 2;
    slots.assign(size, Slot());
    const size_t mask = size - 1;
    // The first of equal names wins, as the searches it stands for find it:
    // children in their sorted order, files in their stored order.
    auto insert = [&](std::uint32_t folder, const char* name, std::uint32_t target, bool isFolder) {
        const size_t length = std::strlen(name);
        const std::uint32_t h = NameHash(folder, name, length, isFolder);
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            // This target value marks a free slot, so no real entry may use it.
            if (slot.target == 0xFFFFFFFFu) {
                slot = Slot{h, folder, target};
                return;
            }
            const bool slotFolder = (slot.target & kFolderBit) != 0;
            // The cheap comparisons come first; the names are compared only when hash, parent and
            // kind agree.
            if (slot.hash == h && slot.folder == folder && slotFolder == isFolder &&
                std::strcmp(isFolder ? folders[slot.target & ~kFolderBit].name : fileNames[slot.target],
                            name) == 0)
                return;
        }
    };
    for (std::uint32_t f = 0; f < folders.size(); ++f) {
        const PackFolderNode& node = folders[f];
        // Children point into the folders vector, so subtracting its start gives back the index.
        for (const PackFolderNode* child : node.children)
            insert(f, child->name, static_cast<std::uint32_t>(child - folders.data()) | kFolderBit, true);
        for (DWORD k = node.first; k < node.end; ++k)
            insert(f, fileNames[k], k, false);
    }
}

// Walks the tree one component at a time and returns a file index, or 0xFFFFFFFF when nothing
// matches. It folds the path in place, so the caller must pass a copy.
std::uint32_t PackFile::Search(char* rest) const {
    const PackFolderNode* node = &folders[0];
    for (;;) {
        // Reached with an empty path or one that ends in a separator; neither names a file.
        if (!rest[0]) return 0xFFFFFFFFu;
        const size_t n = std::strcspn(rest, "\\/");
        Plat_MbsFold(rest, n, rest);
        // No separator follows, so what remains is the file name.
        if (!rest[n]) break;
        if (n == 0) return 0xFFFFFFFFu;
        // The component compared in place, as a text ending at its separator.
        auto compare = [rest, n](const char* name) {
            // Equal first bytes are not enough: for the component "data", a stored "data2" gives 1
            // and sorts after it.
            const int c = std::strncmp(name, rest, n);
            return c != 0 ? c : (name[n] ? 1 : 0);
        };
        auto it =
            std::lower_bound(node->children.begin(), node->children.end(), 0,
                             [&](const PackFolderNode* child, int) { return compare(child->name) < 0; });
        if (it == node->children.end() || compare((*it)->name) != 0) return 0xFFFFFFFFu;
        node = *it;
        rest += n + 1;
    }
    // Equal names give the first of them here as well as in the linear scan below, so both agree
    // with the hash table.
    if (node->filesSorted) {
        auto first = fileNames.begin() + node->first, last = fileNames.begin() + node->end;
        auto it = std::lower_bound(first, last, static_cast<const char*>(rest),
                                   [](const char* name, const char* k) { return std::strcmp(name, k) < 0; });
        if (it != last && std::strcmp(*it, rest) == 0)
            return static_cast<std::uint32_t>(it - fileNames.begin());
        return 0xFFFFFFFFu;
    }
    for (DWORD k = node->first; k < node->end; ++k)
        if (std::strcmp(fileNames[k], rest) == 0) return k;
    return 0xFFFFFFFFu;
}

// Returns the index without the folder bit. Hash, probing order and comparisons must match those
// of IndexNames, or stored names would not be found.
std::uint32_t PackFile::Lookup(std::uint32_t folder, const char* name, size_t length, bool isFolder) const {
    if (slots.empty()) return 0xFFFFFFFFu;
    const size_t mask = slots.size() - 1;
    const std::uint32_t h = NameHash(folder, name, length, isFolder);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        // Slots are not removed one by one, so a free slot proves that the name is absent.
        if (slot.target == 0xFFFFFFFFu) return 0xFFFFFFFFu;
        if (slot.hash != h || slot.folder != folder || ((slot.target & kFolderBit) != 0) != isFolder)
            continue;
        const std::uint32_t t = slot.target & ~kFolderBit;
        if (SameName(isFolder ? folders[t].name : fileNames[t], name, length)) return t;
    }
}

// A pack with no folders loads but has no root to start from, hence the test for an empty list.
bool PackFile::Find(FileRequest& request, const char* relativePath) const {
    if (number < 0 || folders.empty() || !relativePath) return false;
    // The path folded as the names were, one component at a time.
    thread_local std::string key;
    // Folding writes into the text, so a copy is needed; one buffer per thread is reused and not
    // shared between threads.
    key.assign(relativePath);
    if (slots.empty()) {
        const std::uint32_t index = Search(key.data());
        if (index == 0xFFFFFFFFu) return false;
        const unsigned char* record = fileRecords + PACK_FILE_RECORD_SIZE * static_cast<size_t>(index);
        // The record stores the offset first and the size second, while the request takes them the
        // other way round.
        return request.MakePacked(ReadU32(record + 4), ReadU32(record), number, 0);
    }
    // Folder 0 is the root. The path a/b/c.dat looks up folder a under 0, folder b under a, and
    // then the file c.dat under b.
    std::uint32_t folder = 0;
    char* rest = key.data();
    for (;;) {
        if (!rest[0]) return false;
        const size_t n = std::strcspn(rest, "\\/");
        Plat_MbsFold(rest, n, rest);
        if (!rest[n]) break;
        // Folder components match whole names; an empty one matches nothing.
        if (n == 0) return false;
        folder = Lookup(folder, rest, n, true);
        if (folder == 0xFFFFFFFFu) return false;
        rest += n + 1;
    }
    const DWORD index = Lookup(folder, rest, std::strlen(rest), false);
    if (index == 0xFFFFFFFFu) return false;
    const unsigned char* record = fileRecords + PACK_FILE_RECORD_SIZE * static_cast<size_t>(index);
    return request.MakePacked(ReadU32(record + 4), ReadU32(record), number, 0);
}

// Counts the Build calls of all sets together, including those that find no pack.
int PackSet::buildCount = 0;

PackSet::~PackSet() {
    DeletePacks();
}

void PackSet::DeletePacks() {
    for (PackFile* pack : packs)
        delete pack;
    packs.clear();
}

void PackSet::AddRef() {
    ArchiveLock hold;
    ++refCount;
}

// The count goes through a local because the object may be gone by the return. The lock is
// released after the deletion.
int PackSet::Release() {
    ArchiveLock hold;
    int count = --refCount;
    if (count == 0) delete this;
    return count;
}

// Replaces the current packs by those found on disk and returns whether there is at least one.
bool PackSet::Build() {
    FileArchive& archive = FileArchive::Get();
    ArchiveLock hold;
    ++buildCount;
    DeletePacks();
    packs.reserve(8);
    // The first number without a file ends the search: with packs 0, 1 and 3, number 3 is not
    // tried. Placeholders and damaged packs leave no such gap.
    for (int n = 0; n <= PACK_MAX_NUMBER; ++n) {
        char path[PATH_BUFFER_SIZE];
        File_MakePathBuf(path, PATH_PACK, n);
        // A damaged pack is read and reported once, not at every lookup.
        if (path[0] && archive.PackFailedBefore(n, path)) continue;
        auto* pack = new PackFile(this);
        DWORD error = 0;
        if (pack->Load(path, n, &error)) {
            packs.push_back(pack);
            archive.NotePackLoad(n, path, false);
            continue;
        }
        delete pack;
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == PACK_E_NO_PATH) break;
        if (error == PACK_E_PLACEHOLDER) continue;
        // Noted as failed, so that the next Build passes over it.
        archive.NotePackLoad(n, path, true);
        Archive_Log("pack initialize error. code:%08x(%d) %s", error, static_cast<int>(error), path);
    }
    return !packs.empty();
}

bool PackSet::Find(FileRequest& request, const char* relativePath) const {
    ArchiveLock hold;
    return FindHeld(request, relativePath);
}

// Takes no lock, so the caller must hold it. When several packs have the path, the lowest number
// wins.
bool PackSet::FindHeld(FileRequest& request, const char* relativePath) const {
    for (const PackFile* pack : packs)
        if (pack->Find(request, relativePath)) return true;
    return false;
}

// The error pointer must not be null: it is written without a test.
bool PackSet::Read(FileRequest& request, const char* relativePath, DWORD maximum, DWORD* error) {
    const PackFile* found = nullptr;
    {
        ArchiveLock hold;
        for (const PackFile* pack : packs)
            if (pack->Find(request, relativePath)) {
                found = pack;
                break;
            }
    }
    if (!found) {
        *error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    // Outside the lock: the caller's reference keeps the pack and its handle.
    return found->ReadEntry(request, maximum, error);
}

// Reads the wanted range into a new buffer and gives it to the request. It changes nothing in the
// pack, which lets it run without the lock.
bool PackFile::ReadEntry(FileRequest& request, DWORD maximum, DWORD* error) const {
    std::int64_t size = request.wantedSize;
    // A maximum of 0 means no limit; otherwise a longer entry is cut, not refused.
    if (maximum != 0 && size > static_cast<std::int64_t>(maximum)) size = maximum;
    // The read count and the caller's size are 32-bit.
    if (size < 0 || size > 0x7FFFFFFB) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    const std::uint64_t at = static_cast<std::uint64_t>(request.offset + request.rangeStart);
    *error = FILE_E_LOOSE_READ;
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        auto* data = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size) + 4));
        if (!data) {
            *error = GetLastError();
            return false;
        }
        // The position travels with the call, so threads sharing the handle do not depend on a
        // common file position.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        const BOOL ok = ReadFile(file, data, static_cast<DWORD>(size), &got, &where);
        if (ok && got == static_cast<DWORD>(size)) {
            // Four zero bytes follow the data, so text can be read up to a terminator; they are
            // not part of the reported size.
            std::memset(data + size, 0, 4);
            // On success the buffer is left to the request. A refusal frees it and ends the tries,
            // since reading again would bring the same bytes.
            if (request.SetData(data, static_cast<std::uint64_t>(size))) {
                *error = 0;
                return true;
            }
            *error = FILE_E_DATA_REFUSED;
            LocalFree(data);
            return false;
        }
        *error = ok ? PACK_E_SHORT : GetLastError();
        LocalFree(data);
    }
    return false;
}

void PackSet::Log() const {
    ArchiveLock hold;
    if (packs.empty()) {
        Archive_Log(" no pack file.");
        return;
    }
    for (const PackFile* pack : packs)
        Archive_Log(" Pack file No.%d  dir:%3d file:%6d", pack->number, static_cast<int>(pack->FolderCount()),
                    static_cast<int>(pack->FileCount()));
}
