// Dialogs without a display: the test answerer drives the handler, and with
// no answerer the dialog fails visibly instead of hanging.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32/debug.h"
#include "platform/win32/dialog.h"
#include "platform/win32/dialog_drive.h"

namespace {

// The smallest handler that can end: one button, and one field that is both the clicked id and the
// end flag. Zero means still open, so the button needs a non-zero id.
class Notice : public Plat_DialogHandler {
  public:
    Plat_DialogLayout Layout() override {
        Plat_DialogLayout layout;
        layout.title = "\xb4\xed\xce\xf3"; // "错误"
        Plat_Control ok;
        ok.kind = Plat_ControlKind::Button;
        ok.id = 1;
        layout.controls.push_back(ok);
        return layout;
    }
    void Clicked(int id) override { clicked = id; }
    bool Ended(int* result) override {
        if (clicked == 0) return false;
        *result = clicked;
        return true;
    }
    int clicked = 0;
};

class DialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Changes the environment of the whole process before the first test of the suite, so a
        // display on the developer's machine cannot open a real dialog here.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    // The answerer and the sink are global and would otherwise stay in force for later tests.
    void TearDown() override {
        Plat_SetDialogAnswerer(nullptr);
        Plat_SetDebugOutputSink(nullptr, nullptr);
    }
};

TEST_F(DialogTest, TheAnswererDrivesTheHandler) {
    Plat_SetDialogAnswerer([](Plat_DialogHandler& handler) {
        handler.Clicked(handler.Layout().controls.at(0).id);
        int result = 0;
        // Multiplying by ten shows whose value Plat_RunDialog returns: the button's id 1 becomes
        // 10, so the answerer's return is passed on and not the handler's own result. The -5 would
        // show that the click did not end the dialog.
        return handler.Ended(&result) ? result * 10 : -5;
    });
    Notice notice;
    EXPECT_EQ(Plat_RunDialog(nullptr, notice), 10);
    EXPECT_EQ(notice.clicked, 1);
}

TEST_F(DialogTest, WithoutADisplayTheDialogFailsVisibly) {
    std::string out;
    Plat_SetDebugOutputSink(
        [](const char* text, void* user) { static_cast<std::string*>(user)->append(text); }, &out);
    Notice notice;
    EXPECT_EQ(Plat_RunDialog(nullptr, notice), -1);
    // The failure must not be turned into a choice: no button is clicked on the user's behalf.
    EXPECT_EQ(notice.clicked, 0);
    EXPECT_NE(out.find("dialog: \xb4\xed\xce\xf3 cannot be shown"), std::string::npos) << out;
    Plat_ShownDialog shown;
    EXPECT_FALSE(Plat_OpenDialog(&shown));
    EXPECT_FALSE(Plat_DriveOpenDialog(Plat_DialogInput::Enter));
}

} // namespace
