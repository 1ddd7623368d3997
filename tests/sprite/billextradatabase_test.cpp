// The extra-sprite database: its file of 64-byte records, the stable order of
// equal numbers, lookups by number and name, gathering through links into
// itself and its parent (cycles included) and loading the gathered files as
// layers of a billboard.
#include <cstring>
#include <string>
#include <vector>

#include "sprite/BillExtraDatabase.h"
#include "tests/sprite/SpriteFixture.h"

namespace {

// One record before it is packed. Records turns it into 64 bytes: the number at 0, the name at 4
// to 31 and eight link slots from 32.
struct Rec {
    int32_t id;
    std::string name;
    std::vector<int32_t> links;
};

// The file image of the records.
std::string Records(const std::vector<Rec>& records) {
    std::string out;
    for (const Rec& r : records) {
        // The zeroed block supplies the terminator of a short name and the empty link slots. A
        // link of 0 leads nowhere, so records with fewer than eight links need no count.
        char block[64] = {};
        std::memcpy(block, &r.id, 4);
        // A name of 28 bytes or more fills the field and leaves no terminator; a longer one is
        // cut. Names meant to be found must therefore stay at 27 characters or fewer.
        std::memcpy(block + 4, r.name.data(), std::min<std::size_t>(r.name.size(), 28));
        // Links past the eighth are dropped without notice, so a case that needs more must chain
        // them through another record.
        for (std::size_t k = 0; k < r.links.size() && k < 8; ++k)
            std::memcpy(block + 32 + 4 * k, &r.links[k], 4);
        out.append(block, 64);
    }
    return out;
}

using Names = std::vector<std::string>;

class BillExtraDatabaseTest : public SpriteFixture {
  protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        for (const char* name : {"body.kga", "cape.kga", "hat.kga", "sword.kga"})
            PutAnime(name, Pages("KGA4", 1, {{"idle", "S100 P0"}}));
    }
    // The tail is appended raw after the last record, which lets a test end the file in the middle
    // of a record. Writing a name again replaces the table, as the gathering cases do in their
    // loop.
    void PutTable(const std::string& name, const std::vector<Rec>& records, const std::string& tail = "") {
        folders->Put("data/" + name, Records(records) + tail);
    }
    // Reads the file name of each track from its share, in track order. The billboard's own
    // animation comes first, then the layers in the order they were loaded.
    static Names TrackNames(Billboard* b) {
        Names out;
        for (const auto& track : b->GetPlayer()->GetTracks())
            out.push_back(track->GetShare()->Name);
        return out;
    }
};

// The constructor itself refuses a null and an empty name. It throws a plain C string and not an
// exception class, so the handler has to catch const char*.
TEST_F(BillExtraDatabaseTest, NoFileNameThrowsTheText) {
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        try {
            BillExtraDatabase db(name, nullptr);
            FAIL() << "no exception";
        } catch (const char* text) {
            EXPECT_STREQ(text, "BillExtraDatabase::BillExtraDatabase  no file name.");
        }
    }
}

// Five records and two odd bytes make 5 * 64 + 2 = 322 bytes, which count as five records. The
// three records numbered 5 must keep their file order, because a lookup answers with the first of
// them.
TEST_F(BillExtraDatabaseTest, RecordsAreSortedByNumberKeepingFileOrderAndTheRemainderIsIgnored) {
    PutTable("extra.dat",
             {{7, ".\\b7.kga", {}},
              {5, ".\\first5.kga", {}},
              {2, ".\\b2.kga", {}},
              {5, ".\\second5.kga", {}},
              {5, ".\\third5.kga", {}}},
             "xy");
    BillExtraDatabase db("extra.dat", nullptr);
    EXPECT_TRUE(db.GetRecords().empty()); // nothing read before the first query
    ASSERT_TRUE(db.Load());
    EXPECT_EQ(db.GetCount(), 5);
    Names order;
    for (const BillExtraRecord& r : db.GetRecords())
        order.push_back(r.Name);
    EXPECT_EQ(order, (Names{".\\b2.kga", ".\\first5.kga", ".\\second5.kga", ".\\third5.kga", ".\\b7.kga"}));
    ASSERT_NE(db.FindById(5), nullptr);
    EXPECT_EQ(db.FindById(5)->Name, ".\\first5.kga");
    EXPECT_EQ(db.FindById(7)->Name, ".\\b7.kga");
    // The three misses lie at different places of the sorted list: 3 falls in the gap between 2
    // and 5, 8 lies after the last number and 0 before the first.
    EXPECT_EQ(db.FindById(3), nullptr);
    EXPECT_EQ(db.FindById(8), nullptr);
    EXPECT_EQ(db.FindById(0), nullptr);
}

// 2 * 64 + 2 = 130 bytes give two records. A file of 63 bytes holds none, yet Load succeeds: an
// empty table is a valid one, and lookups in it answer null.
TEST_F(BillExtraDatabaseTest, AFileOf130BytesHoldsTwoRecords) {
    PutTable("two.dat", {{1, "a", {}}, {2, "b", {}}}, "zz");
    BillExtraDatabase db("two.dat", nullptr);
    ASSERT_TRUE(db.Load());
    EXPECT_EQ(db.GetCount(), 2);
    PutTable("short.dat", {}, std::string(63, 'x'));
    BillExtraDatabase empty("short.dat", nullptr);
    EXPECT_TRUE(empty.Load());
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.FindById(0), nullptr);
    EXPECT_EQ(empty.FindByName(""), nullptr);
}

// A failed load is not remembered as an empty table. Once the file exists, the next lookup reads
// it without another call of Load by the test.
TEST_F(BillExtraDatabaseTest, AMissingFileFindsNothingAndIsTriedAgain) {
    BillExtraDatabase db("later.dat", nullptr);
    EXPECT_FALSE(db.Load());
    bool logged = false; // by the archive
    // The line is matched by its start and by the file name, since the text between them is not
    // fixed here.
    for (const std::string& line : folders->Lines())
        logged = logged ||
                 (line.rfind("load error. code:", 0) == 0 && line.find("later.dat") != std::string::npos);
    EXPECT_TRUE(logged);
    EXPECT_EQ(db.FindById(1), nullptr);
    Names names;
    EXPECT_FALSE(db.CollectById(1, names));
    EXPECT_TRUE(names.empty());
    PutTable("later.dat", {{1, ".\\hat.kga", {}}});
    ASSERT_NE(db.FindById(1), nullptr);
    EXPECT_TRUE(db.CollectById(1, names));
    EXPECT_EQ(names, Names{".\\hat.kga"});
}

// Sorted by number the table reads 1, 2, 3, 4, so number 2 wins over number 3 although 3 stands
// first in the file. A starred or empty name cannot be found even when it is asked for exactly.
TEST_F(BillExtraDatabaseTest, NamesAreFoundWithoutCaseAndStarredRecordsNotAtAll) {
    PutTable("extra.dat",
             {{3, ".\\Chara\\HAT.kga", {}}, {1, "*hidden", {}}, {2, ".\\chara\\hat.kga", {}}, {4, "", {}}});
    BillExtraDatabase db("extra.dat", nullptr);
    const BillExtraRecord* hat = db.FindByName(".\\CHARA\\hat.KGA");
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat->Id, 2); // the first in number order
    EXPECT_EQ(db.FindByName("*hidden"), nullptr);
    EXPECT_EQ(db.FindByName(""), nullptr);
    EXPECT_EQ(db.FindByName(nullptr), nullptr);
    EXPECT_EQ(db.FindByName(".\\chara\\cap.kga"), nullptr);
}

// Each case gathers from one starting number and compares the names in the order they were
// reached. A record is marked when it is first visited, which is what ends the cycles. INT32_MIN
// is among the links because its negation does not fit into 32 bits, so it cannot simply be turned
// into a parent's number.
TEST_F(BillExtraDatabaseTest, GatheringFollowsLinksDepthFirstOnceEach) {
    struct Case {
        const char* what;
        std::vector<Rec> records;
        int32_t start;
        bool found;
        Names names;
    };
    const std::vector<Case> cases = {
        {"links in written order, depth first",
         {{1, "one", {2, 4}}, {2, "two", {3}}, {3, "three", {}}, {4, "four", {}}},
         1,
         true,
         {"one", "two", "three", "four"}},
        {"two records linking to each other", {{1, "one", {2}}, {2, "two", {1}}}, 1, true, {"one", "two"}},
        {"a longer cycle back to the start",
         {{1, "one", {2}}, {2, "two", {3}}, {3, "three", {1, 2}}},
         2,
         true,
         {"two", "three", "one"}},
        {"a link to itself, zeros and missing records",
         {{1, "one", {1, 0, 9, 2}}, {2, "two", {}}},
         1,
         true,
         {"one", "two"}},
        {"a starred record gives its links but no name",
         {{1, "*group", {2, 3}}, {2, "two", {}}, {3, "three", {}}},
         1,
         true,
         {"two", "three"}},
        {"a record reached twice is gathered once",
         {{1, "one", {2, 3}}, {2, "two", {3}}, {3, "three", {}}},
         1,
         true,
         {"one", "two", "three"}},
        {"a nameless record with nameless links yields nothing", {{1, "*", {2}}, {2, "", {}}}, 1, false, {}},
        {"a missing record", {{1, "one", {}}}, 5, false, {}},
        {"a negative link without a parent is skipped",
         {{1, "one", {-3, 2}}, {2, "two", {}}},
         1,
         true,
         {"one", "two"}},
        {"the smallest number as a link", {{1, "one", {INT32_MIN}}}, 1, true, {"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutTable("links.dat", c.records);
        BillExtraDatabase db("links.dat", nullptr);
        // The list starts with a leftover entry to show that CollectById empties it first, also
        // when nothing is found.
        Names names{"stale"};
        EXPECT_EQ(db.CollectById(c.start, names), c.found);
        EXPECT_EQ(names, c.names);
    }
}

// The last record links back to the first, so this is one cycle of 100000 records. Gathering with
// one nested call per link would need 100000 stack frames; the walk has to keep its own list of
// pending records.
TEST_F(BillExtraDatabaseTest, ALongChainIsGatheredWithoutDeepCalls) {
    std::vector<Rec> chain;
    const int32_t length = 100000;
    for (int32_t id = 1; id <= length; ++id)
        chain.push_back({id, "n" + std::to_string(id), {id < length ? id + 1 : 1}});
    PutTable("chain.dat", chain);
    BillExtraDatabase db("chain.dat", nullptr);
    Names names;
    ASSERT_TRUE(db.CollectById(1, names));
    ASSERT_EQ(names.size(), static_cast<std::size_t>(length));
    EXPECT_EQ(names.front(), "n1");
    EXPECT_EQ(names.back(), "n100000");
}

// A link of -3 means record 3 of the parent. From c1 the walk enters p3, then p4, and returns to
// c1's second link for c2, whose -4 meets p4 again.
TEST_F(BillExtraDatabaseTest, NegativeLinksGatherInTheParentIntoTheSameList) {
    PutTable("parent.dat", {{3, "p3", {4, -1}}, {4, "p4", {}}, {1, "grand1", {}}});
    PutTable("child.dat", {{1, "c1", {-3, 2}}, {2, "c2", {-4}}});
    BillExtraDatabase parent("parent.dat", nullptr);
    BillExtraDatabase child("child.dat", &parent);
    Names names;
    ASSERT_TRUE(child.CollectById(1, names));
    // The parent's own negative link has no parent to go to; p4 is reached
    // first through p3 and not again through c2.
    EXPECT_EQ(names, (Names{"c1", "p3", "p4", "c2"}));
    EXPECT_EQ(child.GetParent(), &parent);
}

// The walk from loop's a1 goes by -1 to b1, and from there by -1 to the a1 of the database a. That
// one has no parent, so its links end there; loop's -2 then adds b2. Visited records are told
// apart by address and not by number or name, hence a1 twice.
TEST_F(BillExtraDatabaseTest, AChainOfParentsEndsAtTheDatabaseWithoutOne) {
    PutTable("a.dat", {{1, "a1", {-1, -2}}, {2, "a2", {-2}}});
    PutTable("b.dat", {{1, "b1", {-1}}, {2, "b2", {}}});
    // The same file twice in the chain: its records are distinct records.
    BillExtraDatabase a("a.dat", nullptr);
    BillExtraDatabase b("b.dat", &a);
    BillExtraDatabase loop("a.dat", &b);
    Names names;
    ASSERT_TRUE(loop.CollectById(1, names));
    EXPECT_EQ(names, (Names{"a1", "b1", "a1", "b2"}));
}

TEST_F(BillExtraDatabaseTest, ADatabaseThatIsItsOwnParentStillEnds) {
    PutTable("self.dat", {{1, "one", {-2, -1}}, {2, "two", {-1, 2, -2}}});
    // The object is not yet constructed when its address is passed, so the constructor may store
    // the parent pointer but must not read through it.
    BillExtraDatabase db("self.dat", &db);
    Names names;
    ASSERT_TRUE(db.CollectById(1, names));
    EXPECT_EQ(names, (Names{"one", "two"}));
}

// The folder is put before the name ahead of the check, as the logged path shows. The refusal then
// acts like a failed load: Load answers false and lookups find nothing.
TEST_F(BillExtraDatabaseTest, ANameLeavingTheDataFolderFindsNothing) {
    BillExtraDatabase db("..\\secret.dat", nullptr);
    EXPECT_FALSE(db.Load());
    EXPECT_EQ(db.FindById(1), nullptr);
    EXPECT_TRUE(folders->Logged("path refused: data\\..\\secret.dat"));
}

// The name is first resolved to an animation file, so BODY matches the record written as
// .\body.kga, and its links are followed from there.
TEST_F(BillExtraDatabaseTest, CollectByNameResolvesTheAnimationFileAndFallsBackToTheName) {
    PutTable("extra.dat", {{1, ".\\body.kga", {2, 3}}, {2, ".\\cape.kga", {}}, {3, ".\\hat.kga", {}}});
    BillExtraDatabase db("extra.dat", nullptr);
    Names names;
    EXPECT_TRUE(db.CollectByName("BODY", names)); // found as body.kga in the sprite folder
    EXPECT_EQ(names, (Names{".\\body.kga", ".\\cape.kga", ".\\hat.kga"}));
    // An animation file of this name exists but the table has no record for it. The answer is
    // false, yet the list holds the name as given, so a caller must not take false for an empty
    // list.
    EXPECT_FALSE(db.CollectByName("sword", names));
    EXPECT_EQ(names, Names{"sword"});
    EXPECT_FALSE(db.CollectByName("", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(db.CollectByName(nullptr, names));
    EXPECT_TRUE(names.empty());
}

// Record 2 is starred and its one link, 9, has no record. Nothing is gathered, and the star is not
// handed out as a name.
TEST_F(BillExtraDatabaseTest, CollectByIdWithoutAResultKeepsTheRecordsOwnName) {
    PutTable("extra.dat", {{1, ".\\hat.kga", {}}, {2, "*", {9}}});
    BillExtraDatabase db("extra.dat", nullptr);
    Names names;
    EXPECT_TRUE(db.CollectById(1, names));
    EXPECT_EQ(names, Names{".\\hat.kga"});
    EXPECT_FALSE(db.CollectById(2, names));
    EXPECT_TRUE(names.empty());
}

// Adds the name of a single record and marks it in the visited set. It answers true just when a
// name was added: the repeated, the starred and the null record all give false.
TEST_F(BillExtraDatabaseTest, AddRecordNameAddsOnceAndFollowsNoLink) {
    PutTable("extra.dat", {{1, "one", {2}}, {2, "two", {}}, {3, "*", {}}});
    BillExtraDatabase db("extra.dat", nullptr);
    Names names;
    std::set<const BillExtraRecord*> visited;
    EXPECT_TRUE(db.AddRecordName(db.FindById(1), names, visited));
    EXPECT_FALSE(db.AddRecordName(db.FindById(1), names, visited));
    EXPECT_FALSE(db.AddRecordName(db.FindById(3), names, visited));
    EXPECT_FALSE(db.AddRecordName(nullptr, names, visited));
    EXPECT_EQ(names, Names{"one"});
    // Records 1 and 3 are marked, so the starred one counts as visited although it gave no name.
    // The null pointer is not entered.
    EXPECT_EQ(visited.size(), 2u);
}

// The overfull name is treated as empty while the record stays in use: its link to 2 is still
// followed.
TEST_F(BillExtraDatabaseTest, ANameWithoutItsTerminatorIsLoggedAndNamesNoFile) {
    std::string image = Records({{1, "", {2}}, {2, "two", {}}});
    std::memset(&image[4], 'x', 28); // the field full, its links follow at once
    folders->Put("data/bad.dat", image);
    BillExtraDatabase db("bad.dat", nullptr);
    Names names;
    EXPECT_TRUE(db.CollectById(1, names));
    EXPECT_EQ(names, Names{"two"});
    EXPECT_TRUE(folders->Logged(
        "BillExtraDatabase::Load: error: file(bad.dat): record(0): file name without terminator"));
    EXPECT_EQ(db.FindByName(std::string(28, 'x').c_str()), nullptr);
}

TEST_F(BillExtraDatabaseTest, LayersLoadIntoTheBillboardExceptItsOwnFile) {
    PutTable("extra.dat", {{1, ".\\body.kga", {2, 3}},
                           {2, ".\\cape.kga", {}},
                           {3, ".\\hat.kga", {}},
                           {4, ".\\sword.kga", {1}}});
    BillExtraDatabase db("extra.dat", nullptr);
    // Without a billboard there is nothing to add layers to, so both loads answer 0 whatever the
    // name or number.
    EXPECT_EQ(db.LoadExtrasByName(nullptr, "body"), 0);
    EXPECT_EQ(db.LoadExtrasById(nullptr, 1), 0);

    Billboard* body = Billboard_Load(new Billboard, "body", -1);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(db.LoadExtrasByName(body, nullptr), 1); // the billboard's own name
    EXPECT_EQ(TrackNames(body), (Names{".\\body.kga", ".\\cape.kga", ".\\hat.kga"}));

    Billboard* sword = Billboard_Load(new Billboard, "sword", -1);
    ASSERT_NE(sword, nullptr);
    // Record 4 leads through record 1 to 2 and 3. The sword's own file is left out of the gathered
    // names, so it appears once, as the track the billboard already had.
    EXPECT_EQ(db.LoadExtrasById(sword, 4), 1);
    EXPECT_EQ(TrackNames(sword), (Names{".\\sword.kga", ".\\body.kga", ".\\cape.kga", ".\\hat.kga"}));

    // A name with no record loads nothing and succeeds.
    Billboard* hat = Billboard_Load(new Billboard, "hat", -1);
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(db.LoadExtrasByName(hat, "chara\\cap"), 1);
    EXPECT_EQ(TrackNames(hat), Names{".\\hat.kga"});
    body->Destroy();
    sword->Destroy();
    hat->Destroy();
}

// No animation named gone.kga was written by SetUp. The result 0 tells that some layer failed, not
// that none was added: the hat after it is still there.
TEST_F(BillExtraDatabaseTest, AFailedLayerFailsTheLoadButLaterLayersStillLoad) {
    PutTable("extra.dat", {{1, ".\\body.kga", {2, 3}}, {2, ".\\gone.kga", {}}, {3, ".\\hat.kga", {}}});
    BillExtraDatabase db("extra.dat", nullptr);
    Billboard* body = Billboard_Load(new Billboard, "body", -1);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(db.LoadExtrasById(body, 1), 0);
    EXPECT_EQ(TrackNames(body), (Names{".\\body.kga", ".\\hat.kga"}));
    EXPECT_TRUE(folders->Logged("can't load extra billboard from animation. (.\\gone.kga)"));
    body->Destroy();
}

} // namespace
