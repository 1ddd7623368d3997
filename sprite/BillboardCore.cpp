/*
 * Keeps the list of billboards and the animation shares they use, and advances, draws and loads
 * them. Update steps the players; Render gathers draw items, builds them into vertex and index
 * buffers and sorts them by depth; DrawLists then sends the result to the device. Build.Stale
 * links the last two: it bars drawing from lists that may point at removed billboards. Callbacks
 * may change the billboard list during a walk, so the walks compare ChangeCounter and check
 * billboards again by handle before touching them.
 */
#include "sprite/BillboardCore.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/RenderStateGuards.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/memory.h"
#include "sprite/BillboardPlayer.h"
#include "sprite/BillboardShare.h"
#include "sprite/BillboardTexture.h"
#include "sprite/SpritePath.h"
#include "sprite/BillboardDraw.h"
#include "sprite/DeviceGuards.h"

namespace {

// The logical client frame, from the screen size the program starts with;
// later changes of the screen size do not move it.
struct ClientFrame {
    float CentreX;
    float CentreY;
    float Aspect;
};
const ClientFrame Client{ScreenWidth / 2.0f, ScreenHeight / 2.0f,
                         static_cast<float>(ScreenWidth) / static_cast<float>(ScreenHeight)};

constexpr std::size_t ItemsPerBillboard = 8;
constexpr std::size_t ListMargin = 64;

// Applies a converter to x and y; without one the point is copied.
D3DXVECTOR2* Convert(const BillboardConverter& converter, D3DXVECTOR2* out, const D3DXVECTOR2* in,
                     int32_t width, int32_t height) {
    if (!converter.Convert) {
        *out = *in;
        return out;
    }
    return converter.Convert(out, in, static_cast<float>(width), static_cast<float>(height), converter.User);
}

D3DXVECTOR3* Convert3(const BillboardConverter& converter, D3DXVECTOR3* out, const D3DXVECTOR3* in,
                      int32_t width, int32_t height) {
    // Works on copies, so out may be the same vector as in; z passes through unchanged.
    const D3DXVECTOR2 flat(in->x, in->y);
    D3DXVECTOR2 converted;
    Convert(converter, &converted, &flat, width, height);
    *out = D3DXVECTOR3(converted.x, converted.y, in->z);
    return out;
}

// The drawing pass's fixed device states, applied for the pass and put back.
const RenderStateValue SavedStates[] = {
    {D3DRS_FOGCOLOR, 0}, {D3DRS_SRCBLEND, 0}, {D3DRS_DESTBLEND, 0}, {D3DRS_ALPHAREF, 0}};
const RenderStateValue PassStates[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_ZENABLE, TRUE},          {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_DITHERENABLE, FALSE},    {D3DRS_SPECULARENABLE, FALSE},  {D3DRS_LIGHTING, FALSE},
    {D3DRS_DEPTHBIAS, 0},           {D3DRS_SLOPESCALEDEPTHBIAS, 0}, {D3DRS_CULLMODE, D3DCULL_NONE}};
const TextureStageStateValue PassStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},  {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE}};

// The pass's material: lit only by the ambient term, so that the diffuse
// colour of the vertices shows as it is.
const D3DMATERIAL9 PassMaterial = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};

// Adds spare room on growth, so a slowly rising need does not reallocate on each pass: a need of
// 100 reserves 164.
template <class T> void Reserve(std::vector<T>& list, std::size_t need) {
    if (list.capacity() < need) list.reserve(need + ListMargin);
}

bool Grow(DynamicBuffer& buffer, int32_t need) {
    if (buffer.GetCapacity() >= need) return true;
    return buffer.Resize(need + static_cast<int32_t>(ListMargin));
}

} // namespace

// ---- Converters -------------------------------------------------------------

D3DXVECTOR2* Billboard_RenderToClient(D3DXVECTOR2* out, const D3DXVECTOR2* in, float width, float height,
                                      uintptr_t) {
    // Both scales come to CentreX / halfW, so the picture is fitted by width without distortion
    // and centred in height. With a 640x480 client and a 1280x720 render size the scale is 0.5,
    // and y = 0 goes to (0 - 360) * 0.5 + 240 = 60. Width and height are divisors, so neither may
    // be zero.
    const float halfW = width / 2, halfH = height / 2;
    out->x = (in->x - halfW) * (Client.CentreX / halfW) + Client.CentreX;
    out->y =
        (in->y - halfH) * ((Client.Aspect / (width / height)) * (Client.CentreY / halfH)) + Client.CentreY;
    return out;
}

D3DXVECTOR2* Billboard_ClientToRender(D3DXVECTOR2* out, const D3DXVECTOR2* in, float width, float height,
                                      uintptr_t) {
    // Undoes Billboard_RenderToClient: with the same sizes, y = 60 gives (60 - 240) / 0.5 + 360 =
    // 0. A change to one must be matched in the other.
    const float halfW = width / 2, halfH = height / 2;
    out->x = (in->x - Client.CentreX) / (Client.CentreX / halfW) + halfW;
    out->y =
        (in->y - Client.CentreY) / ((Client.Aspect / (width / height)) * (Client.CentreY / halfH)) + halfH;
    return out;
}

// ---- Life -------------------------------------------------------------------

BillboardCore& BillboardCore::Instance() {
    // Built on the first call, so code that runs during static initialisation elsewhere can use
    // it.
    static BillboardCore core;
    return core;
}

// Made before the program's entry, as the rest of the program expects.
BillboardCore* BillboardCorePointer = &BillboardCore::Instance();
BillboardTextureManager* BillboardTextureManagerPointer = &BillboardTextureManager::Instance();

BillboardCore::BillboardCore()
    : Sounds(&SoundVolume, BILLBOARD_SOUND_CAPACITY), ToClient{Billboard_RenderToClient, 0},
      ToRender{Billboard_ClientToRender, 0}, Lists(this), Build(this, &Lists), RenderState(this) {}

BillboardCore::~BillboardCore() {
    Clear();
}

void BillboardCore::Clear() {
    // Destroy is expected to take the billboard off the list. If the list has not shrunk, the
    // front entry is erased here, which also removes null entries and makes the loop end.
    while (!Billboards.empty()) {
        const std::size_t count = Billboards.size();
        if (Billboard* first = Billboards.front()) first->Destroy();
        if (Billboards.size() >= count) Billboards.erase(Billboards.begin());
    }
    // Shares go after the billboards, which hold references to them. One that stays listed after
    // its Release is taken off by hand, and its Core is cleared so that it no longer points to
    // this core.
    while (!Shares.empty()) {
        const std::size_t count = Shares.size();
        BillboardShare* first = Shares.front();
        first->Release();
        if (Shares.size() >= count) {
            Shares.erase(Shares.begin());
            first->Core = nullptr;
        }
    }
    Lists.ReleaseBuffers();
    Build.Stale = true;
    if (BillboardTextureManager* textures = BillboardTextureManager_Get()) textures->Clear();
    Sounds.Clear();
}

// ---- Lists ------------------------------------------------------------------

void BillboardCore::RegisterBillboard(Billboard* billboard) {
    if (!billboard) return;
    Billboards.push_back(billboard);
    Build.Stale = true;
    ++ChangeCounter;
}

bool BillboardCore::UnregisterBillboard(Billboard* billboard) {
    if (!billboard) return false;
    const auto it = std::find(Billboards.begin(), Billboards.end(), billboard);
    if (it == Billboards.end()) return false;
    Billboards.erase(it);
    // Built items hold Owner pointers that DrawLists follows, so the old lists must not be drawn
    // once an owner may be gone. The counter tells a walk in Advance or Render that the list has
    // moved.
    Build.Stale = true;
    ++ChangeCounter;
    return true;
}

bool BillboardCore::IsRegistered(const Billboard* billboard) const {
    return billboard && std::find(Billboards.begin(), Billboards.end(), billboard) != Billboards.end();
}

bool BillboardCore::IsAlive(const BillboardHandle& handle) const {
    // The address alone is not enough, as a new billboard may get a freed one's memory; the serial
    // tells them apart. handle.Object is only compared here, never followed, since it may be
    // dangling.
    if (!handle.Object) return false;
    for (const Billboard* billboard : Billboards)
        if (billboard == handle.Object && billboard->GetSerial() == handle.Serial) return true;
    return false;
}

void BillboardCore::AddShare(BillboardShare* share) {
    // A set Core marks a share as listed, so adding it twice has no effect. The list takes no
    // reference of its own.
    if (!share || share->Core) return;
    Shares.push_back(share);
    share->Core = this;
    ++ChangeCounter;
}

bool BillboardCore::RemoveShare(BillboardShare* share) {
    // Only a share without references may leave; it is unlisted here but not deleted.
    if (!share || share->RefCount >= 1) return false;
    const auto it = std::find(Shares.begin(), Shares.end(), share);
    if (it == Shares.end()) return false;
    Shares.erase(it);
    share->Core = nullptr;
    ++ChangeCounter;
    return true;
}

void BillboardCore::RemoveNullBillboards() {
    Billboards.erase(std::remove(Billboards.begin(), Billboards.end(), nullptr), Billboards.end());
    ++ChangeCounter;
}

void BillboardCore::SortBillboards(BillboardOrderFunction order) {
    // The sort is stable, so billboards that order treats as equal keep their places. Null entries
    // in the list are passed to it too.
    if (!order) return;
    std::stable_sort(Billboards.begin(), Billboards.end(),
                     [order](const Billboard* a, const Billboard* b) { return order(a, b); });
}

// ---- Advancing --------------------------------------------------------------

uint32_t BillboardCore::CountFrame() {
    // Skips zero on wrap: 4294967295 is followed by 1.
    if (++FrameCounter == 0) FrameCounter = 1;
    return FrameCounter;
}

bool BillboardCore::SetUpdateFlag(int flag) {
    PreviousUpdate = flag != 0;
    return PreviousUpdate;
}

int BillboardCore::Update(double seconds, int forced, int32_t updateNo) {
    // A forced update makes the next unforced one skip: the forced call runs, the following
    // unforced call only clears the flag, and the one after that runs again. The flag follows
    // forced even when seconds is 0.
    const bool run = seconds != 0 && (forced || !PreviousUpdate);
    PreviousUpdate = forced != 0;
    if (!run) return 0;
    CountFrame();
    return Advance(seconds, updateNo);
}

int BillboardCore::Advance(double seconds, int32_t updateNo) {
    // Turns away negative times and NaN, which Update lets through after counting a frame.
    if (!(seconds > 0)) return 1;
    // Stays at DBL_MAX when no player has a page with a time.
    ShortestPageTime = DBL_MAX;
    LargestLag = 0;
    // After a wrap an old stamp could equal a new step number and make the walk pass over a
    // player, so the stamps go back to 0, a number no step uses.
    if (++StepCounter == 0) {
        StepCounter = 1;
        for (Billboard* billboard : Billboards)
            if (billboard && billboard->GetPlayer()) billboard->GetPlayer()->SetLastStep(0);
    }
    // Callbacks may add or delete billboards: the walk then starts again, and
    // the step counter skips those already stepped.
    std::size_t i = 0;
    while (i < Billboards.size()) {
        Billboard* billboard = Billboards[i];
        if (!billboard) {
            RemoveNullBillboards();
            i = 0;
            continue;
        }
        BillboardPlayer* player = billboard->GetPlayer();
        if (!player || player->GetLastStep() == StepCounter) {
            ++i;
            continue;
        }
        // Stamped before Advance, so a walk restarted by a callback does not step this player
        // twice.
        player->SetLastStep(StepCounter);
        // A player that is not playing, or has another update number, is still called, with
        // allowed false.
        const bool allowed = billboard->IsPlayingRaw() && billboard->GetUpdateNo() == updateNo;
        const uint32_t changes = ChangeCounter;
        const BillboardHandle handle = billboard->GetHandle();
        player->Advance(seconds, FrameCounter, allowed, &LargestLag);
        // A callback may have deleted the billboard and its player, so after a change player is
        // read only if the handle is still alive.
        const bool changed = ChangeCounter != changes;
        if (!changed || IsAlive(handle)) {
            const int32_t duration = player->GetPageDuration();
            if (duration > 0) ShortestPageTime = std::min(ShortestPageTime, duration / 1000.0);
        }
        i = changed ? 0 : i + 1;
    }
    return 1;
}

// ---- Rendering --------------------------------------------------------------

int BillboardCore::RenderAndDraw(DWORD blendMask, int32_t renderNo) {
    // Render already took only the billboards of renderNo, so the draw needs no filter and gets 0.
    if (!Render(renderNo)) return 0;
    return DrawLists(blendMask, 0);
}

int BillboardCore::Render(int32_t renderNo) {
    if (BillboardTextureManager* textures = BillboardTextureManager_Get()) textures->UpdateClock();
    // Set before anything can fail, so the early returns below leave lists that DrawLists refuses.
    Build.Stale = true;
    Lists.BeginPass();
    struct PassEnd {
        BillboardDrawLists& lists;
        ~PassEnd() { lists.EndPass(); }
    } passEnd{Lists};
    if (Billboards.empty()) return 1;

    Lists.Items.clear();
    Reserve(Lists.Items, Billboards.size() * ItemsPerBillboard);
    // A draw filter may start a label whose callbacks delete billboards.
    std::vector<BillboardHandle> visit;
    // Handles are copied, because a filter that changes Billboards would invalidate an iterator
    // into it; billboards added meanwhile wait for the next pass.
    visit.reserve(Billboards.size());
    for (Billboard* billboard : Billboards)
        if (billboard) visit.push_back(billboard->GetHandle());
    const uint32_t changes = ChangeCounter;
    for (const BillboardHandle& handle : visit) {
        // IsAlive searches the whole list, so it is called only once something has changed since
        // the walk began.
        if (ChangeCounter != changes && !IsAlive(handle)) continue;
        Billboard* billboard = handle.Object;
        if (renderNo != 0 && renderNo != billboard->GetRenderNo()) continue;
        const uint32_t before = ChangeCounter;
        const int draw = billboard->FilterDraw(billboard->IsVisible());
        if (ChangeCounter != before && !IsAlive(handle)) continue;
        if (draw && billboard->GetPlayer()) billboard->GetPlayer()->AddDrawItems(Lists);
    }
    // Success with Stale still set, so a DrawLists after it returns 0. Order may still point at
    // items of the last pass, and Stale keeps them from being followed.
    if (Lists.Items.empty()) return 1;

    Lists.Order.clear();
    Lists.Pieces.clear();
    Reserve(Lists.Order, Lists.Items.size());
    // A negative need would turn into a huge size_t, hence the floor of 0.
    Reserve(Lists.Pieces, static_cast<std::size_t>(std::max(Lists.NeedPieces, 0)));
    if (!Grow(Lists.ScreenVertices, Lists.NeedScreenVertices) ||
        !Grow(Lists.WorldVertices, Lists.NeedWorldVertices) || !Grow(Lists.Indices, Lists.NeedIndices))
        return 0;
    if (!BuildItems()) Build.Stale = true;
    SortOrder();
    return Build.Stale ? 0 : 1;
}

bool BillboardCore::BuildItems() {
    // Anything thrown becomes a false result, and Render then marks the lists stale. The locks are
    // local to the block, so they are gone before the handler runs.
    try {
        Build.Begin();
        Build.Building = true;
        DynamicBufferLock screen(Lists.ScreenVertices, true, true);
        DynamicBufferLock world(Lists.WorldVertices, true, true);
        DynamicBufferLock indices(Lists.Indices, true, true);
        for (BillboardDrawItem& item : Lists.Items) {
            // A dropped item leaves nothing in the lists.
            const int32_t screenUsed = Lists.ScreenVertices.GetUsed();
            const int32_t worldUsed = Lists.WorldVertices.GetUsed();
            const int32_t indexUsed = Lists.Indices.GetUsed();
            const std::size_t piecesUsed = Lists.Pieces.size();
            if (BillboardDraw_BuildItem(Build, item)) {
                // Order points into Items, so Items must not grow from here until the lists are
                // drawn.
                Lists.Order.push_back(&item);
            } else {
                // Puts back the four fill marks read above, so what the item had begun to write is
                // overwritten by the next one.
                Lists.ScreenVertices.SetUsed(screenUsed);
                Lists.WorldVertices.SetUsed(worldUsed);
                Lists.Indices.SetUsed(indexUsed);
                Lists.Pieces.resize(piecesUsed);
            }
        }
        Build.Building = false;
        return true;
    } catch (...) {
        Build.Building = false;
        return false;
    }
}

void BillboardCore::SortOrder() {
    std::vector<BillboardDrawItem*>& order = Lists.Order;
    if (order.size() < 2) return;
    // Depths outside [0, 1] are taken at its edges (and one not given at the
    // near edge) before the range is found, so that no key falls outside it.
    const auto depthOf = [](const BillboardDrawItem* item) {
        return std::isnan(item->Depth) ? 0.0f : std::clamp(item->Depth, 0.0f, 1.0f);
    };
    float nearest = 1, farthest = 0;
    for (BillboardDrawItem* item : order) {
        const float depth = depthOf(item);
        nearest = std::min(nearest, depth);
        farthest = std::max(farthest, depth);
    }
    // With one depth for all items there is no order to find and the span would be a zero divisor;
    // build order stays.
    if (!(farthest > nearest)) return;
    // The span in double, as the distances are: in float it can fall short of
    // the farthest one's, whose key would then pass the top.
    const double span = static_cast<double>(farthest) - nearest;
    for (BillboardDrawItem* item : order) {
        const double depth = depthOf(item);
        // Spreads the depths over 32 bits: between 0.2 and 0.6, a depth of 0.4 is half way and
        // gives about 2147483647. The min keeps the product within uint32_t, as a larger value has
        // no defined conversion.
        item->SortKey = static_cast<uint32_t>(std::min((depth - nearest) / span, 1.0) * 4294967295.0);
    }
    // Blended pieces need what lies behind them drawn first, so far comes before near. Otherwise
    // near comes first and the depth test can reject hidden pixels. Items with equal keys keep
    // their build order both ways.
    if (Lists.BlendedPieces)
        std::stable_sort(
            order.begin(), order.end(),
            [](const BillboardDrawItem* a, const BillboardDrawItem* b) { return a->SortKey > b->SortKey; });
    else
        std::stable_sort(
            order.begin(), order.end(),
            [](const BillboardDrawItem* a, const BillboardDrawItem* b) { return a->SortKey < b->SortKey; });
}

int BillboardCore::DrawLists(DWORD blendMask, int32_t renderNo) {
    // May be called several times on one Render, for instance with different masks; a zero mask
    // counts as success with nothing drawn.
    if (Build.Stale) return 0;
    if (blendMask == 0) return 1;
    try {
        RenderState.Begin();
        RenderState.Mask = blendMask;
        // Ends the pass, putting the device's bindings back, before the state
        // tables restore theirs.
        struct PassEnd {
            BillboardRenderState& state;
            ~PassEnd() { state.End(); }
        };
        const MaterialGuard material(PassMaterial);
        if (!Lists.Order.empty()) {
            const RenderStateSaver saved(SavedStates, static_cast<int>(std::size(SavedStates)));
            const RenderStateSetter states(PassStates, static_cast<int>(std::size(PassStates)));
            const TextureStageStateSetter stages(PassStageStates,
                                                 static_cast<int>(std::size(PassStageStates)));
            // Declared last, so destroyed first, ahead of the two setters and the saver.
            const PassEnd end{RenderState};
            for (BillboardDrawItem* item : Lists.Order)
                if (renderNo == 0 || item->Owner->GetRenderNo() == renderNo)
                    BillboardDraw_DrawItem(Lists, RenderState, *item);
        }
        // Runs after PassEnd has already ended the pass, or alone when Order is empty, so End has
        // to bear a second call.
        RenderState.End();
    } catch (...) {
        RenderState.End();
        return Build.Stale ? 0 : 1;
    }
    return 1;
}

// ---- Converters and views ---------------------------------------------------

BillboardConverter BillboardCore::SetRenderToClient(BillboardConvertFunction convert, uintptr_t user) {
    // Returns the converter now in force, not the one replaced. Nothing ties the two directions
    // together, so a caller that changes one should set its inverse in the other. A null function
    // means points are copied.
    ToClient = {convert, user};
    return ToClient;
}

BillboardConverter BillboardCore::SetRenderToClientRecord(const BillboardConverter& converter) {
    ToClient = converter;
    return ToClient;
}

BillboardConverter BillboardCore::SetClientToRender(BillboardConvertFunction convert, uintptr_t user) {
    ToRender = {convert, user};
    return ToRender;
}

BillboardConverter BillboardCore::SetClientToRenderRecord(const BillboardConverter& converter) {
    ToRender = converter;
    return ToRender;
}

D3DXVECTOR2* BillboardCore::RenderToClient(D3DXVECTOR2* out, const D3DXVECTOR2* point) const {
    return Convert(ToClient, out, point, Lists.RenderWidth, Lists.RenderHeight);
}

D3DXVECTOR2* BillboardCore::ClientToRender(D3DXVECTOR2* out, const D3DXVECTOR2* point) const {
    return Convert(ToRender, out, point, Lists.RenderWidth, Lists.RenderHeight);
}

D3DXVECTOR3* BillboardCore::RenderToClient3(D3DXVECTOR3* out, const D3DXVECTOR3* point) const {
    return Convert3(ToClient, out, point, Lists.RenderWidth, Lists.RenderHeight);
}

D3DXVECTOR3* BillboardCore::ClientToRender3(D3DXVECTOR3* out, const D3DXVECTOR3* point) const {
    return Convert3(ToRender, out, point, Lists.RenderWidth, Lists.RenderHeight);
}

D3DXVECTOR3* BillboardCore::Project(D3DXVECTOR3* out, const D3DXVECTOR3* world) {
    // Uses the view kept in Lists, whereas GetView captures a new one outside a pass.
    return Lists.View.Project(out, world);
}

D3DXVECTOR3* BillboardCore::Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* render) {
    return Lists.View.Unproject(out, render);
}

D3DXVECTOR3* BillboardCore::ProjectToClient(D3DXVECTOR3* out, const D3DXVECTOR3* world) {
    D3DXVECTOR3 render;
    Project(&render, world);
    return RenderToClient3(out, &render);
}

D3DXVECTOR3* BillboardCore::ClientToWorld(D3DXVECTOR3* out, const D3DXVECTOR3* client) {
    // Takes ProjectToClient's steps backwards: client to render, then render to world. The client
    // z goes through unchanged and reaches Unproject as it is.
    D3DXVECTOR3 render;
    ClientToRender3(&render, client);
    return Unproject(out, &render);
}

void BillboardCore::GetRenderSize(int32_t* width, int32_t* height) const {
    if (width) *width = Lists.RenderWidth;
    if (height) *height = Lists.RenderHeight;
}

void BillboardCore::GetView(ViewSnapshot* snapshot) {
    if (!snapshot) return;
    // Inside a pass callers get a copy of the view held for it; outside one the snapshot is
    // captured anew.
    if (Lists.InPass)
        *snapshot = Lists.View;
    else
        snapshot->Capture();
}

// ---- Textures and sounds ----------------------------------------------------

int32_t BillboardCore::GetColorLimit() const {
    const BillboardTextureManager* textures = BillboardTextureManager_Get();
    return textures ? textures->GetDemandedLimit() : BILLBOARD_UNRESTRICTED;
}

void BillboardCore::SetColorLimit(int32_t limit) {
    BillboardTextureManager* textures = BillboardTextureManager_Get();
    if (!textures) return;
    limit = std::clamp(limit, int32_t{BILLBOARD_HIGH_COLOR}, int32_t{BILLBOARD_UNRESTRICTED});
    if (limit == textures->GetDemandedLimit()) return;
    textures->SetDemandedLimit(limit);
    textures->ForgetDisplayFormat();
}

D3DFORMAT BillboardCore::ChooseTextureFormat(D3DFORMAT imageFormat) {
    BillboardTextureManager* textures = BillboardTextureManager_Get();
    return textures ? textures->MapFormat(imageFormat) : imageFormat;
}

bool BillboardCore::PlaySound(const char* name, const D3DXVECTOR3* position, const DS3DBUFFER* parameters) {
    if (!name) return false;
    const char* path = File_MakePath(PATH_SOUND, name);
    if (!path || !path[0]) return false;
    const std::string kept = path; // the path builder's buffers rotate
    return Sounds.Play(kept.c_str(), parameters, position, nullptr);
}

void BillboardCore::ClearSounds() {
    Sounds.Clear();
}

// ---- Animation files --------------------------------------------------------

BillboardShare* BillboardCore::LoadShare(const char* name, std::string* shareName) {
    // The caller gets one reference to release, whether the share was found in the list or newly
    // loaded.
    if (!name || !name[0]) return nullptr;
    std::string fullPath, resolved, folder;
    if (!ResolveAnimeName(name, fullPath, resolved, folder)) return nullptr;
    if (shareName) *shareName = resolved;
    // Names compare without regard to case, so one resolved name in two spellings is loaded once.
    for (BillboardShare* share : Shares)
        if (Plat_MbsICmp(share->Name.c_str(), resolved.c_str()) == 0) {
            share->AddRef();
            return share;
        }
    DWORD size = 0;
    void* data = File_Load(fullPath.c_str(), &size, 0);
    BillboardShare* share = nullptr;
    if (data && size > 3)
        share = CreateShare(static_cast<const BYTE*>(data), size, resolved.c_str(), folder.c_str());
    // The file block ends here, so the share must have taken what it needs from it during Load.
    if (data) LocalFree(data);
    return share;
}

BillboardShare* BillboardCore::CreateShare(const BYTE* data, DWORD size, const char* name,
                                           const char* folder) {
    if (!name || !data || size < 4) return nullptr;
    bool is3D = false;
    if (std::memcmp(data, "KGX", 3) == 0)
        is3D = true;
    else if (std::memcmp(data, "KGA", 3) != 0)
        return nullptr;
    BillboardShare* share = new (std::nothrow) BillboardShare(name, is3D);
    if (!share) return nullptr;
    // A share is listed only once loaded, so LoadShare never finds a failed one; its reference is
    // released here.
    if (!share->Load(name, folder, data, size, TextureFormat)) {
        share->Release();
        return nullptr;
    }
    AddShare(share);
    return share;
}

int BillboardCore::LoadAnimationBillboard(Billboard* billboard, const char* name, int32_t flags) {
    BillboardShare* share = nullptr;
    BillboardPlayer* player = nullptr;
    if (billboard && name) {
        std::string shareName;
        share = LoadShare(name, &shareName);
        if (share) player = share->CreatePlayer(StepCounter);
        // Bind takes over the player on success. On failure it is still this method's, and is
        // deleted before the share it was made from is released.
        if (player && billboard->Bind(share, player, shareName.c_str(), share->Is3D, flags)) {
            RegisterBillboard(billboard);
            // The billboard and its player hold the share now.
            share->Release();
            return 1;
        }
    }
    delete player;
    if (share) share->Release();
    Log_Printf("can't load animation billboard. (%s)", name ? name : "no name");
    return 0;
}

BillboardShare* BillboardCore::LoadExtraBillboard(BillboardPlayer* player, const char* name) {
    if (player && name) {
        if (BillboardShare* share = LoadShare(name)) {
            // The pointer returned is borrowed and carries no reference for the caller. If
            // registration failed, the release may be the last one and end the share.
            const bool registered = RegistExtraShare(player, share);
            // The player's track holds the share now.
            share->Release();
            if (registered) return share;
        }
    }
    Log_Printf("can't load extra billboard from animation. (%s)", name ? name : "no name");
    return nullptr;
}

BillboardShare* BillboardCore::CreateExtraBillboard(BillboardPlayer* player, Billboard* other) {
    BillboardShare* share = other ? other->GetShare() : nullptr;
    if (player && share && RegistExtraShare(player, share)) return share;
    Log_Printf("can't create extra billboard from other billboard.");
    return nullptr;
}

bool BillboardCore::RegistExtraShare(BillboardPlayer* player, BillboardShare* share) {
    // A player's own share is refused as an extra, while one it already tracks counts as done
    // without a second track.
    if (!player || !share || share == player->GetShare()) return false;
    if (player->FindTrack(share)) return true;
    // If parsing throws, the new track is taken off again, so a failure does not leave the player
    // with a half-prepared one.
    try {
        player->AddTrack(share);
        share->ParseCloth();
    } catch (...) {
        Log_Printf("%s Error. exception.", "BillboardCore::RegistExtraShare");
        player->RemoveTrack(share);
        return false;
    }
    return true;
}

int BillboardCore::DuplicateBillboard(Billboard* billboard, Billboard* source, int32_t flags) {
    if (billboard && source && source->IsBound()) {
        BillboardPlayer* player = nullptr;
        try {
            player = new BillboardPlayer(*source->GetPlayer(), StepCounter);
            if (billboard->Bind(source->GetShare(), player, source->GetName().c_str(), source->Is3D(),
                                flags)) {
                RegisterBillboard(billboard);
                return 1;
            }
        } catch (...) {
        }
        // Still null if the copy itself threw, and then the delete does nothing.
        delete player;
    }
    Log_Printf("can't duplicate billboard. (%s)",
               source && !source->GetName().empty() ? source->GetName().c_str() : "no name");
    return 0;
}

// ---- Screen positions for other parts ---------------------------------------

D3DXVECTOR3* ProjectToScreen(D3DXVECTOR3* out, const D3DXVECTOR3* world, float* inverseW) {
    ViewSnapshot view;
    BillboardCore::Instance().GetView(&view);
    view.Project(out, world);
    // world is read again after out was written, so they must be different vectors when inverseW
    // is wanted. A w of 4 gives 0.25; a w of 0, on the camera's plane, gives 0 instead of a
    // division.
    if (inverseW) {
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, world, &view.GetWorldViewProjection());
        *inverseW = clip.w != 0 ? 1.0f / clip.w : 0.0f;
    }
    return out;
}

D3DXVECTOR3* UnprojectFromScreen(D3DXVECTOR3* out, const D3DXVECTOR3* screen) {
    ViewSnapshot view;
    BillboardCore::Instance().GetView(&view);
    return view.Unproject(out, screen);
}

D3DXVECTOR3* ProjectToScreenTransformed(D3DXVECTOR3* out, const D3DXVECTOR3* point, const D3DXMATRIX* matrix,
                                        float* inverseW) {
    D3DXVECTOR3 world = *point;
    if (matrix) D3DXVec3TransformCoord(&world, point, matrix);
    return ProjectToScreen(out, &world, inverseW);
}

D3DXVECTOR3* UnprojectFromScreenTransformed(D3DXVECTOR3* out, const D3DXVECTOR3* screen,
                                            const D3DXMATRIX* matrix) {
    // The matrix is applied after unprojecting, so to get back a point given to
    // ProjectToScreenTransformed, pass the inverse of the matrix used there.
    UnprojectFromScreen(out, screen);
    if (matrix) {
        const D3DXVECTOR3 unprojected = *out;
        D3DXVec3TransformCoord(out, &unprojected, matrix);
    }
    return out;
}
