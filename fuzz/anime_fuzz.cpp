// Compiles arbitrary bytes as an animation script, in both flavours, and as
// the layering rules of a file's "@CLOTH" animation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/Log.h"
#include "fuzz/sprite_fuzz_common.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/ShareTextures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LogEnabled = 0;
    if (size > 0xFFFF) return 0; // the file format's longest text
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int32_t flavour : {ANIME_FLAVOUR_KGA, ANIME_FLAVOUR_KGX}) {
        BillboardAnime anime;
        anime.SetText(text.data(), text.size());
        SpriteFuzz::CheckAnime(anime, flavour);
    }

    Fixture::ShareTextures textures;
    Fixture::KgaWriter w = Fixture::KgaWriter::Minimal("KGX5", "P0");
    w.animes.push_back({"@CLOTH", text});
    const std::vector<BYTE> file = w.Build();
    if (file.size() <= 0xFFFF) {
        BillboardShare* share = new BillboardShare("cloth.kgx", true);
        SpriteFuzz::Expect(
            share->Load("cloth.kgx", nullptr, file.data(), static_cast<DWORD>(file.size()), 0));
        SpriteFuzz::CheckShare(*share);
        share->Release();
    }
    return 0;
}
