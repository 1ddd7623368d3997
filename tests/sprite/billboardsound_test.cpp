// The sound cache of animation pages on the offline mixer: reuse of finished
// buffers, second buffers for busy ones, trimming to the capacity, volumes
// and 3D placement.
#include <cmath>
#include <filesystem>

#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "platform/win32/path.h"
#include "sprite/BillboardSound.h"
#include "tests/sprite/SpriteFixture.h"

namespace {

class BillboardSoundTest : public SpriteFixture {
  protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        PutSound("step", 100);
        PutSound("long", 1000);
        PutSound("wide", 100, 2);
        for (const char* name : {"s0", "s1", "s2", "s3"})
            PutSound(name, 100);
    }
    static std::string Path(const char* name) { return File_MakePath(PATH_SOUND, name); }
    static std::vector<std::string> Names(const BillboardSoundCache& cache) {
        std::vector<std::string> names;
        for (const BillboardSound* sound : cache.GetSounds())
            names.push_back(PathFindFileNameA(sound->GetName().c_str()));
        return names;
    }
    static LONG Volume(const BillboardSound* sound) {
        LONG volume = 1;
        sound->GetSound()->buffer->GetVolume(&volume);
        return volume;
    }
    static DWORD Mode(const BillboardSound* sound, DS3DBUFFER* parameters = nullptr) {
        IDirectSound3DBuffer* placement = nullptr;
        if (FAILED(sound->GetSound()->buffer->QueryInterface(IID_IDirectSound3DBuffer,
                                                             reinterpret_cast<void**>(&placement))))
            return 0xFFFFFFFF;
        DWORD mode = 0;
        placement->GetMode(&mode);
        if (parameters) {
            parameters->dwSize = sizeof *parameters;
            placement->GetAllParameters(parameters);
        }
        placement->Release();
        return mode;
    }

    int volume = 10000;
};

TEST_F(BillboardSoundTest, BusySoundsGetASecondBufferAndFinishedOnesAreReused) {
    BillboardSoundCache cache(&volume, 8);
    BillboardSound* first = nullptr;
    BillboardSound* second = nullptr;
    ASSERT_TRUE(cache.Play(Path("step").c_str(), nullptr, nullptr, &first));
    ASSERT_TRUE(cache.Play(Path("STEP").c_str(), nullptr, nullptr, &second));
    ASSERT_NE(first, second);
    // Duplication is not tried until allowed: a second load.
    EXPECT_NE(first->GetSound(), second->GetSound());
    EXPECT_TRUE(cache.IsAnyPlaying());
    EXPECT_FALSE(first->IsFree());

    Play(150);
    EXPECT_FALSE(cache.IsAnyPlaying());
    BillboardSound* again = nullptr;
    ASSERT_TRUE(cache.Play(Path("step").c_str(), nullptr, nullptr, &again));
    EXPECT_EQ(again, first);
    EXPECT_EQ(cache.GetSounds().size(), 2u);
    EXPECT_EQ(cache.GetSounds().back(), first); // most recently played last
    EXPECT_NEAR(first->GetLength(), 0.1, 0.001);

    // Allowed, a busy sound is duplicated: its data is shared, the file is
    // not read again.
    cache.SetNoDuplicate(false);
    BillboardSound* busy = nullptr;
    ASSERT_TRUE(cache.Play(Path("step").c_str(), nullptr, nullptr, &busy));
    EXPECT_EQ(busy, second); // the free one
    std::filesystem::remove(folders->root / "prog" / "sound" / "step.wav");
    BillboardSound* duplicate = cache.GetSound(Path("step").c_str());
    ASSERT_NE(duplicate, nullptr);
    EXPECT_NE(duplicate, first);
    EXPECT_NE(duplicate, second);
    EXPECT_EQ(duplicate->GetName(), first->GetName());
    EXPECT_TRUE(duplicate->Is3D());
    EXPECT_FALSE(cache.IsNoDuplicate());
    EXPECT_EQ(cache.GetSounds().size(), 3u);
}

TEST_F(BillboardSoundTest, TrimmingDropsFinishedSoundsFirstThenTheOldest) {
    BillboardSoundCache cache(&volume, 3);
    ASSERT_TRUE(cache.Play(Path("s0").c_str(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(cache.Play(Path("long").c_str(), nullptr, nullptr, nullptr));
    Play(150); // s0 ends, long plays on
    ASSERT_TRUE(cache.Play(Path("s1").c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(Names(cache), (std::vector<std::string>{"s0.wav", "long.wav", "s1.wav"}));
    // Full: the finished s0 goes although long is older in play.
    ASSERT_TRUE(cache.Play(Path("s2").c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(Names(cache), (std::vector<std::string>{"long.wav", "s1.wav", "s2.wav"}));
    // All playing: the oldest is cut off.
    ASSERT_TRUE(cache.Play(Path("s3").c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(Names(cache), (std::vector<std::string>{"s1.wav", "s2.wav", "s3.wav"}));

    // A file that does not load adds nothing and takes nothing away.
    EXPECT_FALSE(cache.Play(Path("missing").c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(cache.GetSounds().size(), 3u);

    BillboardSoundCache none(&volume, 0);
    ASSERT_TRUE(none.Play(Path("s0").c_str(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(none.Play(Path("s1").c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(Names(none), (std::vector<std::string>{"s1.wav"}));

    folders->ClearLog();
    cache.Dump();
    EXPECT_TRUE(folders->Logged(" " + Path("s2")));
    cache.Clear();
    EXPECT_TRUE(cache.GetSounds().empty());
}

TEST_F(BillboardSoundTest, VolumeIsTheSoundEffectSetting) {
    BillboardSound* sound = nullptr;
    BillboardSoundCache cache(&volume, 8);
    for (int v : {0, 2500, 10000}) {
        volume = v;
        ASSERT_TRUE(cache.Play(Path("step").c_str(), nullptr, nullptr, &sound));
        EXPECT_EQ(Volume(sound), v - 10000);
    }
    // Without its own value the cache plays at "SoundVolume".
    const int saved = SoundVolume;
    SoundVolume = 4000;
    BillboardSoundCache setting(nullptr, 8);
    ASSERT_TRUE(setting.Play(Path("step").c_str(), nullptr, nullptr, &sound));
    EXPECT_EQ(Volume(sound), -6000);
    SoundVolume = saved;
}

TEST_F(BillboardSoundTest, ThreeDimensionalPlacement) {
    BillboardSoundCache cache(&volume, 8);
    BillboardSound* sound = nullptr;
    ASSERT_TRUE(cache.Play(Path("step").c_str(), nullptr, nullptr, &sound));
    ASSERT_TRUE(sound->Is3D());
    EXPECT_EQ(Mode(sound), DS3DMODE_DISABLE);

    Play(150);
    const D3DXVECTOR3 at(1, 2, 3);
    ASSERT_TRUE(cache.Play(Path("step").c_str(), nullptr, &at, &sound));
    DS3DBUFFER read{};
    EXPECT_EQ(Mode(sound, &read), DS3DMODE_NORMAL);
    EXPECT_EQ(read.vPosition.x, 1.0f);
    EXPECT_EQ(read.vPosition.z, 3.0f);
    EXPECT_EQ(read.flMaxDistance, DS3D_DEFAULTMAXDISTANCE);

    Play(150);
    DS3DBUFFER given{};
    given.dwSize = sizeof given;
    given.vPosition = {7, 8, 9};
    given.flMinDistance = 2;
    given.flMaxDistance = 50;
    given.dwInsideConeAngle = given.dwOutsideConeAngle = 360;
    given.vConeOrientation = {0, 0, 1};
    given.dwMode = DS3DMODE_HEADRELATIVE;
    ASSERT_TRUE(cache.Play(Path("step").c_str(), &given, &at, &sound));
    EXPECT_EQ(Mode(sound, &read), DS3DMODE_HEADRELATIVE);
    EXPECT_EQ(read.vPosition.x, 7.0f);
    EXPECT_EQ(read.flMaxDistance, 50.0f);

    // A stereo file has no 3D control and plays plainly.
    ASSERT_TRUE(cache.Play(Path("wide").c_str(), nullptr, &at, &sound));
    EXPECT_FALSE(sound->Is3D());

    // A position that is not finite plays nothing.
    const std::size_t count = cache.GetSounds().size();
    for (float bad : {NAN, INFINITY}) {
        const D3DXVECTOR3 nowhere(0, bad, 0);
        EXPECT_FALSE(cache.Play(Path("s3").c_str(), nullptr, &nowhere, &sound));
        EXPECT_EQ(sound, nullptr);
    }
    EXPECT_EQ(cache.GetSounds().size(), count);
}

TEST_F(BillboardSoundTest, TheCorePlaysNamesOfTheSoundFolder) {
    EXPECT_TRUE(core().PlaySound("step", nullptr, nullptr));
    ASSERT_EQ(core().GetSoundCache().GetSounds().size(), 1u);
    EXPECT_EQ(core().GetSoundCache().GetSounds()[0]->GetName(), Path("step"));
    EXPECT_EQ(core().GetSoundCache().GetCapacity(), BILLBOARD_SOUND_CAPACITY);
    EXPECT_FALSE(core().PlaySound("nothing", nullptr, nullptr));
    core().ClearSounds();
    EXPECT_TRUE(core().GetSoundCache().GetSounds().empty());
}

} // namespace
