/*
 * Implements the base billboard, a front over a player that runs the animation, a counted share
 * and a core that loads, projects and keeps track of billboards. Bind ties them together; before
 * that the animation and image calls answer with neutral values. The transform set caches its
 * position, rotation and scale matrices and rebuilds only what a setter made stale. SetFlags
 * stores a new flag word first and then passes the changed bits to the player and the transform.
 * Events raised inside SetAnime may delete the billboard, which decides the order of steps there.
 */
#include "sprite/Billboard.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "engine/core/Constants.h"
#include "engine/core/Log.h"
#include "platform/win32/path.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardPlayer.h"
#include "sprite/BillboardShare.h"

namespace {

constexpr float NeutralEpsilon = 1.1920929e-07f;
constexpr int32_t UserParamCount = 6;

// The constructor takes the next number for each billboard, so a later one at a reused address
// still has a different serial.
uint64_t NextSerial = 1;

// The bound itself counts as near. NaN never does, so a part holding NaN is not taken for the
// identity.
bool Near(float value, float neutral) {
    return std::fabs(value - neutral) <= NeutralEpsilon;
}

// One shared empty table, so that GetEventTable can return a reference even when there is no
// player or no table.
const AnimeEventTable& NoEvents() {
    static const AnimeEventTable none;
    return none;
}

} // namespace

// ---- BillboardTransformSet --------------------------------------------------

BillboardTransformSet::BillboardTransformSet() {
    D3DXMatrixIdentity(&PositionPart.Matrix);
    D3DXMatrixIdentity(&RotationPart.Matrix);
    D3DXMatrixIdentity(&ScalePart.Matrix);
    D3DXMatrixIdentity(&Matrix);
}

bool BillboardTransformSet::SetPosition(const D3DXVECTOR3& position) {
    // The bytes are compared, not the values: a NaN stored again counts as unchanged, where ==
    // would mark the matrix stale on every call. In turn 0 and -0 count as different.
    if (std::memcmp(&position, &Position, sizeof position) == 0) return false;
    Position = position;
    PositionPart.Touch();
    // Touching the part is not enough. GetMatrix looks only at Dirty and would go on returning the
    // old product.
    Dirty = true;
    return true;
}

// Only stores the two switches and leaves Dirty alone; SetFlags marks the transform itself next to
// this call.
void BillboardTransformSet::SetMirror(bool x, bool y) {
    MirrorX = x;
    MirrorY = y;
}

void BillboardTransformSet::SetRotation(const D3DXVECTOR3& rotation) {
    if (std::memcmp(&rotation, &Rotation, sizeof rotation) == 0) return;
    Rotation = rotation;
    RotationPart.Touch();
    Dirty = true;
}

void BillboardTransformSet::SetYawPitchRoll(bool on) {
    if (on == YawPitchRoll) return;
    YawPitchRoll = on;
    // The same three angles give another matrix in the other order, so the rotation part is stale
    // although Rotation has not changed.
    RotationPart.Touch();
    Dirty = true;
}

void BillboardTransformSet::SetScale(float scale) {
    if (std::memcmp(&scale, &Scale, sizeof scale) == 0) return;
    Scale = scale;
    ScalePart.Touch();
    Dirty = true;
}

void BillboardTransformSet::SetScaleXY(float x, float y) {
    const D3DXVECTOR2 factor(x, y);
    if (std::memcmp(&factor, &ScaleXY, sizeof factor) == 0) return;
    ScaleXY = factor;
    ScalePart.Touch();
    Dirty = true;
}

const D3DXMATRIX& BillboardTransformSet::PositionMatrix() {
    Part& p = PositionPart;
    if (p.IdentityStale) {
        p.Identity = Near(Position.x, 0) && Near(Position.y, 0) && Near(Position.z, 0);
        p.IdentityStale = false;
    }
    // An identity part returns the shared matrix and leaves MatrixStale as it is, so its own
    // matrix is built only when a value that needs it arrives.
    if (p.Identity) return GetIdentityMatrix();
    if (p.MatrixStale) {
        D3DXMatrixTranslation(&p.Matrix, Position.x, Position.y, Position.z);
        p.MatrixStale = false;
    }
    return p.Matrix;
}

const D3DXMATRIX& BillboardTransformSet::RotationMatrix() {
    Part& p = RotationPart;
    if (p.IdentityStale) {
        // The angles are wrapped before the test so that a whole turn can count as no rotation.
        p.Identity = Near(WrapRadians(Rotation.x), 0) && Near(WrapRadians(Rotation.y), 0) &&
                     Near(WrapRadians(Rotation.z), 0);
        p.IdentityStale = false;
    }
    if (p.Identity) return GetIdentityMatrix();
    if (p.MatrixStale) {
        // The two branches turn in opposite orders. The D3DX call applies z, then x, then y; the
        // products below apply y, then x, then z. They agree when only one angle is non-zero, so a
        // difference shows only with combined angles.
        if (YawPitchRoll) {
            D3DXMatrixRotationYawPitchRoll(&p.Matrix, Rotation.y, Rotation.x, Rotation.z);
        } else {
            D3DXMATRIX y, x, z, yx;
            D3DXMatrixRotationY(&y, Rotation.y);
            D3DXMatrixRotationX(&x, Rotation.x);
            D3DXMatrixRotationZ(&z, Rotation.z);
            D3DXMatrixMultiply(&yx, &y, &x);
            D3DXMatrixMultiply(&p.Matrix, &yx, &z);
        }
        p.MatrixStale = false;
    }
    return p.Matrix;
}

bool BillboardTransformSet::IsRotationIdentity() {
    // Called for its side effect: it brings Identity up to date, which may be stale after a
    // setter.
    RotationMatrix();
    return RotationPart.Identity;
}

const D3DXMATRIX& BillboardTransformSet::ScaleMatrix() {
    Part& p = ScalePart;
    if (p.IdentityStale) {
        // Each factor is tested by itself. Scale 2 with ScaleXY (0.5, 0.5) is not reported as
        // identity, but the matrix built below still comes out as one.
        p.Identity = Near(Scale, 1) && Near(ScaleXY.x, 1) && Near(ScaleXY.y, 1);
        p.IdentityStale = false;
    }
    if (p.Identity) return GetIdentityMatrix();
    if (p.MatrixStale) {
        // Depth is never scaled. Scale 2 with ScaleXY (0.5, 1) gives factors 1, 2 and 1.
        D3DXMatrixScaling(&p.Matrix, Scale * ScaleXY.x, Scale * ScaleXY.y, 1);
        p.MatrixStale = false;
    }
    return p.Matrix;
}

const D3DXMATRIX& BillboardTransformSet::GetMatrix() {
    if (Dirty) {
        D3DXMATRIX scaledTurned;
        // D3DX multiplies row vectors, so the leftmost matrix acts first: scale, rotation,
        // position. With scale 2, no rotation and position (10, 0, 0), the point (1, 0, 0) lands
        // at (12, 0, 0); with the position first it would land at (22, 0, 0).
        D3DXMatrixMultiply(&scaledTurned, &ScaleMatrix(), &RotationMatrix());
        D3DXMatrixMultiply(&Matrix, &scaledTurned, &PositionMatrix());
        Dirty = false;
    }
    return Matrix;
}

// ---- Billboard: life --------------------------------------------------------

Billboard::Billboard()
    : Core(&BillboardCore::Instance()), Depth(SPRITE_NOT_GIVEN_FLOAT), Serial(NextSerial++) {
    D3DXMatrixIdentity(&WorldMatrix);
    D3DXMatrixIdentity(&DirectionMatrix);
}

Billboard::~Billboard() {
    // The callback runs first, while share and player are still in place. It is copied and cleared
    // before the call, so it cannot run a second time for this billboard. Parts of a derived class
    // are already gone here, and virtual calls reach the versions of this class.
    if (DestroyCallback.Call) {
        const BillboardCallback<BillboardDestroyFunction> call = DestroyCallback;
        DestroyCallback = {};
        call.Call(this, call.User);
    }
    if (Share) {
        Share->Release();
        Share = nullptr;
    }
    delete Player;
    Player = nullptr;
    UserParams.reset();
    SoundParameters.reset();
    // Only a bound billboard is taken off the core's books, and State still tells so because
    // nothing above clears it.
    if (State & BILLBOARD_BOUND) Core->UnregisterBillboard(this);
}

// Ties an unbound billboard to its data. The billboard owns the player from here on and deletes it
// in the destructor, while the share is counted and gets its own reference. When share or player
// is null nothing changes, and the player stays with the caller.
bool Billboard::Bind(BillboardShare* share, BillboardPlayer* player, const char* name, bool is3D,
                     int32_t flags) {
    if (!share || !player) return false;
    // Player is still null for a new billboard, so this sets the word and the transform without a
    // notice to the player.
    if (flags != -1) SetFlags(flags);
    SetStateBits(BILLBOARD_3D, is3D);
    State |= BILLBOARD_BOUND;
    Player = player;
    player->SetBillboard(this);
    Share = share;
    share->AddRef();
    Name = name ? name : "";
    // The base name is derived from Name, so GetBaseName has to work it out again.
    BaseName.clear();
    return true;
}

void Billboard::SetStateBits(uint8_t bits, bool on) {
    State = on ? static_cast<uint8_t>(State | bits) : static_cast<uint8_t>(State & ~bits);
}

int Billboard::Load(const char* name, int32_t flags) {
    if ((State & BILLBOARD_BOUND) || !name) return 0;
    return Core->LoadAnimationBillboard(this, name, flags);
}

int Billboard::LoadFrom(Billboard* other, int32_t flags) {
    // Both sides matter: this billboard must be unbound and the source must be bound.
    if ((State & BILLBOARD_BOUND) || !other || !other->IsBound()) return 0;
    return Core->DuplicateBillboard(this, other, flags);
}

int Billboard::CopyFrom(Billboard* other, int32_t flags) {
    if ((State & BILLBOARD_BOUND) || !other) return 0;
    // -1 means the source's flags here, whereas SetFlags takes -1 as no change. The lines below
    // then copy what duplicating is not relied on for: look, placement, callbacks and the running
    // label.
    if (!Core->DuplicateBillboard(this, other, flags == -1 ? other->GetFlags() : flags)) return 0;
    SetBlendSet(other->GetBlendSet());
    SetColor(other->GetColor());
    SetWorldMatrix(other->GetWorldMatrix());
    SetRenderNo(other->GetRenderNo());
    SetDepth(other->GetDepth());
    SetScale(other->GetScale());
    SetScaleXY(other->GetScaleXY().x, other->GetScaleXY().y);
    const D3DXVECTOR3 rotation = other->GetRotation();
    SetRotation(rotation.x, rotation.y, rotation.z);
    D3DXVECTOR3 position;
    // The position is read in the space the source stores it in, so nothing is converted on that
    // side. The setter converts only if this billboard is of the other kind.
    if (other->Is3D()) {
        other->GetWorldPosition(&position);
        SetWorldPosition(position);
    } else {
        other->GetRenderPosition(&position);
        SetRenderPosition(position);
    }
    // The callbacks are set before SetAnime, which can already raise events of the first page. The
    // destroy callback is copied with its user value, so it runs once for the source and once for
    // the copy.
    StepCallback = other->StepCallback;
    EndCallback = other->EndCallback;
    EventCallback = other->EventCallback;
    DestroyCallback = other->DestroyCallback;
    // The label is copied because the pointer belongs to the source. Starting at the source's
    // shown time lets the copy continue from the same point.
    const std::string label = other->GetAnimeLabel();
    SetAnime(label.c_str(), -1, other->GetAnimeTime());
    return 1;
}

int Billboard::IsLoaded() {
    return Share && Share->AreTexturesLoaded() ? 1 : 0;
}

BillboardShare* Billboard::LoadExtra(const char* name) {
    // Null for an unbound billboard; BillExtraDatabase::LoadExtras counts null as a failed layer.
    return IsBound() ? Core->LoadExtraBillboard(Player, name) : nullptr;
}

BillboardShare* Billboard::AddExtraFrom(Billboard* other) {
    return IsBound() ? Core->CreateExtraBillboard(Player, other) : nullptr;
}

int Billboard::RemoveExtra(BillboardShare* share) {
    return Player && Player->RemoveTrack(share) ? 1 : 0;
}

void Billboard::ClearExtras() {
    if (Player) Player->ResetTracks();
}

// ---- Billboard: images ------------------------------------------------------

int Billboard::ReplaceImage(int32_t image, const char* file, BillboardShare* share) {
    // The image calls from here to RestoreImagesAll hand over to the player and return 0 while
    // there is none.
    return Player ? Player->ReplaceImage(image, file, share) : 0;
}

int Billboard::ReplaceImageAll(int32_t image, const char* file) {
    return Player ? Player->ReplaceImageAll(image, file) : 0;
}

int Billboard::ReplaceImageByName(const char* imageName, const char* file, BillboardShare* share) {
    return Player ? Player->ReplaceImageByName(imageName, file, share) : 0;
}

int Billboard::ReplaceImageByNameAll(const char* imageName, const char* file) {
    return Player ? Player->ReplaceImageByNameAll(imageName, file) : 0;
}

int Billboard::RestoreImage(int32_t image, BillboardShare* share) {
    return Player ? Player->RestoreImage(image, share) : 0;
}

int Billboard::RestoreImageAll(int32_t image) {
    return Player ? Player->RestoreImageAll(image) : 0;
}

int Billboard::RestoreImageByName(const char* imageName, BillboardShare* share) {
    return Player ? Player->RestoreImageByName(imageName, share) : 0;
}

int Billboard::RestoreImageByNameAll(const char* imageName) {
    return Player ? Player->RestoreImageByNameAll(imageName) : 0;
}

int Billboard::RestoreImages(BillboardShare* share) {
    return Player ? Player->RestoreImages(share) : 0;
}

int Billboard::RestoreImagesAll() {
    return Player ? Player->RestoreImagesAll() : 0;
}

void Billboard::Destroy() {
    // The billboard must come from new, and its pointer is dead after this call. The destroy
    // callback still runs, from the destructor.
    delete this;
}

// ---- Billboard: animation ---------------------------------------------------

int Billboard::SetAnime(const char* label, int32_t flags, double seconds) {
    if (!IsBound()) return 0;
    // Core, handle and counter are kept in locals because members cannot be read after the call if
    // the billboard is gone.
    BillboardCore* core = Core;
    const BillboardHandle self = GetHandle();
    const uint32_t changes = core->GetChangeCounter();
    const int result = Player->SetAnime(label, flags, seconds);
    // An event of the first page may have deleted this billboard.
    if (core->GetChangeCounter() != changes && !core->IsAlive(self)) return 0;
    // A failed start leaves the earlier label in place.
    if (!result) return 0;
    const ShareAnime* record = Player->GetLabel();
    // Label normally points at the text inside the player's record. If the record is absent or
    // unnamed, the caller's text is copied, since its buffer may not outlive the call.
    if (record && !record->Label.empty()) {
        LabelCopy.clear();
        Label = record->Label.c_str();
    } else {
        LabelCopy = label ? label : "";
        Label = LabelCopy.c_str();
    }
    return 1;
}

const char* Billboard::GetAnimeLabel() {
    return Label ? Label : "";
}

int Billboard::IsExistAnime(const char* label) {
    return IsBound() ? Player->IsExistAnime(label) : 0;
}

int32_t Billboard::GetStoreAnimeCount() {
    return IsBound() ? Player->GetStoreAnimeCount() : 0;
}

const char* Billboard::GetStoreAnime(int32_t n) {
    return IsBound() ? Player->GetStoreAnime(n) : nullptr;
}

double Billboard::GetAnimeTime() {
    return IsBound() ? Player->GetShownTime() : 0;
}

int Billboard::SeekAnime(double seconds) {
    return IsBound() ? Player->Seek(seconds, false) : 0;
}

double Billboard::GetClockTime() {
    return IsBound() ? Player->GetClock() : 0;
}

double Billboard::GetAnimeLag() {
    // How far the shown picture is behind the clock: clock 1.25 and shown time 1.20 give 0.05.
    return IsBound() ? Player->GetClock() - Player->GetShownTime() : 0;
}

double Billboard::GetAnimeLength() {
    return IsBound() ? Player->GetLength() : 0;
}

const AnimeEventTable& Billboard::GetEventTable() {
    const AnimeEventTable* table = IsBound() ? Player->GetEventTable() : nullptr;
    return table ? *table : NoEvents();
}

int32_t Billboard::GetPageIndex() {
    return IsBound() ? Player->GetPageIndex() : -1;
}

double Billboard::GetPageSeconds() {
    // The player counts page time in milliseconds: 200 gives 0.2, which is also the answer for an
    // unbound billboard.
    return IsBound() ? Player->GetPageDuration() * 0.001 : 0.2;
}

float Billboard::GetDirection() {
    return Direction;
}

// ---- Billboard: placement ---------------------------------------------------

void Billboard::SetWorldPosition(const D3DXVECTOR3& position) {
    // The transform holds world coordinates for a 3D billboard and render coordinates for a 2D
    // one. This method and SetRenderPosition call each other after converting, but the second call
    // always takes its direct branch, so the chain ends there. Only the converted result is
    // stored.
    if (Is3D()) {
        Transform.SetPosition(position);
        return;
    }
    D3DXVECTOR3 render;
    Core->Project(&render, &position);
    SetRenderPosition(render);
}

void Billboard::SetRenderPosition(const D3DXVECTOR3& position) {
    if (!Is3D()) {
        Transform.SetPosition(position);
        return;
    }
    D3DXVECTOR3 world;
    Core->Unproject(&world, &position);
    SetWorldPosition(world);
}

void Billboard::SetClientPosition(const D3DXVECTOR3& position) {
    D3DXVECTOR3 render;
    Core->ClientToRender3(&render, &position);
    SetRenderPosition(render);
}

void Billboard::SetPositionAsClient(const D3DXVECTOR3& position) {
    // The meaning of the numbers depends on the kind: a 3D billboard takes them as world
    // coordinates without conversion, a 2D one as client coordinates. GetPositionAsClient is the
    // matching reader.
    if (Is3D())
        SetWorldPosition(position);
    else
        SetClientPosition(position);
}

void Billboard::SetPositionAsRender(const D3DXVECTOR3& position) {
    if (Is3D())
        SetWorldPosition(position);
    else
        SetRenderPosition(position);
}

void Billboard::SetScale(float scale) {
    Transform.SetScale(scale);
}

void Billboard::SetScaleXY(float x, float y) {
    Transform.SetScaleXY(x, y);
}

void Billboard::SetRotation(float x, float y, float z) {
    // Wrapping first brings equal directions to one form, so the comparison in the transform can
    // more often skip a rebuild.
    Transform.SetRotation(D3DXVECTOR3(WrapRadians(x), WrapRadians(y), WrapRadians(z)));
}

void Billboard::SetWorldMatrix(const D3DXMATRIX& matrix) {
    WorldMatrix = matrix;
}

void Billboard::SetDirection(float angle) {
    // Direction has its own matrix beside the transform's rotation, rebuilt only when the bits of
    // the angle change.
    if (std::memcmp(&angle, &Direction, sizeof angle) == 0) return;
    Direction = angle;
    D3DXMatrixRotationY(&DirectionMatrix, angle);
}

void Billboard::SetBlendSet(int32_t blendSet) {
    BlendSet = blendSet;
}

void Billboard::SetColor(D3DCOLOR color) {
    Color = color;
}

void Billboard::SetUpdateNo(int32_t number) {
    UpdateNo = number;
}

void Billboard::SetRenderNo(int32_t number) {
    RenderNo = number;
}

void Billboard::SetDepth(float depth) {
    Depth = depth;
}

void Billboard::GetWorldPosition(D3DXVECTOR3* out) {
    if (!out) return;
    if (Is3D())
        *out = Transform.GetPosition();
    else
        Core->Unproject(out, &Transform.GetPosition());
}

void Billboard::GetRenderPosition(D3DXVECTOR3* out) {
    if (!out) return;
    if (!Is3D())
        *out = Transform.GetPosition();
    else
        Core->Project(out, &Transform.GetPosition());
}

void Billboard::GetClientPosition(D3DXVECTOR3* out) {
    if (!out) return;
    D3DXVECTOR3 render;
    GetRenderPosition(&render);
    // A NaN x stands for a position that could not be given. It is not sent through the
    // conversion; all three components get the marker instead.
    if (std::isnan(render.x)) {
        *out = D3DXVECTOR3(SPRITE_NOT_GIVEN_FLOAT, SPRITE_NOT_GIVEN_FLOAT, SPRITE_NOT_GIVEN_FLOAT);
        return;
    }
    Core->RenderToClient3(out, &render);
}

void Billboard::GetPositionAsClient(D3DXVECTOR3* out) {
    if (Is3D())
        GetWorldPosition(out);
    else
        GetClientPosition(out);
}

void Billboard::GetPositionAsRender(D3DXVECTOR3* out) {
    if (Is3D())
        GetWorldPosition(out);
    else
        GetRenderPosition(out);
}

// ---- Billboard: flags -------------------------------------------------------

const uint16_t& Billboard::GetFlags() {
    return Flags;
}

int Billboard::IsVisible() {
    // The queries from here on read the stored word, not GetFlags. In a class such as BillExtend,
    // which overrides GetFlags, they can therefore differ from the word the caller set.
    return (Flags & BILLBOARD_VISIBLE) ? 1 : 0;
}
int Billboard::IsPlaying() {
    return (Flags & BILLBOARD_PLAYING) ? 1 : 0;
}
int Billboard::IsMirrorX() {
    return (Flags & BILLBOARD_MIRROR_X) ? 1 : 0;
}
int Billboard::IsMirrorY() {
    return (Flags & BILLBOARD_MIRROR_Y) ? 1 : 0;
}
int Billboard::IsUpright() {
    return (Flags & BILLBOARD_UPRIGHT) ? 1 : 0;
}
int Billboard::IsGroundSplit() {
    return (Flags & BILLBOARD_GROUND_SPLIT) ? 1 : 0;
}
int Billboard::IsLoop() {
    return (Flags & BILLBOARD_LOOP) ? 1 : 0;
}
int Billboard::IsFastForward() {
    return (Flags & BILLBOARD_FAST_FORWARD) ? 1 : 0;
}
int Billboard::IsWorldVertices() {
    return (Flags & BILLBOARD_WORLD_VERTICES) ? 1 : 0;
}
int Billboard::IsYawPitchRoll() {
    return (Flags & BILLBOARD_YAW_PITCH_ROLL) ? 1 : 0;
}
int Billboard::IsGlow() {
    return (Flags & BILLBOARD_GLOW) ? 1 : 0;
}
int Billboard::IsGlowHalf() {
    return (Flags & BILLBOARD_GLOW_HALF) ? 1 : 0;
}
int Billboard::IsMute() {
    return (Flags & BILLBOARD_MUTE) ? 1 : 0;
}
int Billboard::IsReportLag() {
    return (Flags & BILLBOARD_REPORT_LAG) ? 1 : 0;
}

void Billboard::SetFlags(int32_t flags) {
    // -1 means leave everything as it is. Only the low 16 bits count, so 0x10005 equals a stored 5
    // and also ends here.
    if (flags == -1 || static_cast<uint16_t>(flags) == Flags) return;
    const auto word = static_cast<uint16_t>(flags);
    // Holds the bits that differ: from 5 to 6 it is 3, so a bit set in both words causes no work
    // below.
    const auto changed = static_cast<uint16_t>(Flags ^ word);
    Flags = word;
    // A seek in progress puts back the caller's choice, not the one it saved.
    if ((changed & BILLBOARD_FAST_FORWARD) && !FastForwardStack.empty())
        FastForwardStack.top() = (word & BILLBOARD_FAST_FORWARD) != 0;
    // The new word is already stored, so the player sees it if it asks back.
    if (Player) Player->OnFlagsChanged(changed);
    if (changed & (BILLBOARD_MIRROR_X | BILLBOARD_MIRROR_Y)) {
        Transform.MarkDirty();
        Transform.SetMirror((word & BILLBOARD_MIRROR_X) != 0, (word & BILLBOARD_MIRROR_Y) != 0);
    }
    if (changed & BILLBOARD_YAW_PITCH_ROLL) {
        Transform.MarkDirty();
        Transform.SetYawPitchRoll((word & BILLBOARD_YAW_PITCH_ROLL) != 0);
    }
}

namespace {
int32_t WithBit(uint16_t flags, uint16_t bit, bool on) {
    // The result lies between 0 and 65535 and so can never be the -1 that SetFlags ignores, even
    // with all 16 bits set.
    return on ? (flags | bit) : (flags & ~bit);
}
} // namespace

void Billboard::SetVisible(bool on) {
    // The setters start from GetFlags, not from Flags. Where a subclass stores a word that differs
    // from the caller's, as BillExtend does for mirrored directions, its own change is thus not
    // fed back as the caller's wish.
    SetFlags(WithBit(GetFlags(), BILLBOARD_VISIBLE, on));
}
void Billboard::SetPlaying(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_PLAYING, on));
}
void Billboard::SetMirrorX(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_MIRROR_X, on));
}
void Billboard::SetMirrorY(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_MIRROR_Y, on));
}
void Billboard::SetUpright(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_UPRIGHT, on));
}
void Billboard::SetGroundSplit(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_GROUND_SPLIT, on));
}
void Billboard::SetLoop(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_LOOP, on));
}
void Billboard::SetFastForward(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_FAST_FORWARD, on));
}
void Billboard::SetWorldVertices(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_WORLD_VERTICES, on));
}
void Billboard::SetYawPitchRoll(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_YAW_PITCH_ROLL, on));
}
void Billboard::SetGlow(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_GLOW, on));
}
void Billboard::SetGlowHalf(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_GLOW_HALF, on));
}
void Billboard::SetMute(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_MUTE, on));
}
void Billboard::SetReportLag(bool on) {
    SetFlags(WithBit(GetFlags(), BILLBOARD_REPORT_LAG, on));
}

void Billboard::PushFastForward() {
    // Writes the bit directly, since SetFlags would notify the player and overwrite the top of the
    // stack. Pairs nest: starting with the bit off, two pushes save off and on; the first pop
    // leaves it on and the second turns it off.
    FastForwardStack.push((Flags & BILLBOARD_FAST_FORWARD) != 0);
    Flags |= BILLBOARD_FAST_FORWARD;
}

void Billboard::PopFastForward() {
    if (FastForwardStack.empty()) return;
    const bool saved = FastForwardStack.top();
    FastForwardStack.pop();
    // Only this one bit goes back, so other flags changed since the push keep their new values.
    Flags = saved ? static_cast<uint16_t>(Flags | BILLBOARD_FAST_FORWARD)
                  : static_cast<uint16_t>(Flags & ~BILLBOARD_FAST_FORWARD);
}

// ---- Billboard: hooks and callbacks -----------------------------------------

void Billboard::OnStep(double, bool) {}

int Billboard::FilterDraw(int visible) {
    // The base class passes the visibility on unchanged. BillExtend uses this hook to update its
    // direction label before the draw.
    return visible;
}

void Billboard::OnAnimeEnd(double) {}

void Billboard::OnEvent(int32_t) {}

int Billboard::IsPlayingRaw() {
    return (Flags & BILLBOARD_PLAYING) ? 1 : 0;
}

void Billboard::SetPlayingRaw(bool on) {
    // Bypasses SetFlags, so neither the player nor a subclass's SetFlags hears of the change.
    Flags = on ? static_cast<uint16_t>(Flags | BILLBOARD_PLAYING)
               : static_cast<uint16_t>(Flags & ~BILLBOARD_PLAYING);
}

int Billboard::CallStep(double seconds) {
    // Without a callback the answer is 1, the same as in CallEnd; otherwise the callback's own
    // result is passed on.
    return StepCallback.Call ? StepCallback.Call(this, seconds, StepCallback.User) : 1;
}

int Billboard::CallEnd(double overflow) {
    return EndCallback.Call ? EndCallback.Call(this, overflow, EndCallback.User) : 1;
}

void Billboard::CallEvent(int32_t letter) {
    // No member is read after the call, which matters because an event handler may delete the
    // billboard.
    if (EventCallback.Call) EventCallback.Call(this, letter, EventCallback.User);
}

void Billboard::DumpLine() {
    Log_Printf("%08" PRIxPTR "  %08" PRIxPTR "  %8d  %-4s  %-32s  %s", reinterpret_cast<uintptr_t>(this),
               reinterpret_cast<uintptr_t>(Share), RenderNo, Is3D() ? "3D" : "2D", GetAnimeLabel(),
               Name.c_str());
}

// ---- Billboard: values ------------------------------------------------------

void Billboard::SetFieldValue(float value) {
    if (value == FieldValue) return;
    FieldValue = value;
    Transform.MarkDirty();
}

float Billboard::GetUserParam(int32_t k) const {
    // Valid indexes are 0 to 5. A bad index and a value never set both read as 0.
    if (k < 0 || k >= UserParamCount || !UserParams) return 0;
    return UserParams[static_cast<std::size_t>(k)];
}

float* Billboard::SetUserParam(int32_t k, float value) {
    if (k < 0 || k >= UserParamCount) return nullptr;
    // The six values are created on first use and start at 0. The returned pointer is the start of
    // the array, not the slot: after SetUserParam(2, 1.5f) the value is at index 2 and the others
    // are 0.
    if (!UserParams) UserParams = std::make_unique<float[]>(UserParamCount);
    UserParams[static_cast<std::size_t>(k)] = value;
    return UserParams.get();
}

void Billboard::GetBaseName(std::string& out, const char* extension) {
    if (BaseName.empty() && !Name.empty())
        BaseName = Name.substr(0, static_cast<std::size_t>(PathFindExtensionA(Name.c_str()) - Name.c_str()));
    out = BaseName;
    if (extension && extension[0]) {
        // The dot is optional: for "unit.kga" both "txt" and ".txt" give "unit.txt", and a null or
        // empty extension gives "unit".
        if (extension[0] != '.') out += '.';
        out += extension;
    }
}

void Billboard::SetSound3DParameters(const DS3DBUFFER& parameters) {
    if (!SoundParameters) SoundParameters = std::make_unique<DS3DBUFFER>();
    *SoundParameters = parameters;
}

// ---- Creation helpers -------------------------------------------------------

Billboard* Billboard_Load(Billboard* billboard, const char* name, int32_t flags) {
    // With a null argument the billboard is left untouched and stays with the caller. After a
    // failed load it is destroyed, so the caller must drop its pointer and use only the result. A
    // billboard already bound fails this way too, because Load refuses it.
    if (!billboard || !name) return nullptr;
    if (billboard->Load(name, flags)) return billboard;
    billboard->Destroy();
    return nullptr;
}

Billboard* Billboard_LoadFrom(Billboard* billboard, Billboard* other, int32_t flags) {
    if (!billboard || !other) return nullptr;
    // Follows the same ownership rule as Billboard_Load, but an unbound source also counts as a
    // failure and costs the new billboard.
    if (billboard->LoadFrom(other, flags)) return billboard;
    billboard->Destroy();
    return nullptr;
}

Billboard* Billboard_CopyFrom(Billboard* billboard, Billboard* other, int32_t flags) {
    if (!billboard || !other) return nullptr;
    // Unlike LoadFrom, this also takes over placement, callbacks and the running animation.
    if (billboard->CopyFrom(other, flags)) return billboard;
    billboard->Destroy();
    return nullptr;
}
