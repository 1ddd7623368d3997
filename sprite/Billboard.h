// One animated sprite: an instance of a KGA file placed on the screen (a 2D
// billboard, in render-target pixels) or of a KGX file placed in the scene (a
// 3D billboard, in world units; 48 image pixels make one unit at scale 1).
//
// The owner constructs it, binds a file with Load, places it, chooses a label
// with SetAnime and deletes it when done. What it shows comes from shared data:
// the file's BillboardShare and the billboard's own BillboardPlayer, which
// steps the label's pages. The BillboardCore lists bound billboards, advances
// them once per frame and draws them.
//
// A billboard may be deleted from inside its own step, end or event callback;
// the player then stops at once. Code that calls out of a billboard and must
// know whether it still exists holds a BillboardHandle: a deleted billboard's
// handle never counts as alive, even when a new billboard takes its address.
#pragma once

#include <cstdint>
#include <memory>
#include <stack>
#include <string>

#include "platform/d3dx9/math.h"
#include "platform/dsound/dsound.h"
#include "sprite/BillboardAnime.h"

class Billboard;
class BillboardCore;
class BillboardPlayer;
class BillboardShare;

// Display flags.
enum BillboardFlag : uint16_t {
    BILLBOARD_VISIBLE = 0x0001,        // the render pass collects it
    BILLBOARD_PLAYING = 0x0002,        // the player is advanced
    BILLBOARD_MIRROR_X = 0x0004,       // mirrored left to right
    BILLBOARD_MIRROR_Y = 0x0008,       // mirrored top to bottom
    BILLBOARD_UPRIGHT = 0x0010,        // 3D: stands in the world facing the camera's heading
    BILLBOARD_GROUND_SPLIT = 0x0020,   // upright, unturned: the part below the origin lies on the ground
    BILLBOARD_LOOP = 0x0040,           // the label loops
    BILLBOARD_FAST_FORWARD = 0x0080,   // a step applies every frame it passes
    BILLBOARD_WORLD_VERTICES = 0x0100, // 3D: vertices go out in world space
    BILLBOARD_YAW_PITCH_ROLL = 0x0200, // rotation order yaw, pitch, roll (else Y, X, Z)
    BILLBOARD_GLOW = 0x0400,           // a second, additive pass
    BILLBOARD_GLOW_HALF = 0x0800,      // the glow pass uses the half-size textures
    BILLBOARD_MUTE = 0x1000,           // the label's sounds are not played
    BILLBOARD_REPORT_LAG = 0x2000,     // the core keeps the largest lag of such billboards
};
constexpr uint16_t BILLBOARD_DEFAULT_FLAGS = BILLBOARD_VISIBLE | BILLBOARD_PLAYING | BILLBOARD_LOOP; // 0x43

// State bits.
enum BillboardState : uint8_t {
    BILLBOARD_BOUND = 0x01,       // share and player bound, listed in the core
    BILLBOARD_3D = 0x02,          // placed in world coordinates
    BILLBOARD_QUIET = 0x04,       // events, step and end callbacks suppressed
    BILLBOARD_SILENT = 0x08,      // sounds suppressed
    BILLBOARD_PAGE_PERMIT = 0x10, // the player may change pages (once per core frame)
};

// Callbacks: a plain function and a user value handed back to it.
using BillboardStepFunction = int (*)(Billboard* billboard, double seconds,
                                      uintptr_t user); // 0 skips the step
using BillboardEndFunction = int (*)(Billboard* billboard, double overflow,
                                     uintptr_t user); // 0 stops the step
using BillboardEventFunction = int (*)(Billboard* billboard, int32_t letter,
                                       uintptr_t user); // result ignored
using BillboardDestroyFunction = void (*)(Billboard* billboard, uintptr_t user);
template <class Function> struct BillboardCallback {
    Function Call = nullptr;
    uintptr_t User = 0;
};

// A billboard as it was when the handle was taken. Each billboard gets a
// serial number that no other billboard of the run ever gets.
struct BillboardHandle {
    Billboard* Object = nullptr;
    uint64_t Serial = 0;
};

// The position, rotation and scale of a billboard and the matrix they make,
// scale x rotation x position (row vectors). Each part keeps its own matrix
// and rebuilds it only when one of its values changed.
class BillboardTransformSet {
  public:
    BillboardTransformSet();

    const D3DXVECTOR3& GetPosition() const { return Position; }
    // True when the position changed.
    bool SetPosition(const D3DXVECTOR3& position);
    bool GetMirrorX() const { return MirrorX; }
    bool GetMirrorY() const { return MirrorY; }
    void SetMirror(bool x, bool y);

    const D3DXVECTOR3& GetRotation() const { return Rotation; }
    // Angles in radians, already wrapped into [0, 2pi).
    void SetRotation(const D3DXVECTOR3& rotation);
    bool IsYawPitchRoll() const { return YawPitchRoll; }
    void SetYawPitchRoll(bool on);

    float GetScale() const { return Scale; }
    void SetScale(float scale);
    const D3DXVECTOR2& GetScaleXY() const { return ScaleXY; }
    void SetScaleXY(float x, float y);

    // The composite, rebuilt when stale.
    const D3DXMATRIX& GetMatrix();
    bool IsDirty() const { return Dirty; }
    void MarkDirty() { Dirty = true; }
    // Each part's own matrix, rebuilt when stale; the drawing of 3D pieces
    // puts other turns between them.
    const D3DXMATRIX& PositionMatrix();
    const D3DXMATRIX& RotationMatrix();
    const D3DXMATRIX& ScaleMatrix();
    bool IsRotationIdentity();

  private:
    struct Part {
        D3DXMATRIX Matrix;
        bool Identity = true;
        bool MatrixStale = false;
        bool IdentityStale = false;
        void Touch() { MatrixStale = IdentityStale = true; }
    };

    Part PositionPart, RotationPart, ScalePart;
    D3DXVECTOR3 Position{0, 0, 0};
    bool MirrorX = false;
    bool MirrorY = false;
    D3DXVECTOR3 Rotation{0, 0, 0};
    bool YawPitchRoll = false;
    float Scale = 1;
    D3DXVECTOR2 ScaleXY{1, 1};
    D3DXMATRIX Matrix;
    bool Dirty = false;
};

class Billboard {
  public:
    Billboard();
    Billboard(const Billboard&) = delete;
    Billboard& operator=(const Billboard&) = delete;
    virtual ~Billboard();

    // Binding. Each is refused (0) by a bound billboard.
    // Binds the animation file name; flags are the initial display flags, -1
    // keeps them.
    virtual int Load(const char* name, int32_t flags);
    // Binds other's file, extra shares, name and placement kind (no label runs).
    virtual int LoadFrom(Billboard* other, int32_t flags);
    // As LoadFrom (with other's flags for -1), then takes other's settings,
    // place, callbacks and label at its time.
    virtual int CopyFrom(Billboard* other, int32_t flags);
    // 1 when every image of the file can give its full-size texture.
    virtual int IsLoaded();
    // Extra shares: layers drawn with the main one.
    virtual BillboardShare* LoadExtra(const char* name);
    virtual BillboardShare* AddExtraFrom(Billboard* other);
    virtual int RemoveExtra(BillboardShare* share);
    virtual void ClearExtras();

    // Image replacement per track (the main one for a null share) or in every
    // track ("All"); an image is chosen by number or by its path.
    virtual int ReplaceImage(int32_t image, const char* file, BillboardShare* share);
    virtual int ReplaceImageAll(int32_t image, const char* file);
    virtual int ReplaceImageByName(const char* imageName, const char* file, BillboardShare* share);
    virtual int ReplaceImageByNameAll(const char* imageName, const char* file);
    virtual int RestoreImage(int32_t image, BillboardShare* share);
    virtual int RestoreImageAll(int32_t image);
    virtual int RestoreImageByName(const char* imageName, BillboardShare* share);
    virtual int RestoreImageByNameAll(const char* imageName);
    virtual int RestoreImages(BillboardShare* share);
    virtual int RestoreImagesAll();

    virtual void Destroy();

    // Starts a label (flags -1 keeps the display flags; seconds > 0 starts
    // that far in, quietly).
    virtual int SetAnime(const char* label, int32_t flags, double seconds);
    virtual const char* GetAnimeLabel();
    virtual int IsExistAnime(const char* label);
    virtual int32_t GetStoreAnimeCount();
    virtual const char* GetStoreAnime(int32_t n);
    virtual double GetAnimeTime();
    // Jumps to that time of the label; events of the frames passed fire,
    // sounds do not.
    virtual int SeekAnime(double seconds);
    virtual double GetClockTime();
    virtual double GetAnimeLag();
    virtual double GetAnimeLength();
    virtual const AnimeEventTable& GetEventTable();
    virtual int32_t GetPageIndex();
    virtual double GetPageSeconds();
    virtual float GetDirection();

    // Placement. A 3D billboard keeps its world position and a 2D one its
    // render position; the other forms convert through the core.
    virtual void SetWorldPosition(const D3DXVECTOR3& position);
    virtual void SetRenderPosition(const D3DXVECTOR3& position);
    virtual void SetClientPosition(const D3DXVECTOR3& position);
    virtual void SetPositionAsClient(const D3DXVECTOR3& position);
    virtual void SetPositionAsRender(const D3DXVECTOR3& position);
    virtual void SetScale(float scale);
    virtual void SetScaleXY(float x, float y);
    virtual void SetRotation(float x, float y, float z);
    virtual void SetWorldMatrix(const D3DXMATRIX& matrix);
    virtual void SetDirection(float angle);
    virtual void SetBlendSet(int32_t blendSet);
    virtual void SetColor(D3DCOLOR color);
    virtual void SetUpdateNo(int32_t number);
    virtual void SetRenderNo(int32_t number);
    virtual void SetDepth(float depth);

    // Display flags.
    virtual const uint16_t& GetFlags();
    virtual int IsVisible();
    virtual int IsPlaying();
    virtual int IsMirrorX();
    virtual int IsMirrorY();
    virtual int IsUpright();
    virtual int IsGroundSplit();
    virtual int IsLoop();
    virtual int IsFastForward();
    virtual int IsWorldVertices();
    virtual int IsYawPitchRoll();
    virtual int IsGlow();
    virtual int IsGlowHalf();
    virtual int IsMute();
    virtual int IsReportLag();
    // -1, or the word in force, changes nothing.
    virtual void SetFlags(int32_t flags);
    virtual void SetVisible(bool on);
    virtual void SetPlaying(bool on);
    virtual void SetMirrorX(bool on);
    virtual void SetMirrorY(bool on);
    virtual void SetUpright(bool on);
    virtual void SetGroundSplit(bool on);
    virtual void SetLoop(bool on);
    virtual void SetFastForward(bool on);
    virtual void SetWorldVertices(bool on);
    virtual void SetYawPitchRoll(bool on);
    virtual void SetGlow(bool on);
    virtual void SetGlowHalf(bool on);
    virtual void SetMute(bool on);
    virtual void SetReportLag(bool on);

    // Hooks for derived sprites.
    virtual void OnStep(double seconds, bool stepped);
    virtual int FilterDraw(int visible); // the core's render pass draws it when non-zero
    virtual void OnAnimeEnd(double overflow);
    virtual void OnEvent(int32_t letter);
    virtual int IsPlayingRaw();
    virtual void SetPlayingRaw(bool on);
    // "%08x  %08x  %8d  %-4s  %-32s  %s": address, share, render number,
    // "3D" or "2D", label, name.
    virtual void DumpLine();

    // Positions in each space.
    void GetWorldPosition(D3DXVECTOR3* out);
    void GetRenderPosition(D3DXVECTOR3* out);
    // NaN when the render position's x is NaN.
    void GetClientPosition(D3DXVECTOR3* out);
    void GetPositionAsClient(D3DXVECTOR3* out);
    void GetPositionAsRender(D3DXVECTOR3* out);

    float GetScale() const { return Transform.GetScale(); }
    const D3DXVECTOR2& GetScaleXY() const { return Transform.GetScaleXY(); }
    const D3DXVECTOR3& GetRotation() const { return Transform.GetRotation(); }
    const D3DXVECTOR3& GetPosition() const { return Transform.GetPosition(); }
    int32_t GetBlendSet() const { return BlendSet; }
    D3DCOLOR GetColor() const { return Color; }
    int32_t GetUpdateNo() const { return UpdateNo; }
    int32_t GetRenderNo() const { return RenderNo; }
    float GetDepth() const { return Depth; }
    const D3DXMATRIX& GetWorldMatrix() const { return WorldMatrix; }
    const D3DXMATRIX& GetDirectionMatrix() const { return DirectionMatrix; }
    BillboardTransformSet& GetTransform() { return Transform; }

    // Anchor points of a page of the main share: their count (-1 for a page
    // the file lacks or an unbound billboard), and point i where it shows
    // now, in render, world or client coordinates (0, out NaN, when there is
    // no such point).
    int32_t GetPointCount(int32_t page);
    int GetPointRender(int32_t page, int32_t i, D3DXVECTOR3* out);
    int GetPointWorld(int32_t page, int32_t i, D3DXVECTOR3* out);
    int GetPointClient(int32_t page, int32_t i, D3DXVECTOR3* out);
    // The rectangle covering the pieces of the page on show in every track
    // (left, top, right, bottom); 0 when the billboard is not visible, not
    // bound or shows no piece. The integer form rounds the render rectangle.
    int GetBoundsRender(D3DXVECTOR2* topLeft, D3DXVECTOR2* bottomRight);
    int GetBoundsClient(D3DXVECTOR2* topLeft, D3DXVECTOR2* bottomRight);
    int GetBoundsRect(RECT* out);

    // Six values (k 0-5): 0 outside the range or before the first set; the
    // setter gives the block, or null outside the range.
    float GetUserParam(int32_t k) const;
    float* SetUserParam(int32_t k, float value);
    // A value of the field the sprite stands on (its map record gives it); a
    // change marks the transform for rebuilding.
    void SetFieldValue(float value);
    float GetFieldValue() const { return FieldValue; }
    // The name without its extension, followed by extension when given.
    void GetBaseName(std::string& out, const char* extension);
    // The description 3D sounds play with (null until set); copied.
    void SetSound3DParameters(const DS3DBUFFER& parameters);
    DS3DBUFFER* GetSound3DParameters() const { return SoundParameters.get(); }

    void SetStepCallback(BillboardStepFunction call, uintptr_t user) { StepCallback = {call, user}; }
    void SetEndCallback(BillboardEndFunction call, uintptr_t user) { EndCallback = {call, user}; }
    void SetEventCallback(BillboardEventFunction call, uintptr_t user) { EventCallback = {call, user}; }
    void SetDestroyCallback(BillboardDestroyFunction call, uintptr_t user) { DestroyCallback = {call, user}; }
    const BillboardCallback<BillboardStepFunction>& GetStepCallback() const { return StepCallback; }
    const BillboardCallback<BillboardEndFunction>& GetEndCallback() const { return EndCallback; }
    const BillboardCallback<BillboardEventFunction>& GetEventCallback() const { return EventCallback; }
    const BillboardCallback<BillboardDestroyFunction>& GetDestroyCallback() const { return DestroyCallback; }

    // Used by the core's loaders: refuses a null share or player; takes the
    // player and a reference on the share.
    bool Bind(BillboardShare* share, BillboardPlayer* player, const char* name, bool is3D, int32_t flags);

    BillboardCore* GetCore() const { return Core; }
    BillboardShare* GetShare() const { return Share; }
    BillboardPlayer* GetPlayer() const { return Player; }
    const std::string& GetName() const { return Name; }
    uint8_t GetState() const { return State; }
    void SetStateBits(uint8_t bits, bool on);
    bool IsBound() const { return (State & BILLBOARD_BOUND) && Share && Player; }
    bool Is3D() const { return (State & BILLBOARD_3D) != 0; }
    BillboardHandle GetHandle() { return {this, Serial}; }
    uint64_t GetSerial() const { return Serial; }

    // The player's seek: saves the fast-forward bit and sets it, and puts the
    // saved one back.
    void PushFastForward();
    void PopFastForward();

  protected:
    // Runs the callbacks (defaults when none is set).
    int CallStep(double seconds);
    int CallEnd(double overflow);
    void CallEvent(int32_t letter);
    friend class BillboardPlayer;

    BillboardCore* Core;
    BillboardShare* Share = nullptr;
    std::string Name;
    std::string BaseName;
    const char* Label = nullptr;
    std::string LabelCopy;
    int32_t BlendSet = 0;
    D3DCOLOR Color = 0xFFFFFFFF;
    D3DXMATRIX WorldMatrix;
    float Direction = 0;
    D3DXMATRIX DirectionMatrix;
    int32_t UpdateNo = 0;
    int32_t RenderNo = 0;
    float Depth;
    std::unique_ptr<float[]> UserParams;
    float FieldValue = 3.0f;
    std::unique_ptr<DS3DBUFFER> SoundParameters;
    BillboardCallback<BillboardStepFunction> StepCallback;
    BillboardCallback<BillboardEndFunction> EndCallback;
    BillboardCallback<BillboardEventFunction> EventCallback;
    BillboardCallback<BillboardDestroyFunction> DestroyCallback;
    uint16_t Flags = BILLBOARD_DEFAULT_FLAGS;
    uint8_t State = BILLBOARD_3D;
    std::stack<bool> FastForwardStack;
    BillboardTransformSet Transform;
    BillboardPlayer* Player = nullptr;
    uint64_t Serial;
};

// Load, LoadFrom and CopyFrom for owners: the billboard, or null after it was
// destroyed because the binding failed (also for a null billboard or source).
Billboard* Billboard_Load(Billboard* billboard, const char* name, int32_t flags);
Billboard* Billboard_LoadFrom(Billboard* billboard, Billboard* other, int32_t flags);
Billboard* Billboard_CopyFrom(Billboard* billboard, Billboard* other, int32_t flags);
