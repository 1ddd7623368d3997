// The one owner of the sprite system's run-time state: the bound billboards,
// the loaded animation files (shares, found again by name without case), the
// cache their sounds play through, the draw lists of the render pass and the
// two converters between render-target pixels and the logical 800 x 600
// client space.
//
// The frame tick calls Update once per frame, which advances every billboard
// exactly once even when callbacks add or delete billboards meanwhile; owners
// that draw sprites call Render once per frame and DrawLists once per blend
// pass. Shut-down calls Clear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"
#include "platform/dsound/dsound.h"
#include "sprite/Billboard.h"
#include "sprite/BillboardDrawLists.h"
#include "sprite/BillboardRenderState.h"
#include "sprite/BillboardSound.h"
#include "engine/graphics/ViewSnapshot.h"

class BillboardPlayer;
class BillboardShare;

// A converter between render and client coordinates: the point, the render
// size and the pair's user value in, the out point back.
using BillboardConvertFunction = D3DXVECTOR2* (*)(D3DXVECTOR2* out, const D3DXVECTOR2* in, float width,
                                                  float height, uintptr_t user);
struct BillboardConverter {
    BillboardConvertFunction Convert = nullptr;
    uintptr_t User = 0;
};

// The built-in converters, for the client frame of the initial screen size.
D3DXVECTOR2* Billboard_RenderToClient(D3DXVECTOR2* out, const D3DXVECTOR2* in, float width, float height,
                                      uintptr_t user);
D3DXVECTOR2* Billboard_ClientToRender(D3DXVECTOR2* out, const D3DXVECTOR2* in, float width, float height,
                                      uintptr_t user);

// Orders billboards for SortBillboards: true when a goes before b.
using BillboardOrderFunction = bool (*)(const Billboard* a, const Billboard* b);

constexpr int32_t BILLBOARD_SOUND_CAPACITY = 64;

class BillboardCore {
  public:
    // The one core, made on first use (before the program's entry).
    static BillboardCore& Instance();

    // Destroys every billboard, releases every share and empties the caches.
    void Clear();
    // The frame tick's entry: runs when seconds is not 0 and forced is set
    // or the previous call's was not (an owner that advanced the sprites
    // itself in a frame is not doubled by the tick).
    int Update(double seconds, int forced, int32_t updateNo);
    // Steps every billboard's player once.
    int Advance(double seconds, int32_t updateNo);
    uint32_t CountFrame();
    int RenderAndDraw(DWORD blendMask, int32_t renderNo);
    // Gathers, builds and sorts the draw items of the visible billboards of
    // that render number (0: all).
    int Render(int32_t renderNo);
    // Draws the items whose pieces' blend indices are in the mask; false,
    // drawing nothing, while the last Render's order is stale.
    int DrawLists(DWORD blendMask, int32_t renderNo);

    const BillboardConverter& GetRenderToClient() const { return ToClient; }
    BillboardConverter SetRenderToClient(BillboardConvertFunction convert, uintptr_t user);
    BillboardConverter SetRenderToClientRecord(const BillboardConverter& converter);
    const BillboardConverter& GetClientToRender() const { return ToRender; }
    BillboardConverter SetClientToRender(BillboardConvertFunction convert, uintptr_t user);
    BillboardConverter SetClientToRenderRecord(const BillboardConverter& converter);
    // x and y through the converter (copied without one); z copied.
    D3DXVECTOR3* RenderToClient3(D3DXVECTOR3* out, const D3DXVECTOR3* point) const;
    D3DXVECTOR2* RenderToClient(D3DXVECTOR2* out, const D3DXVECTOR2* point) const;
    D3DXVECTOR3* ClientToRender3(D3DXVECTOR3* out, const D3DXVECTOR3* point) const;
    D3DXVECTOR2* ClientToRender(D3DXVECTOR2* out, const D3DXVECTOR2* point) const;
    // World and render coordinates through the view the last render pass
    // began with.
    D3DXVECTOR3* Project(D3DXVECTOR3* out, const D3DXVECTOR3* world);
    D3DXVECTOR3* Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* render);
    D3DXVECTOR3* ProjectToClient(D3DXVECTOR3* out, const D3DXVECTOR3* world);
    D3DXVECTOR3* ClientToWorld(D3DXVECTOR3* out, const D3DXVECTOR3* client);

    bool GetUpdateFlag() const { return PreviousUpdate; }
    bool SetUpdateFlag(int flag);
    double GetShortestPageTime() const { return ShortestPageTime; }
    double GetLargestLag() const { return LargestLag; }
    // A stable sort of the billboard list.
    void SortBillboards(BillboardOrderFunction order);
    D3DFORMAT GetTextureFormat() const { return TextureFormat; }
    void SetTextureFormat(D3DFORMAT format) { TextureFormat = format; }
    int32_t GetColorLimit() const;
    // Clamped to 0..2; a change makes the texture manager look at the
    // display format again.
    void SetColorLimit(int32_t limit);
    D3DFORMAT ChooseTextureFormat(D3DFORMAT imageFormat);
    // Plays the sound file name of the sound folder through the cache.
    bool PlaySound(const char* name, const D3DXVECTOR3* position, const DS3DBUFFER* parameters);
    void ClearSounds();
    ViewSnapshot& GetOwnView() { return Lists.View; }
    void GetRenderSize(int32_t* width, int32_t* height) const;
    // A copy of the own view during a render pass, else the device's view.
    void GetView(ViewSnapshot* snapshot);
    // Writes the "[Billboard infomation]" report to the log: settings,
    // billboards, shares, textures and cached sounds.
    void Dump();

    // The lists.
    void RegisterBillboard(Billboard* billboard);
    bool UnregisterBillboard(Billboard* billboard);
    bool IsRegistered(const Billboard* billboard) const;
    // Whether the billboard the handle was taken from is still registered.
    bool IsAlive(const BillboardHandle& handle) const;
    void AddShare(BillboardShare* share);
    // Only a listed share without references (its destructor).
    bool RemoveShare(BillboardShare* share);

    // Animation files and binding.
    // A share for name with one reference for the caller (shareName, when
    // given, gets the name the file resolved to); null when none can be had.
    BillboardShare* LoadShare(const char* name, std::string* shareName = nullptr);
    BillboardShare* CreateShare(const BYTE* data, DWORD size, const char* name, const char* folder);
    int LoadAnimationBillboard(Billboard* billboard, const char* name, int32_t flags);
    BillboardShare* LoadExtraBillboard(BillboardPlayer* player, const char* name);
    BillboardShare* CreateExtraBillboard(BillboardPlayer* player, Billboard* other);
    int DuplicateBillboard(Billboard* billboard, Billboard* source, int32_t flags);
    bool RegistExtraShare(BillboardPlayer* player, BillboardShare* share);

    const std::vector<Billboard*>& GetBillboards() const { return Billboards; }
    const std::vector<BillboardShare*>& GetShares() const { return Shares; }
    BillboardSoundCache& GetSoundCache() { return Sounds; }
    BillboardDrawLists& GetDrawLists() { return Lists; }
    BillboardBuildState& GetBuildState() { return Build; }
    BillboardRenderState& GetRenderState() { return RenderState; }
    uint32_t GetStepCounter() const { return StepCounter; }
    uint32_t GetChangeCounter() const { return ChangeCounter; }
    uint32_t GetFrameCounter() const { return FrameCounter; }

    BillboardCore(const BillboardCore&) = delete;
    BillboardCore& operator=(const BillboardCore&) = delete;
    ~BillboardCore();

  private:
    BillboardCore();
    bool BuildItems();
    void SortOrder();
    void RemoveNullBillboards();

    BillboardSoundCache Sounds;
    std::vector<BillboardShare*> Shares;
    std::vector<Billboard*> Billboards;
    BillboardConverter ToClient;
    BillboardConverter ToRender;
    uint32_t StepCounter = 0;
    uint32_t ChangeCounter = 0;
    bool PreviousUpdate = false;
    uint32_t FrameCounter = 1;
    double ShortestPageTime = 0.2;
    double LargestLag = 0;
    D3DFORMAT TextureFormat = D3DFMT_UNKNOWN;
    BillboardDrawLists Lists;
    BillboardBuildState Build;
    BillboardRenderState RenderState;
};

// Screen positions through the view GetView gives: the projected point and,
// when asked, 1/w of the point under world x view x projection (a size
// factor for perspective). The transformed forms apply matrix first (or, when
// unprojecting, last).
D3DXVECTOR3* ProjectToScreen(D3DXVECTOR3* out, const D3DXVECTOR3* world, float* inverseW);
D3DXVECTOR3* UnprojectFromScreen(D3DXVECTOR3* out, const D3DXVECTOR3* screen);
D3DXVECTOR3* ProjectToScreenTransformed(D3DXVECTOR3* out, const D3DXVECTOR3* point, const D3DXMATRIX* matrix,
                                        float* inverseW);
D3DXVECTOR3* UnprojectFromScreenTransformed(D3DXVECTOR3* out, const D3DXVECTOR3* screen,
                                            const D3DXMATRIX* matrix);
