// The crash notice driven through an answerer, with the clipboard and the
// link opener standing in for the desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/CrashNotice.h"
#include "engine/core/Options.h"
#include "engine/core/Registry.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/dialog.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/signals.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

// Gives each test its own folders and settings file and records what the notice sends out. The
// order is to put the text and log files in place, then run the notice with a list of clicks, then
// compare the recorded clipboard, links and texts.
class CrashNoticeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder carries the running test's name, which keeps the files of different tests
        // apart.
        folders = std::make_unique<ArchiveFolders>(
            std::string("crash_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Plat_RegistryUseFile(folders->User() + "settings.reg");
        // The flag starts at 1, as after an unclean end, so that a test can see whether the notice
        // cleared it. The settings file has to be chosen first, since the flag is stored there.
        ASSERT_EQ(Opt_WriteSafetyQuit(1), 1);
        Plat_SetClipboardSink([this](const std::string& utf8) {
            clipboard.push_back(utf8);
            return true;
        });
        Plat_SetLinkOpener([this](const std::string& uri) {
            links.push_back(uri);
            return true;
        });
    }
    // The clipboard and link hooks hold a pointer to this fixture, and an answerer may too, so
    // they must be gone before it is destroyed.
    void TearDown() override {
        Plat_SetDialogAnswerer(nullptr);
        Plat_SetClipboardSink(nullptr);
        Plat_SetLinkOpener(nullptr);
        Plat_RegistryUseFile("");
        folders.reset();
    }
    // Clicks the buttons in turn and ends as the dialog ended (-9: it did not).
    int Run(std::vector<int> clicks) {
        // The clicks are captured by value because the answerer stays installed after this call
        // has returned.
        Plat_SetDialogAnswerer([this, clicks](Plat_DialogHandler& handler) {
            int result = -9;
            for (int id : clicks) {
                // A click after the notice has ended would prove nothing, so the notice must still
                // be open before each one.
                EXPECT_FALSE(handler.Ended(&result)) << "ended before " << id;
                handler.Clicked(id);
                // The text is recorded after every click, the ending one included, so shown holds
                // one entry per click.
                shown.push_back(TextBox(handler));
            }
            return handler.Ended(&result) ? result : -9;
        });
        return App_ShowCrashNotice(nullptr);
    }
    static std::string TextBox(Plat_DialogHandler& handler) {
        for (const Plat_Control& c : handler.Layout().controls)
            if (c.id == IDC_CRASH_TEXT) return c.text;
        // A missing text box is told apart from one that is there but empty.
        return "(none)";
    }

    std::unique_ptr<ArchiveFolders> folders;
    std::vector<std::string> clipboard;
    std::vector<std::string> links;
    std::vector<std::string> shown;
};

TEST_F(CrashNoticeTest, EitherButtonClearsSafetyQuit) {
    // Maps each click to the result expected from it. Cancelling the dialog counts as the second
    // button, back to the desktop.
    const std::map<int, int> endings = {{1, 1}, {2, 2}, {PLAT_DIALOG_CANCEL, 2}};
    for (const auto& [click, result] : endings) {
        // The previous round cleared the flag, so it is set again; otherwise the later rounds
        // would pass without the notice doing anything.
        ASSERT_EQ(Opt_WriteSafetyQuit(1), 1);
        EXPECT_EQ(Run({click}), result) << click;
        EXPECT_EQ(Opt_ReadSafetyQuit(), 0u) << click;
    }
    EXPECT_TRUE(clipboard.empty());
    EXPECT_TRUE(links.empty());
}

TEST_F(CrashNoticeTest, ShowsTheEmergencyTextWithItsButtons) {
    folders->Put("data/emergency.txt", "Last time the game stopped.\r\nSorry.");
    Plat_DialogLayout layout;
    Plat_SetDialogAnswerer([&](Plat_DialogHandler& handler) {
        // The layout is copied out so that it can be compared after the notice has ended.
        layout = handler.Layout();
        handler.Clicked(1);
        return 1;
    });
    EXPECT_EQ(App_ShowCrashNotice(nullptr), 1);
    EXPECT_EQ(layout.title, "\xCD\xA8\xB8\xE6"); // 通告
    std::map<int, std::string> buttons;
    std::string text = "(none)";
    for (const Plat_Control& c : layout.controls) {
        if (c.kind == Plat_ControlKind::Button) buttons[c.id] = c.text;
        // The id alone is not enough: the control must also be a text.
        if (c.id == IDC_CRASH_TEXT && c.kind == Plat_ControlKind::Text) text = c.text;
    }
    EXPECT_EQ(text, "Last time the game stopped.\r\nSorry.");
    // The whole map is compared, so an extra button fails the test just as a missing one does.
    EXPECT_EQ(buttons,
              (std::map<int, std::string>{
                  {1, "\xC6\xF4\xB6\xAF\xD3\xCE\xCF\xB7"},                                 // 启动游戏
                  {2, "\xBB\xD8\xB5\xBDWindows"},                                          // 回到Windows
                  {3, "\xB7\xA2\xCB\xCD\xBC\xBC\xCA\xF5\xD6\xA7\xB3\xD6\xD3\xCA\xBC\xFE"}, // 发送技术支持邮件
              }));
}

// With no log to send, the notice says why the log could not be written.
TEST_F(CrashNoticeTest, WithoutALogTheTextSaysWhyItCannotBeWritten) {
    folders->Put("data/emergency.txt", "Last time the game stopped.");
    // A folder under the log's name keeps the log from being opened as a file.
    std::filesystem::create_directories(folders->root / "user" / "quorin.log");
    EXPECT_EQ(Run({CRASH_NOTICE_MAIL, CRASH_NOTICE_START}), 1);
    const std::string problem = "The log file " + folders->User() +
                                "quorin.log cannot be written (it is a folder); its lines go only to standard "
                                "error.";
    // The reason follows the emergency text after a blank line, and it is still there after the
    // second click.
    EXPECT_EQ(shown, (std::vector<std::string>{"Last time the game stopped.\r\n\r\n" + problem,
                                                "Last time the game stopped.\r\n\r\n" + problem}));
    // The clipboard is emptied and nothing put on it.
    EXPECT_TRUE(std::all_of(clipboard.begin(), clipboard.end(), [](const std::string& c) { return c.empty(); }));
    // A log that is merely missing is no fault to show.
    std::filesystem::remove(folders->root / "user" / "quorin.log");
    // The first run cleared the flag, so it is set again to give the second notice the same start.
    ASSERT_EQ(Opt_WriteSafetyQuit(1), 1);
    shown.clear();
    EXPECT_EQ(Run({CRASH_NOTICE_START}), 1);
    EXPECT_EQ(shown, std::vector<std::string>{"Last time the game stopped."});
    // Showing the notice must not create the log either.
    EXPECT_FALSE(std::filesystem::exists(folders->root / "user" / "quorin.log"));
}

TEST_F(CrashNoticeTest, MailButtonCopiesLogAndSupportTextAndOpensTheMailLink) {
    folders->Put("quorin.log", "[Information]\r\nCPU: test\r\n");
    folders->Put("data/support.txt", "Please describe what happened.\r\n");
    folders->Put("data/emergency.txt", "old notice");
    Plat_SetDialogAnswerer([&](Plat_DialogHandler& handler) {
        // The file changes while the notice is open. The text box must show the new words after
        // the click, so the mail button reads the file again.
        folders->Put("data/emergency.txt", "new notice");
        handler.Clicked(CRASH_NOTICE_MAIL);
        int result = 0;
        EXPECT_FALSE(handler.Ended(&result)) << "the notice stays open";
        EXPECT_EQ(Opt_ReadSafetyQuit(), 1u) << "the mail button alone does not clear it";
        EXPECT_EQ(TextBox(handler), "new notice");
        handler.Clicked(CRASH_NOTICE_MAIL);
        handler.Clicked(CRASH_NOTICE_START);
        return handler.Ended(&result) ? result : -9;
    });
    EXPECT_EQ(App_ShowCrashNotice(nullptr), 1);
    // The support text follows the log directly, with nothing put between them; the line break
    // comes from the log's own end.
    const std::string block = "[Information]\r\nCPU: test\r\nPlease describe what happened.\r\n";
    // Each press empties the clipboard, then puts the same block on it.
    EXPECT_EQ(clipboard, (std::vector<std::string>{"", block, "", block}));
    // Both presses open the link. No SupportMail setting is written in this test, so the address
    // is the default one.
    EXPECT_EQ(links,
              (std::vector<std::string>{"mailto:support@velmora.example", "mailto:support@velmora.example"}));
}

TEST_F(CrashNoticeTest, MissingTextsDoNotTouchTheLastRunsLog) {
    folders->Put("quorin.log", "last run\r\n");
    EXPECT_EQ(Run({CRASH_NOTICE_MAIL, CRASH_NOTICE_START}), 1);
    // Without an emergency text the box is still there, but empty.
    EXPECT_EQ(shown.front(), "");
    // The old log is what the player would send, so complaints about the missing texts must not
    // replace it or be added to it.
    EXPECT_EQ(ArchiveFolders::ReadAt(folders->Prog() + "quorin.log"), "last run\r\n");
}

TEST_F(CrashNoticeTest, MissingSupportTextCopiesTheLogAlone) {
    folders->Put("quorin.log", "log only\r\n");
    // A SupportMail setting takes the place of the default link.
    ASSERT_EQ(Reg_Write(OPT_KEY_MAIN, "SupportMail", REG_SZ, "mailto:help@quorin.example", 0), 1);
    EXPECT_EQ(Run({CRASH_NOTICE_MAIL, CRASH_NOTICE_QUIT}), 2);
    EXPECT_EQ(clipboard, (std::vector<std::string>{"", "log only\r\n"}));
    EXPECT_EQ(links, std::vector<std::string>{"mailto:help@quorin.example"});
}

TEST_F(CrashNoticeTest, MissingLogLeavesTheClipboardEmpty) {
    folders->Put("data/support.txt", "support");
    EXPECT_EQ(Run({CRASH_NOTICE_MAIL, CRASH_NOTICE_START}), 1);
    // The one entry is the emptying. The support text is not copied without a log, yet the mail
    // link still opens.
    EXPECT_EQ(clipboard, std::vector<std::string>{""});
    EXPECT_EQ(links.size(), 1u);
}

TEST_F(CrashNoticeTest, NoticeThatCannotBeShownGoesOnWithTheStart) {
    // An answer of -1 stands for a dialog that could not be shown. The start goes on as if the
    // first button had been clicked.
    Plat_SetDialogAnswerer([](Plat_DialogHandler&) { return -1; });
    EXPECT_EQ(App_ShowCrashNotice(nullptr), 1);
    // Not seen, so it comes back next time.
    EXPECT_EQ(Opt_ReadSafetyQuit(), 1u);
    EXPECT_TRUE(folders->Logged("The notice of the last run's unclean end could not be shown."));
}

TEST_F(CrashNoticeTest, TheSessionEndingTheNoticeReturnsToTheDesktop) {
    // A kill or a logout while the notice is up ends it as its own way out does.
    Plat_SetDialogAnswerer([](Plat_DialogHandler&) {
        // The answer is the same -1 as for a notice that cannot be shown. The pending termination
        // is what makes it count as quitting, which clears the flag and logs no complaint.
        Plat_RequestTermination(SIGTERM);
        return -1;
    });
    EXPECT_EQ(App_ShowCrashNotice(nullptr), CRASH_NOTICE_QUIT);
    EXPECT_EQ(Opt_ReadSafetyQuit(), 0u);
    EXPECT_FALSE(folders->Logged("The notice of the last run's unclean end could not be shown."));
    // The request outlives the notice, so it is withdrawn here to keep it from reaching later
    // tests.
    Plat_ResetTermination();
}

} // namespace
