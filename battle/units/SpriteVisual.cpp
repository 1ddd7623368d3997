/*
 * Wraps one owned sprite as the visual of a unit. Load makes the sprite and hooks its callbacks
 * with this object as their user value; ReleaseSprite undoes both, and the destructor, Clear and a
 * new Load go through it. While there is no sprite, the getters fall back to fixed answers or
 * stored values. OnChannel3 works out the depth offset from two caches, circle in world space and
 * projected as the camera sees it, which ResetCircle makes stale.
 */
#include "battle/units/SpriteVisual.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSystem.h"
#include "engine/data/PathKind.h"
#include "field/BoardData.h"
#include "sprite/BillExtend.h"
#include "sprite/BillboardCore.h"
#include "sprite/DeviceGuards.h"

namespace {
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265358979f;

const ANIMEMARKERTABLE& NoMarkers() {
    static const ANIMEMARKERTABLE empty;
    return empty;
}

bool SameVector(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

ANIMATEOBJECT_BILLBOARD::ANIMATEOBJECT_BILLBOARD(BATTLESYSTEM* battle) : ANIMATEOBJECT_BASE(battle) {
    EnableChannel(BTLCH_DRAW3D, true);
    const CBoardData* board = battle ? battle->GetBoardData() : nullptr;
    if (board) {
        const float* cell = board->GetCellSize();
        // The mean of two cell sizes over the root of two is half the diagonal of a square cell: 2
        // by 2 gives 1.414. Without a board the radius stays 0 and all points fall on the centre.
        radius = (cell[0] + cell[2]) * 0.5f / std::sqrt(2.0f);
    }
    ResetCircle();
}

ANIMATEOBJECT_BILLBOARD::ANIMATEOBJECT_BILLBOARD(const ANIMATEOBJECT_BILLBOARD& other)
    : ANIMATEOBJECT_BASE(other), position(other.position), scale(other.scale), bias(other.bias),
      depthAdjust(other.depthAdjust), radius(other.radius) {
    ResetCircle();
    if (other.sprite) {
        Billboard* copy = Billboard_CopyFrom(new BillExtend, other.sprite, -1);
        sprite = static_cast<BillExtend*>(copy);
        if (sprite) {
            // The copy only measures: never drawn, and its callbacks are its own.
            sprite->SetEndCallback(nullptr, 0);
            sprite->SetEventCallback(nullptr, 0);
            sprite->SetVisible(false);
            sprite->SetMute(true);
            // This hooks the callbacks with the copy as user value, so the ends and letters of its
            // anime reach the copy and not the original.
            if (IsChannelEnabled(BTLCH_STEP) && other.sprite->IsPlaying()) EnableAnimeCallbacks(true);
        }
    }
}

ANIMATEOBJECT_BILLBOARD::~ANIMATEOBJECT_BILLBOARD() {
    ReleaseSprite();
}

void ANIMATEOBJECT_BILLBOARD::ResetCircle() {
    for (int i = 0; i < 9; ++i) {
        circle[i] = D3DXVECTOR3(kMinusInfinity, kMinusInfinity, kMinusInfinity);
        projected[i] = D3DXVECTOR3(kMinusInfinity, kMinusInfinity, kMinusInfinity);
    }
}

// The order matters: the callbacks go first and the member is emptied before the disposal, so
// nothing that happens during it can reach this object through a sprite that is going away.
void ANIMATEOBJECT_BILLBOARD::ReleaseSprite() {
    if (!sprite) return;
    sprite->SetEndCallback(nullptr, 0);
    sprite->SetEventCallback(nullptr, 0);
    Billboard* slot = sprite;
    sprite = nullptr;
    DestroyObject{}.Dispose(slot);
}

bool ANIMATEOBJECT_BILLBOARD::HasVisual() const {
    return sprite != nullptr;
}

void ANIMATEOBJECT_BILLBOARD::Clear() {
    ReleaseSprite();
    ANIMATEOBJECT_BASE::Clear();
    visualPath.clear();
    file = nullptr;
    fileFromSubName = false;
}

// Gives false, with no visual left, when the name is null or empty or the sprite cannot be loaded.
// An error text goes only to a stream that is still empty, so an earlier message survives.
bool ANIMATEOBJECT_BILLBOARD::Load(const char* loadName, const char* subName, bool withBias,
                                   std::ostringstream* error) {
    if (!loadName || !*loadName) {
        Clear();
        if (error && error->tellp() <= 0)
            *error << " A name was not specified at the time of a unit sprite load.";
        return false;
    }
    ReleaseSprite();
    bias = withBias;
    {
        TextureScaleGuard scale(TEXTURE_SCALE_CHAR, 1);
        const std::string relative = std::string(Battle_Text(4)) + loadName;
        visualPath = File_MakePath(PATH_SPRITE, relative.c_str());
        if (!visualPath.empty())
            sprite = static_cast<BillExtend*>(
                Billboard_Load(new BillExtend, visualPath.c_str(), SPRITEVISUAL_FLAGS));
    }
    if (!sprite) {
        // The message has to be built before Clear, which empties visualPath.
        if (error && error->tellp() <= 0) {
            *error << " Sprite was not able to be loaded. Name:" << visualPath << "(" << loadName << ")";
            if (subName && *subName) *error << " SubName:" << subName;
        }
        Clear();
        return false;
    }
    sprite->SetController(new BillDirectionController);
    const Battle::BTMAP_RECORD* map = battle ? battle->GetMapInfo() : nullptr;
    sprite->SetFieldValue(map ? map->scale : Battle::DefaultMapRecord.scale);
    sprite->SetWorldVertices(true);
    sprite->SetEndCallback(&OnSpriteEnd, reinterpret_cast<uintptr_t>(this));
    sprite->SetEventCallback(&OnSpriteLetter, reinterpret_cast<uintptr_t>(this));
    if (bias) sprite->SetUserParam(3, SPRITEVISUAL_BIAS);
    // With the caches stale, the next pass gives the new sprite its offset even if neither unit
    // nor camera has moved.
    ResetCircle();
    FindAnimeFile(loadName, subName);
    return true;
}

// The event counts only if it comes from the sprite held now; during a release the member is
// already null, so a late call is dropped.
int ANIMATEOBJECT_BILLBOARD::OnSpriteEnd(Billboard* billboard, double overflow, uintptr_t user) {
    auto* visual = reinterpret_cast<ANIMATEOBJECT_BILLBOARD*>(user);
    if (visual && visual->sprite == billboard) visual->OnLoopEnd(overflow);
    return 1;
}

int ANIMATEOBJECT_BILLBOARD::OnSpriteLetter(Billboard* billboard, int32_t letter, uintptr_t user) {
    auto* visual = reinterpret_cast<ANIMATEOBJECT_BILLBOARD*>(user);
    if (visual && visual->sprite == billboard) visual->OnSpriteEvent(letter);
    return 1;
}

// Both callbacks are off while the playing state changes, so a call caused by the change itself is
// not taken for an anime event.
void ANIMATEOBJECT_BILLBOARD::EnableAnimeCallbacks(bool on) {
    if (!sprite) return;
    sprite->SetEndCallback(nullptr, 0);
    sprite->SetEventCallback(nullptr, 0);
    sprite->SetPlaying(on);
    if (on) {
        sprite->SetEndCallback(&OnSpriteEnd, reinterpret_cast<uintptr_t>(this));
        sprite->SetEventCallback(&OnSpriteLetter, reinterpret_cast<uintptr_t>(this));
    }
}

// ---- Placement and looks -------------------------------------------------------

D3DXVECTOR3 ANIMATEOBJECT_BILLBOARD::GetPosition() {
    D3DXVECTOR3 at = position;
    if (sprite) sprite->GetWorldPosition(&at);
    // The stored position and the sprite's both include the lift: a unit set at height 1.0 is kept
    // at 1.2 and reads back as 1.0.
    at.y -= SPRITEVISUAL_LIFT;
    return at;
}

void ANIMATEOBJECT_BILLBOARD::SetPosition(const D3DXVECTOR3& to) {
    position = D3DXVECTOR3(to.x, to.y + SPRITEVISUAL_LIFT, to.z);
    if (sprite) sprite->SetWorldPosition(position);
}

float ANIMATEOBJECT_BILLBOARD::GetAngle() {
    return sprite ? sprite->GetDirection() : 0.0f;
}

void ANIMATEOBJECT_BILLBOARD::SetAngle(float angle) {
    if (sprite) sprite->SetDirection(angle);
}

D3DXVECTOR2 ANIMATEOBJECT_BILLBOARD::GetScale() {
    return sprite ? sprite->GetScaleXY() : scale;
}

void ANIMATEOBJECT_BILLBOARD::SetScale(float x, float y) {
    scale = D3DXVECTOR2(x, y);
    if (sprite) sprite->SetScaleXY(x, y);
}

int32_t ANIMATEOBJECT_BILLBOARD::GetAlpha() {
    return sprite ? static_cast<int32_t>(sprite->GetColor() >> 24) : 255;
}

void ANIMATEOBJECT_BILLBOARD::SetAlpha(int32_t alpha) {
    if (!sprite) return;
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
    // Only the top byte is replaced: colour 0x80FFFFFF with alpha 64 turns into 0x40FFFFFF. The
    // clamp above makes 300 into 255, which still fits that byte.
    sprite->SetColor((sprite->GetColor() & 0x00FFFFFFu) | (a << 24));
}

int32_t ANIMATEOBJECT_BILLBOARD::GetSpriteOption() {
    return sprite ? sprite->GetOption() : 1;
}

void ANIMATEOBJECT_BILLBOARD::SetSpriteOption(int32_t value) {
    if (sprite) sprite->SetOption(value);
}

ANIMEDIRECTIONPAIR ANIMATEOBJECT_BILLBOARD::GetDirectionPair() {
    if (!sprite) return {-1, false};
    const BillDirection direction = sprite->GetCurrentDirection();
    return {direction.Number, direction.Mirror != 0};
}

bool ANIMATEOBJECT_BILLBOARD::GetDepthAdjust() {
    return sprite ? depthAdjust : true;
}

void ANIMATEOBJECT_BILLBOARD::SetDepthAdjust(bool on) {
    if (sprite) depthAdjust = on;
}

float ANIMATEOBJECT_BILLBOARD::GetDepthOffset() const {
    // Value 0 is read since value 3 may carry the bias on top of the offset.
    return sprite ? sprite->GetUserParam(0) : 0.0f;
}

// ---- Animation -----------------------------------------------------------------

double ANIMATEOBJECT_BILLBOARD::GetAnimeTime() {
    // Mind the names: the clock time is the answer here, while the sprite's own GetAnimeTime is
    // what GetAnimePosition returns.
    return sprite ? sprite->GetClockTime() : 0.0;
}

double ANIMATEOBJECT_BILLBOARD::GetAnimePosition() {
    return sprite ? sprite->GetAnimeTime() : 0.0;
}

bool ANIMATEOBJECT_BILLBOARD::IsVisible() {
    return sprite && (sprite->GetFlags() & BILLBOARD_VISIBLE);
}

void ANIMATEOBJECT_BILLBOARD::SetVisible(bool on) {
    if (sprite) sprite->SetVisible(on);
}

bool ANIMATEOBJECT_BILLBOARD::IsAnimating() {
    return sprite && (sprite->GetFlags() & BILLBOARD_PLAYING);
}

std::string ANIMATEOBJECT_BILLBOARD::GetCurrentAnimeName() {
    const char* label = sprite ? sprite->GetAnimeLabel() : nullptr;
    return label ? label : "";
}

bool ANIMATEOBJECT_BILLBOARD::StartAnime(const ANIMEID& anime, double at) {
    const char* label = anime.GetName();
    if (!sprite || !label) return false;
    // The flag word would show a sprite its unit keeps hidden.
    const bool visible = (sprite->GetFlags() & BILLBOARD_VISIBLE) != 0;
    const bool started = sprite->SetAnime(label, SPRITEVISUAL_FLAGS, at) == 1;
    if (!visible) sprite->SetVisible(false);
    return started;
}

double ANIMATEOBJECT_BILLBOARD::GetPassLength() {
    return sprite ? sprite->GetAnimeLength() : 0.0;
}

const ANIMEMARKERTABLE& ANIMATEOBJECT_BILLBOARD::GetPassMarkers() {
    return sprite ? sprite->GetEventTable() : NoMarkers();
}

ANIMATEOBJECT_BASE* ANIMATEOBJECT_BILLBOARD::CloneVisual() {
    return new ANIMATEOBJECT_BILLBOARD(*this);
}

// ---- Standing on the ground ------------------------------------------------------

bool ANIMATEOBJECT_BILLBOARD::OnChannel3() {
    if (!sprite) return true;
    D3DXVECTOR3 at;
    sprite->GetWorldPosition(&at);
    // The nine points are rebuilt only after a move. Entry 8 is the centre and doubles as the key
    // of the cache.
    if (!SameVector(at, circle[8])) {
        circle[8] = at;
        for (int k = 0; k < 8; ++k) {
            const float a = static_cast<float>(k) * kPi / 4;
            circle[k] = D3DXVECTOR3(at.x + std::cos(a) * radius, at.y, at.z + std::sin(a) * radius);
        }
    }
    const float factor = battle ? battle->unitLight.Get() : 1.0f;
    float offset = 0;
    if (depthAdjust && factor != 0) {
        BillboardCore& core = BillboardCore::Instance();
        D3DXVECTOR3 first, centre;
        core.Project(&first, &circle[0]);
        core.Project(&centre, &circle[8]);
        // Two projections stand for all nine: if the first rim point and the centre land where
        // they did, the sprite keeps the values it was given last.
        if (SameVector(first, projected[0]) && SameVector(centre, projected[8])) return true;
        projected[0] = first;
        projected[8] = centre;
        for (int k = 1; k < 8; ++k)
            core.Project(&projected[k], &circle[k]);
        // Starting from NaN lets the first usable point in, since no comparison with NaN holds;
        // points whose own depth is NaN are passed over.
        float nearest = std::numeric_limits<float>::quiet_NaN();
        for (int k = 0; k < 9; ++k)
            if (!std::isnan(projected[k].z) && !(projected[k].z >= nearest)) nearest = projected[k].z;
        // The centre is among the points, so the difference is 0 or less: nearest 0.48 against
        // centre 0.50 gives -0.02, times the factor. A centre without a usable depth gives NaN and
        // so offset 0.
        const float difference = nearest - projected[8].z;
        offset = std::isnan(difference) ? 0.0f : std::min(difference, 0.0f) * factor;
    }
    // All six values get the plain offset; the biased one has to be written after them or the loop
    // would wipe the bias out.
    for (int k = 0; k < 6; ++k)
        sprite->SetUserParam(k, offset);
    if (bias) sprite->SetUserParam(3, offset + SPRITEVISUAL_BIAS);
    return true;
}
