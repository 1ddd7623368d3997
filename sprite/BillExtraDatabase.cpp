/*
 * Works out which animation files belong together and loads them as extra layers of one billboard.
 * A lookup by file name or number reads the table through Load when first needed, then Collect
 * walks the links from the record found and passes into parent databases on negative links. The
 * gathered names go to LoadExtras, which leaves out the file the billboard already shows. Records
 * travel as pointers into Records, which stays unchanged once loaded; the visited set depends on
 * that.
 */
#include "sprite/BillExtraDatabase.h"

#include <algorithm>
#include <climits>

#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/d3dx9/bytes.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/memory.h"
#include "sprite/Billboard.h"
#include "sprite/KgaLayout.h"
#include "sprite/SpritePath.h"

namespace {

// The file-name part of a name: the text after its last separator.
const char* FilePart(const char* name) {
    const char* part = name;
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/') part = c + 1;
    return part;
}

} // namespace

BillExtraDatabase::BillExtraDatabase(const char* fileName, BillExtraDatabase* parent) : Parent(parent) {
    if (!fileName || !fileName[0]) throw "BillExtraDatabase::BillExtraDatabase  no file name.";
    FileName = fileName;
}

BillExtraDatabase::~BillExtraDatabase() = default;

bool BillExtraDatabase::Load() {
    if (Loaded) return true;
    const std::string path = File_MakePath(PATH_DATA, FileName.c_str());
    if (path.empty()) return false;
    DWORD size = 0;
    void* data = File_Load(path.c_str(), &size, 0);
    if (!data) return false;

    const Plat_ByteReader reader(static_cast<const uint8_t*>(data), size);
    // Only whole records count: 200 bytes make 3 records and the last 8 bytes are left out.
    const std::size_t count = size / BILL_EXTRA_RECORD_SIZE;
    std::vector<BillExtraRecord> records(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * BILL_EXTRA_RECORD_SIZE;
        BillExtraRecord& record = records[i];
        reader.I32(at, record.Id);
        if (!Kga_ReadName(reader, at + 4, BILL_EXTRA_NAME_SIZE, record.Name)) {
            Log_Printf("BillExtraDatabase::Load: error: file(%s): record(%zu): file name without terminator",
                       FileName.c_str(), i);
            // Only the name is dropped. The record keeps its number and links, so compositions
            // that run through it still reach the records beyond.
            record.Name.clear();
        }
        for (int k = 0; k < BILL_EXTRA_LINK_COUNT; ++k)
            reader.I32(at + 32 + 4 * static_cast<std::size_t>(k), record.Links[k]);
    }
    LocalFree(data);

    // Equal numbers keep their file order: the first one is the one found.
    std::stable_sort(records.begin(), records.end(),
                     [](const BillExtraRecord& a, const BillExtraRecord& b) { return a.Id < b.Id; });
    Records = std::move(records);
    Count = static_cast<int32_t>(Records.size());
    // NameIndex holds positions in Records, so it is void once they are replaced; FindByName
    // builds it again.
    NameIndex.clear();
    Loaded = true;
    return true;
}

const BillExtraRecord* BillExtraDatabase::FindById(int32_t number) {
    if (!Load()) return nullptr;
    const auto found = std::lower_bound(Records.begin(), Records.end(), number,
                                        [](const BillExtraRecord& r, int32_t id) { return r.Id < id; });
    return found != Records.end() && found->Id == number ? &*found : nullptr;
}

const BillExtraRecord* BillExtraDatabase::FindByName(const char* name) {
    if (!name || !Load()) return nullptr;
    const auto less = [](const std::pair<std::string, std::size_t>& a,
                         const std::pair<std::string, std::size_t>& b) {
        return Plat_MbsICmp(a.first.c_str(), b.first.c_str()) < 0;
    };
    // The index is built by the first query by name. Records without a file stay out of it, so a
    // name beginning with "*" is not found here.
    if (NameIndex.empty() && !Records.empty()) {
        for (std::size_t i = 0; i < Records.size(); ++i)
            if (Records[i].HasFile()) NameIndex.emplace_back(Records[i].Name, i);
        // Entries go in by rising record number and equal names keep that order, so of several
        // records with one name the lowest number is found.
        std::stable_sort(NameIndex.begin(), NameIndex.end(), less);
    }
    const std::pair<std::string, std::size_t> key(name, 0);
    const auto found = std::lower_bound(NameIndex.begin(), NameIndex.end(), key, less);
    if (found == NameIndex.end() || Plat_MbsICmp(found->first.c_str(), name) != 0) return nullptr;
    return &Records[found->second];
}

bool BillExtraDatabase::AddRecordName(const BillExtraRecord* record, std::vector<std::string>& names,
                                      std::set<const BillExtraRecord*>& visited) {
    // The record is marked as visited before the file test, so one without a file is entered only
    // once too; Collect needs that for cycles to end.
    if (!record || !visited.insert(record).second) return false;
    if (!record->HasFile()) return false;
    names.push_back(record->Name);
    return true;
}

bool BillExtraDatabase::Collect(const BillExtraRecord* record, std::vector<std::string>& names,
                                std::set<const BillExtraRecord*>& visited) {
    if (!record || visited.count(record)) return false;
    // Depth first with a stack of our own, in the order the links are
    // written: a long chain of records cannot exhaust the call stack, and a
    // record already gathered is never entered again, so cycles end.
    struct Frame {
        BillExtraDatabase* Database;
        const BillExtraRecord* Record;
        int Next;
    };
    std::vector<Frame> stack;
    bool added = AddRecordName(record, names, visited);
    stack.push_back({this, record, 0});
    while (!stack.empty()) {
        // top refers into the stack, and push_back below may move the frames. So link and database
        // are copied out first, and Next has already advanced when this frame comes up again.
        // Record 1 with links 2 and 3, where 2 links to 4, gives the order 1, 2, 4, 3.
        Frame& top = stack.back();
        if (top.Next == BILL_EXTRA_LINK_COUNT) {
            stack.pop_back();
            continue;
        }
        const int32_t link = top.Record->Links[top.Next++];
        if (link == 0 || link == top.Record->Id) continue;
        BillExtraDatabase* database = top.Database;
        const BillExtraRecord* linked = nullptr;
        if (link > 0) {
            linked = database->FindById(link);
        } else {
            // No record can carry the number -INT_MIN.
            if (!database->Parent || link == INT32_MIN) continue;
            // Link -7 means record 7 of the parent. The new frame carries that database, so the
            // links of the parent's record are looked up there and its negative links go one
            // parent further.
            database = database->Parent;
            linked = database->FindById(-link);
        }
        if (!linked || visited.count(linked)) continue;
        // A record without a file adds no name but is still pushed, because its links count.
        if (AddRecordName(linked, names, visited)) added = true;
        stack.push_back({database, linked, 0});
    }
    return added;
}

bool BillExtraDatabase::CollectByName(const char* name, std::vector<std::string>& names) {
    names.clear();
    const bool given = name && name[0];
    if (given) {
        std::string fullPath, shareName, folder;
        if (ResolveAnimeName(name, fullPath, shareName, folder)) {
            std::set<const BillExtraRecord*> visited;
            if (Collect(FindByName(shareName.c_str()), names, visited) && !names.empty()) return true;
        }
    }
    names.clear();
    if (given) names.emplace_back(name);
    return false;
}

bool BillExtraDatabase::CollectById(int32_t number, std::vector<std::string>& names) {
    names.clear();
    std::string own;
    if (const BillExtraRecord* record = FindById(number)) {
        if (record->HasFile()) own = record->Name;
        std::set<const BillExtraRecord*> visited;
        if (Collect(record, names, visited) && !names.empty()) return true;
    }
    names.clear();
    if (!own.empty()) names.push_back(own);
    return false;
}

int BillExtraDatabase::LoadExtras(Billboard* billboard, const char* skipName,
                                  const std::vector<std::string>& names) {
    int result = 1;
    for (const std::string& name : names) {
        // skipName must already be a bare file name. Only file parts are compared, without case,
        // so the folder in a record's name plays no role.
        if (skipName && Plat_MbsICmp(skipName, FilePart(name.c_str())) == 0) continue;
        // Later layers still load after one fails.
        if (!billboard->LoadExtra(name.c_str())) result = 0;
    }
    return result;
}

int BillExtraDatabase::LoadExtrasByName(Billboard* billboard, const char* path) {
    if (!billboard) return 0;
    const std::string whole = path ? path : billboard->GetName();
    const std::string part = FilePart(whole.c_str());
    std::vector<std::string> names;
    // Having no composition is not a failure: nothing is loaded and the result is 1.
    if (!CollectByName(part.c_str(), names)) return 1;
    return LoadExtras(billboard, part.c_str(), names);
}

int BillExtraDatabase::LoadExtrasById(Billboard* billboard, int32_t number) {
    if (!billboard) return 0;
    std::vector<std::string> names;
    if (!CollectById(number, names)) return 1;
    const std::string own = billboard->GetName();
    return LoadExtras(billboard, FilePart(own.c_str()), names);
}
