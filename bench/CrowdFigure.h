// The sprite files of the crowd benchmarks: "sprite/figure.kgx" and
// "sprite/figure.kga", four pages of a grey figure and its darkening shadow.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/KgaWriter.h"

inline std::vector<BYTE> CrowdFigureAnimation(const char* magic) {
    Fixture::KgaWriter w(magic);
    w.images = {{"body.png", 0}, {"shade.png", 3}};
    w.pages = 4;
    for (uint16_t p = 0; p < 4; ++p) {
        w.pieces.push_back({0, p, static_cast<int16_t>(p * 16), 0, 16, 48, -8, -48});
        w.pieces.push_back({1, p, 0, 0, 16, 8, -8, -4});
    }
    w.animes = {{"walk", "S100 P0 1 2 3"}};
    return w.Build();
}

inline void PutCrowdFigure(const ArchiveFolders& folders) {
    folders.Put("sprite/body.png", WritePngSolid(64, 64, 0xC0C0C0C0));
    folders.Put("sprite/shade.png", WritePngSolid(16, 8, 0xC0C0C0C0));
    folders.Put("sprite/figure.kgx", CrowdFigureAnimation("KGX4"));
    folders.Put("sprite/figure.kga", CrowdFigureAnimation("KGA4"));
}
