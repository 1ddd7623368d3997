// Two small families told by tables: the songs (61-64), a melody of musical
// notes floating over the target while the music is turned down, and the
// bubble bursts (185-192), coloured bubbles and smoke boiling out of the
// target for 0.4 s in eight colour sets.
#pragma once

#include <cstdint>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

// The rows of the song table: glow colour, sound and sixteen steps, each a
// cell of the 4 x 4 sheet "musical01" or SONG_REST.
constexpr int32_t SONG_REST = -1;
constexpr int32_t SONG_STEPS = 16;
struct SongRow {
    D3DCOLOR colour;
    const char* sound;
    int8_t steps[SONG_STEPS];
};
const SongRow& Song_Row(uint32_t song); // songs 0-3; others take song 0

class CSongNotes : public CEffect {
  public:
    // Flashes the song's colour, plays its sound and fades the music down.
    CSongNotes(uint32_t song, double tempo, const D3DXVECTOR3& centre, float size);
    // Fades the music back up (at once while the effects are cleared).
    ~CSongNotes() override;
    bool Update(float dt) override;

    // Seconds per step, and the steps a song plays (rests count).
    double StepTime() const { return 0.05 / tempo; }
    int32_t StepCount() const { return static_cast<int32_t>(tempo * 48); }

    uint32_t song;
    double tempo;
    D3DXVECTOR3 centre;
    float size;
    D3DCOLOR colour;
    int32_t step = 0;
};

struct BubbleColours {
    D3DCOLOR main, smokeA, smokeB; // RGB words
};
// The set of numbers 185-192 (index 0-7).
const BubbleColours& BubbleBurst_Colours(int32_t set);

class CBubbleBurst : public CEffect {
  public:
    CBubbleBurst(const BubbleColours& colours, const D3DXVECTOR3& centre, bool isLast);
    bool Update(float dt) override;

    D3DCOLOR mainColour, smokeColourA, smokeColourB;
    D3DXVECTOR3 centre;
    double speed = 2.5;
};

void SongsAndBubbles_Register();
