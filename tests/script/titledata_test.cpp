// Title data: the seen-flags file, names and balloons, the marking of seen
// pictures and scenes, the pictures the title shows. The gallery and the
// replay of scenes, which close the title's balloon and open its choice menu,
// are tested with the title screen.
#include <gtest/gtest.h>

#include "engine/data/PathKind.h"
#include "script/TitleData.h"
#include "tests/engine/D3DFixture.h"
#include "engine/data/File.h"
#include "tests/fixtures/PackWriter.h"
#include "tests/fixtures/TitleDataWriter.h"
#include "tests/script/ScriptFixture.h"

namespace {

using Fixture::TitleFlags;
using Fixture::TitleTexts;

class TitleDataTest : public ScriptFixture {
  protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        TitleData::Clear();
    }
    void TearDown() override {
        TitleData::Clear();
        ScriptFixture::TearDown();
    }
    void PutFlags(const std::string& bytes) const { folders->Put("save/save99.dat", bytes); }
    static std::string FlagsPath() { return File_MakePath(PATH_SAVE, TITLE_FLAGS_SLOT); }
    std::string StoredFlags() const { return ArchiveFolders::ReadAt(folders->root / "prog" / "save" / "save99.dat"); }
    void PutNames(const std::vector<std::string>& names) const { folders->Put("data/tiName.dat", TitleTexts(names)); }
    static TitleData::Record& T() { return TitleData::Data(); }
};

TEST_F(TitleDataTest, LoadsTheThreeFiles) {
    std::vector<uint8_t> states(22, 1);
    PutFlags(TitleFlags(4, 3, 2, 5, states));
    std::vector<std::string> names;
    for (int i = 0; i < 22; ++i) names.push_back("n" + std::to_string(i));
    PutNames(names);
    folders->Put("data/tiBaloon.dat", TitleTexts({"first", "*"}));
    EXPECT_EQ(Title_LoadData(), 1);
    EXPECT_EQ(TitleData::ItemCount(), 22); // pictures 0-11, scenes 12-21
    EXPECT_EQ(T().names, names);
    EXPECT_TRUE(TitleData::HasBalloons());
    EXPECT_STREQ(TitleData::BalloonText(0), "first");
    EXPECT_STREQ(TitleData::BalloonText(1), "*");
    EXPECT_STREQ(TitleData::BalloonText(2), "*"); // beyond the list
    EXPECT_STREQ(TitleData::BalloonText(-1), "*");
    EXPECT_EQ(T().selected, -1);
    EXPECT_EQ(T().extraPack, 0);
    EXPECT_TRUE(TakeLog().empty());

    // No balloon file is no balloons, and still a full load. A 100-byte
    // names file holds one name; the rest of the record is ignored.
    TitleData::Clear();
    folders->Put("data/tiBaloon.dat", "");
    std::filesystem::remove(folders->root / "prog" / "data" / "tiBaloon.dat");
    folders->Put("data/tiName.dat", TitleTexts({"only"}) + std::string(36, 'x'));
    EXPECT_EQ(Title_LoadData(), 1);
    EXPECT_EQ(T().names, std::vector<std::string>{"only"});
    EXPECT_FALSE(TitleData::HasBalloons());
}

TEST_F(TitleDataTest, BadFilesAreLoggedAndLeaveEmptyLists) {
    struct Case {
        std::string flags, names, balloons;
        std::vector<std::string> log;
    };
    const std::string goodFlags = TitleFlags(1, 1, 0, 0, {1});
    const std::string goodNames = TitleTexts({"a"});
    PutFlags(goodFlags);
    const std::string flagsError = "Title: LoadFlag error. \"" + FlagsPath() + "\"";
    const std::vector<Case> cases = {
        {TitleFlags(1, 1, 0, 0, {}), goodNames, "", {flagsError}},
        {goodFlags, std::string(63, 'a'), "", {"Title: LoadName error."}},
        {goodFlags, goodNames, "short", {"Title: LoadBaloon error."}},
        {"", "", "x", {flagsError, "Title: LoadName error.", "Title: LoadBaloon error."}},
    };
    for (const Case& c : cases) {
        TitleData::Clear();
        folders->Put("save/save99.dat", c.flags);
        folders->Put("data/tiName.dat", c.names);
        folders->Put("data/tiBaloon.dat", c.balloons);
        if (c.balloons.empty()) std::filesystem::remove(folders->root / "prog" / "data" / "tiBaloon.dat");
        TakeLog();
        EXPECT_EQ(Title_LoadData(), 0);
        EXPECT_EQ(TakeLog(), c.log);
    }
    // Without a loaded flags file there is nowhere to save: marking fails.
    EXPECT_TRUE(T().path.empty());
    EXPECT_EQ(TitleData::ItemState(0), 0);
    EXPECT_FALSE(TitleData::SetState(0, 3));
    EXPECT_FALSE(Title_MarkPictureSeen("a"));

    // A flags file whose states do not match its group sizes is still used,
    // and said; too few or too many.
    for (const auto& [states, line] : std::vector<std::pair<std::vector<uint8_t>, std::string>>{
             {{1}, "Title: LoadFlag: 1 states for 3 entries."},
             {{1, 1, 1, 1}, "Title: LoadFlag: 4 states for 3 entries."}}) {
        TitleData::Clear();
        PutFlags(TitleFlags(1, 2, 1, 1, states));
        PutNames({"a", "b", "c"});
        std::filesystem::remove(folders->root / "prog" / "data" / "tiBaloon.dat");
        TakeLog();
        EXPECT_EQ(Title_LoadData(), 1);
        EXPECT_EQ(TakeLog(), std::vector<std::string>{line + " \"" + FlagsPath() + "\""});
        EXPECT_EQ(TitleData::ItemState(0), 1);
    }
}

// A player's first run: the game's own flags (in its pack beside the
// program) are the template; what is marked goes to the player's save
// folder, and the game's copy stays as it was. Without any flags file the
// failure is the title's line alone, no read error.
TEST_F(TitleDataTest, TheGamesFlagsAreTheFirstRunsTemplate) {
    PutNames({"sea", "town"});
    TakeLog();
    EXPECT_EQ(Title_LoadData(), 0);
    // The line names the game's own file, which was looked for last.
    EXPECT_EQ(TakeLog(),
              std::vector<std::string>{"Title: LoadFlag error. \"" + std::string(File_GetProgramFolder()) +
                                       "save\\save99.dat\""});

    TitleData::Clear();
    PackWriter pack;
    pack.Add("save\\save99.dat", TitleFlags(1, 2, 0, 0, {1, 1}));
    folders->Put("game00.dat", pack.Build());
    File_ReleasePacks();
    ASSERT_EQ(Title_LoadData(), 1);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(TitleData::ItemState(1), 1);
    EXPECT_TRUE(Title_MarkPictureSeen("TOWN"));
    const std::filesystem::path own = folders->root / "user" / "save" / "save99.dat";
    EXPECT_EQ(ArchiveFolders::ReadAt(own), TitleFlags(1, 2, 0, 0, {1, 2}));

    // The next run reads the player's own copy.
    TitleData::Clear();
    ASSERT_EQ(Title_LoadData(), 1);
    EXPECT_EQ(TitleData::ItemState(1), 2);
    EXPECT_EQ(TitleData::ItemState(0), 1);
}

TEST_F(TitleDataTest, ItemStatesFollowNamesAndTheExtraPack) {
    PutFlags(TitleFlags(2, 2, 0, 0, {6, 7, 5}));
    PutNames({"pic", "*unused", "", "nostate"});
    ASSERT_EQ(Title_LoadData(), 1);
    EXPECT_EQ(TitleData::ItemState(0), 6);
    EXPECT_EQ(TitleData::ItemState(1), 0); // "*" marks an unused entry
    EXPECT_EQ(TitleData::ItemState(2), 0); // no name
    EXPECT_EQ(TitleData::ItemState(3), 0); // no state byte
    EXPECT_EQ(TitleData::ItemState(4), 0);
    EXPECT_EQ(TitleData::GetFlag(1), 7);
    EXPECT_EQ(TitleData::GetFlag(3), 0);
    EXPECT_EQ(TitleData::GetFlag(-1), 0);

    folders->Put("game04.dat", "12345");
    ASSERT_EQ(Title_LoadData(), 1);
    EXPECT_EQ(T().extraPack, 1);
    EXPECT_EQ(TitleData::ItemState(0), 2);
    folders->Put("game04.dat", "1234"); // four bytes are no pack
    ASSERT_EQ(Title_LoadData(), 1);
    EXPECT_EQ(T().extraPack, 0);

    // Title command 13 stores the low byte and writes the file at once.
    EXPECT_TRUE(TitleData::SetState(2, 0x1F4));
    EXPECT_EQ(StoredFlags(), TitleFlags(2, 2, 0, 0, {6, 7, 0xF4}));
    EXPECT_FALSE(TitleData::SetState(3, 1));
    EXPECT_FALSE(TitleData::SetState(-1, 1));
}

TEST_F(TitleDataTest, PicturesAreMarkedSeenOnce) {
    PutFlags(TitleFlags(2, 2, 1, 1, {1, 2, 1, 1, 1}));
    PutNames({"Alpha", "Beta", "\xB0\xA1x", "Delta", "Alpha"});
    ASSERT_EQ(Title_LoadData(), 1);
    EXPECT_TRUE(Title_MarkPictureSeen("ALPHA"));
    EXPECT_EQ(StoredFlags(), TitleFlags(2, 2, 1, 1, {2, 2, 1, 1, 1}));
    // Already seen (bit 0 clear): nothing changes.
    EXPECT_FALSE(Title_MarkPictureSeen("beta"));
    EXPECT_FALSE(Title_MarkPictureSeen("alpha")); // entry 4 is a scene, not a picture
    EXPECT_EQ(StoredFlags(), TitleFlags(2, 2, 1, 1, {2, 2, 1, 1, 1}));
    // The trail byte of a double-byte character is not case-folded.
    EXPECT_FALSE(Title_MarkPictureSeen("\xB0\xC1x"));
    EXPECT_TRUE(Title_MarkPictureSeen("\xB0\xA1X"));
    EXPECT_EQ(TitleData::GetFlag(2), 2);

    // A state list that ends inside the pictures ends the walk: the flags are
    // written back unchanged.
    PutFlags(TitleFlags(2, 2, 0, 0, {0}));
    ASSERT_EQ(Title_LoadData(), 1);
    std::filesystem::remove(folders->root / "prog" / "save" / "save99.dat");
    EXPECT_TRUE(Title_MarkPictureSeen("nothing"));
    EXPECT_EQ(StoredFlags(), TitleFlags(2, 2, 0, 0, {0}));
}

TEST_F(TitleDataTest, ScenesAreMarkedByAlternative) {
    PutFlags(TitleFlags(1, 1, 1, 3, {1, 1, 1, 1}));
    PutNames({"pic", "s1+s2+s3+s4", "intro+Second", "s5"});
    ASSERT_EQ(Title_LoadData(), 1);
    TakeLog();
    EXPECT_TRUE(Title_MarkSceneSeen("SECOND"));
    EXPECT_EQ(TitleData::GetFlag(2), 2 | 32);
    // The four-way entry before it was compared in full: one line.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Title: SetMeFlag error: item(\"s1+s2+s3+s4\") fname(\"SECOND\")"});
    EXPECT_EQ(StoredFlags(), TitleFlags(1, 1, 1, 3, {1, 1, 2 | 32, 1}));
    EXPECT_TRUE(Title_MarkSceneSeen("s4"));
    EXPECT_EQ(TitleData::GetFlag(1), 2 | 128);
    EXPECT_FALSE(Title_MarkSceneSeen("pic")); // a picture is no scene
    EXPECT_FALSE(Title_MarkSceneSeen("intro")); // its entry is no longer markable
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Title_SplitAlternatives("a++b+c+d+e"), (std::vector<std::string>{"a", "b", "c", "d"}));
}

class TitlePictureTest : public D3DFixture {
  protected:
    void TearDown() override {
        TitleData::Clear();
        FreeScene(true);
        D3DFixture::TearDown();
    }
};

TEST_F(TitlePictureTest, ShowPictureMakesTheBackground) {
    PutPng("bmp/visual/cg01.png", 16, 16, 0xFF00FF00);
    TitleData::Data().names = {"cg01", "missing"};
    Adventure_ComputeFrame(800, 600);
    ASSERT_TRUE(TitleData::ShowPicture(0));
    // The picture fills the frame of a new background.
    ASSERT_NE(Scene.background, nullptr);
    EXPECT_EQ(ReadBack(Scene.background->Texture->Texture, 400, 300), 0xFF00FF00u);
    EXPECT_EQ(ReadBack(Scene.background->Texture->Texture, static_cast<UINT>(Adv.frameRect.right - 1),
                       static_cast<UINT>(Adv.frameRect.bottom - 1)),
              0xFF00FF00u);
    EXPECT_FALSE(TitleData::ShowPicture(1));
    EXPECT_FALSE(TitleData::ShowPicture(2));
    EXPECT_FALSE(TitleData::ShowPicture(-1));
}

} // namespace
