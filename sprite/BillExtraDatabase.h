// A table of layered-sprite compositions: each record names one animation
// file and up to eight other records, and the database gathers every file
// reachable from a file name or record number through those links and loads
// them as extra shares (layers) of one billboard. Negative links point into
// a parent database.
//
// File (data folder, read whole on first use, never written): 64-byte
// records, as many as fit (a shorter remainder is ignored), in any order:
//   0   i32 record number
//   4   file name, 28 bytes zero-terminated, relative to the sprite folder
//       (".\chara\unit.kga"); empty or beginning with "*": no file
//   32  8 x i32 links: 0 none, n > 0 record n here, n < 0 record -n in the
//       parent; a link to the record's own number is ignored
// A name field without its terminator is logged and read as no file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Billboard;

constexpr std::size_t BILL_EXTRA_RECORD_SIZE = 64;
constexpr std::size_t BILL_EXTRA_NAME_SIZE = 28;
constexpr int BILL_EXTRA_LINK_COUNT = 8;

struct BillExtraRecord {
    int32_t Id;
    std::string Name; // empty when the record names no file
    int32_t Links[BILL_EXTRA_LINK_COUNT];
    // True when the record names a file.
    bool HasFile() const { return !Name.empty() && Name[0] != '*'; }
};

class BillExtraDatabase {
  public:
    // Nothing is read yet. A null or empty name throws the text
    // "BillExtraDatabase::BillExtraDatabase  no file name.".
    BillExtraDatabase(const char* fileName, BillExtraDatabase* parent);
    BillExtraDatabase(const BillExtraDatabase&) = delete;
    BillExtraDatabase& operator=(const BillExtraDatabase&) = delete;
    virtual ~BillExtraDatabase();

    // True when the records are loaded; a missing file is tried again by
    // every query.
    bool Load();
    // The first record of that number in file order, or null.
    const BillExtraRecord* FindById(int32_t number);
    // The first record whose file name equals name without case, or null.
    const BillExtraRecord* FindByName(const char* name);
    // The file names reachable from the animation file name (true), or only
    // the name itself (false).
    bool CollectByName(const char* name, std::vector<std::string>& names);
    // The same from a record number; without a result names holds only the
    // record's own file name.
    bool CollectById(int32_t number, std::vector<std::string>& names);
    // Loads the gathered files as extra shares of the billboard, except the
    // one it shows itself. 0 for a null billboard or a failed load, else 1.
    int LoadExtrasByName(Billboard* billboard, const char* path);
    int LoadExtrasById(Billboard* billboard, int32_t number);
    // Adds the record's own file name once; no link is followed.
    bool AddRecordName(const BillExtraRecord* record, std::vector<std::string>& names,
                       std::set<const BillExtraRecord*>& visited);

    BillExtraDatabase* GetParent() const { return Parent; }
    const std::string& GetFileName() const { return FileName; }
    int32_t GetCount() const { return Count; }
    // The records in number order (empty until loaded).
    const std::vector<BillExtraRecord>& GetRecords() const { return Records; }

  private:
    // Gathers the files reachable from record; true when any was added.
    bool Collect(const BillExtraRecord* record, std::vector<std::string>& names,
                 std::set<const BillExtraRecord*>& visited);
    static int LoadExtras(Billboard* billboard, const char* skipName, const std::vector<std::string>& names);

    BillExtraDatabase* Parent;
    std::string FileName;
    bool Loaded = false;
    std::vector<BillExtraRecord> Records;
    int32_t Count = 0;
    std::vector<std::pair<std::string, std::size_t>> NameIndex;
};
