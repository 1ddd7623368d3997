// Reads a KGA/KGX file from arbitrary bytes with the SpriteAnime player's
// reader and, when it loads, plays, steps, draws and measures every animation
// it compiled, checking what the player promises its owners.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "fuzz/MemoryTempFolder.h"
#include "fuzz/sprite_fuzz_common.h"
#include "platform/win32/folders.h"
#include "sprite/SpriteAnime.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/NullDevice.h"

namespace {

// A program folder with the pictures the seeds name, and the null device.
struct World {
    World() {
        LogEnabled = 0;
        root = MemoryTempFolder("spriteanime_fuzz");
        std::filesystem::create_directories(root / "prog" / "sprite");
        std::filesystem::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
        // Four by four pixels of four bytes each make the 64 bytes, all 0xFF: an opaque white
        // picture.
        const std::vector<std::uint8_t> png = WritePngRgba(4, 4, std::vector<std::uint8_t>(64, 0xFF));
        for (const char* name : {"a.png", "b.png"}) {
            std::ofstream f(root / "prog" / "sprite" / name, std::ios::binary);
            f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
        // Only the pictures are written to the folder. The animation itself is handed over from
        // memory, and this path merely names it.
        path = (root / "prog").string() + "/sprite\\fuzz.kga";
        Fixture_CreateNullDevice(64, 64);
        // The scene is begun once and stays open, because each input draws without beginning one
        // of its own.
        D3DApp->Device->BeginScene();
    }
    std::filesystem::path root;
    std::string path;
};

int32_t Keep(SpriteAnime*, int32_t, uintptr_t) {
    return 1;
}

void CheckData(const SpriteAnimeData& data) {
    using SpriteFuzz::Expect;
    // The limit is in bytes and each entry counts as two.
    Expect(data.Ops.size() * 2 <= SPRITEANIME_OPS_BYTES);
    Expect(data.SoundCount <= SPRITEANIME_SOUNDS);
    // The two lists run in parallel, so one image index serves both.
    Expect(data.Textures.size() == data.BlendModes.size());
    for (const auto& page : data.PagePieces)
        for (int32_t index : page) {
            Expect(index >= 0 && static_cast<std::size_t>(index) < data.Pieces.size());
            const SpriteAnimePiece& piece = data.Pieces[static_cast<std::size_t>(index)];
            Expect(piece.Image >= 0 && static_cast<std::size_t>(piece.Image) < data.Textures.size());
            // Just the images that a page reaches through its pieces must have a texture; others
            // are not looked at here.
            Expect(data.Textures[static_cast<std::size_t>(piece.Image)] != nullptr);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    // The loader takes a 32-bit size, and the cast below would cut a larger one short.
    if (size > 0xFFFFFFFFu) return 0;
    SpriteAnimeData* loaded =
        SpriteAnimeData::LoadFromMemory(world.path.c_str(), "fuzz.kga", data, static_cast<DWORD>(size));
    if (!loaded) return 0;
    CheckData(*loaded);
    {
        // The inner block destroys the player before the final check, which expects no player and
        // no data to be left.
        SpriteAnime anime;
        // The upper-case name must find the data loaded above as "fuzz.kga", the same object and
        // not a second copy.
        SpriteFuzz::Expect(anime.Load("FUZZ.KGA") == 1 && anime.Data == loaded);
        // Gives up the loader's reference. The data is still used below, so from here on the
        // player's own reference must keep it alive.
        loaded->Release();
        anime.SetEventCallback(Keep, 0);
        anime.SetEndCallback(Keep, 0);
        for (const std::string& name : loaded->AnimeNames()) {
            SpriteFuzz::Expect(anime.Play(name.c_str(), SPRITEANIME_PLAY | SPRITEANIME_MIRRORX, 0) == 1);
            // The steps go from no time at all to a jump across many frames, and add up to 5300 ms
            // for each animation.
            for (int32_t ms : {0, 1, 16, 33, 250, 5000}) {
                SpriteFuzz::Expect(anime.Step(ms) == 1);
                anime.Draw();
                SpriteFuzz::Expect(anime.CurrentPage >= -1 && anime.CurrentPage < SAOP_FIRST_MARKER);
                // The moved count is bounded by the moving count only while pages are moving; at 0
                // any leftover value is accepted.
                SpriteFuzz::Expect(anime.MovedPages <= anime.MovingPages || anime.MovingPages == 0);
            }
            SpriteFuzz::Expect(SpriteAnime_GetDuration(&anime, name.c_str(), 1 << 20) >= 0);
            SpriteFuzz::Expect(SpriteAnime_Count() == 1);
        }
    }
    // The null device keeps every draw for inspection: a long run would
    // otherwise hold all of them.
    Plat_NullDevice::From(D3DApp->Device)->ClearRecords();
    // Each input uses the same name, so data left behind here could be found by the next one.
    SpriteFuzz::Expect(SpriteAnime_Count() == 0 && !SpriteAnimeData::Find("fuzz.kga"));
    return 0;
}
