// Checks shared by the sprite-file fuzzers: what a compiled animation and a
// loaded file promise their players, verified after every input.
#pragma once

#include <cstdlib>
#include <cstring>

#include "sprite/BillboardAnime.h"
#include "sprite/BillboardShare.h"

namespace SpriteFuzz {

inline void Expect(bool holds) {
    if (!holds) std::abort();
}

// Compiles the animation and checks its frames, events and strings.
inline void CheckAnime(BillboardAnime& anime, int32_t flavour) {
    // The frames stay a reference into the animation, so nothing below may compile it again while
    // they are being walked.
    const std::vector<AnimeFrame>& frames = anime.Parse(flavour, "fuzz");
    Expect(anime.IsCompiled());
    // Counts frames and events together, because the compile limit checked below covers their sum
    // and not either one alone.
    std::size_t cells = frames.size();
    double at = 0;
    const std::size_t strings = anime.GetStrings().size();
    for (const AnimeFrame& f : frames) {
        Expect(f.page >= 0 && f.duration > 0);
        // Frames must tile the time line from 0 without gaps, compared exactly, so a start has to
        // be the very end of the frame before. The end may equal the start although the duration
        // is positive: in a double, 1e17 + 1 is still 1e17.
        Expect(f.start == at && f.end >= f.start);
        at = f.end;
        cells += f.events.size();
        for (const AnimeEvent& e : f.events) {
            switch (e.kind) {
            case ANIME_EVENT_LETTER:
                Expect(e.value >= 0 && e.value < 8);
                break;
            case ANIME_EVENT_SOUND:
                // -1 is the one value accepted outside the string table; any other must be a valid
                // index into it.
                Expect(e.value == -1 || (e.value >= 0 && static_cast<std::size_t>(e.value) < strings));
                break;
            case ANIME_EVENT_MOVE:
            case ANIME_EVENT_ROTATE:
                Expect(e.end >= e.start && e.start >= 0);
                break;
            default:
                // An event kind without a case above aborts, so a new kind needs its own range
                // check here.
                Expect(false);
            }
        }
    }
    Expect(cells <= ANIME_COMPILE_LIMIT + 8);
    // With no frames the running end is still 0, and the duration must then be 0 too.
    Expect(anime.GetDuration() == at);
    for (const auto& [letter, times] : anime.GetEventTable())
        Expect(letter >= 0 && letter < 8 && !times.empty());
    const int32_t count = anime.StringCount(flavour);
    Expect(count >= 0 && static_cast<std::size_t>(count) <= strings);
    // Probes one index past each end: with a count of 2 it asks for -1, 0, 1 and 2, and only 0 and
    // 1 may give a string.
    for (int32_t i = -1; i <= count; ++i) {
        const char* s = anime.String(i, flavour);
        Expect((s != nullptr) == (i >= 0 && i < count));
        if (s) Expect(std::strlen(s) > 0);
    }
}

// Walks everything a loaded file offers and checks the layering rules.
inline void CheckShare(BillboardShare& share) {
    const int32_t flavour = share.Is3D ? ANIME_FLAVOUR_KGX : ANIME_FLAVOUR_KGA;
    const int32_t pages = share.GetPageCount();
    Expect(pages > 0 && static_cast<std::size_t>(pages) == share.Points.size());
    for (int32_t p = 0; p < pages; ++p) {
        for (const SharePiece& piece : share.GetPage(p)->Pieces) {
            Expect(piece.Image >= 0 && static_cast<std::size_t>(piece.Image) < share.Images.size());
            Expect(piece.BlendMode >= 0 && piece.BlendMode <= 4);
            // Angles must already be wrapped into one turn, from 0 up to but not including two pi.
            // A NaN fails as well, since both comparisons are then false.
            for (float angle : {piece.Rotation.x, piece.Rotation.y, piece.Rotation.z})
                Expect(angle >= 0 && angle < 6.2831855f);
            Expect(!piece.HasTransform || piece.Kgx);
        }
        D3DXVECTOR3 point;
        for (int32_t i = -1; i <= share.GetPointCount(p); ++i)
            Expect(share.GetPoint(p, i, &point) == (i >= 0 && i < share.GetPointCount(p)));
    }
    for (int32_t i = 0; i < share.GetAnimeCount(); ++i) {
        Expect(share.GetAnimeName(i) && share.GetAnimeName(i)[0]);
        // Only some match is required, not the same index, so two animations may carry one name.
        Expect(share.FindAnime(share.GetAnimeName(i)) != nullptr);
        CheckAnime(share.Animes[static_cast<std::size_t>(i)].Anime, flavour);
    }
    const ShareCloth& cloth = share.GetCloth();
    Expect(!cloth.Pending && cloth.Order.size() <= 32768 && cloth.PageMap.size() <= 32768);
    Expect(cloth.HasPageMap == !cloth.PageMap.empty());
    const auto mapped = static_cast<int32_t>(cloth.PageMap.size());
    // Outside the map a page number must come back unchanged. With three mapped pages, -1 and 3
    // return themselves; with none, -1 and 0 do.
    for (int32_t p = -1; p <= mapped; ++p)
        Expect(share.MapPage(p) == (p >= 0 && p < mapped ? cloth.PageMap[static_cast<std::size_t>(p)] : p));
}

} // namespace SpriteFuzz
