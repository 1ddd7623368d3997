/*
 * Runs two table-driven families of controllers: songs that step through a row of note cells, and
 * bursts that throw bubbles and smoke. Registration ties effect numbers to launchers, which turn
 * the number into a table index and start a controller. The constructor does the one-time light
 * and sound, then Update asks EmitCountThisFrame how much is due and spawns it until it returns
 * false. A song also holds the music volume down from its construction to its destruction.
 */
#include "effect/catalogue/SongsAndBubbles.h"

#include <cmath>
#include <new>

#include "effect/catalogue/CatalogueBillboards.h"
#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/Finisher.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecondFamily.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"

namespace {

constexpr float Pi = 3.1415927f;
// A rest in the element type of the steps array. At -1 it lies outside the sheet cells 0 to 15, so
// it cannot clash with a note.
constexpr int8_t R = static_cast<int8_t>(SONG_REST);

// The top byte of each colour, 0x64 in all four rows, is the alpha handed to the notes; the light
// flash replaces it with full alpha.
constexpr SongRow Songs[4] = {
    {0x646464C8, "ef500", {3, R, 3, R, 0, R, R, R, 3, R, 3, R, 0, R, R, R}},
    {0x64969632, "ef501", {5, R, 5, R, 5, R, 5, R, 5, R, 5, R, 5, R, 5, R}},
    {0x6432C832, "ef502", {11, R, R, 1, 11, R, 8, R, 11, R, 9, R, R, 9, R, 1}},
    {0x64C86496, "ef503", {3, R, 11, 11, 0, R, R, R, 3, R, 11, 11, 0, R, R, R}},
};

// These words carry no alpha, so every use has to add one: the flash ORs in 0xFF and the particles
// get a random value through Kit_Alpha.
constexpr BubbleColours Bubbles[8] = {
    {0x64FA14, 0x32C832, 0x145014}, {0xC8C840, 0xFFFFFF, 0x3C3C14}, {0xFF80C0, 0xFFFFFF, 0xC86496},
    {0xFF4040, 0xFFFFFF, 0xC83232}, {0xFF8040, 0xFFFFFF, 0xC86432}, {0x6464C8, 0xFFFFFF, 0x3232C8},
    {0x8040C0, 0xFFFFFF, 0x643296}, {0xFF6440, 0xFFFFFF, 0x502014},
};

} // namespace

// The index is unsigned, so a negative number cast to it becomes huge and falls back to song 0 as
// well.
const SongRow& Song_Row(uint32_t song) {
    return Songs[song < 4 ? song : 0];
}

const BubbleColours& BubbleBurst_Colours(int32_t set) {
    return Bubbles[set >= 0 && set < 8 ? set : 0];
}

// ---- Songs --------------------------------------------------------------------------

CSongNotes::CSongNotes(uint32_t song_, double tempo_, const D3DXVECTOR3& centre_, float size_)
    : CEffect(6, 0.0f, true), song(song_ < 4 ? song_ : 0), tempo(tempo_), centre(centre_), size(size_),
      colour(Song_Row(song).colour) {
    // A note's life, also used to time the flash. At tempo 0.5 it is 1.6 s, so the long branch
    // applies and the flash gets 2.2 and 0.8 as its second and third times.
    const float c = static_cast<float>(0.8 / tempo);
    const bool longHold = c > 0.8f;
    LightFlash(0.4f, longHold ? c - 0.8f + 1.4f : 1.4f, longHold ? 0.8f : c, centre,
               LightFlash_Colour(colour | 0xFF000000u), 10 * size);
    Catalogue_Sound(Song_Row(song).sound);
    MusicVolumeFade_Launch(1.0f, 1.0f, 0.5f);
}

CSongNotes::~CSongNotes() {
    MusicVolumeFade_Back(1.0f, 0.5f);
}

// Plays the steps that fall due in this frame. At tempo 0.5 a step takes 0.1 s and StepCount is
// 24, so the row of sixteen plays once and then its first half again, 2.4 s in all.
bool CSongNotes::Update(float dt) {
    const int32_t n = EmitCountThisFrame(StepTime(), elapsed, dt);
    const float life = static_cast<float>(0.8 / tempo);
    for (int32_t e = 0; e < n; ++e) {
        const int32_t note = Song_Row(song).steps[step % SONG_STEPS];
        if (note != SONG_REST) {
            const D3DXVECTOR3 across = RandDirectionXZ();
            // The square root spreads the notes evenly over a disc of five sizes; a plain random
            // factor would crowd them at the centre.
            const float reach = std::sqrt(RandUnit()) * size * 5;
            const float rise = RandRange(2.5f, 5.0f) * size;
            const D3DXVECTOR3 start = centre + across * reach + D3DXVECTOR3(0, rise, 0);
            // The start is at least 2.5 sizes up and the bob drops at most 2, so a note stays at
            // least half a size above the centre.
            const D3DXVECTOR3 bob = start + D3DXVECTOR3(0, RandRange(-2, 2) * size, 0);
            const float m = RandRange(1.2f, 1.5f) * size;
            const float M = RandRange(1.1f, 1.5f) * m;
            const float tilt = RandRange(-0.3141593f, 0.3141593f);
            Kit_FloatingNote(start, bob, m, M, tilt, note, colour, life, 2, Ease_AbsSine2);
        }
        // Rests advance the step too, or they would take no time and the rhythm would be lost.
        if (++step >= StepCount()) return false;
    }
    return true;
}

// ---- Bubble bursts ------------------------------------------------------------------

CBubbleBurst::CBubbleBurst(const BubbleColours& colours, const D3DXVECTOR3& centre_, bool isLast)
    : CEffect(6, 0.0f, true), mainColour(colours.main), smokeColourA(colours.smokeA),
      smokeColourB(colours.smokeB), centre(centre_) {
    LightFlash(0.3f, 0.4f, 0.3f, centre, LightFlash_Colour(mainColour | 0xFF000000u), 8);
    if (isLast) Catalogue_Sound("ef073");
}

// Dividing by speed shortens intervals and lives alike. At 2.5 a bubble is due every 0.012 s and
// smoke every 0.04 s, and a bubble lives 0.32 to 0.56 s.
bool CBubbleBurst::Update(float dt) {
    const float s = static_cast<float>(speed);
    const int32_t bubbles = EmitCountThisFrame(0.03 / speed, elapsed, dt);
    for (int32_t i = 0; i < bubbles; ++i) {
        const float life = RandRange(0.8f, 1.4f) / s;
        const D3DXVECTOR3 u = RandDirectionXZ();
        const float half = RandRange(0.2f, 0.8f);
        const float turn = RandAngleTo(2 * Pi);
        const D3DCOLOR tint = Kit_Alpha(mainColour, static_cast<uint32_t>(RandIntRange(120, 160)));
        // The four frames play once over the life and the last one holds.
        const SpriteSheetDesc sheet(life, 2, 2, Ease_Cube, -1, 0);
        auto* bubble =
            new (std::nothrow) CBillboardSheet(sheet, Kit_Desc(centre + u, half, turn, tint), life, 1);
        if (!bubble) continue;
        // The same direction u sets the starting offset and the velocity, so each bubble flies
        // straight away from the centre.
        const D3DXVECTOR3 velocity = u * RandRange(5, 10);
        bubble->positionTrack.SetVec3Pair(velocity, D3DXVECTOR3(0, RandRange(1, 3), 0), Ease_Sqrt,
                                          &Track_BallisticVec3);
        Spawn_Envelope(bubble, 0.2f, 1.0f);
        bubble->current.colour &= 0x00FFFFFF; // unseen until its first update
        Spawn_Add("bubble_00", bubble);
    }
    const int32_t smokes = EmitCountThisFrame(0.1 / speed, elapsed, dt);
    for (int32_t i = 0; i < smokes; ++i) {
        // Both colours share one offset, so the two smoke triplets overlap and mix; only their
        // alphas are drawn separately.
        const D3DXVECTOR3 offset = RandInShell(2, 3);
        for (D3DCOLOR rgb : {smokeColourA, smokeColourB})
            SpawnSmokeTriplet(centre, 2.5f, Kit_Alpha(rgb, static_cast<uint32_t>(RandIntRange(40, 80))),
                              offset, s);
    }
    return elapsed < 1 / s;
}

// ---- Registration -------------------------------------------------------------------

namespace {

// Numbers 61 to 64 become songs 0 to 3.
CEffect* LaunchSong(const EffectLaunch& l) {
    return Controller_Launch<CSongNotes>(static_cast<uint32_t>(l.number - 61), 0.5, l.point, 1.0f);
}

CEffect* LaunchBubbleBurst(const EffectLaunch& l) {
    return Controller_Launch<CBubbleBurst>(BubbleBurst_Colours(l.number - 185), l.point, l.IsLast());
}

} // namespace

void SongsAndBubbles_Register() {
    for (int32_t number = 61; number <= 64; ++number)
        Effect_RegisterLauncher(number, LaunchSong);
    for (int32_t number = 185; number <= 192; ++number)
        Effect_RegisterLauncher(number, LaunchBubbleBurst);
}
