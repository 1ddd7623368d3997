/*
 * Checks how shown lines are recorded in the message backlog and how a player pages back through
 * them, newest entry first. ScrollOlder and ScrollNewer only move the viewed entry and request a
 * redraw; Show carries the redraw out and ends viewing once the newest entry is reached. The tests
 * share one Backlog_Instance and the global Adv, so the fixture resets the log around each test.
 * It also marks the message window as shown, because with a hidden window Show displays nothing
 * and Enter leaves the viewing state alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/Options.h"
#include "platform/win32/registry.h"
#include "script/AdventureFrame.h"
#include "script/Backlog.h"
#include "script/MessageWindow.h"
#include "tests/script/ScriptFixture.h"

namespace {

class BacklogTest : public ScriptFixture {
  protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Plat_RegistryUseFile(folders->User() + "settings.reg");
        log.Reset();
        Adv.windowShown = true;
    }
    void TearDown() override {
        log.Reset();
        Plat_RegistryUseFile("");
        ScriptFixture::TearDown();
    }
    // The log takes the speaker from Adv and the voice from the pending name, so both must be set
    // before log.Add. Clearing the pending voice afterwards keeps it from sticking to the next
    // entry.
    void Add(const char* speaker, const char* voice, const char* text) {
        std::strcpy(Adv.speaker, speaker);
        if (voice) log.SetPendingVoice(voice);
        log.Add(text);
        log.ClearPendingVoice();
    }
    // Current gives null when no older entry is being viewed, which reads as "(end)" here.
    std::string Viewed() const { return log.Current() ? log.Current()->text : "(end)"; }
    Backlog& log = Backlog_Instance();
};

TEST_F(BacklogTest, EntriesKeepFaceSpeakerVoiceAndTextNewestFirst) {
    Add("Ann", "Ka001", "first #0");
    Add("", nullptr, "second");
    ASSERT_EQ(log.Entries().size(), 2u);
    const BacklogEntry& newest = log.Entries().front();
    const BacklogEntry& oldest = log.Entries().back();
    EXPECT_EQ(newest.text, "second");
    EXPECT_EQ(newest.voice, "");
    // No face was set, and the entry records that as "*", not as an empty name.
    EXPECT_EQ(oldest.face, "*");
    EXPECT_EQ(oldest.speaker, "Ann");
    EXPECT_EQ(oldest.voice, "Ka001");
    EXPECT_EQ(oldest.text, "first #0"); // as passed
}

TEST_F(BacklogTest, AShownLineKeepsItsWordsAsTheyWereShown) {
    // The "#0" in a message is replaced by this variable, so the second line below becomes
    // "...18". "#7" names no word: it is logged and dropped, which leaves " first".
    M().SetVar(SCRIPT_VAR_RESULT, 18);
    TakeLog(); // the variable table grew
    Message_Show("#7 first");
    Message_Show("\xB5\xE3\xCA\xFD\xCA\xC7#0"); // 点数是#0
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"GetGlobalWord: error. no(7)"});
    M().SetVar(SCRIPT_VAR_RESULT, 1); // a choice sets the variable
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries().front().text, "\xB5\xE3\xCA\xFD\xCA\xC7"
                                          "18");
    EXPECT_EQ(log.Entries().back().text, " first");
    // Paging back shows the kept text and fills in no word again.
    log.ScrollOlder();
    log.Show();
    log.Enter();
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(BacklogTest, PagingMovesBetweenEntriesAndEndsAtTheNewest) {
    Add("", nullptr, "a");
    log.ScrollOlder(); // one entry: nothing older
    EXPECT_FALSE(log.IsViewing());
    EXPECT_FALSE(log.RedrawPending());
    Add("", nullptr, "b");
    Add("Cid", nullptr, "c");
    log.ScrollOlder();
    EXPECT_EQ(Viewed(), "b");
    log.ScrollOlder();
    EXPECT_EQ(Viewed(), "a");
    log.ScrollOlder(); // at the oldest
    EXPECT_EQ(Viewed(), "a");
    log.Show();
    EXPECT_EQ(Adv.lineCount, -1); // a new page (no device draws it here)
    // Two steps lead from "a" over "b" to "c". Reaching the newest entry does not end viewing yet;
    // the Show below does.
    log.ScrollNewer();
    log.ScrollNewer();
    EXPECT_EQ(Viewed(), "c");
    EXPECT_TRUE(log.RedrawPending());
    log.Show(); // the newest is shown and viewing ends
    EXPECT_FALSE(log.IsViewing());
    EXPECT_STREQ(Adv.speaker, "Cid");
    EXPECT_EQ(log.Entries().size(), 3u); // the redisplay is not recorded again
    log.ScrollNewer();                   // not viewing: nothing
    EXPECT_FALSE(log.RedrawPending());
}

TEST_F(BacklogTest, EnterReturnsToTheNewestAndShowWaitsForTheWindow) {
    Add("", nullptr, "a");
    Add("", nullptr, "b");
    log.ScrollOlder();
    Adv.windowShown = false;
    log.Show(); // the flag goes, the window is hidden: nothing shown
    EXPECT_FALSE(log.RedrawPending());
    EXPECT_TRUE(log.IsViewing());
    log.Enter(); // hidden window: nothing
    EXPECT_TRUE(log.IsViewing());
    Adv.windowShown = true;
    log.Enter();
    EXPECT_FALSE(log.IsViewing());
}

TEST_F(BacklogTest, AClickReplaysTheVoiceOfTheEntryShown) {
    VoiceVolume = 10000;
    LoadVoiceSwitches();
    Add("", "Li010", "with a voice");
    Add("", nullptr, "without");
    log.ScrollOlder();
    int value = 0;
    // The speaker's switch is absent before the replay, so finding it afterwards proves that
    // ReplayVoice asked for the voice of the viewed entry, "Li010", and not of the newest, which
    // has none.
    EXPECT_FALSE(Opt_ReadVoiceSwitch(Adventure_VoiceTable()[1].valueName, value));
    log.ReplayVoice();
    // Asking for the voice made its speaker known to the option page.
    EXPECT_TRUE(Opt_ReadVoiceSwitch(Adventure_VoiceTable()[1].valueName, value));
    EXPECT_EQ(value, 1);
}

TEST_F(BacklogTest, ResetForgetsEverything) {
    Add("", nullptr, "a");
    Add("", nullptr, "b");
    log.SetPendingVoice("Ka1");
    log.ScrollOlder();
    log.Reset();
    EXPECT_TRUE(log.IsEmpty());
    EXPECT_FALSE(log.IsViewing());
    EXPECT_FALSE(log.RedrawPending());
    // The voice "Ka1" was still pending at the reset. An entry added now must not pick it up.
    log.Add("c");
    EXPECT_EQ(log.Entries().front().voice, "");
}

} // namespace
