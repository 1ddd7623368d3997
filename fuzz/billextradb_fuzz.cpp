// The extra-sprite database from arbitrary bytes: the first two bytes say
// how many of the rest form the child's file, the others the parent's. Every
// lookup must find what the records hold, and every gathering must end with
// no record gathered twice.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "platform/win32/mbstring.h"
#include "sprite/BillExtraDatabase.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

// Writes each input out as a child and a parent database, loads both and traps as soon as an
// expectation fails. Each database is first checked alone for order and lookups. Then names are
// gathered from the child, which is linked to the parent, and last from the parent's own records
// with one shared visited set.
void Expect(bool holds) {
    if (!holds) __builtin_trap();
}

ArchiveFolders& Folders() {
    static ArchiveFolders folders("billextradb_fuzz");
    return folders;
}

void CheckLookups(BillExtraDatabase& db) {
    const std::vector<BillExtraRecord>& records = db.GetRecords();
    Expect(static_cast<std::size_t>(db.GetCount()) == records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Ids ascend and may repeat. With the pointer test below, a lookup must return the first
        // record of a run of equal ids, not a later one.
        if (i) Expect(records[i - 1].Id <= records[i].Id);
        const BillExtraRecord* byId = db.FindById(records[i].Id);
        Expect(byId && byId->Id == records[i].Id && byId <= &records[i]);
        Expect(records[i].Name.size() < BILL_EXTRA_NAME_SIZE);
        if (records[i].HasFile()) {
            const BillExtraRecord* byName = db.FindByName(records[i].Name.c_str());
            // Names may repeat too, so only the text is compared, ignoring case, and not which
            // record came back.
            Expect(byName && Plat_MbsICmp(byName->Name.c_str(), records[i].Name.c_str()) == 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LogEnabled = 0;
    if (size < 2 || size > (1u << 16)) return 0;
    // The count is little-endian and capped by what is left: in 10 bytes starting 03 00, the child
    // gets 3 and the parent 5. A count past the end leaves the parent empty.
    const std::size_t split = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string child(reinterpret_cast<const char*>(data + 2), split);
    const std::string parent(reinterpret_cast<const char*>(data + 2 + split), size - 2 - split);
    Folders().Put("data/child.dat", child);
    Folders().Put("data/parent.dat", parent);

    BillExtraDatabase up("parent.dat", nullptr);
    // The child keeps a link to up, so up is declared first and destroyed last.
    BillExtraDatabase db("child.dat", &up);
    Expect(db.Load() && up.Load());
    // The division drops a trailing partial record.
    Expect(static_cast<std::size_t>(db.GetCount()) == child.size() / BILL_EXTRA_RECORD_SIZE);
    CheckLookups(db);
    CheckLookups(up);

    const std::size_t limit = static_cast<std::size_t>(db.GetCount() + up.GetCount());
    std::vector<std::string> names;
    for (const BillExtraRecord& record : db.GetRecords()) {
        const bool found = db.CollectById(record.Id, names);
        Expect(names.size() <= limit);
        Expect(found ? !names.empty() : names.size() <= 1);
    }
    // Gathering by name resolves files: a few are enough.
    std::size_t byName = 0;
    for (const BillExtraRecord& record : db.GetRecords()) {
        if (!record.HasFile()) continue;
        db.CollectByName(record.Name.c_str(), names);
        Expect(!names.empty() && names.size() <= limit);
        if (++byName == 4) break;
    }
    // Shared by all the calls, so records already reached through an earlier one must not raise
    // the final count.
    std::set<const BillExtraRecord*> visited;
    for (const BillExtraRecord& record : up.GetRecords())
        up.AddRecordName(&record, names, visited);
    Expect(visited.size() == up.GetRecords().size());
    return 0;
}
