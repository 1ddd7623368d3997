// The material text of an .x model ("<model>.txt"): blocks that add drawing
// settings to the model's materials.
//   @texture <texture file name>   or   @material <material name>
//   followed by any of the keywords 2 to 26 of ExtendKeyword with their
//   arguments, up to the next block or the end of the text.
// Every subset of the model looks up its block when the model is loaded and
// keeps its own copy (CMaterialExtend) for the drawing code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/DynArray.h"
#include "field/ExtendReader.h"

class D3DTexture;

// "@blend" words; also the subset's draw group. 5 is never produced.
enum ExtendBlend : int {
    EXTEND_BLEND_COPY = 0,
    EXTEND_BLEND_ALPHA = 1,
    EXTEND_BLEND_ADD = 2,
    EXTEND_BLEND_SUB = 3,
    EXTEND_BLEND_ANTI = 4,
    EXTEND_BLEND_ALPHA2 = 6,
    EXTEND_BLEND_MASK = 7,
    EXTEND_BLEND_COPYM = 8,
    EXTEND_BLEND_COPYA = 9,
    EXTEND_BLEND_MULTI = 10,
};

enum ExtendFlag : int {
    EXTEND_FLAG_POKET = 0x1,          // cut-out
    EXTEND_FLAG_CLIP = 0x2,           // cut-out
    EXTEND_FLAG_TRANS = 0x4,          // fades near the line of sight
    EXTEND_FLAG_WATER = 0x10,         // water surface
    EXTEND_FLAG_REFLECT = 0x20,       // reflecting surface
    EXTEND_FLAG_BUMP = 0x40,          // environment bump mapping
    EXTEND_FLAG_MULTI = 0x80,         // second texture on stage 1
    EXTEND_FLAG_EFFECT_ONLY = 0x100,  // drawn only while its bump or reflection is active
    EXTEND_FLAG_NORMAL_LIGHT = 0x200, // lit evenly
    EXTEND_FLAG_TRACE1 = 0x1000,
    EXTEND_FLAG_TRACE2 = 0x2000,
    EXTEND_FLAG_TRACE3 = 0x4000,
};

// Limits of the texts' values.
constexpr int EXTEND_LAYER_MAX = 31;
constexpr float EXTEND_ZBIAS_MAX = 16.0f;
constexpr int EXTEND_ANIME_MAX_FRAMES = 256;

struct ExtendBump {
    std::string Name;
    int Strength = 255; // 0 to 255
};

struct ExtendMulti {
    std::string Name;
    float UScale = 1.0f;
    float VScale = 1.0f;
};

struct ExtendScroll {
    int Mode = 0; // 0 to 2
    float USpeed = 0.0f;
    float VSpeed = 0.0f;
    float Period = 0.0f;
};

// The see-through shape. Points and radii are worked out when the model is
// loaded; the text sets the mode, the distance factor and the minimum alpha.
struct FadeShape {
    int Mode = 0; // 0 or 1 principal axis, 2 bounding box
    float PointA[3] = {0.0f, 0.0f, 0.0f};
    float PointB[3] = {0.0f, 0.0f, 0.0f};
    float RadiusA = 0.0f;
    float RadiusB = 0.0f;
    float DistanceFactor = 4.0f;
    float BaseAlpha = 1.0f;
    float MinAlpha = 0.4f; // 0 to 1
    float Fade = 1.0f;     // this frame's
};
static_assert(sizeof(FadeShape) == 52);

// Animation frames: one texture reference per frame (null until loaded) and
// the cycle time in seconds. Every holder of a frame holds a reference to it.
class ExtendAnime {
  public:
    ExtendAnime() = default;
    ExtendAnime(const ExtendAnime& other);
    ExtendAnime& operator=(const ExtendAnime& other);
    ~ExtendAnime();

    // count empty frames; earlier frames are released.
    void Reset(int count, float cycleTime);

    std::vector<D3DTexture*> Textures;
    float CycleTime = 0.0f;

  private:
    void ReleaseAll();
};

// One block of the text.
class ExtendEntry {
  public:
    // The block keyword: EXTEND_TEXTURE gives kind 1, EXTEND_MATERIAL kind 2.
    explicit ExtendEntry(int blockKeyword);

    int Kind;
    std::string Name;
    int Blend = EXTEND_BLEND_COPY;
    int Layer = 0;      // 0 to 31, the order within the draw group
    int Flags = 0;      // ExtendFlag
    float ZBias = 0.0f; // 0 to 16
    ExtendBump Bump;
    ExtendMulti Multi;
    ExtendScroll Scroll;
    FadeShape Fade;
    ExtendAnime Anime;
};

constexpr int EXTEND_KIND_TEXTURE = 1;
constexpr int EXTEND_KIND_MATERIAL = 2;

class CXFileExtend : public CExtendReader {
  public:
    CXFileExtend();
    bool Parse(char* first) override;

    // The first block in file order of that kind whose name equals the name
    // without regard to case; null when there is none.
    const ExtendEntry* Find(int kind, const char* name) const;
    size_t GetEntryCount() const { return Entries.size(); }
    const ExtendEntry* GetEntry(size_t i) const { return Entries[i].get(); }

  private:
    bool ParseBody(char* first);
    bool RunKeyword(int keyword, ExtendEntry& entry);

    std::vector<std::unique_ptr<ExtendEntry>> Entries;
};

// Reads "<model>.txt" beside the model into the reader: the reader when it
// was read whole; null when it is missing or an error ended the reading (the
// blocks read before the error stay in the reader).
CXFileExtend* XFileExtend_Load(CXFileExtend* reader, const char* modelPath);

// A subset record holds its extension through this base.
class SubsetExtendBase {
  public:
    virtual ~SubsetExtendBase() = default;
};

// One subset's settings, copied from its block when the model is loaded and
// then read and updated by the drawing code.
class CMaterialExtend : public SubsetExtendBase {
  public:
    CMaterialExtend() = default;
    CMaterialExtend(const CMaterialExtend&) = delete;
    CMaterialExtend& operator=(const CMaterialExtend&) = delete;
    ~CMaterialExtend() override = default;

    // Takes the block's flags, z bias, bump, multi, scroll, see-through
    // shape and animation frames.
    void Assign(const ExtendEntry& entry);

    int Flags = 0;
    float ZBias = 0.0f;
    int HomeGroup = 0; // the draw group after the load
    ExtendBump Bump;
    ExtendMulti Multi;
    ExtendScroll Scroll;
    FadeShape Fade;
    ExtendAnime Anime;
    DynArray<D3DCOLOR> SavedColors; // one per vertex of the mesh, or empty
    int FadeState = 0;              // 0 or 2
};
