/*
 * Builds and draws bolts, trailing ribbons and a tweened quad as pre-transformed triangle strips
 * in screen pixels. A bolt samples a curve through its bend in Rebuild, displaces the inner points
 * at random, and its Draw projects them and widens each into two vertices. Ribbons gather points
 * from their owner through AddPoint, age them in Update and go through the same projection and
 * strip code. That code works in file-wide scratch arrays, so each Draw must call Project before
 * DrawStrips and finish before another starts. None of the Update methods advances its own
 * elapsed; they only read it, and a false result means the effect is over.
 */
#include "effect/framework/Lightning.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/framework/BillboardGroup.h"
#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"
#include "effect/framework/ScopedStates.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "sprite/DeviceGuards.h"

namespace {

// A point on the screen: pixels, depth, 1/w; behind the camera when w < 0.
struct Projected {
    float x, y, z, rhw;
    bool behind;
};

// Shared by every bolt and ribbon draw: one projected point and two
// vertices per point of the longest ribbon.
Projected ProjectedPoints[RIBBON_MAX_POINTS];
// Bolts fit as well, since they have at most 33 points against the ribbon's 129.
BillboardScreenVertex StripVertices[2 * RIBBON_MAX_POINTS];

// A full ribbon drops its oldest point from each of its point arrays.
template <class... Arrays> void DropOldestPoint(Arrays*... arrays) {
    (std::copy(arrays + 1, arrays + RIBBON_MAX_POINTS, arrays), ...);
}

// Overwrites ProjectedPoints from index 0, so the indexes used later by SideVertices and
// DrawStrips are those of the array passed here.
void Project(const D3DXVECTOR3* points, int32_t count) {
    const CD3DXInfo& view = EffectView();
    for (int32_t i = 0; i < count; ++i) {
        const D3DXVECTOR4 clip = Billboard_Clip(points[i]);
        Projected& p = ProjectedPoints[i];
        p.behind = clip.w < 0;
        p.rhw = 1.0f / clip.w;
        // Maps -1..1 after the division by w to pixels, with y turned over because screen rows
        // grow downwards: (-1, 1) becomes (0, 0) and (0, 0) the centre of the view.
        p.x = (clip.x * p.rhw + 1.0f) * view.HalfWidth();
        p.y = (1.0f - clip.y * p.rhw) * view.HalfHeight();
        p.z = clip.z * p.rhw;
    }
}

// Pre-transformed vertices skip the device's own vertex fog, so the factor travels in the specular
// colour. 1 / rhw gives back the clip w, which serves as the distance.
D3DCOLOR FogSpecular(float rhw) {
    const CD3DXInfo& view = EffectView();
    return view.FogEnabled() ? view.Fog().Factor(0, 1.0f / rhw) : 0;
}

// Two vertices across point i, the strip's direction taken from its
// neighbours (within 0..last).
void SideVertices(BillboardScreenVertex* out, int32_t i, int32_t last, float halfWidth, D3DCOLOR colour,
                  float uA, float uB, float v) {
    // The offset is the direction between the neighbours turned by 90 degrees and scaled to
    // halfWidth * rhw pixels. With halfWidth 100, rhw 0.1 and a direction of (3, 4), the length is
    // 5 and the scale 2, so the vertices lie at (-8, +6) and (+8, -6), 10 pixels to either side.
    const Projected& p = ProjectedPoints[i];
    // At either end of the path the point stands in for its missing neighbour, so the direction
    // comes from the single adjoining segment.
    const Projected& a = ProjectedPoints[std::max(i - 1, 0)];
    const Projected& b = ProjectedPoints[std::min(i + 1, last)];
    float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Neighbours that fall on the same pixel position give no direction; the strip then shrinks to
    // zero width here instead of dividing by zero.
    const float scale = length > 0 ? halfWidth * p.rhw / length : 0.0f;
    dx *= scale;
    dy *= scale;
    const D3DCOLOR specular = FogSpecular(p.rhw);
    out[0] = {p.x - dy, p.y + dx, p.z, p.rhw, colour, specular, uA, v};
    out[1] = {p.x + dy, p.y - dx, p.z, p.rhw, colour, specular, uB, v};
}

// Strips over the points first..last, broken where a point is behind the
// camera; `fill` writes the two vertices of a point. Returns the draw calls.
template <class Fill> int DrawStrips(int32_t first, int32_t last, Fill&& fill) {
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (!device) return 0;
    int calls = 0, count = 0;
    // Ends the current run. A run of n points has 2n vertices and 2n - 2 triangles, so 5 points
    // give 8; a lone point spans no area and is dropped. StripVertices can be refilled from the
    // start at once because DrawPrimitiveUP has consumed the data when it returns.
    auto flush = [&] {
        if (count >= 2) {
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(2 * count - 2), StripVertices,
                                    sizeof(BillboardScreenVertex));
            ++calls;
        }
        count = 0;
    };
    for (int32_t i = first; i <= last; ++i) {
        if (ProjectedPoints[i].behind) {
            flush();
            continue;
        }
        // Vertices are packed by count and not by i, so each run starts at the front of the buffer
        // even after skipped points.
        fill(i, &StripVertices[2 * count]);
        ++count;
    }
    flush();
    return calls;
}

// Drops the texture already held before loading, which lets a derived constructor replace the one
// its base loaded. The slot is cleared first so that the released pointer does not linger in it.
bool LoadInto(D3DTexture** slot, const char* name) {
    if (*slot) (*slot)->Release();
    *slot = nullptr;
    return Effect_LoadTexture(slot, name) && *slot;
}

void ReleaseTexture(D3DTexture*& texture) {
    if (texture) texture->Release();
    texture = nullptr;
}

// Only the top byte changes; red, green and blue keep their bits.
D3DCOLOR ScaleAlpha(D3DCOLOR c, float factor) {
    return (c & 0x00FFFFFF) | ColorChannelToByte(static_cast<float>(c >> 24) / 255.0f * factor) << 24;
}

// The fade of a ribbon point in fade mode: in over the ribbon's first
// lifetime, out with the point's age.
float RibbonFade(float elapsed, float age, float lifetime) {
    // While the ribbon is younger than one lifetime, elapsed - age is the moment a point was
    // added, so its fade depends on how late it came. With lifetime 1, elapsed 0.5 and age 0.4, f
    // is 0.1 and the result 0.2. Afterwards age 0.75 gives 0.25, doubled to 0.5. Both formulas
    // agree when elapsed equals lifetime, so nothing jumps there. A lifetime of 0 reaches neither
    // division and gives 0.
    float f;
    if (elapsed < lifetime)
        f = (elapsed - age) / lifetime;
    else if (age < lifetime)
        f = 1.0f - age / lifetime;
    else
        f = 0.0f;
    return std::clamp(2.0f * f, 0.0f, 1.0f);
}

} // namespace

// ---- Bolts ---------------------------------------------------------------------

CLightningBolt::CLightningBolt(const D3DXVECTOR3& start_, const D3DXVECTOR3& bend_, const D3DXVECTOR3& end_,
                               float width_, float jitter_, int32_t segments_, float interval_)
    : CEffect(2, 0.0f, true), start(start_), bend(bend_), end(end_), width(width_), jitter(jitter_),
      segments(segments_), interval(interval_), lastVisible(segments_) {}

CLightningBolt::~CLightningBolt() {
    ReleaseTexture(texture);
}

int32_t CLightningBolt::AutoSegments(float length, float width) {
    const float s = length / width * 0.2f;
    // 0/0 and x/0 must not reach the conversion.
    if (std::isnan(s)) return 0;
    // The fraction is cut off: length 30 and width 1 give 6, and width 4 gives 1.5, hence 1. A
    // result of 0 is raised to one segment by Rebuild.
    return static_cast<int32_t>(std::clamp(s, 0.0f, static_cast<float>(LIGHTNING_MAX_SEGMENTS)));
}

bool CLightningBolt::Rebuild() {
    // The point arrays hold LIGHTNING_MAX_SEGMENTS + 1 entries, so this clamp is what keeps the
    // loops below within them. It also rules out a division by zero in t.
    segments = std::clamp(segments, 1, LIGHTNING_MAX_SEGMENTS);
    const int32_t n = segments;
    // The curve is cached by segment count alone. Changing start, bend or end later moves just the
    // two end points below, unless builtCount is reset too.
    if (n != builtCount) {
        // Two quadratic Bezier halves meet at bend. Their control points lie a quarter of end -
        // start before and after it, so the curve passes through bend without a corner. With start
        // (0, 0), bend (4, 3) and end (8, 0) the controls are (2, 3) and (6, 3), and t = 0.25
        // gives s = 0.5 and the point (2, 2.25).
        const D3DXVECTOR3 quarter = (end - start) * 0.25f;
        for (int32_t i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            D3DXVECTOR3 a, c, b;
            float s;
            if (t < 0.5f) {
                s = 2 * t;
                a = start;
                c = bend - quarter;
                b = bend;
            } else {
                s = 2 * t - 1;
                a = bend;
                c = bend + quarter;
                b = end;
            }
            basePoints[i] = a + (c - a) * (2 * s) + (a - 2 * c + b) * (s * s);
        }
        builtCount = n;
    }
    // Jitter is added to the undisturbed base points, so repeated rebuilds do not drift away from
    // the curve. The ends stay exactly on start and end.
    for (int32_t k = 1; k < n; ++k)
        points[k] = basePoints[k] + RandInBall(jitter);
    points[0] = start;
    points[n] = end;
    // Both coordinates move by the same amount, which shifts the texture along the bolt but keeps
    // the v step per point.
    const float slide = RandUnit();
    v0 += slide;
    v1 += slide;
    return true;
}

bool CLightningBolt::LoadTexture(const char* name) {
    return LoadInto(&texture, name);
}

// However many intervals fall within one frame, the shape is rebuilt once. The base bolt does not
// end by itself; the derived classes apply a lifetime.
bool CLightningBolt::Update(float dt) {
    if (EmitCountThisFrame2(interval, elapsed, dt) != 0) Rebuild();
    return true;
}

bool CLightningBolt::Draw() {
    const int32_t n = segments;
    // builtCount differs from segments until Rebuild has run for the present count, so points that
    // were not filled in are not drawn.
    if (builtCount != n || n <= 0) return false;
    const int32_t first = std::clamp(firstVisible, 0, n);
    // Clamping against first as well keeps the range ordered; an empty stretch is then caught by
    // the next test.
    const int32_t last = std::clamp(lastVisible, first, n);
    if (last <= first) return false;
    const FvfGuard fvf(BILLBOARD_SCREEN_FVF);
    const TextureStageGuard stage(0, texture);
    const ScopedRenderState z(D3DRS_ZENABLE, depthTest ? TRUE : FALSE);
    // The whole path is projected, not just the visible stretch, because SideVertices looks at
    // neighbours across 0..n. The cut ends thus keep the direction of the full bolt.
    Project(points, n + 1);
    const float halfWidth = EffectView().GetPixelScale() * width;
    const float uMid = (u0 + u1) * 0.5f;
    DrawStrips(first, last, [&](int32_t i, BillboardScreenVertex* out) {
        // v counts from the first visible point, so the texture starts there and not at the start
        // of the path.
        const float v = v0 + static_cast<float>(i - first) * (v1 - v0);
        // Both vertices of an end point coincide, closing the strip to a tip in tipColour at the
        // middle of the texture's width.
        if (taperedEnds && (i == first || i == last)) {
            const Projected& p = ProjectedPoints[i];
            const D3DCOLOR specular = FogSpecular(p.rhw);
            out[0] = out[1] = {p.x, p.y, p.z, p.rhw, tipColour, specular, uMid, v};
            return;
        }
        SideVertices(out, i, n, halfWidth, colour, u0, u1, v);
    });
    return true;
}

namespace {

float PathLength(const D3DXVECTOR3& start, const D3DXVECTOR3& bend, const D3DXVECTOR3& end) {
    const D3DXVECTOR3 a = start - bend, b = end - bend;
    return D3DXVec3Length(&a) + D3DXVec3Length(&b);
}

} // namespace

CJitterBolt::CJitterBolt(float lifetime_, const D3DXVECTOR3& start_, const D3DXVECTOR3& bend_,
                         const D3DXVECTOR3& end_, float width_, bool rejitter, float jitter_,
                         int32_t segments_, float jitterFactor)
    : CLightningBolt(start_, bend_, end_, width_, 0, 0, rejitter ? 0.03f : 0.0f), lifetime(lifetime_) {
    // Jitter and segments depend on the path, so the base receives 0 for both and they are filled
    // in here before Rebuild. A length of 40 and width 1 with factor 0.1 give jitter 4 and 8
    // segments.
    const float length = PathLength(start, bend, end);
    jitter = jitter_ != 0 ? jitter_ : width * length * jitterFactor;
    segments = segments_ != 0 ? segments_ : AutoSegments(length, width);
    Rebuild();
    // Must follow Rebuild, which may have clamped segments.
    lastVisible = segments;
    LoadTexture("thunder_00");
}

CJitterBolt::CJitterBolt(float lifetime_, const D3DXVECTOR3& start_, const D3DXVECTOR3& bend_,
                         const D3DXVECTOR3& end_, float width_, bool rejitter, float jitter_,
                         int32_t segments_)
    : CJitterBolt(lifetime_, start_, bend_, end_, width_, rejitter, jitter_, segments_, 0.1f) {}

bool CJitterBolt::Update(float dt) {
    CLightningBolt::Update(dt);
    if (elapsed > lifetime) return false;
    // A lifetime of 0 counts as fully faded and avoids the division.
    const float f = lifetime > 0 ? elapsed / lifetime : 1.0f;
    // Replaces the alpha of both colours and leaves their RGB alone, so an alpha set by the owner
    // does not survive an update. Halfway through the life this is 127.
    const uint32_t alpha = static_cast<uint32_t>(std::clamp((1 - f) * 255.0f, 0.0f, 255.0f));
    colour = (colour & 0x00FFFFFF) | alpha << 24;
    tipColour = (tipColour & 0x00FFFFFF) | alpha << 24;
    if (f > 0.8f) interval = 0;
    return true;
}

CFlipbookBolt::CFlipbookBolt(float lifetime_, const D3DXVECTOR3& start_, const D3DXVECTOR3& bend_,
                             const D3DXVECTOR3& end_, float width_, bool rejitter, float jitter_,
                             int32_t segments_)
    : CJitterBolt(lifetime_, start_, bend_, end_, width_, rejitter, jitter_, segments_, 0.05f) {
    // One frame is an eighth of the texture's width. The load below replaces the texture that the
    // CJitterBolt constructor set.
    u0 = 0;
    u1 = 0.125f;
    LoadTexture("thunder_08");
}

bool CFlipbookBolt::Update(float dt) {
    if (!CJitterBolt::Update(dt)) return false;
    // At elapsed 0.3 the product is 2.4, so frame 2 is shown with u from 0.25 to 0.375. The
    // remainder makes the strip loop for lifetimes over a second.
    u0 = static_cast<float>(static_cast<int32_t>(elapsed * 8) % 8) * 0.125f;
    u1 = u0 + 0.125f;
    return true;
}

CTravellingBolt::CTravellingBolt(float lifetime_, float tail_, const D3DXVECTOR3& start_,
                                 const D3DXVECTOR3& bend_, const D3DXVECTOR3& end_, float width_,
                                 bool rejitter, float jitter_, int32_t segments_)
    : CLightningBolt(start_, bend_, end_, width_, 0, 0, rejitter ? 0.03f : 0.0f), lifetime(lifetime_),
      tail(tail_) {
    const float length = PathLength(start, bend, end);
    jitter = jitter_ != 0 ? jitter_ : width * length * 0.1f;
    segments = segments_ != 0 ? segments_ : AutoSegments(length, width);
    Rebuild();
    lastVisible = segments;
    taperedEnds = 1;
    LoadTexture("thunder_00");
}

bool CTravellingBolt::Update(float dt) {
    if (elapsed > lifetime) return false;
    // The head b runs from 0 to tail + 1, so that the tail, lying tail behind it, has also reached
    // the end when the life is over. With tail 0.5, 10 segments and half the life gone, b is 0.75
    // and the stretch covers points 2 to 7.
    const float b = (lifetime > 0 ? elapsed / lifetime : 1.0f) * (tail + 1);
    const float n = static_cast<float>(segments);
    auto visible = [n, this](float x) {
        return static_cast<int32_t>(std::clamp(std::trunc(n * x), 0.0f, static_cast<float>(segments)));
    };
    firstVisible = visible(b - tail);
    lastVisible = visible(b);
    return CLightningBolt::Update(dt);
}

CJitterBolt* JitterBolt_Launch(float lifetime, const D3DXVECTOR3& start, const D3DXVECTOR3& bend,
                               const D3DXVECTOR3& end, float width, bool rejitter, float jitter,
                               int32_t segments) {
    // Returns null when memory runs out, so callers must test the result before setting fields on
    // it.
    return new (std::nothrow) CJitterBolt(lifetime, start, bend, end, width, rejitter, jitter, segments);
}

namespace {

D3DXVECTOR3 BentMidpoint(const D3DXVECTOR3& top, const D3DXVECTOR3& ground, float height, bool randomBend) {
    D3DXVECTOR3 bend = (top + ground) * 0.5f;
    if (randomBend) bend += RandInDiscXZ(RandTo(0.4f * height));
    return bend;
}

} // namespace

CJitterBolt* JitterBolt_LaunchBent(float lifetime, const D3DXVECTOR3& ground, float height, float width,
                                   bool rejitter, bool randomBend) {
    const D3DXVECTOR3 top = ground + D3DXVECTOR3(0, height, 0);
    // The two zeros ask the constructor to derive jitter and segment count from the path.
    return JitterBolt_Launch(lifetime, top, BentMidpoint(top, ground, height, randomBend), ground, width,
                             rejitter, 0, 0);
}

CTravellingBolt* TravellingBolt_Launch(float lifetime, float tail, const D3DXVECTOR3& start,
                                       const D3DXVECTOR3& bend, const D3DXVECTOR3& end, float width,
                                       bool rejitter, float jitter, int32_t segments) {
    return new (std::nothrow)
        CTravellingBolt(lifetime, tail, start, bend, end, width, rejitter, jitter, segments);
}

CFlipbookBolt* FlipbookBolt_Launch(float lifetime, const D3DXVECTOR3& start, const D3DXVECTOR3& bend,
                                   const D3DXVECTOR3& end, float width, bool rejitter, float jitter,
                                   int32_t segments) {
    return new (std::nothrow) CFlipbookBolt(lifetime, start, bend, end, width, rejitter, jitter, segments);
}

CFlipbookBolt* FlipbookBolt_LaunchBent(float lifetime, const D3DXVECTOR3& ground, float height, float width,
                                       bool rejitter, bool randomBend) {
    const D3DXVECTOR3 top = ground + D3DXVECTOR3(0, height, 0);
    return FlipbookBolt_Launch(lifetime, top, BentMidpoint(top, ground, height, randomBend), ground, width,
                               rejitter, 0, 0);
}

// ---- Emitter -------------------------------------------------------------------

CLightningEmitter::CLightningEmitter(float duration_, const D3DXVECTOR3& centre_, float size_,
                                     float widthFactor_, bool sparks_)
    : CEffect(6, 0.0f, true), duration(duration_), centre(centre_), size(size_), widthFactor(widthFactor_),
      scale(size_ * 0.055555556f), sparks(sparks_ ? 1 : 0) {}

bool CLightningEmitter::Update(float dt) {
    // The emitter's end is decided by the number of bolts, not by elapsed: a duration of 2 allows
    // 70.
    const int32_t limit = static_cast<int32_t>(duration * 35);
    const int32_t k = EmitCountThisFrame2(0.015f, elapsed, dt);
    for (int32_t i = 0; i < k; ++i) {
        const float half = duration * 0.5f;
        // Time is taken from the start of the frame plus a step per bolt, so several bolts made in
        // one slow frame get different reaches. t passes 1 once half the duration is over.
        const float t = half > 0 ? ((elapsed - dt) + 0.03f * static_cast<float>(i)) / half : 1.0f;
        // scale is size / 18, so a size of 18 gives about 18 times the eased value. Negative t is
        // cut off before the root.
        const float reach = scale * size * Ease_Root4(std::max(t, 0.0f));
        const D3DXVECTOR3 end = centre + RandDirection() * reach;
        // The bend is the exact midpoint, which makes the base path straight; the jagged look
        // comes from the jitter alone.
        CJitterBolt* bolt = JitterBolt_Launch(0.7f, centre, (centre + end) * 0.5f, end,
                                              RandRange(0.6f, 1.0f) * scale * widthFactor, true,
                                              RandRange(1.8f, 2.2f) * scale, RandIntRange(5, 9));
        if (bolt) {
            bolt->taperedEnds = 1;
            bolt->depthTest = 0;
        }
        for (int s = 0; sparks && s < 2; ++s) {
            const float half = RandRange(0.8f, 2.4f) * scale;
            auto* spark = new (std::nothrow)
                CBillboard(BillboardDesc(centre, D3DXVECTOR2(half, half), 0, 0xFF6464C8, UVRect{0, 0, 1, 1}),
                           RandRange(0.5f, 0.8f), 2);
            // A spark that could not be allocated is skipped, and the bolt it belongs to still
            // counts.
            if (!spark) continue;
            spark->positionTrack.SetVec3(centre + RandDirection() * (RandRange(1.0f, 17.0f) * scale),
                                         Ease_Sqrt, &Track_LerpVec3);
            spark->alphaTrack.SetFloatPair(0.0f, 1.0f, FlickerEase, &Track_EnvelopeFloat);
            CBillboardGroup::AddWithTexture("ball_02", spark);
        }
        // Counted even when the launch returned null, so the emitter still comes to its end when
        // memory is short. The test inside the loop stops a frame with many bolts from
        // overshooting the limit.
        ++boltsMade;
        if (boltsMade >= limit) return false;
    }
    // A duration too short for one bolt ends at once.
    return boltsMade < limit;
}

CLightningEmitter* LightningEmitter_Launch(float duration, const D3DXVECTOR3& centre, float size,
                                           float widthFactor, bool sparks) {
    return new (std::nothrow) CLightningEmitter(duration, centre, size, widthFactor, sparks);
}

// ---- Trail ribbon --------------------------------------------------------------

CTrailRibbon::CTrailRibbon(D3DCOLOR colour_, float width_, float pointLifetime_, bool fadeMode_)
    : CEffect(2, 0.0f, true), colour(colour_), width(width_), pointLifetime(pointLifetime_),
      fadeMode(fadeMode_ ? 1 : 0) {}

CTrailRibbon::~CTrailRibbon() {
    delete attached;
    ReleaseTexture(texture);
}

bool CTrailRibbon::LoadTexture(const char* name) {
    return LoadInto(&texture, name);
}

void CTrailRibbon::AddPoint(const D3DXVECTOR3& p) {
    if (lastIndex < 0) {
        lastIndex = 0;
        age[0] = 0;
        position[0] = p;
        coordinate[0] = 0;
        allExpired = 0;
        return;
    }
    // Shifting all arrays together keeps age, position and coordinate of a point at one index. The
    // kept coordinates are not rebased, so the texture stays in place on the ribbon.
    if (lastIndex == RIBBON_MAX_POINTS - 1) {
        DropOldestPoint(age, position, coordinate);
        --lastIndex;
    }
    const int32_t i = ++lastIndex;
    const D3DXVECTOR3 step = p - position[i - 1];
    age[i] = 0;
    position[i] = p;
    // The strip is 2 * width across, so dividing by that keeps the texture's proportions along it.
    // With width 2 and u from 0 to 1, a step of 4 adds 1. The width must not be 0.
    coordinate[i] = coordinate[i - 1] + D3DXVec3Length(&step) * (u1 - u0) / (2 * width);
}

// Moves the head without resetting its age, and measures its texture coordinate again from the
// point before it.
void CTrailRibbon::SetNewestPoint(const D3DXVECTOR3& p) {
    if (lastIndex < 0) return;
    position[lastIndex] = p;
    if (lastIndex > 0) {
        const D3DXVECTOR3 step = p - position[lastIndex - 1];
        coordinate[lastIndex] = coordinate[lastIndex - 1] + D3DXVec3Length(&step) * (u1 - u0) / (2 * width);
    }
}

// A ribbon without points counts as expired, so the owner must add one before the first update or
// have an attached effect to keep it alive.
bool CTrailRibbon::Update(float dt) {
    bool expired = true;
    for (int32_t i = 0; i <= lastIndex; ++i) {
        if (age[i] >= pointLifetime) continue;
        age[i] += dt;
        // Scrolls the texture by one unit a second on points that are still alive.
        coordinate[i] += dt;
        expired = false;
    }
    allExpired = expired ? 1 : 0;
    if (attached) {
        attached->elapsed = elapsed;
        // The attached effect may end first, and the ribbon then goes on until its points expire.
        if (!attached->Update(dt)) {
            delete attached;
            attached = nullptr;
        }
    }
    return !(allExpired && !attached);
}

bool CTrailRibbon::Draw() {
    if (lastIndex >= 1) {
        const FvfGuard fvf(BILLBOARD_SCREEN_FVF);
        const TextureStageGuard stage(0, texture);
        Project(position, lastIndex + 1);
        const float pixels = EffectView().GetPixelScale() * width;
        DrawStrips(0, lastIndex, [&](int32_t i, BillboardScreenVertex* out) {
            D3DCOLOR c = colour;
            float half = pixels;
            if (fadeMode)
                c = ScaleAlpha(c, RibbonFade(elapsed, age[i], pointLifetime));
            else
                half *= std::max(0.0f, 1.0f - age[i] / pointLifetime);
            SideVertices(out, i, lastIndex, half, c, u0, u1, coordinate[i]);
        });
    }
    // One point is enough here, although the strip itself needs two.
    if (attached && lastIndex >= 0) {
        if (placeAttached) placeAttached(attached, position[lastIndex]);
        attached->Draw();
    }
    return true;
}

// ---- Gradient ribbon -------------------------------------------------------------

CGradientRibbon::CGradientRibbon(D3DCOLOR head, D3DCOLOR tail, float width_, float pointLifetime_,
                                 bool fadeMode_)
    : CEffect(2, 0.0f, true), headColour(head), tailColour(tail), width(width_),
      pointLifetime(pointLifetime_), fadeMode(fadeMode_ ? 1 : 0) {}

CGradientRibbon::CGradientRibbon(D3DCOLOR colour, float width_, float pointLifetime_, bool fadeMode_)
    : CGradientRibbon(colour, colour, width_, pointLifetime_, fadeMode_) {}

CGradientRibbon::~CGradientRibbon() {
    ReleaseTexture(texture);
}

bool CGradientRibbon::LoadTexture(const char* name) {
    return LoadInto(&texture, name);
}

void CGradientRibbon::AddPoint(const D3DXVECTOR3& p, float startAgeFraction) {
    if (lastIndex < 0) {
        lastIndex = 0;
        age[0] = startAgeFraction * pointLifetime;
        position[0] = p;
        length[0] = 0;
        allExpired = 0;
        return;
    }
    if (lastIndex == RIBBON_MAX_POINTS - 1) {
        // After the shift length[0] still holds the distance to the dropped point; Draw ignores it
        // by starting its sum at 0.
        DropOldestPoint(age, position, length);
        --lastIndex;
    }
    const int32_t i = ++lastIndex;
    const D3DXVECTOR3 step = p - position[i - 1];
    // With fraction 0.25 and lifetime 2 the point starts at age 0.5 and has 1.5 left.
    age[i] = startAgeFraction * pointLifetime;
    position[i] = p;
    length[i] = D3DXVec3Length(&step);
}

void CGradientRibbon::SetNewestPoint(const D3DXVECTOR3& p) {
    if (lastIndex < 0) return;
    position[lastIndex] = p;
    if (lastIndex > 0) {
        const D3DXVECTOR3 step = p - position[lastIndex - 1];
        length[lastIndex] = D3DXVec3Length(&step);
    }
}

// As with the trail ribbon, no points means expired, so AddPoint has to come before the first
// update.
bool CGradientRibbon::Update(float dt) {
    bool expired = true;
    for (int32_t i = 0; i <= lastIndex; ++i) {
        if (age[i] >= pointLifetime) continue;
        age[i] = std::min(age[i] + dt, pointLifetime);
        expired = false;
    }
    allExpired = expired ? 1 : 0;
    return !allExpired;
}

bool CGradientRibbon::Draw() {
    if (lastIndex < 1) return true;
    const FvfGuard fvf(BILLBOARD_SCREEN_FVF);
    const TextureStageGuard stage(0, texture);
    Project(position, lastIndex + 1);
    // Lengths summed from the oldest point, over every point drawn or not.
    static float summed[RIBBON_MAX_POINTS];
    summed[0] = 0;
    for (int32_t i = 1; i <= lastIndex; ++i)
        summed[i] = summed[i - 1] + length[i];
    const float total = summed[lastIndex];
    const D3DXCOLOR head = ColorFromARGB(headColour), tail = ColorFromARGB(tailColour);
    const float half = EffectView().GetPixelScale() * width;
    DrawStrips(0, lastIndex, [&](int32_t i, BillboardScreenVertex* out) {
        // t runs from 0 at the oldest point to 1 at the newest; if all points coincide, the whole
        // ribbon takes the head colour.
        const float t = total > 0 ? summed[i] / total : 1.0f;
        // Squaring holds the tail colour longer: halfway along, the head has a weight of just
        // 0.25.
        const float w = t * t;
        D3DCOLOR c = ColorToARGB(head * w + tail * (1 - w));
        if (fadeMode)
            c = ScaleAlpha(c, RibbonFade(elapsed, age[i], pointLifetime) * alphaFactor);
        else if (alphaFactor != 1.0f)
            c = ScaleAlpha(c, alphaFactor);
        // Using t as v stretches the texture once over the whole ribbon, whatever its length.
        SideVertices(out, i, lastIndex, half, c, 0, 1, t);
    });
    return true;
}

// ---- Tween quad ------------------------------------------------------------------

CTweenQuad::CTweenQuad(const char* textureName, float duration_, const TweenQuadState& from_,
                       const TweenQuadState& to_, int32_t layer_)
    : CEffect(layer_, 0.0f, true), duration(duration_), from(from_), to(to_) {
    LoadInto(&texture, textureName);
}

CTweenQuad::~CTweenQuad() {
    ReleaseTexture(texture);
}

bool CTweenQuad::Update(float) {
    return elapsed < duration;
}

// Blends linearly and does not clamp a, so values above 1 run past the end state. Colours are
// blended as floats because the packed channels would carry into each other.
TweenQuadState CTweenQuad::At(float a) const {
    TweenQuadState s;
    s.position = from.position + (to.position - from.position) * a;
    s.size = from.size + (to.size - from.size) * a;
    s.pivot = from.pivot + (to.pivot - from.pivot) * a;
    s.rotation = from.rotation + (to.rotation - from.rotation) * a;
    const D3DXCOLOR c0 = ColorFromARGB(from.colour), c1 = ColorFromARGB(to.colour);
    s.colour = ColorToARGB(c0 + (c1 - c0) * a);
    s.uv = from.uv + (to.uv - from.uv) * a;
    return s;
}

bool CTweenQuad::Draw() {
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (!device) return false;
    const float a = duration > 0 ? elapsed / duration : 1.0f;
    const TweenQuadState s = At(a);
    const CD3DXInfo& view = EffectView();
    const D3DXVECTOR4 clip = Billboard_Clip(s.position);
    // A centre in front of the near plane is skipped before the division by w, and still reported
    // as success.
    if (clip.z < 0) return true;
    const float rhw = 1.0f / clip.w;
    // Pixels per world unit at this depth, used to size the quad.
    const float pixels = view.GetPixelScale() * rhw;
    float corners[4][2];
    Billboard_Corners(D3DXVECTOR2(s.size.x * pixels, s.size.y * pixels), s.pivot, s.rotation, corners);
    // Fog applies on layers 0 and 1 only, and layer 3 gets its colour multiplied by alpha
    // beforehand.
    const D3DCOLOR specular =
        (layer == 0 || layer == 1) && view.FogEnabled() ? view.Fog().Factor(0, clip.w) : 0;
    const D3DCOLOR diffuse = layer == 3 ? PremultiplyARGB(s.colour) : s.colour;
    BillboardScreenVertex v[4];
    Billboard_WriteScreenQuad(v, view.HalfWidth() * (clip.x * rhw + 1.0f),
                              view.HalfHeight() * (1.0f - clip.y * rhw), clip.z * rhw, rhw, diffuse, specular,
                              corners, s.uv);
    const FvfGuard fvf(BILLBOARD_SCREEN_FVF);
    const TextureStageGuard stage(0, texture);
    return SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(BillboardScreenVertex)));
}

CTweenQuad* TweenQuad_Launch(const D3DXVECTOR3& position, int32_t layer) {
    const TweenQuadState from{position, {3, 3}, {0, 0}, 0, 0xFF0000FF, {0, 0, 1, 1}};
    TweenQuadState to = from;
    to.position.y += 20;
    // The same blue with zero alpha, so the tween changes the opacity and not the hue.
    to.colour = 0x000000FF;
    return new (std::nothrow) CTweenQuad("ball_05", 1.0f, from, to, layer);
}
