// The scene's animated pictures are instances of the light sprite player; this
// puts the scene's calls onto it.
#include "script/SceneSprite.h"
#include "sprite/SpriteAnime.h"

namespace {

// Forwards each call to a player instance that may vanish before this object does. Every method
// therefore asks Live() first and falls back to a harmless result: 0, an empty name, hidden, or
// position 0, 0.
class AnimeSceneSprite final : public SceneSprite {
  public:
    // The instance must not be null, as its handle is read here; SceneSprite_CreateAnime checks
    // that.
    explicit AnimeSceneSprite(SpriteAnime* anime) : m_anime(anime), m_handle(anime->Handle()) {}
    // Deletes the instance only if it still exists, which prevents a second delete after the
    // player's own shut-down.
    ~AnimeSceneSprite() override {
        if (SpriteAnime* anime = Live()) SpriteAnime_Delete(anime);
    }

    int Play(const char* animation, int flags) override {
        SpriteAnime* anime = Live();
        return anime ? anime->Play(animation, flags, 0) : 0;
    }
    const char* GetName() const override {
        const SpriteAnime* anime = Live();
        return anime ? anime->GetName() : "";
    }
    void SetVisible(bool on) override {
        if (SpriteAnime* anime = Live()) anime->SetVisible(on);
    }
    bool IsVisible() const override {
        const SpriteAnime* anime = Live();
        return anime && anime->IsVisible();
    }
    void SetPosition(int x, int y) override {
        if (SpriteAnime* anime = Live()) anime->SetPosition(x, y);
    }
    void GetPosition(int* x, int* y) const override {
        if (const SpriteAnime* anime = Live()) {
            anime->GetPosition(x, y);
            return;
        }
        if (x) *x = 0;
        if (y) *y = 0;
    }
    void SetScale(float x, float y) override {
        if (SpriteAnime* anime = Live()) anime->SetScale(x, y);
    }
    void SetFilter(int filter) override {
        if (SpriteAnime* anime = Live()) anime->SetFilter(filter);
    }
    // The scene's callback is kept here and the player gets OnStep with this object as user value,
    // since the two callback types differ in their first parameter. A null callback also removes
    // the player's.
    void SetStepCallback(SceneSpriteCallback callback, uintptr_t user) override {
        m_step = {callback, user};
        if (SpriteAnime* anime = Live())
            anime->SetStepCallback(callback ? &AnimeSceneSprite::OnStep : nullptr, reinterpret_cast<uintptr_t>(this));
    }
    void SetEndCallback(SceneSpriteCallback callback, uintptr_t user) override {
        m_end = {callback, user};
        if (SpriteAnime* anime = Live())
            anime->SetEndCallback(callback ? &AnimeSceneSprite::OnEnd : nullptr, reinterpret_cast<uintptr_t>(this));
    }
    void Draw() override {
        if (SpriteAnime* anime = Live()) anime->Draw();
    }

  private:
    struct Hook {
        SceneSpriteCallback function = nullptr;
        uintptr_t user = 0;
    };

    // The player may have ended the instance itself (a shut-down deleting
    // every instance); the handle never names a later one at that address.
    SpriteAnime* Live() const { return SpriteAnime_Find(m_handle) == m_anime ? m_anime : nullptr; }

    // Turns the user value back into the wrapper and passes the wrapper on as the sprite. Without
    // a hook it returns 1, because 0 would end the player's step.
    static int32_t OnStep(SpriteAnime*, int32_t value, uintptr_t user) {
        auto* self = reinterpret_cast<AnimeSceneSprite*>(user);
        return self->m_step.function ? self->m_step.function(self, value, self->m_step.user) : 1;
    }
    // The callback may replace or clear m_end while it runs, as MascotRest does; its arguments
    // have been read by then.
    static int32_t OnEnd(SpriteAnime*, int32_t value, uintptr_t user) {
        auto* self = reinterpret_cast<AnimeSceneSprite*>(user);
        return self->m_end.function ? self->m_end.function(self, value, self->m_end.user) : 1;
    }

    // Compared in Live() before use, never followed directly.
    SpriteAnime* m_anime;
    SpriteAnimeHandle m_handle;
    Hook m_step;
    Hook m_end;
};

} // namespace

// The caller owns the result and frees it with SceneSprite_Delete.
SceneSprite* SceneSprite_CreateAnime(const char* file) {
    SpriteAnime* anime = SpriteAnime_Create(file);
    return anime ? new AnimeSceneSprite(anime) : nullptr;
}
