// Builds anime functions from an arbitrary command container, measures them
// and runs them on a fake visual: every entry of the file and the standard
// animes, their lengths, marker lists and a few seconds of play.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "battle/units/AnimeFunction.h"
#include "engine/core/Log.h"
#include "tests/fixtures/AnimeFakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LogEnabled = 0;
    std::vector<BYTE> bytes(data, data + size);
    ANIMEFILE file("fuzz.kcc", new Fixture::MemorySource(bytes, "fuzz.kcc"));
    std::vector<ANIMEID> animes{ANIMEID::FromKind(ANIMEKIND_STAND), ANIMEID::FromKind(ANIMEKIND_JUMP, 2),
                                ANIMEID::FromName("X")};
    if (!file.IsEmpty()) {
        const int count = file.kcc.EntryCount();
        for (int i = 0; i < count && i < 16; ++i)
            animes.push_back(ANIMEID::FromName(file.kcc.GetEntry(i).GetName()));
    }
    const int32_t markers[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (const ANIMEID& anime : animes) {
        Fixture::FakeVisual visual({{"X", {0.5, {{0, {0.1, 0.4}}, {3, {0.2}}}}},
                                    {"STAND", {0.25, {{1, {0.0}}}}},
                                    {"JUMP02", {1.0, {}}}});
        visual.UseFile(&file);
        visual.GetAnimeLength(anime);
        visual.GetAnimeMarkers(anime, markers);
        if (visual.PlayAnime(anime))
            for (int step = 0; step < 240; ++step)
                visual.Step(1.0 / 60.0);
        visual.GetAnimeLength(ANIMEID());
    }
    return 0;
}
