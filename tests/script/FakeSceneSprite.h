// A scene sprite that knows a list of animation names and records what it was
// told, installed as the scene's sprite factory.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "script/SceneSprite.h"

class FakeSceneSprite : public SceneSprite {
  public:
    explicit FakeSceneSprite(std::set<std::string> names) : animations(std::move(names)) { ++Live(); }
    ~FakeSceneSprite() override { --Live(); }
    int Play(const char* animation, int flags) override {
        if (!animations.count(animation)) return 0;
        current = animation;
        played.push_back(current);
        this->flags = flags;
        visible = (flags & 1) != 0;
        return 1;
    }
    const char* GetName() const override { return current.c_str(); }
    void SetVisible(bool on) override { visible = on; }
    bool IsVisible() const override { return visible; }
    void SetPosition(int px, int py) override {
        x = px;
        y = py;
    }
    void GetPosition(int* px, int* py) const override {
        *px = x;
        *py = y;
    }
    void SetScale(float sx, float) override { scale = sx; }
    void SetFilter(int f) override { filter = f; }
    void SetStepCallback(SceneSpriteCallback c, uintptr_t u) override {
        step = c;
        stepUser = u;
    }
    void SetEndCallback(SceneSpriteCallback c, uintptr_t u) override {
        end = c;
        endUser = u;
    }
    void Draw() override { ++draws; }

    // What the player would do at the end of a pass and at a step.
    int End() { return end ? end(this, 0, endUser) : 1; }
    int Step(int ms) { return step ? step(this, ms, stepUser) : 1; }

    static int& Live() {
        static int live = 0;
        return live;
    }
    // Files the factory was asked for, and the names every new sprite knows;
    // a file named "missing..." fails.
    static std::vector<std::string>& Requests() {
        static std::vector<std::string> r;
        return r;
    }
    static std::set<std::string>& Known() {
        static std::set<std::string> k{"begin", "stand", "wink", "awake", "sleep", "goodnight", "pogwit"};
        return k;
    }
    static std::vector<FakeSceneSprite*>& Made() {
        static std::vector<FakeSceneSprite*> m;
        return m;
    }
    static void Install() {
        Requests().clear();
        Made().clear();
        SceneSprite_Create = [](const char* file) -> SceneSprite* {
            Requests().push_back(file);
            if (std::string(file).find("missing") != std::string::npos) return nullptr;
            auto* s = new FakeSceneSprite(Known());
            Made().push_back(s);
            return s;
        };
    }

    std::set<std::string> animations;
    std::string current;
    std::vector<std::string> played;
    int flags = 0;
    bool visible = false;
    int x = 0, y = 0;
    float scale = 0;
    int filter = 0;
    int draws = 0;
    SceneSpriteCallback step = nullptr, end = nullptr;
    uintptr_t stepUser = 0, endUser = 0;
};
