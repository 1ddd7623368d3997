// What every piece on the board shares: its place (the battle, its board
// position and cell, the last position that lay on the board) and, for
// pieces that touch the ground, a collision probe that follows it and draws
// its shadow. BTLPLACE fills the placement operations of a piece interface
// (BTLUNIT, BREAKABLE); the concrete piece adds its sizes, heights and
// SetPosition.
#pragma once

#include <algorithm>
#include <cmath>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleSystem.h"
#include "field/Collision.h"

// Radius and height of a new piece's probe.
constexpr float BTLPIECE_PROBE_RADIUS = 2.0f;
constexpr float BTLPIECE_PROBE_HEIGHT = 4.0f;

template <class Interface> class BTLPLACE : public Interface {
  public:
    explicit BTLPLACE(BATTLESYSTEM* battle)
        : battle(battle), probe(D3DXVECTOR3(0, 0, 0), BTLPIECE_PROBE_RADIUS, BTLPIECE_PROBE_HEIGHT) {}

    // Each default asks the other: a piece overrides at least one of them.
    float GetSizeInCells() override {
        if (!battle) return 0;
        const FloatTriple a = battle->grid.WorldToGrid(D3DXVECTOR3(0, 0, 0));
        const FloatTriple b = battle->grid.WorldToGrid(D3DXVECTOR3(this->GetSize(), 0, 0));
        return std::hypot(b.x - a.x, b.z - a.z);
    }
    float GetSize() override {
        if (!battle) return 0;
        const D3DXVECTOR3 a = battle->grid.GridToWorld(FloatTriple{0, 0, 0});
        const D3DXVECTOR3 b = battle->grid.GridToWorld(FloatTriple{this->GetSizeInCells(), 0, 0});
        return std::hypot(b.x - a.x, b.z - a.z);
    }
    FloatTriple GetLastBoardPosition() const override { return lastBoard; }
    FloatTriple GetPosition() const override { return position; }
    GRIDPOINT GetCell() const override { return cell; }
    void SetCell(const GRIDPOINT& to, int32_t snapMode, bool force) override {
        this->SetPosition(FloatTriple::FromIntTriple(to), snapMode, force);
    }
    FloatTriple* GetUpperPoint(FloatTriple* out) override { return ToBoard(out, this->GetUpperHeight()); }
    FloatTriple* GetMiddlePoint(FloatTriple* out) override {
        return ToBoard(out, (this->GetUpperHeight() + this->GetLowerHeight()) * 0.5f);
    }
    FloatTriple* GetLowerPoint(FloatTriple* out) override { return ToBoard(out, this->GetLowerHeight()); }
    D3DXVECTOR3* GetUpperWorldPoint(D3DXVECTOR3* out) override {
        return WorldPoint(out, this->GetUpperHeight());
    }
    D3DXVECTOR3* GetMiddleWorldPoint(D3DXVECTOR3* out) override {
        return WorldPoint(out, (this->GetUpperHeight() + this->GetLowerHeight()) * 0.5f);
    }
    D3DXVECTOR3* GetLowerWorldPoint(D3DXVECTOR3* out) override {
        return WorldPoint(out, this->GetLowerHeight());
    }

    // The ground shadow at the alpha (clamped to 0-255), while the drawing
    // group is on.
    void DrawShadow(int32_t alpha) {
        if (!this->IsGroupBOn()) return;
        const D3DCOLOR color = (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0x00FFFFFFu;
        const D3DXVECTOR2 scale(1, 1);
        Collision_DrawShadow(&probe, 0, 0, color, &scale);
    }
    void MoveProbe(const D3DXVECTOR3& world) { Collision_MoveProbe(&probe, &world); }
    void MoveProbeToPosition(const FloatTriple& at) {
        if (battle) MoveProbe(battle->grid.GridToWorld3D(at, 0));
    }
    // Radius through (size 1 -> 2, size 4 -> 5) times x, height the upper
    // height times y.
    void SetProbeSize(float x, float y) {
        probe.SetRadius((this->GetSize() + 1.0f) * x);
        probe.Height = this->GetUpperHeight() * y;
    }
    const CollisionProbe& GetProbe() const { return probe; }
    BATTLESYSTEM* GetBattle() const { return battle; }

  protected:
    // The offset the piece is drawn away from its place (board space).
    virtual FloatTriple PlaceOffset() const { return FloatTriple{0, 0, 0}; }

    D3DXVECTOR3* WorldPoint(D3DXVECTOR3* out, float raise) {
        const FloatTriple offset = PlaceOffset();
        const FloatTriple at{lastBoard.x + offset.x, lastBoard.z + offset.z, lastBoard.level + offset.level};
        *out = battle ? battle->grid.GridToWorld3D(at, 0) : D3DXVECTOR3(at.x, at.level, at.z);
        out->y += raise;
        return out;
    }
    FloatTriple* ToBoard(FloatTriple* out, float raise) {
        D3DXVECTOR3 world;
        WorldPoint(&world, raise);
        *out = battle ? battle->grid.WorldToGrid3D(world, 0) : FloatTriple{world.x, world.z, world.y};
        return out;
    }

    BATTLESYSTEM* battle;
    FloatTriple position{0, 0, 0};
    GRIDPOINT cell{0, 0, 0};
    FloatTriple lastBoard{0, 0, 0};
    CollisionProbe probe;
};
