// Starts the built font chooser in a folder that holds a copy of the game,
// picks a face with the keyboard, saves, and looks at the copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "glyphsel/GlyphselDialog.h"
#include "platform/gdi/fontblock.h"
#include "platform/win32/msgbox.h"
#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/OwnDisplayTest.h"
#include "tests/fixtures/ProcessRunner.h"
#include "tests/fixtures/TempFolders.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// The first visible window of the title, or "".
std::string VisibleWindow(const std::string& title) {
    const std::string found = Run("xdotool search --onlyvisible --name '^" + title + "$'");
    return found.substr(0, found.find('\n'));
}

// Focuses the window and types the keys into it.
void Keys(const std::string& window, const std::string& keys) {
    Run("xdotool windowfocus --sync " + window + " key --delay 100 " + keys);
}

int NoBox(HWND, LPCSTR, LPCSTR, UINT) {
    return IDOK;
}

class GlyphselE2ETest : public OwnDisplayTest {
  protected:
    void SetUp() override {
        OwnDisplayTest::SetUp();
        if (Stopped()) return;
        RemoveFoldersOfEndedProcesses("glyphsel_e2e_");
        folder = fs::temp_directory_path() / ("glyphsel_e2e_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(BuildDir() + "/quorin", folder / "quorin");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Started in the folder, as the player runs it from the game's folder.
    bool StartIn(ProcessRunner* program) {
        const fs::path here = fs::current_path();
        fs::current_path(folder);
        const bool started = program->Start(BuildDir() + "/glyphsel", {}, {{"NO_AT_BRIDGE", "1"}},
                                            (folder / "stderr.txt").string());
        fs::current_path(here);
        return started;
    }

    fs::path folder;
};

TEST_F(GlyphselE2ETest, TheFirstListedFaceIsSavedIntoTheGameCopy) {
    // What the window will list, worked out without it.
    GlyphselDialog expected({NoBox, EnumFontFamiliesExA, (folder / "quorin").string()});
    ASSERT_TRUE(expected.Form_Load());
    if (expected.Items().empty()) GTEST_SKIP() << "no font of the game's character set is installed";
    const std::string face = expected.Items()[0];

    ProcessRunner program;
    ASSERT_TRUE(StartIn(&program));
    std::string form;
    ASSERT_TRUE(WaitUntil([&] { return !(form = VisibleWindow("Glyphsel for Quorin")).empty(); }, 60s))
        << ReadFileText((folder / "stderr.txt").string());

    // Home selects the first entry, Enter presses Save.
    Keys(form, "Home Return");
    std::string done;
    ASSERT_TRUE(WaitUntil([&] { return !(done = VisibleWindow("Done")).empty(); }, 30s))
        << ReadFileText((folder / "stderr.txt").string());
    FontBlock block{};
    ASSERT_EQ(Plat_ReadFontBlock((folder / "quorin").c_str(), &block), FontBlockStatus::Ok);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(block.records[i].lfFaceName), face) << i;

    // The box closes on Enter; the window stays until Esc.
    Keys(done, "Return");
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindow("Done").empty(); }, 30s));
    EXPECT_TRUE(program.Running());
    Keys(form, "Escape");
    EXPECT_EQ(program.Wait(30s), 0) << ReadFileText((folder / "stderr.txt").string());
}

TEST_F(GlyphselE2ETest, TheStoredFaceShowsAtStartAndSaveWithoutAChoiceKeepsIt) {
    // A face no font list holds: whatever the list shows first, it is not this.
    const std::string stored = "Quorin Stored Face";
    ASSERT_EQ(Plat_WriteFontFaces((folder / "quorin").c_str(), stored.c_str()), FontBlockStatus::Ok);
    const std::string before = ReadFileText((folder / "quorin").string());

    ProcessRunner program;
    ASSERT_TRUE(StartIn(&program));
    std::string form;
    ASSERT_TRUE(WaitUntil([&] { return !(form = VisibleWindow("Glyphsel for Quorin")).empty(); }, 60s))
        << ReadFileText((folder / "stderr.txt").string());
    ::Run("xdotool windowactivate --sync " + form + "; xdotool windowfocus --sync " + form);
    ASSERT_TRUE(Desktop_WaitForFocus(form, 30s)) << Desktop_FocusedWindow();

    // The text box, read the way a user copies it: click, select all, copy,
    // once each; the clipboard then holds its text.
    const FontFormRect& box = Glyphsel_Layout().text;
    Desktop_ClickAt(form, (box.left + 300) / 15, (box.top + box.height / 2) / 15);
    Keys(form, "ctrl+a ctrl+c");
    std::string shown;
    ASSERT_TRUE(WaitUntil([&] { return (shown = Desktop_SelectionText("CLIPBOARD")) == stored; }, 60s))
        << "shown: " << shown;

    // Save with no choice writes the stored face back: the file stays as it was.
    Keys(form, "Return");
    std::string done;
    ASSERT_TRUE(WaitUntil([&] { return !(done = VisibleWindow("Done")).empty(); }, 30s))
        << ReadFileText((folder / "stderr.txt").string());
    EXPECT_TRUE(ReadFileText((folder / "quorin").string()) == before);
    Keys(done, "Return");
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindow("Done").empty(); }, 30s));
    Keys(form, "Escape");
    EXPECT_EQ(program.Wait(30s), 0) << ReadFileText((folder / "stderr.txt").string());
}

TEST_F(GlyphselE2ETest, ExitLeavesTheGameCopyAsItWas) {
    const std::string before = ReadFileText((folder / "quorin").string());
    ProcessRunner program;
    ASSERT_TRUE(StartIn(&program));
    std::string form;
    ASSERT_TRUE(WaitUntil([&] { return !(form = VisibleWindow("Glyphsel for Quorin")).empty(); }, 60s));
    Keys(form, "End Escape");
    EXPECT_EQ(program.Wait(30s), 0);
    EXPECT_TRUE(ReadFileText((folder / "quorin").string()) == before);
}

} // namespace
