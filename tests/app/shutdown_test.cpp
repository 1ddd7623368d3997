// The shut-down undoes what start-up made, and only that: a copy that ends
// before it loaded the game leaves the script machine and the saves alone.
#include "app/ShutDown.h"
#include "tests/app/AppFixture.h"

#include <string>
#include <vector>

#include "engine/data/PathKind.h"
#include "platform/win32/file.h"
#include "script/SaveSlots.h"
#include "tests/fixtures/SaveWriter.h"
#include "tests/fixtures/ScriptFiles.h"

namespace {

class ShutDownTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The running copy's automatic slot, with its nine system variables.
        Fixture::SaveFileSpec spec;
        spec.data =
            Fixture::SaveData(Fixture::StateBlock({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, {"main"}), {0});
        saved = Fixture::SaveFileBytes(spec);
        ArchiveFolders::PutAt(SlotFile(), saved);
        folders->ClearLog();
    }
    static std::string SlotFile() { return Plat_NativePath(File_MakePath(PATH_SAVE, SAVE_SLOT_AUTO)); }
    std::string saved;
    std::vector<std::string> LinesWith(const char* word) const {
        std::vector<std::string> out;
        for (const std::string& line : folders->Lines())
            if (line.find(word) != std::string::npos) out.push_back(line);
        return out;
    }
};

TEST_F(ShutDownTest, AnEarlyEndLeavesTheGameStateAlone) {
    App_ShutDown(false);
    EXPECT_EQ(D3DApp, nullptr);
    EXPECT_TRUE(ScriptMachine.Variables().empty());
    EXPECT_EQ(LinesWith("scrMain"), std::vector<std::string>{});
    EXPECT_EQ(ArchiveFolders::ReadAt(SlotFile()), saved);
}

TEST_F(ShutDownTest, AfterAGameTheStateIsReset) {
    folders->Put("script/global.scr", Fixture::ScriptBytes(".global 0 0 0 0 0 0 0 0 0 0 0 0 7\n"));
    folders->Put("script/main.scr", Fixture::ScriptBytes(".local 1\nend\n"));
    ASSERT_TRUE(ScriptMachine.LoadGlobal(File_MakePath(PATH_SCRIPT, "global")));
    ASSERT_TRUE(ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "main"), nullptr));
    ScriptMachine.SetVar(12, 99);
    folders->ClearLog();
    App_ShutDown(true);
    EXPECT_FALSE(ScriptMachine.HasFrames());
    EXPECT_EQ(ScriptMachine.Variables().size(), 13u);
    EXPECT_EQ(ScriptMachine.GetVar(12), 7);
    // A program that ends has no use for the automatic slot's system
    // variables: the slot is neither read nor written.
    EXPECT_EQ(ScriptMachine.GetVar(4), 0);
    EXPECT_EQ(ArchiveFolders::ReadAt(SlotFile()), saved);
    EXPECT_EQ(LinesWith("scrMain"), std::vector<std::string>{});
}

} // namespace
