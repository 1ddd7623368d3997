// The sprite system on the recording device, the offline sound mixer and the
// fake clock, in a throw-away program folder: animation files and their
// pictures are written into its sprite folder, sounds into its sound folder.
// The billboard core starts and ends empty.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/media/DirectSound.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "sprite/Billboard.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardPlayer.h"
#include "sprite/BillboardShare.h"
#include "tests/engine/D3DFixture.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/ShareTextures.h"
#include "tests/fixtures/TestWindow.h"
#include "tests/fixtures/WaveWriter.h"

class SpriteFixture : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        Plat_UseFakeClock(true);
        Plat_UseTestWindowBackend();
        window = TestWindow_Create(&DefWindowProcA);
        ASSERT_TRUE(window);
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DS_Create(window, nullptr), S_OK);
        pictures =
            std::make_unique<Fixture::ShareTextures>(std::initializer_list<std::string>{"a.png", "b.png"});
        core().Clear();
        core().SetUpdateFlag(0);
        folders->ClearLog();
    }
    void TearDown() override {
        core().Clear();
        pictures.reset();
        DS_Delete();
        SoundDriver_Clear();
        DestroyWindow(window);
        UnregisterClassA("quorin", nullptr);
        Plat_UseFakeClock(false);
        D3DFixture::TearDown();
    }

    static BillboardCore& core() { return BillboardCore::Instance(); }

    // An animation file in the sprite folder.
    void PutAnime(const std::string& name, const Fixture::KgaWriter& w) {
        const std::vector<BYTE> bytes = w.Build();
        folders->Put("sprite/" + name, bytes);
    }
    // A file of one image, the given number of pages (each a piece of it)
    // and the labels with their texts.
    static Fixture::KgaWriter Pages(const std::string& magic, int pages,
                                    std::vector<Fixture::KgaAnime> animes) {
        Fixture::KgaWriter w(magic);
        w.images = {{"a.png", 0}};
        w.pages = pages;
        for (int p = 0; p < pages; ++p)
            w.pieces.push_back({0, static_cast<uint16_t>(p), 0, 0, 16, 16, 0, 0});
        w.animes = std::move(animes);
        return w;
    }
    // A sound of the sound folder that plays for the given milliseconds.
    void PutSound(const std::string& name, int milliseconds, uint16_t channels = 1) {
        const std::vector<int16_t> samples(static_cast<std::size_t>(22050 * milliseconds / 1000 * channels),
                                           1000);
        folders->Put("sound/" + name + ".wav",
                     Fixture::MakeWave({1, channels, 22050, 16}, Fixture::Pcm16(samples)));
    }
    // Mixes the output on by the given milliseconds.
    static void Play(int milliseconds) {
        std::vector<int16_t> out(static_cast<std::size_t>(44100 * milliseconds / 1000 * 2));
        Plat_DsoundRender(out.data(), out.size() / 2);
    }

    HWND window = nullptr;
    std::unique_ptr<Fixture::ShareTextures> pictures;
};
