// Sound effects at a percentage of the player's volume, and fading sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/media/DirectSound.h"
#include "engine/core/Options.h"
#include "engine/media/SoundEffect.h"
#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/window.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/WaveWriter.h"
#include "tests/fixtures/TestWindow.h"

namespace {

// Every message goes to the default handler; the sound code needs a window handle, not any
// behaviour from it.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Each test runs against a real device object on an offline backend, with a fake clock and a
// scratch archive folder. SetUp must choose the window, clock and sound backends before it creates
// the window and the device that use them.
class SoundEffectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The volume settings are globals shared by the whole process, so TearDown puts these
        // saved values back.
        savedSound = SoundVolume;
        savedVoice = VoiceVolume;
        // At 10000 the setting is full volume, so expected volumes reduce to percent * 100 -
        // 10000.
        SoundVolume = 10000;
        VoiceVolume = 10000;
        Plat_UseTestWindowBackend();
        Plat_UseFakeClock(true);
        window = TestWindow_Create(Proc);
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DS_Create(window, nullptr), S_OK);
        // 2205 mono samples at 22050 Hz last 0.1 s, far shorter than the fades below, so a fading
        // sound has to loop.
        folders.Put("sound/se010.wav",
                    Fixture::MakeWave({}, Fixture::Pcm16(std::vector<int16_t>(2205, 100))));
        ASSERT_TRUE(FadingSoundListInstance);
    }
    void TearDown() override {
        // Fading sounds are stopped while the device that owns their buffers still exists. The
        // last test covers the opposite order.
        Sound_StopFadingSounds();
        DS_Delete();
        SoundDriver_Clear();
        // A window class can't be unregistered while one of its windows exists, so the window goes
        // first.
        DestroyWindow(window);
        UnregisterClassA("quorin", nullptr);
        Plat_UseFakeClock(false);
        SoundVolume = savedSound;
        VoiceVolume = savedVoice;
    }
    // Relies on new sounds being appended at the back of the device's list.
    static DSSound* Newest() {
        return DirectSoundInstance->sounds.empty() ? nullptr : DirectSoundInstance->sounds.back();
    }
    static LONG Volume(DSSound* s) {
        // 1 lies outside DirectSound's range of -10000 to 0, so a failed GetVolume can't pass for
        // a real volume.
        LONG v = 1;
        s->buffer->GetVolume(&v);
        return v;
    }

    ArchiveFolders folders{"soundeffect"};
    HWND window = nullptr;
    int savedSound = 0, savedVoice = 0;
};

TEST_F(SoundEffectTest, EffectVolumeIsAPercentOfTheSetting) {
    struct Case {
        int setting, percent;
        LONG attenuation;
    } cases[] = {
        {5000, 50, -7500},   {5000, 300, 0},     {10000, 100, 0},        {10000, 0, -10000},
        {10000, -1, -10000}, {3000, 100, -7000}, {10000, 2000000000, 0},
    };
    // The result is setting * percent / 100 - 10000, held within -10000 to 0. 5000 at 50 gives
    // 2500 - 10000 = -7500, and 5000 at 300 gives 15000, cut to 0. The last case has a product of
    // 2 * 10^13, which doesn't fit in 32 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        SoundVolume = c.setting;
        EXPECT_EQ(Sound_EffectAttenuation(c.percent), c.attenuation);
    }
    SoundVolume = 5000;
    ASSERT_EQ(Sound_PlaySE("se010", 50), S_OK);
    DSSound* s = Newest();
    ASSERT_TRUE(s);
    EXPECT_EQ(Volume(s), -7500);
    EXPECT_EQ(s->flags, DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME);
    EXPECT_EQ(Sound_GetStatus(s), DSBSTATUS_PLAYING);
    ASSERT_EQ(Sound_PlaySE("se010", 300), S_OK);
    EXPECT_EQ(Volume(Newest()), 0);
}

TEST_F(SoundEffectTest, SilentSettingsLoadNothing) {
    SoundVolume = 0;
    VoiceVolume = 0;
    folders.ClearLog();
    // No file called "nothing" exists, so the empty log further down shows that no load was tried.
    // The result 1 differs from S_OK without being a failure code.
    EXPECT_EQ(Sound_PlaySE("nothing", 100), 1);
    EXPECT_EQ(Sound_PlayVoice("nothing"), 1);
    FadingSoundRequest r{2.0f, -1, 0, 0, 0.25f, 0.75f};
    // Reports success although no sound was made, unlike a missing file at an audible setting,
    // which gives false.
    EXPECT_TRUE(Sound_PlaySEFading("nothing", &r));
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
    EXPECT_TRUE(folders.Lines().empty());
    EXPECT_EQ(FadingSoundListInstance->Count(), 0u);
}

TEST_F(SoundEffectTest, VoicesComeFromTheVoiceFolderAtTheirOwnVolume) {
    folders.Put("voice/v001.mp3", Fixture::TestData("tone_22050_mono.mp3"));
    VoiceVolume = 8000;
    ASSERT_EQ(Sound_PlayVoice("v001"), S_OK);
    DSSound* s = Newest();
    ASSERT_TRUE(s);
    // 8000 - 10000 = -2000. The effect setting is still 10000 and would have given 0.
    EXPECT_EQ(Volume(s), -2000);
    EXPECT_NE(Sound_PlayVoice("v002"), S_OK); // missing
}

TEST_F(SoundEffectTest, AFadingSoundRisesHoldsFallsAndEnds) {
    FadingSoundRequest r{2.0f, -1, 0, 0, 0.25f, 0.75f};
    ASSERT_TRUE(Sound_PlaySEFading("se010", &r));
    ASSERT_EQ(FadingSoundListInstance->Count(), 1u);
    FadingSound* f = FadingSoundListInstance->sounds.front();
    DSSound* s = f->sound;
    // The -1 in the request stands for a full peak of 100 percent. The fade times are fractions of
    // the duration: 0.25 * 2.0 = 0.5 s and 0.75 * 2.0 = 1.5 s.
    EXPECT_EQ(f->peak, 100);
    EXPECT_EQ(f->fadeInTime, 0.5f);
    EXPECT_EQ(f->fadeOutStart, 1.5f);
    EXPECT_EQ(Volume(s), -10000);
    EXPECT_EQ(Sound_GetStatus(s), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // The steps add up to 0.25, 0.375, 0.5, 1.0, 1.5, 1.75 and 1.875 s. At 1.75 s half of the fall
    // from 1.5 to 2.0 s is done, hence 50. These times are exact in binary, so the percents can be
    // compared for equality.
    struct Step {
        float dt;
        int percent;
    } steps[] = {{0.25f, 50}, {0.125f, 75}, {0.125f, 100}, {0.5f, 100},
                 {0.5f, 100}, {0.25f, 50},  {0.125f, 25}};
    for (const Step& st : steps) {
        EXPECT_TRUE(FadingSound_UpdateAll(st.dt));
        ASSERT_EQ(FadingSoundListInstance->Count(), 1u);
        EXPECT_EQ(f->current, st.percent);
        EXPECT_EQ(Volume(s), st.percent * 100 - 10000);
    }
    FadingSound_UpdateAll(0.125f); // 2.0 s: over
    EXPECT_EQ(FadingSoundListInstance->Count(), 0u);
    // The sound has been released by now; its pointer is compared with the list but must not be
    // followed.
    EXPECT_FALSE(DirectSoundInstance->ContainsSound(s));
}

TEST_F(SoundEffectTest, AFlatRequestNeverChangesTheVolume) {
    SoundVolume = 6000;
    // With 50 percent at the start, peak and end there is nothing to fade, so both fade times
    // become 0 in spite of the 0.5 fractions.
    FadingSoundRequest r{1.0f, 50, 50, 50, 0.5f, 0.5f};
    ASSERT_TRUE(Sound_PlaySEFading("se010", &r));
    FadingSound* f = FadingSoundListInstance->sounds.front();
    EXPECT_EQ(f->fadeInTime, 0.0f);
    EXPECT_EQ(f->fadeOutStart, 0.0f);
    f->sound->SetVolume(-1234); // a change from outside stays
    // Nine steps make 0.9 s, just under the 1.0 s duration, so the sound is still alive when its
    // volume is read. A recomputed volume would be -7000.
    for (int i = 0; i < 9; ++i)
        FadingSound_UpdateAll(0.1f);
    EXPECT_EQ(Volume(f->sound), -1234);
}

TEST_F(SoundEffectTest, MissingFilesAreNotAddedAndClearingStopsEverything) {
    FadingSoundRequest r{5.0f, -1, -1, -1, 0, 0};
    EXPECT_FALSE(Sound_PlaySEFading("missing", &r));
    EXPECT_EQ(FadingSoundListInstance->Count(), 0u);
    ASSERT_TRUE(Sound_PlaySEFading("se010", &r));
    ASSERT_TRUE(Sound_PlaySEFading("se010", &r));
    // Two requests for the same file give two separate sounds.
    EXPECT_EQ(DirectSoundInstance->sounds.size(), 2u);
    Sound_StopFadingSounds();
    EXPECT_EQ(FadingSoundListInstance->Count(), 0u);
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
}

TEST_F(SoundEffectTest, AZeroDurationPlaysOnceAtThePeak) {
    FadingSoundRequest r{0.0f, 40, 0, 0, 0, 0};
    ASSERT_TRUE(Sound_PlaySEFading("se010", &r));
    // Without a duration the sound is played but not put on the fading list, so no update will
    // change or end it.
    EXPECT_EQ(FadingSoundListInstance->Count(), 0u);
    EXPECT_EQ(Volume(Newest()), -6000);
    // With a zero duration -1 isn't turned into 100; it is below the range and ends at -10000.
    r.peakPercent = -1; // taken as it is: silence
    ASSERT_TRUE(Sound_PlaySEFading("se010", &r));
    EXPECT_EQ(Volume(Newest()), -10000);
}

TEST_F(SoundEffectTest, FadingSoundsOutlivingTheDeviceAreNotReleasedTwice) {
    FadingSoundRequest r{5.0f, -1, -1, -1, 0, 0};
    ASSERT_TRUE(Sound_PlaySEFading("se010", &r));
    // Deleting the device releases its sounds while the fading list still has entries. Stopping
    // must then empty the list without touching them. TearDown repeats both calls, so each must
    // also work when nothing is left.
    DS_Delete(); // shut-down order: the device first
    Sound_StopFadingSounds();
    EXPECT_EQ(FadingSoundListInstance->Count(), 0u);
}

} // namespace
