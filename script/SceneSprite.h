// The scene's animated pictures (stand pictures, the mascot) through the
// calls they make of the light sprite player. One factory makes them; tests
// may put their own in its place.
#pragma once

#include <cstdint>

class SceneSprite;
// Step and end callbacks: 0 ends this step of the player.
using SceneSpriteCallback = int (*)(SceneSprite* sprite, int milliseconds, uintptr_t user);

// Play flags: visible, running, loop (25); running and loop but hidden (24).
constexpr int SCENESPRITE_PLAY = 25;
constexpr int SCENESPRITE_PLAY_HIDDEN = 24;

class SceneSprite {
  public:
    virtual ~SceneSprite() = default;
    // 1, or 0 when no animation has that name.
    virtual int Play(const char* animation, int flags) = 0;
    virtual const char* GetName() const = 0; // the animation playing
    virtual void SetVisible(bool on) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetPosition(int x, int y) = 0;
    virtual void GetPosition(int* x, int* y) const = 0;
    virtual void SetScale(float x, float y) = 0;
    virtual void SetFilter(int filter) = 0;
    virtual void SetStepCallback(SceneSpriteCallback callback, uintptr_t user) = 0;
    virtual void SetEndCallback(SceneSpriteCallback callback, uintptr_t user) = 0;
    virtual void Draw() = 0;
};

// Makes a picture of a file of the sprite path kind; null when the file
// cannot be loaded.
extern SceneSprite* (*SceneSprite_Create)(const char* file);
// The factory's own choice: an instance of the light sprite player.
SceneSprite* SceneSprite_CreateAnime(const char* file);
void SceneSprite_Delete(SceneSprite* sprite);
