// Pack files game00.dat to game99.dat: read-only, uncompressed archives. A
// pack's directory block (header, folder table, file table, names) is read
// whole, checked, and searched in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/types.h"

struct FileRequest;
class PackSet;

constexpr DWORD PACK_E_PLACEHOLDER = 0x20000001; // exactly 4 zero bytes
constexpr DWORD PACK_E_SHORT = 0x20000002;       // short read, or tables or data past the file
constexpr DWORD PACK_E_MAGIC = 0x20000003;
constexpr DWORD PACK_E_PARENT = 0x20000004; // a parent index or a file range out of bounds
constexpr DWORD PACK_E_ROOT = 0x20000005;   // record 0 is not the root
constexpr DWORD PACK_E_SECOND_ROOT = 0x20000006;
constexpr DWORD PACK_E_FOLDER_NAME = 0x20000007;
constexpr DWORD PACK_E_FILE_NAME = 0x20000008;
constexpr DWORD PACK_E_NO_PATH = 0x20000009;
constexpr DWORD PACK_E_NOT_CHECKED = 0x21000004; // preset of a load

constexpr int PACK_HEADER_SIZE = 16;
constexpr int PACK_FOLDER_RECORD_SIZE = 8;
constexpr int PACK_FILE_RECORD_SIZE = 16;
constexpr int PACK_MAX_NUMBER = 99;

struct PackFolderNode {
    const char* name = "";
    int parent = -1;
    DWORD first = 0; // file range [first, end); both 0 when empty
    DWORD end = 0;
    bool filesSorted = true;               // else searched one by one
    std::vector<PackFolderNode*> children; // sorted by name
};

class PackFile {
  public:
    explicit PackFile(PackSet* owner) : set(owner) {}
    ~PackFile() { Clear(); }
    PackFile(const PackFile&) = delete;
    PackFile& operator=(const PackFile&) = delete;

    // Reads the directory block and keeps the pack open for its entries.
    bool Load(const char* path, int packNumber, DWORD* error);
    bool Find(FileRequest& request, const char* relativePath) const;
    // The data of an entry that Find made the request for; needs no lock.
    bool ReadEntry(FileRequest& request, DWORD maximum, DWORD* error) const;
    void Clear();

    DWORD FolderCount() const { return folderCount; }
    DWORD FileCount() const { return fileCount; }

    PackSet* set;
    int number = -1;
    HANDLE file = INVALID_HANDLE_VALUE; // open while loaded
    unsigned char* block = nullptr;
    const unsigned char* header = nullptr;
    const unsigned char* folderRecords = nullptr;
    const unsigned char* fileRecords = nullptr;
    std::vector<PackFolderNode> folders;
    std::vector<const char*> fileNames;

  private:
    DWORD Parse(std::uint64_t fileSize);
    // Every folder's children and files by (folder, folded name), so that a
    // lookup costs a hash per component instead of a search per folder. A
    // slot's target is a folder number with the top bit set, or a file number.
    // A pack whose folders' file ranges overlap (only a damaged one does) gets
    // no table and is searched folder by folder.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t folder = 0;
        std::uint32_t target = 0xFFFFFFFFu; // all bits set: empty
    };
    void IndexNames();
    std::uint32_t Lookup(std::uint32_t folder, const char* name, size_t length, bool isFolder) const;
    // The file of a folded relative path by searching, or 0xFFFFFFFF.
    std::uint32_t Search(char* folded) const;
    std::vector<Slot> slots;
    DWORD blockSize = 0;
    DWORD folderCount = 0;
    DWORD fileCount = 0;
};

class PackSet {
  public:
    explicit PackSet(const std::string& root) : rootFolder(root) {}
    PackSet(const PackSet&) = delete;
    PackSet& operator=(const PackSet&) = delete;

    void AddRef();
    // Deletes the set at 0; returns the new count.
    int Release();

    bool Build();
    bool Find(FileRequest& request, const char* relativePath) const;
    // Find for a caller that holds the archive lock already.
    bool FindHeld(FileRequest& request, const char* relativePath) const;
    // Finds the entry under the lock and reads it outside it.
    bool Read(FileRequest& request, const char* relativePath, DWORD maximum, DWORD* error);
    void Log() const;

    std::string rootFolder;
    std::vector<PackFile*> packs;

    // Builds made so far in this process (tests watch the rebuilds).
    static int buildCount;

  private:
    ~PackSet();
    void DeletePacks();
    int refCount = 1;
};
