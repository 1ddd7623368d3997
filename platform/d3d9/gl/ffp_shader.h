// The fixed-function pipeline as generated GLSL 330. The device folds the
// state that shapes the code (vertex layout, lighting, fog, texture stages,
// alpha test, clip planes) into a compact key; everything numeric (matrices,
// colours, fog distances, references) goes through uniforms, so programs are
// shared between draws that differ only in values. Enumerations in the key
// keep their Direct3D numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace d3dgl {

constexpr int kFfpStages = 8;
constexpr int kFfpLights = 8;
constexpr int kFfpClipPlanes = 6;
constexpr int kFfpBlendMatrices = 4;

struct FfpStageKey {
    uint8_t colorOp = 1;      // D3DTOP_*, 1 = DISABLE
    uint8_t colorArg[3] = {}; // ARG0, ARG1, ARG2: D3DTA_* with COMPLEMENT/ALPHAREPLICATE
    uint8_t alphaOp = 1;
    uint8_t alphaArg[3] = {};
    uint8_t resultTemp = 0;     // D3DTA_TEMP as result argument
    uint8_t texCoordIndex = 0;  // coordinate set of the vertex
    uint8_t texGen = 0;         // 0 pass-through, 1 camera-space normal, 2 position, 3 reflection vector
    uint8_t transformCount = 0; // D3DTTFF_COUNT1..4, 0 = no transform
    uint8_t projected = 0;      // D3DTTFF_PROJECTED
    uint8_t sampled = 0;        // a texture is bound; after Normalize: bound and read
    uint8_t pad[2] = {};
};

struct FfpKey {
    uint8_t pretransformed = 0; // D3DFVF_XYZRHW
    uint8_t hasNormal = 0;
    uint8_t hasDiffuse = 0;
    uint8_t hasSpecular = 0;
    uint8_t blendWeights = 0; // D3DVBF_1WEIGHTS..3WEIGHTS (world matrices 1..3 in use)
    uint8_t lighting = 0;
    uint8_t normalize = 0;
    uint8_t localViewer = 0;
    uint8_t specularEnable = 0;
    uint8_t diffuseSource = 0; // D3DMCS_*: after COLORVERTEX and the vertex's colours are applied
    uint8_t ambientSource = 0;
    uint8_t specularSource = 0;
    uint8_t emissiveSource = 0;
    uint8_t lightType[kFfpLights] = {}; // 0 off, D3DLIGHT_POINT / SPOT / DIRECTIONAL
    uint8_t fogSource = 0;              // FfpFogSource
    uint8_t fogMode = 0;                // D3DFOG_EXP / EXP2 / LINEAR
    uint8_t rangeFog = 0;
    uint8_t alphaFunc = 0;  // D3DCMP_*, 0 = alpha test off
    uint8_t clipPlanes = 0; // bit mask
    uint8_t flatShade = 0;
    uint8_t texCoordCount = 0;             // sets in the vertex
    uint8_t texCoordSize[kFfpStages] = {}; // floats per set
    FfpStageKey stage[kFfpStages];

    bool operator==(const FfpKey& other) const;
    // Clears everything the program would not read, so equivalent states share a program.
    void Normalize();
};

enum FfpFogSource : uint8_t {
    kFogNone = 0,
    kFogVertex = 1,        // computed per vertex from the camera distance
    kFogTable = 2,         // computed per pixel
    kFogSpecularAlpha = 3, // fog factor given by the vertex (specular alpha)
};

struct FfpKeyHash {
    size_t operator()(const FfpKey& key) const;
};

struct FfpSource {
    std::string vertex;
    std::string fragment;
};

FfpSource Plat_FfpGenerate(const FfpKey& key);

// Vertex attribute locations the generated shaders use.
enum FfpAttrib : unsigned {
    kAttribPosition = 0,
    kAttribNormal = 1,
    kAttribDiffuse = 2,
    kAttribSpecular = 3,
    kAttribWeights = 4,
    kAttribTexCoord0 = 5, // .. 12
};

struct FfpLightValues {
    float diffuse[4];
    float specular[4];
    float ambient[4];
    float position[4];  // camera space
    float direction[4]; // camera space, toward where the light shines
    float range;
    float attenuation[3];
    float falloff;
    float cosHalfTheta;
    float cosHalfPhi;
};

// Every numeric input of a generated program, in the forms the shaders use.
// Matrices are Direct3D row-major, row vectors.
struct FfpUniforms {
    float worldView[kFfpBlendMatrices][16];
    float normalMatrix[kFfpBlendMatrices][9];
    float projection[16];
    float screenMap[4];   // pretransformed: 2/width, 2/height, viewport x, viewport y
    float pixelOffset[2]; // transformed: the half-pixel shift in clip units
    float depthMap[2];    // pretransformed z -> normalised device z: scale, bias
    float depthRemap;     // 1: map z from 0..1 to -1..1 in the vertex shader
    FfpLightValues lights[kFfpLights];
    float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
    float materialPower;
    float globalAmbient[4];
    float fogColor[4];
    float fogStart, fogEnd, fogDensity;
    float textureFactor[4];
    float textureMatrix[kFfpStages][16];
    float bumpMatrix[kFfpStages][4];     // 00, 01, 10, 11
    float bumpLuminance[kFfpStages][2];  // scale, offset
    float alphaRef;                      // 0..255
    float clipPlanes[kFfpClipPlanes][4]; // camera space
};

// A linked program and where its uniforms live. `id` is the GL name.
struct FfpProgram {
    unsigned id = 0;
    FfpKey key;
    uint64_t uploaded = ~0ull; // generation of the uniforms last sent
    int loc[64] = {};
    // The values last sent, so that a new generation sends only what changed
    // (a world matrix between sprites, mostly).
    FfpUniforms sent{};
    bool anySent = false;
};

// Sends the uniforms the program reads, unless this generation was sent already.
void Plat_FfpApply(FfpProgram& program, const FfpUniforms& values, uint64_t generation);
// Compiles and links a generated program in the current GL context; null with a log line on failure.
std::unique_ptr<FfpProgram> Plat_FfpCompile(const FfpKey& key, const FfpSource& source);
void Plat_FfpRelease(FfpProgram& program);

// Key -> program. Keys are normalised before lookup; a failed compile is
// remembered so it is not retried every draw.
class FfpCache {
  public:
    using Compiler = std::function<std::unique_ptr<FfpProgram>(const FfpKey&, const FfpSource&)>;
    using Releaser = std::function<void(FfpProgram&)>;
    FfpCache(Compiler compile, Releaser release);
    ~FfpCache();
    FfpCache(const FfpCache&) = delete;
    FfpCache& operator=(const FfpCache&) = delete;

    FfpProgram* Get(FfpKey key);
    void Clear();
    size_t Size() const { return programs_.size(); }
    size_t Compiles() const { return compiles_; }

  private:
    Compiler compile_;
    Releaser release_;
    std::unordered_map<FfpKey, std::unique_ptr<FfpProgram>, FfpKeyHash> programs_;
    const FfpKey* lastKey_ = nullptr;
    FfpProgram* last_ = nullptr;
    size_t compiles_ = 0;
};

} // namespace d3dgl
